/*
 * Checks the URI functions of carddav/uri.h against tables of input and expected text, without a
 * server or an event loop. A data function fills typed columns with named rows, and the slot of
 * the same name without "_data" fetches them and compares one call's result. The expectations fall
 * into two halves: resolving a reference and removing dot segments leave escapes and odd
 * characters as they came, while wire_url() encodes what may not travel and refuses what it cannot
 * send. Origins are tested on their own first and then as the input of the decision whether a
 * redirect keeps the authorization.
 */
#include "carddav/uri.h"

#include <QtTest>

using namespace quillon;

class TstUri : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Qt Test finds the table by name: the data function must be called like its test slot plus
    // "_data", or the slot runs without rows and its QFETCH fails. path_component() has no table
    // and makes its comparisons directly.
    void rfc3986_examples_data();
    void rfc3986_examples();
    void server_references_data();
    void server_references();
    void wire_url_data();
    void wire_url();
    void wire_url_refused_data();
    void wire_url_refused();
    void origins_data();
    void origins();
    void redirect_authorization_data();
    void redirect_authorization();
    void dot_segments_data();
    void dot_segments();
    void path_component();
};

// RFC 3986, section 5.4 (normal and abnormal examples, strict parser).
void TstUri::rfc3986_examples_data() {
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("expected");
    const QList<QPair<const char*, const char*>> rows = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    // The reference doubles as the row's name in the test output. The empty reference would give a
    // nameless row, so it is listed as "(empty)".
    for (const auto& r : rows)
        QTest::newRow(r.first[0] ? r.first : "(empty)")
            << QString::fromUtf8(r.first) << QString::fromUtf8(r.second);
}

void TstUri::rfc3986_examples() {
    QFETCH(QString, ref);
    QFETCH(QString, expected);
    QCOMPARE(resolve_reference(QStringLiteral("http://a/b/c/d;p?q"), ref), expected);
}

// Server hrefs against the reference base (server URL + "/"): escapes and odd characters survive.
void TstUri::server_references_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("expected");
    // The closing slash matters: "book/card.vcf" is appended after "/dav/". Without the slash,
    // "dav" would be the last segment and would be replaced, giving "/book/card.vcf".
    const QString b = QStringLiteral("https://dav.example:8443/dav/");
    QTest::newRow("absolute path takes base origin") << b << "/alice/"
                                                     << "https://dav.example:8443/alice/";
    QTest::newRow("full URL on another host") << b << "https://p07.example.net/123/carddavhome/"
                                              << "https://p07.example.net/123/carddavhome/";
    QTest::newRow("relative path") << b << "book/card.vcf"
                                   << "https://dav.example:8443/dav/book/card.vcf";
    QTest::newRow("empty gives the base") << b << "" << b;
    // %7E and %41 stand for characters that need no escape, and %2F for a slash inside a segment.
    // Decoding one of them would change the text of the href, and a decoded %2F would even split
    // "a%2Fb" into two segments.
    QTest::newRow("escapes kept %7E %2F %41") << b << "/u/%7Euser/a%2Fb/%41.vcf"
                                              << "https://dav.example:8443/u/%7Euser/a%2Fb/%41.vcf";
    QTest::newRow("lower-case escape kept") << b << "/u/%c3%bc.vcf"
                                            << "https://dav.example:8443/u/%c3%bc.vcf";
    QTest::newRow("leading blanks ignored") << b << "   /alice/"
                                            << "https://dav.example:8443/alice/";
    // The blank ends the hex escape \x1f in the literal and is itself one of the three leading
    // characters that must go before the path is recognised as absolute.
    QTest::newRow("leading controls ignored") << b << "\x01\x1f /alice/"
                                              << "https://dav.example:8443/alice/";
    // These three characters vanish from the middle too, so "/al\tice/" joins up to "/alice/". An
    // inner or trailing blank stays, as the next two rows demand.
    QTest::newRow("TAB CR LF dropped anywhere") << b << "/al\tice/\r\nc.vcf"
                                                << "https://dav.example:8443/alice/c.vcf";
    QTest::newRow("inner blank kept") << b << "/a b/c.vcf"
                                      << "https://dav.example:8443/a b/c.vcf";
    QTest::newRow("trailing blank kept") << b << "/a/c.vcf "
                                         << "https://dav.example:8443/a/c.vcf ";
    QTest::newRow("umlaut kept as text") << b << "/a/Jörg.vcf"
                                         << "https://dav.example:8443/a/Jörg.vcf";
    // A scheme cannot contain a blank, so "a b" before the colon is no scheme and the whole text
    // is a relative path. The row "g:h" in the first table is the opposite case.
    QTest::newRow("colon in first segment that is no scheme") << b << "a b:c.vcf"
                                                              << "https://dav.example:8443/dav/a b:c.vcf";
    QTest::newRow("at-sign in path") << b << "/a/b@c.vcf"
                                     << "https://dav.example:8443/a/b@c.vcf";
    // Two leading slashes replace the host and port of the base. Its scheme alone is inherited, so
    // the port 8443 must not turn up in the result.
    QTest::newRow("network-path reference") << b << "//other.example/x"
                                            << "https://other.example/x";
    QTest::newRow("http base keeps port") << "http://127.0.0.1:5232/"
                                          << "/alice/"
                                          << "http://127.0.0.1:5232/alice/";
    // A base that ends with its host has no last segment to replace. The merge has to put in the
    // slash, or host and file name would run together as "h.examplec.vcf".
    QTest::newRow("base without path") << "http://h.example"
                                       << "c.vcf"
                                       << "http://h.example/c.vcf";
    QTest::newRow("query kept") << b << "/x?a=%20b"
                                << "https://dav.example:8443/x?a=%20b";
}

void TstUri::server_references() {
    QFETCH(QString, base);
    QFETCH(QString, ref);
    QFETCH(QString, expected);
    QCOMPARE(resolve_reference(base, ref), expected);
}

void TstUri::wire_url_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty path becomes /") << "http://h.example"
                                          << "http://h.example/";
    QTest::newRow("empty path with query") << "http://h.example?x=1"
                                           << "http://h.example/?x=1";
    // The escape %2f keeps its lower-case digits and %7E is not decoded. The path goes out letter
    // for letter as it was given.
    QTest::newRow("escapes kept exactly") << "http://h/%7Euser/%2f/%41"
                                          << "http://h/%7Euser/%2f/%41";
    QTest::newRow("reserved kept") << "http://h/a;b=c/d:e@f!$&'()*+,=?x=/y?z"
                                   << "http://h/a;b=c/d:e@f!$&'()*+,=?x=/y?z";
    QTest::newRow("blank encoded") << "http://h/a b"
                                   << "http://h/a%20b";
    QTest::newRow("umlaut as UTF-8") << "http://h/Jörg.vcf"
                                     << "http://h/J%C3%B6rg.vcf";
    // QString holds this character as two UTF-16 units. They must be encoded together as one
    // four-byte sequence, F0 9F 98 80, and not one by one.
    QTest::newRow("emoji as UTF-8") << QString::fromUtf8("http://h/\xF0\x9F\x98\x80")
                                    << "http://h/%F0%9F%98%80";
    // A percent sign followed by two hex digits passes as an escape. One at the end of the text,
    // or before "zz" as in the next row, is data and becomes %25.
    QTest::newRow("stray percent") << "http://h/50%"
                                   << "http://h/50%25";
    QTest::newRow("percent without hex") << "http://h/a%zz"
                                         << "http://h/a%25zz";
    QTest::newRow("unsafe characters") << "http://h/a{b}|c\"<>\\^`"
                                       << "http://h/a%7Bb%7D%7Cc%22%3C%3E%5C%5E%60";
    // The separators "=" and "&" stay as they are, and the blank becomes %20 rather than a plus
    // sign.
    QTest::newRow("query encoded") << "http://h/q?a=ä&b=c d"
                                   << "http://h/q?a=%C3%A4&b=c%20d";
    QTest::newRow("fragment dropped") << "http://h/x#frag"
                                      << "http://h/x";
    QTest::newRow("userinfo dropped") << "http://user:pw@h/x"
                                      << "http://h/x";
    QTest::newRow("IDN host to ASCII") << "https://bücher.example/x"
                                       << "https://xn--bcher-kva.example/x";
    QTest::newRow("scheme lower-cased, port kept") << "HTTP://h:8080/p"
                                                   << "http://h:8080/p";
    QTest::newRow("IPv6 literal") << "http://[::1]:8080/x"
                                  << "http://[::1]:8080/x";
    QTest::newRow("leading blank ignored") << "  http://h/x"
                                           << "http://h/x";
}

void TstUri::wire_url() {
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QString why;
    // The namespace has to be written out, because inside the class the plain name wire_url means
    // the test slot and hides the function under test.
    const auto out = quillon::wire_url(url, &why);
    // Stops the row with the function's own reason when there is no value, so the next line
    // dereferences an engaged optional.
    QVERIFY2(out.has_value(), qPrintable(why));
    QCOMPARE(*out, expected);
}

void TstUri::wire_url_refused_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("no scheme") << "h.example/x";
    QTest::newRow("relative") << "/x";
    QTest::newRow("other scheme") << "ftp://h/x";
    QTest::newRow("file scheme") << "file:///etc/passwd";
    QTest::newRow("no host") << "http:///x";
    QTest::newRow("port too big") << "http://h:99999/";
    // The port holds the letter "o", not a zero. A port with digits followed by something else has
    // to be refused as a whole, not read as 8.
    QTest::newRow("port not a number") << "http://h:8o/";
    QTest::newRow("empty") << "";
}

void TstUri::wire_url_refused() {
    QFETCH(QString, url);
    QString why;
    QVERIFY(!quillon::wire_url(url, &why).has_value());
    // A refusal must come with a reason, since wire_url() above shows that text as its failure
    // message.
    QVERIFY(!why.isEmpty());
}

void TstUri::origins_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("http default port") << "http://H.Example/x"
                                       << "http"
                                       << "h.example" << 80;
    QTest::newRow("https default port") << "https://h"
                                        << "https"
                                        << "h" << 443;
    QTest::newRow("explicit default port") << "https://h:443/"
                                           << "https"
                                           << "h" << 443;
    QTest::newRow("other port, userinfo") << "http://u:p@h:8080/"
                                          << "http"
                                          << "h" << 8080;
    QTest::newRow("IDN") << "https://bücher.example/"
                         << "https"
                         << "xn--bcher-kva.example" << 443;
    QTest::newRow("IPv6") << "http://[::1]:5232/"
                          << "http"
                          << "[::1]" << 5232;
    // An invalid origin has an empty scheme, an empty host and port -1. origins() relies on this,
    // as it derives the expected valid() from whether the scheme column is empty.
    QTest::newRow("relative: invalid") << "/path"
                                       << ""
                                       << "" << -1;
    QTest::newRow("bad port: invalid") << "http://h:abc/"
                                       << ""
                                       << "" << -1;
}

void TstUri::origins() {
    QFETCH(QString, url);
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    QFETCH(int, port);
    const Origin o = origin_of(url);
    QCOMPARE(o.scheme, scheme);
    QCOMPARE(o.host, host);
    QCOMPARE(o.port, port);
    QCOMPARE(o.valid(), !scheme.isEmpty());
}

void TstUri::redirect_authorization_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("keeps");
    QTest::newRow("same origin") << "https://h/a"
                                 << "https://h/b" << true;
    QTest::newRow("explicit default port is the same") << "https://h:443/a"
                                                       << "https://h/b" << true;
    // The step from http to https keeps the authorization when it leads from port 80 to port 443.
    // From 8080 to 443, in a later row, it does not, even though the host is the same.
    QTest::newRow("http to https on default ports") << "http://h/a"
                                                    << "https://h/b" << true;
    QTest::newRow("http :80 to https :443") << "http://h:80/a"
                                            << "https://h:443/b" << true;
    QTest::newRow("https to http") << "https://h/a"
                                   << "http://h/b" << false;
    QTest::newRow("other host") << "https://h/a"
                                << "https://evil.example/b" << false;
    QTest::newRow("other port") << "http://127.0.0.1:8000/"
                                << "http://127.0.0.1:8001/" << false;
    QTest::newRow("http :8080 to https") << "http://h:8080/a"
                                         << "https://h/b" << false;
    QTest::newRow("host case ignored") << "https://H/a"
                                       << "https://h/b" << true;
}

void TstUri::redirect_authorization() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, keeps);
    QCOMPARE(redirect_keeps_authorization(origin_of(from), origin_of(to)), keeps);
}

void TstUri::dot_segments_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Here "." is dropped, the first ".." takes away "c" and the second takes away "b", which
    // leaves "/a" and then "/g".
    QTest::newRow("RFC example 1") << "/a/b/c/./../../g"
                                   << "/a/g";
    QTest::newRow("RFC example 2") << "mid/content=5/../6"
                                   << "mid/6";
    // Escaped dots are ordinary characters here, so this path must come back unchanged and not
    // shrink to "/b".
    QTest::newRow("no dots") << "/a/%2E%2E/b"
                             << "/a/%2E%2E/b";
    // A final ".." removes "b" but leaves the slash before it, so the result still names a folder.
    QTest::newRow("trailing ..") << "/a/b/.."
                                 << "/a/";
    QTest::newRow("above root") << "/../../x"
                                << "/x";
}

void TstUri::dot_segments() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(remove_dot_segments(in), out);
}

void TstUri::path_component() {
    // Scheme, host, port, query and fragment are cut off, while the escape %20 and the part after
    // the semicolon stay in the path.
    QCOMPARE(uri_path(QStringLiteral("https://h:1/a/b%20c;x?q#f")), QStringLiteral("/a/b%20c;x"));
    QCOMPARE(uri_path(QStringLiteral("/only/path")), QStringLiteral("/only/path"));
    // An address without a path gives no slash. QString treats null and empty as equal, so this
    // line accepts either.
    QCOMPARE(uri_path(QStringLiteral("http://h")), QString());
}

// This main creates no application object, so the functions tested here have to work without one.
QTEST_APPLESS_MAIN(TstUri)
#include "tst_uri.moc"
