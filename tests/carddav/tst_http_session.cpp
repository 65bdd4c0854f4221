/*
 * Checks an HTTP session for CardDAV from both ends: what its send() returns or throws, and what a
 * fake server on loopback recorded as having arrived. A typical test sets up answers on one or two
 * fake servers, sends through a fresh session that trusts the first of them, then compares status,
 * body and recorded requests. The two servers share a host but not a port, which makes them
 * different origins and lets the tests watch where credentials and cookies go. Both live as long
 * as the test object, so their routes and records are cleared before each test. Environment
 * variables, the extra CA file, the client language and the loaded settings belong to the whole
 * process, so a test that changes them affects later ones unless it sets them back. The last tests
 * work on error texts and settings, mostly without a server.
 */
#include "carddav/carddav_errors.h"
#include "carddav/carddav_settings.h"
#include "carddav/client_texts.h"
#include "carddav/http_session.h"
#include "tests/support/fake_http_server.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace quillon;
using namespace quillon::test;

namespace {

// Builds the expected Authorization value. The caller supplies the bytes already encoded, because
// Base64 works on bytes and the choice of character set would otherwise be hidden here. For
// example "bob:" gives "Basic Ym9iOg==".
QByteArray basic(const QByteArray& user_colon_password_latin1) {
    return "Basic " + user_colon_password_latin1.toBase64();
}

// Runs a request and returns the transport error's kind, or std::nullopt when it succeeded.
std::optional<TransportError::Kind> transport_failure(HttpSession& s, const QString& method,
                                                      const QString& url, QString* message = nullptr) {
    // Only TransportError is turned into a result. Any other exception leaves this helper and
    // fails the calling test, so a wrong exception type cannot pass as an expected failure. On
    // success the text behind message is left as it was.
    try {
        s.send(method, url);
    } catch (const TransportError& e) {
        if (message)
            *message = e.message();
        return e.kind();
    }
    return std::nullopt;
}

// What a body sink saw: every accept question and every piece of body.
struct SinkLog {
    // The first four lists are filled together by the accept handler, one entry per question, so
    // equal indexes belong to the same answer. They stay empty when no answer function is set,
    // even if chunks arrive.
    QList<int> asked;
    QList<QString> content_types;
    QList<QString> urls;
    QList<int> redirects;
    QList<QByteArray> chunks;
    std::function<bool(int)> answer;  // unset: the sink's default (2xx)

    // The callbacks hold a pointer to this log, so it must stay in place and alive until send()
    // returns. Whether accept is installed is decided here: set answer before calling sink(), as
    // setting it later leaves the default rule in force.
    BodySink sink() {
        BodySink s;
        if (answer) {
            s.accept = [this](const HttpResponse& head) {
                asked.append(head.status);
                content_types.append(head.headers.value(QStringLiteral("content-type")));
                urls.append(head.url);
                redirects.append(head.redirects);
                return answer(head.status);
            };
        }
        // This QByteArray constructor copies the bytes, so the log does not depend on the sender's
        // buffer once the callback has returned.
        s.chunk = [this](const char* data, size_t size) {
            chunks.append(QByteArray(data, static_cast<qsizetype>(size)));
        };
        return s;
    }
    QByteArray joined() const { return chunks.join(); }
};

// A body framed by hand in chunks of `piece` bytes, with a trailer after the last.
QByteArray chunked(const QByteArray& body, int piece) {
    // Each chunk is its size in hexadecimal, CRLF, the data and CRLF. A body of 2500 bytes with
    // piece 1000 is framed with the sizes 3e8, 3e8 and 1f4. An empty body yields just the closing
    // zero chunk and its trailer. The piece size must be positive, or the loop would not advance.
    QByteArray out;
    for (qsizetype i = 0; i < body.size(); i += piece) {
        const QByteArray part = body.mid(i, piece);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\nX-Checksum: 1\r\n\r\n";
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once per row; initTestCase() and init()
// are hooks and not tests. A new test needs its declaration here to be run at all.
class TstHttpSession : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase();
    void init();

    void default_headers_on_the_wire();
    void request_headers_data();
    void request_headers();
    void umlaut_body_bytes();
    void credentials_encoding_data();
    void credentials_encoding();
    void url_on_the_wire_data();
    void url_on_the_wire();
    void redirect_rules_data();
    void redirect_rules();
    void cross_origin_redirect_drops_credentials_data();
    void cross_origin_redirect_drops_credentials();
    void redirect_location_data();
    void redirect_location();
    void redirect_limit();
    void redirect_without_location_is_final();
    void cookies_kept_in_memory();
    void outside_links_get_no_credentials_or_cookies();
    void no_credentials_over_http_to_https_host();
    void http_hop_to_https_host_does_not_spoil_the_chain();
    void content_decoding_data();
    void content_decoding();
    void body_sink_receives_the_body_data();
    void body_sink_receives_the_body();
    void body_sink_skips_redirects_and_refused_answers();
    void body_sink_exception_ends_the_exchange();
    void broken_answers_are_errors();
    void connection_reused();
    void sessions_block_only_their_own_thread();
    void stalled_answer_times_out();
    void abort_flag_ends_the_exchange();
    void slow_answer_within_each_wait();
    void connection_setup_timed_apart_from_the_wait();
    void tls_refused_without_and_accepted_with_extra_ca();
    void transport_errors_data();
    void transport_errors();
    void header_injection_refused();
    void statuses_are_returned();
    void response_headers();
    void proxy_from_environment();
    void status_error_text_data();
    void status_error_text();
    void client_texts_follow_the_language();
    void settings_from_ini();

  private:
    // Both servers are started once and keep their ports for the whole run. Tests that need TLS
    // start a third server of their own, since its certificate lives in a temporary folder.
    FakeHttpServer a_;  // the account's server
    FakeHttpServer b_;  // another origin (second port)
    std::unique_ptr<HttpSession> session(const QString& user = QStringLiteral("alice"),
                                         const QString& pw = QStringLiteral("pw")) {
        // Each call gives a new session with no cookies and no open connection from an earlier
        // test. Only the origin of a_ is trusted, so a test that wants b_ or a TLS server to get
        // credentials has to add that origin itself.
        auto s = std::make_unique<HttpSession>(user, pw);
        s->add_trusted_origin(a_.url(QStringLiteral("/")));
        return s;
    }
};

void TstHttpSession::initTestCase() {
    // Loopback only: a proxy from the environment must not see the test traffic.
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                          "no_proxy", "NO_PROXY"})
        qunsetenv(v);
    QString why;
    // A failed check in initTestCase() makes Qt Test skip all the tests, which is wanted here, as
    // hardly any of them could work without the servers.
    QVERIFY2(a_.start(&why), qPrintable(why));
    QVERIFY2(b_.start(&why), qPrintable(why));
}

// Qt Test calls this before each test and before each row of a data table. Many tests count
// requests or take the one at index 0 or 1, which holds only if the record starts empty.
void TstHttpSession::init() {
    a_.clear_routes();
    a_.clear_requests();
    b_.clear_routes();
    b_.clear_requests();
}

// Pins down the headers a session adds by itself, with no caller header and no body to influence
// them. Depth is among these defaults, so even a plain GET carries it.
void TstHttpSession::default_headers_on_the_wire() {
    a_.on(QStringLiteral("/h"), FakeAnswer::with_body(200, "text/plain", "ok"));
    auto s = session();
    const HttpResponse r = s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/h")));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.text, QStringLiteral("ok"));
    // The recorded request shows what really crossed the socket, including headers that the HTTP
    // library adds on its own. The count check further down matters for that reason: a default
    // sent once by the session and once more by the library would otherwise be easy to miss.
    const FakeRequest q = a_.last_request();
    QCOMPARE(q.method, QStringLiteral("GET"));
    QCOMPARE(q.header("User-Agent"), QByteArray("Quillon/1.0"));
    QCOMPARE(q.header("Accept-Encoding"), QByteArray("gzip, deflate"));
    QCOMPARE(q.header("Accept"), QByteArray("*/*"));
    QCOMPARE(q.header("Connection"), QByteArray("keep-alive"));
    QCOMPARE(q.header("Depth"), QByteArray("1"));
    QCOMPARE(q.header("Authorization"), basic("alice:pw"));
    for (const char* h : {"User-Agent", "Accept-Encoding", "Accept", "Connection", "Depth", "Authorization"})
        QVERIFY2(q.header_count(h) == 1, h);
    // A GET without a body must not announce one. Expect is checked as well because a client that
    // sends it may wait for an interim answer before it goes on.
    QVERIFY(!q.has_header("Content-Length"));
    QVERIFY(!q.has_header("Content-Type"));
    QVERIFY(!q.has_header("Cookie"));
    QVERIFY(!q.has_header("Expect"));
}

// The expected columns use "-" for a header that must be absent, which keeps that case apart from
// a header with an empty value. The lengths are byte counts of the body column: "BEGIN:VCARD" is
// 11, "<x/>" is 4 and "a=b" is 3.
void TstHttpSession::request_headers_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("has_body");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("header_name");  // one caller header ("" for none)
    QTest::addColumn<QString>("header_value");
    QTest::addColumn<QByteArray>("content_type");  // expected, "-" for absent
    QTest::addColumn<QByteArray>("content_length");
    QTest::addColumn<QByteArray>("depth");
    QTest::addColumn<bool>("header_sent");  // the caller header arrives as given

    // GET and HEAD without a body carry no Content-Length, while the DELETE, PROPFIND and REPORT
    // rows below expect an explicit 0. The session therefore has to decide by method and not just
    // by whether a body exists.
    QTest::newRow("GET without body") << "GET" << false << QByteArray() << ""
                                      << "" << QByteArray("-") << QByteArray("-") << QByteArray("1") << true;
    QTest::newRow("HEAD without body") << "HEAD" << false << QByteArray() << ""
                                       << "" << QByteArray("-") << QByteArray("-") << QByteArray("1") << true;
    QTest::newRow("DELETE without body: length 0")
        << "DELETE" << false << QByteArray() << "If-Match"
        << "\"e1\"" << QByteArray("-") << QByteArray("0") << QByteArray("1") << true;
    QTest::newRow("PROPFIND without body: length 0")
        << "PROPFIND" << false << QByteArray() << ""
        << "" << QByteArray("-") << QByteArray("0") << QByteArray("1") << true;
    QTest::newRow("REPORT with empty body: length 0")
        << "REPORT" << true << QByteArray() << ""
        << "" << QByteArray("-") << QByteArray("0") << QByteArray("1") << true;
    QTest::newRow("PUT with vCard type")
        << "PUT" << true << QByteArray("BEGIN:VCARD") << "Content-Type"
        << "text/vcard; charset=utf-8" << QByteArray("text/vcard; charset=utf-8") << QByteArray("11")
        << QByteArray("1") << true;
    QTest::newRow("caller Depth 0 replaces session's 1")
        << "PROPFIND" << true << QByteArray("<x/>") << "Depth"
        << "0" << QByteArray("-") << QByteArray("4") << QByteArray("0") << true;
    QTest::newRow("header names compare without case")
        << "PROPFIND" << true << QByteArray("<x/>") << "depth"
        << "infinity" << QByteArray("-") << QByteArray("4") << QByteArray("infinity") << true;
    QTest::newRow("POST without type gets no form type")
        << "POST" << true << QByteArray("a=b") << ""
        << "" << QByteArray("-") << QByteArray("3") << QByteArray("1") << true;
    // The body always goes out whole with its length, never chunked at a caller's request.
    QTest::newRow("caller Transfer-Encoding ignored")
        << "PUT" << true << QByteArray("BEGIN:VCARD") << "Transfer-Encoding"
        << "chunked" << QByteArray("-") << QByteArray("11") << QByteArray("1") << false;
}

void TstHttpSession::request_headers() {
    QFETCH(QString, method);
    QFETCH(bool, has_body);
    QFETCH(QByteArray, body);
    QFETCH(QString, header_name);
    QFETCH(QString, header_value);
    QFETCH(QByteArray, content_type);
    QFETCH(QByteArray, content_length);
    QFETCH(QByteArray, depth);
    QFETCH(bool, header_sent);
    // The default answer covers the path, as no route is set. Status 204 has no body, so only the
    // request side is under test.
    a_.set_default(FakeAnswer::empty(204));
    auto s = session();
    HttpHeaders h;
    if (!header_name.isEmpty())
        h.set(header_name, header_value);
    // A missing body and an empty one are different arguments: std::nullopt against an optional
    // that holds zero bytes. The REPORT row uses the second form. In the rows without a body the
    // column is empty too, so one comparison of q.body serves both.
    const HttpResponse r = s->send(method, a_.url(QStringLiteral("/r")),
                                   has_body ? std::optional<QByteArray>(body) : std::nullopt, h);
    QCOMPARE(r.status, 204);
    const FakeRequest q = a_.last_request();
    QCOMPARE(q.method, method);
    QCOMPARE(q.body, body);
    if (content_type == "-")
        QVERIFY2(!q.has_header("Content-Type"), q.header("Content-Type").constData());
    else
        QCOMPARE(q.header("Content-Type"), content_type);
    if (content_length == "-")
        QVERIFY(!q.has_header("Content-Length"));
    else
        QCOMPARE(q.header("Content-Length"), content_length);
    QCOMPARE(q.header("Depth"), depth);
    // A caller's header has to replace the session's default and not be added next to it. Two
    // Depth lines would leave it to the server which one counts.
    QCOMPARE(q.header_count("Depth"), 1);
    // Names go out as Latin-1 and values are compared as UTF-8. In the Transfer-Encoding row
    // header_sent is false, so the name must be missing from the request altogether.
    if (!header_name.isEmpty() && header_sent)
        QCOMPARE(q.header(header_name.toLatin1()), header_value.toUtf8());
    else if (!header_name.isEmpty())
        QVERIFY(!q.has_header(header_name.toLatin1()));
}

// Content-Length counts bytes and not characters. A session that took the length from a QString
// would announce 14 here and the server would cut off the last two bytes.
void TstHttpSession::umlaut_body_bytes() {
    a_.set_default(FakeAnswer::empty(201));
    auto s = session();
    const QByteArray body = QStringLiteral("FN:Jörg Müller").toUtf8();
    QCOMPARE(body.size(), 16);  // 14 characters, two of them two bytes long
    s->send(QStringLiteral("PUT"), a_.url(QStringLiteral("/c.vcf")), body,
            {{QStringLiteral("Content-Type"), QStringLiteral("text/vcard; charset=utf-8")}});
    const FakeRequest q = a_.last_request();
    QCOMPARE(q.body, body);
    QCOMPARE(q.header("Content-Length"), QByteArray("16"));
}

// The table covers the encoding step before Base64. In ISO-8859-1 an ö is the single byte F6,
// while UTF-8 would make it C3 B6 and so give a different header value. The ASCII row has a colon
// inside the password, which is allowed because the user name ends at the first colon.
void TstHttpSession::credentials_encoding_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("expected");  // "" = refused as transport error
    QTest::newRow("ASCII") << "alice"
                           << "s3cret:x" << basic("alice:s3cret:x");
    QTest::newRow("umlauts as ISO-8859-1 bytes")
        << "jörg"
        << "pässwort" << basic(QStringLiteral("jörg:pässwort").toLatin1());
    QTest::newRow("empty password keeps the colon") << "bob"
                                                    << "" << basic("bob:");
    QTest::newRow("character outside ISO-8859-1") << "ann"
                                                  << "€uro" << QByteArray();
}

void TstHttpSession::credentials_encoding() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, expected);
    a_.set_default(FakeAnswer::empty(204));
    auto s = session(user, password);
    // An empty expectation marks the row whose password cannot be written in ISO-8859-1. The
    // session must fail with the Credentials kind and not replace the character, as a substitute
    // would be sent as a wrong password.
    if (expected.isEmpty()) {
        QCOMPARE(transport_failure(*s, QStringLiteral("GET"), a_.url(QStringLiteral("/"))),
                 std::optional(TransportError::Kind::Credentials));
        QVERIFY(a_.requests().isEmpty());  // nothing half-encoded went out
        return;
    }
    s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/")));
    QCOMPARE(a_.last_request().header("Authorization"), expected);
}

// Escapes that are already in the URL must survive byte for byte, including the lower case of %c3
// and the needless %41 for A. Decoding %2F would even change the path, since a slash separates
// segments. Only characters that may not stand in a request line are encoded: a blank becomes %20
// and ö becomes %C3%B6.
void TstHttpSession::url_on_the_wire_data() {
    QTest::addColumn<QString>("path");  // appended to the server's origin
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("no path") << "" << QByteArray("/");
    QTest::newRow("escapes arrive unchanged")
        << "/u/%7Euser/a%2Fb/%41%c3%bc.vcf" << QByteArray("/u/%7Euser/a%2Fb/%41%c3%bc.vcf");
    QTest::newRow("blank and umlaut encoded") << "/a b/Jörg.vcf" << QByteArray("/a%20b/J%C3%B6rg.vcf");
    QTest::newRow("reserved characters kept")
        << "/a;x=1/b@c/d:e?f=g&h=%20" << QByteArray("/a;x=1/b@c/d:e?f=g&h=%20");
    QTest::newRow("fragment not sent") << "/x.vcf#part" << QByteArray("/x.vcf");
}

void TstHttpSession::url_on_the_wire() {
    QFETCH(QString, path);
    QFETCH(QByteArray, target);
    a_.set_default(FakeAnswer::empty(204));
    auto s = session();
    // Plain concatenation puts the text of the row into the URL as it stands. With the empty path
    // the URL is just the origin, and the session has to supply the "/" for the request line.
    s->send(QStringLiteral("GET"), a_.origin() + path);
    QCOMPARE(a_.last_request().target, target);
}

// The column body_kept says whether the rule keeps the request as it was, not whether there was a
// body. That is why the HEAD and DELETE rows have it set to true although they send none.
void TstHttpSession::redirect_rules_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("next_method");
    QTest::addColumn<bool>("body_kept");

    // Only POST may change on 301/302; a PROPFIND without its body would ask for all properties.
    QTest::newRow("301 PROPFIND keeps method and body") << 301 << "PROPFIND"
                                                        << "PROPFIND" << true;
    QTest::newRow("301 REPORT keeps method and body") << 301 << "REPORT"
                                                      << "REPORT" << true;
    QTest::newRow("301 POST becomes GET") << 301 << "POST"
                                          << "GET" << false;
    QTest::newRow("301 PUT keeps method and body") << 301 << "PUT"
                                                   << "PUT" << true;
    QTest::newRow("302 PROPFIND keeps method and body") << 302 << "PROPFIND"
                                                        << "PROPFIND" << true;
    QTest::newRow("302 REPORT keeps method and body") << 302 << "REPORT"
                                                      << "REPORT" << true;
    QTest::newRow("302 POST becomes GET") << 302 << "POST"
                                          << "GET" << false;
    QTest::newRow("302 HEAD stays HEAD") << 302 << "HEAD"
                                         << "HEAD" << true;
    QTest::newRow("303 PUT becomes GET") << 303 << "PUT"
                                         << "GET" << false;
    QTest::newRow("303 PROPFIND becomes GET") << 303 << "PROPFIND"
                                              << "GET" << false;
    QTest::newRow("303 REPORT becomes GET") << 303 << "REPORT"
                                            << "GET" << false;
    QTest::newRow("307 PROPFIND keeps method and body") << 307 << "PROPFIND"
                                                        << "PROPFIND" << true;
    QTest::newRow("308 PUT keeps method and body") << 308 << "PUT"
                                                   << "PUT" << true;
    QTest::newRow("308 REPORT keeps method and body") << 308 << "REPORT"
                                                      << "REPORT" << true;
    QTest::newRow("308 DELETE keeps method") << 308 << "DELETE"
                                             << "DELETE" << true;
}

void TstHttpSession::redirect_rules() {
    QFETCH(int, status);
    QFETCH(QString, method);
    QFETCH(QString, next_method);
    QFETCH(bool, body_kept);
    a_.on(QStringLiteral("/old/"), FakeAnswer::redirect(status, "/new/"));
    a_.on(QStringLiteral("/new/"), FakeAnswer::xml(207, "<m/>"));
    auto s = session();
    // HEAD and DELETE are sent without a body, the other methods with one. HEAD gets a flag of its
    // own as well, because its redirected request is checked in the last branch below and not
    // together with DELETE.
    const bool with_body = method != u"HEAD" && method != u"DELETE";
    const bool sends_content_type = method != u"HEAD";
    // The ä takes two bytes in UTF-8, so the body has 23 bytes for 22 characters. A redirected
    // request that counted characters would show up in the Content-Length check.
    const QByteArray body = "<propfind>ä</propfind>";
    HttpHeaders h{{QStringLiteral("Content-Type"), QStringLiteral("application/xml; charset=utf-8")},
                  {QStringLiteral("Depth"), QStringLiteral("0")},
                  {QStringLiteral("If-Match"), QStringLiteral("\"e1\"")}};
    const HttpResponse r = s->send(method, a_.url(QStringLiteral("/old/")),
                                   with_body ? std::optional<QByteArray>(body) : std::nullopt, h);
    QCOMPARE(r.status, 207);
    QCOMPARE(r.redirects, 1);
    // The response names the URL that finally answered, not the one that was asked for. Callers
    // need it to resolve relative links in the body.
    QCOMPARE(r.url, a_.url(QStringLiteral("/new/")));
    const QList<FakeRequest> reqs = a_.requests();
    QCOMPARE(reqs.size(), 2);
    const FakeRequest& q = reqs.at(1);
    QCOMPARE(q.target, QByteArray("/new/"));
    QCOMPARE(q.method, next_method);
    // Same origin: credentials and the caller's other headers go along.
    QCOMPARE(q.header("Authorization"), basic("alice:pw"));
    QCOMPARE(q.header("Depth"), QByteArray("0"));
    QCOMPARE(q.header("If-Match"), QByteArray("\"e1\""));
    // Three cases follow. "301 PUT" sends its body again and lands in the first branch. "308
    // DELETE" has no body but keeps its Content-Type and lands in the second. "303 PUT", which
    // becomes GET, and "302 HEAD" land in the last.
    if (body_kept && with_body) {
        QCOMPARE(q.body, body);
        QCOMPARE(q.header("Content-Type"), QByteArray("application/xml; charset=utf-8"));
        QCOMPARE(q.header("Content-Length"), QByteArray::number(body.size()));
    } else if (body_kept && sends_content_type) {
        QVERIFY(q.body.isEmpty());
        QCOMPARE(q.header("Content-Type"), QByteArray("application/xml; charset=utf-8"));
    } else {
        QVERIFY(q.body.isEmpty());
        // When a request turns into a GET its body is dropped, and the Content-Type that described
        // the body has to go with it. Depth and If-Match stay, as checked above for all rows.
        if (!body_kept && next_method == u"GET")
            QVERIFY(!q.has_header("Content-Type"));
        const bool length_zero = next_method != u"GET" && next_method != u"HEAD";
        if (length_zero)
            QCOMPARE(q.header("Content-Length"), QByteArray("0"));
        else
            QVERIFY(!q.has_header("Content-Length"));
    }
}

// The second row shows that trust in b_ is not enough: credentials are dropped because the
// redirect leaves the origin, even if a direct request to b_ would carry them.
void TstHttpSession::cross_origin_redirect_drops_credentials_data() {
    QTest::addColumn<bool>("b_trusted");
    QTest::addColumn<bool>("back_to_a");
    QTest::newRow("to an untrusted origin") << false << false;
    QTest::newRow("to a trusted origin on another port") << true << false;
    QTest::newRow("there and back: stays dropped") << true << true;
}

void TstHttpSession::cross_origin_redirect_drops_credentials() {
    QFETCH(bool, b_trusted);
    QFETCH(bool, back_to_a);
    // Status 307 keeps method and body, so b_ receives a complete PROPFIND and the missing
    // Authorization header is the one difference to look for.
    a_.on(QStringLiteral("/start"),
          FakeAnswer::redirect(307, b_.url(QStringLiteral("/elsewhere")).toLatin1()));
    a_.on(QStringLiteral("/home"), FakeAnswer::empty(204));
    if (back_to_a)
        b_.on(QStringLiteral("/elsewhere"),
              FakeAnswer::redirect(302, a_.url(QStringLiteral("/home")).toLatin1()));
    else
        b_.on(QStringLiteral("/elsewhere"), FakeAnswer::empty(204));
    auto s = session();
    // The trust is added before sending, because the session judges the origins while it follows
    // the chain inside send().
    if (b_trusted)
        s->add_trusted_origin(b_.origin());
    const HttpResponse r =
        s->send(QStringLiteral("PROPFIND"), a_.url(QStringLiteral("/start")), QByteArray("<x/>"));
    QCOMPARE(r.status, 204);
    QCOMPARE(a_.requests().at(0).header("Authorization"), basic("alice:pw"));
    const FakeRequest at_b = b_.last_request();
    QCOMPARE(at_b.body, QByteArray("<x/>"));  // 307 keeps the body
    QVERIFY(!at_b.has_header("Authorization"));
    QCOMPARE(at_b.header("Depth"), QByteArray("1"));  // other headers go along
    // The second request to a_ goes to the origin that had the password at the start of the same
    // chain. It still gets none, because the decision to drop holds for the rest of the chain. The
    // server in between chose the target and must not be able to direct an authenticated request.
    if (back_to_a) {
        QCOMPARE(a_.requests().size(), 2);
        QCOMPARE(a_.last_request().target, QByteArray("/home"));
        QVERIFY(!a_.last_request().has_header("Authorization"));
    }
}

// With /a/x/y as base, "../b/c" leaves the folder x and gives /a/b/c; taken against the server's
// root it would give /b/c. The UTF-8 row has raw bytes and a blank in the Location header, which
// the session must encode itself before it can send them.
void TstHttpSession::redirect_location_data() {
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("target");  // the redirected request as it arrives
    // Resolved against the URL that answered (/a/x/y), not against the server URL.
    QTest::newRow("relative path") << QByteArray("../b/c") << QByteArray("/a/b/c");
    QTest::newRow("same folder") << QByteArray("z?q=1") << QByteArray("/a/x/z?q=1");
    QTest::newRow("escapes kept") << QByteArray("/u/%7Ejo%2Fx") << QByteArray("/u/%7Ejo%2Fx");
    QTest::newRow("raw UTF-8 and blank encoded")
        << QStringLiteral("/neu/Jörg Ä").toUtf8() << QByteArray("/neu/J%C3%B6rg%20%C3%84");
    QTest::newRow("fragment not sent") << QByteArray("/f#top") << QByteArray("/f");
}

void TstHttpSession::redirect_location() {
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, target);
    // Any path without a route gets 204. A wrongly resolved target is therefore answered too, and
    // the failure shows up in the comparison of targets and not as an unexpected status.
    a_.set_default(FakeAnswer::empty(204));
    a_.on(QStringLiteral("/a/x/y"), FakeAnswer::redirect(302, location));
    auto s = session();
    const HttpResponse r = s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/a/x/y")));
    QCOMPARE(r.status, 204);
    const QList<FakeRequest> reqs = a_.requests();
    QCOMPARE(reqs.size(), 2);
    QCOMPARE(reqs.at(1).target, target);
    QCOMPARE(reqs.at(1).header("Authorization"), basic("alice:pw"));
}

void TstHttpSession::redirect_limit() {
    // Builds a chain in which /c/0 leads to /c/1 and so on up to /c/31. The Location is a bare
    // number, resolved against the folder /c/. Even steps use 301 and odd ones 302, so the limit
    // has to count both kinds together.
    for (int i = 0; i <= 30; ++i)
        a_.on(QStringLiteral("/c/%1").arg(i),
              FakeAnswer::redirect(i % 2 ? 302 : 301, QByteArray::number(i + 1)));
    a_.on(QStringLiteral("/c/31"), FakeAnswer::with_body(200, "text/plain", "end"));
    auto s = session();
    // 30 redirects in a row are followed.
    const HttpResponse r = s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/c/1")));
    QCOMPARE(r.status, 200);
    // Starting at /c/1 the steps 1 to 30 redirect and /c/31 answers, which makes exactly 30
    // redirects and is still allowed.
    QCOMPARE(r.redirects, 30);
    QCOMPARE(r.text, QStringLiteral("end"));
    // The 31st fails the request without following it.
    a_.clear_requests();
    QString msg;
    QCOMPARE(transport_failure(*s, QStringLiteral("GET"), a_.url(QStringLiteral("/c/0")), &msg),
             std::optional(TransportError::Kind::TooManyRedirects));
    QVERIFY2(msg.contains(QStringLiteral("Weiterleitungen")), qPrintable(msg));
    const QList<FakeRequest> reqs = a_.requests();
    // Starting at /c/0 the session sends 31 requests, for /c/0 to /c/30. The answer of /c/30 would
    // be the 31st redirect, so /c/31 must not be requested.
    QCOMPARE(reqs.size(), 31);
    QCOMPARE(reqs.last().target, QByteArray("/c/30"));
}

// Without a Location there is nowhere to go, so the 301 is handed to the caller as an ordinary
// answer. It does not count as a redirect and is no transport error.
void TstHttpSession::redirect_without_location_is_final() {
    a_.on(QStringLiteral("/moved"), FakeAnswer::with_body(301, "text/html", "gone"));
    auto s = session();
    const HttpResponse r = s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/moved")));
    QCOMPARE(r.status, 301);
    QCOMPARE(r.redirects, 0);
    QCOMPARE(a_.requests().size(), 1);
}

void TstHttpSession::cookies_kept_in_memory() {
    const QString home = QDir::homePath();
    // The listings hold the names directly inside the home and current folders, hidden ones
    // included, since a cookie file would often start with a dot. They are not recursive. Another
    // program that creates an entry there during the test would make it fail.
    const QStringList home_before =
        QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QStringList cwd_before =
        QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The cookie comes with the redirect answer itself, which the caller does not get to see. The
    // session has to take cookies from each step of a chain and not just from the last one.
    a_.on(QStringLiteral("/login"),
          FakeAnswer::redirect(302, "/after").header("Set-Cookie", "sid=abc123; Path=/"));
    a_.on(QStringLiteral("/after"), FakeAnswer::empty(204));
    a_.on(QStringLiteral("/later"), FakeAnswer::empty(204));
    {
        // The block ends the first session before the folders are listed again, so a cookie file
        // written on closing would be noticed as well.
        auto s = session();
        s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/login")));
        // Set by the redirect answer, sent on the redirected request and on later ones.
        QCOMPARE(a_.requests().at(1).header("Cookie"), QByteArray("sid=abc123"));
        s->send(QStringLiteral("PROPFIND"), a_.url(QStringLiteral("/later")), QByteArray("<x/>"));
        QCOMPARE(a_.last_request().header("Cookie"), QByteArray("sid=abc123"));
    }
    // A new session starts with an empty store, and nothing was written to disk.
    auto s2 = session();
    s2->send(QStringLiteral("GET"), a_.url(QStringLiteral("/later")));
    QVERIFY(!a_.last_request().has_header("Cookie"));
    QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), home_before);
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), cwd_before);
}

// Uses one session for all steps, so that its cookie store is filled while the outside requests
// are made. A session without cookies would pass these checks without proving anything.
void TstHttpSession::outside_links_get_no_credentials_or_cookies() {
    a_.on(QStringLiteral("/login"), FakeAnswer::empty(204).header("Set-Cookie", "sid=abc123; Path=/"));
    a_.on(QStringLiteral("/photo.jpg"), FakeAnswer::with_body(200, "image/jpeg", "JPEGDATA"));
    b_.on(QStringLiteral("/photo.jpg"), FakeAnswer::with_body(200, "image/jpeg", "JPEGDATA"));
    b_.on(QStringLiteral("/hop"), FakeAnswer::redirect(302, a_.url(QStringLiteral("/photo.jpg")).toLatin1()));
    auto s = session();
    s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/login")));

    // A picture link on another origin (same host, other port: cookies ignore ports).
    HttpResponse r = s->send(QStringLiteral("GET"), b_.url(QStringLiteral("/photo.jpg")));
    // The picture itself must still arrive. An outside link is fetched normally, including the
    // User-Agent, and just goes without credentials and cookies.
    QCOMPARE(r.body, QByteArray("JPEGDATA"));
    FakeRequest q = b_.last_request();
    QVERIFY(!q.has_header("Authorization"));
    QVERIFY(!q.has_header("Cookie"));
    QCOMPARE(q.header("User-Agent"), QByteArray("Quillon/1.0"));

    // Explicitly untrusted, even on the account's own origin.
    s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/photo.jpg")), std::nullopt, HttpHeaders(),
            RequestKind::Untrusted);
    // RequestKind::Untrusted overrules the trust in the origin. This suits a URL that comes from
    // foreign data and happens to point to the account's server.
    q = a_.last_request();
    QVERIFY(!q.has_header("Authorization"));
    QVERIFY(!q.has_header("Cookie"));

    // An outside link that redirects to the account's server gets nothing there either.
    s->send(QStringLiteral("GET"), b_.url(QStringLiteral("/hop")));
    // The chain began on an untrusted origin, so arriving at a trusted one does not turn
    // credentials on. Otherwise any outside page could cause an authenticated request by
    // redirecting.
    q = a_.last_request();
    QCOMPARE(q.target, QByteArray("/photo.jpg"));
    QVERIFY(!q.has_header("Authorization"));
    QVERIFY(!q.has_header("Cookie"));

    // The account's own requests still carry both.
    s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/photo.jpg")));
    // The cookie is sent again here, which shows that the outside requests held it back and did
    // not delete it from the store.
    q = a_.last_request();
    QCOMPARE(q.header("Authorization"), basic("alice:pw"));
    QCOMPARE(q.header("Cookie"), QByteArray("sid=abc123"));
}

// Trust depends on scheme, host and port together, and one origin can change the standing of
// another: adding an https origin withdraws the trust in plain http for the same host.
void TstHttpSession::no_credentials_over_http_to_https_host() {
    a_.set_default(FakeAnswer::empty(204));
    a_.on(QStringLiteral("/login"), FakeAnswer::empty(204).header("Set-Cookie", "sid=abc123; Path=/"));
    auto s = session();
    // This is the state before the https origin is added. It proves that the later refusal comes
    // from that addition and not from the address itself.
    QVERIFY(s->sends_credentials_to(a_.url(QStringLiteral("/x"))));
    s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/login")));
    s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/x")));
    QCOMPARE(a_.last_request().header("Cookie"), QByteArray("sid=abc123"));
    // The account also reaches this host by https: plain http there would expose the password and
    // the session's cookies.
    s->add_trusted_origin(QStringLiteral("https://127.0.0.1:8443/dav/"));
    // The http URL has a different port from the https origin and was trusted explicitly, yet it
    // is refused now. The rule therefore looks at the host alone and outranks an earlier
    // add_trusted_origin(). The path plays no part, as the next line shows with /other.
    QVERIFY(!s->sends_credentials_to(a_.url(QStringLiteral("/x"))));
    QVERIFY(s->sends_credentials_to(QStringLiteral("https://127.0.0.1:8443/other")));
    s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/x")));
    QVERIFY(!a_.last_request().has_header("Authorization"));
    QVERIFY(!a_.last_request().has_header("Cookie"));

    // This second session is just asked for its decisions and sends nothing, so the host names
    // need not exist.
    HttpSession t(QStringLiteral("u"), QStringLiteral("p"));
    t.add_trusted_origin(QStringLiteral("http://dav.example/"));
    // Port 80 is the default for http, so writing it out names the same origin. The step from http
    // to https is accepted on the default port, while port 8443 on that host counts as another
    // origin.
    QVERIFY(t.sends_credentials_to(QStringLiteral("http://dav.example:80/a")));
    QVERIFY(t.sends_credentials_to(QStringLiteral("https://dav.example/a")));  // upgrade of a trusted origin
    QVERIFY(!t.sends_credentials_to(QStringLiteral("https://dav.example:8443/a")));
    QVERIFY(!t.sends_credentials_to(QStringLiteral("http://photos.example/a")));
    t.add_trusted_origin(QStringLiteral("gateway.example"));  // a bare host is trusted over https
    QVERIFY(t.sends_credentials_to(QStringLiteral("https://gateway.example/p/1")));
    // A name given without a scheme must not open plain http, because nothing says that the
    // password may travel unencrypted.
    QVERIFY(!t.sends_credentials_to(QStringLiteral("http://gateway.example/p/1")));
}

void TstHttpSession::http_hop_to_https_host_does_not_spoil_the_chain() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString cert, key, why;
    QVERIFY2(make_self_signed_cert(dir.path(), &cert, &key, &why), qPrintable(why));
    // This server has the same host as a_ but another port and speaks TLS. One host reached by
    // both http and https is just the condition the rule about plain http looks at.
    FakeHttpServer tls;
    QVERIFY2(tls.start_tls(cert, key, &why), qPrintable(why));
    tls.on(QStringLiteral("/login"), FakeAnswer::empty(204).header("Set-Cookie", "sid=abc123; Path=/"));
    tls.on(QStringLiteral("/dav/"), FakeAnswer::xml(207, "<m/>"));
    a_.on(QStringLiteral("/dav/"), FakeAnswer::redirect(301, tls.url(QStringLiteral("/dav/")).toLatin1()));
    auto s = session();  // trusts the http origin of a_ on 127.0.0.1
    // The certificate is self-signed, so the session accepts it only when the same file is given
    // as an extra CA. Without this line the first request to the TLS server would fail.
    s->set_extra_ca_file(cert);
    s->add_trusted_origin(tls.origin());
    // Puts a cookie from the https side into the store, so the later checks can tell a withheld
    // cookie from one that was never there.
    s->send(QStringLiteral("GET"), tls.url(QStringLiteral("/login")));
    // Plain http to the host that the account reaches by https: no password, no cookie ...
    const HttpResponse r = s->send(QStringLiteral("PROPFIND"), a_.url(QStringLiteral("/dav/")));
    QCOMPARE(r.status, 207);
    QVERIFY(!a_.last_request().has_header("Authorization"));
    QVERIFY(!a_.last_request().has_header("Cookie"));
    // ... while the https side it redirects to still gets the session's cookie.
    QCOMPARE(tls.last_request().method, QStringLiteral("PROPFIND"));
    // Withholding on the http step applies to that step alone. This differs from a chain that
    // starts on an untrusted origin, which gets no cookies to its end. Mixing up the two would
    // lose the server session whenever an old http address redirects to https.
    QCOMPARE(tls.last_request().header("Cookie"), QByteArray("sid=abc123"));
}

// HTTP defines "deflate" as data in the zlib wrapper, but some servers send the bare stream under
// the same name. The session has to cope with both, so both have a row.
void TstHttpSession::content_decoding_data() {
    QTest::addColumn<QString>("encoding");
    QTest::newRow("gzip") << "gzip";
    QTest::newRow("deflate (zlib)") << "deflate";
    QTest::newRow("deflate (raw)") << "deflate-raw";
    QTest::newRow("none") << "";
}

void TstHttpSession::content_decoding() {
    QFETCH(QString, encoding);
    // Fifty copies make the text long and repetitive enough for compression to matter. The umlauts
    // check that decompression comes first and character decoding second.
    const QByteArray plain =
        QStringLiteral("<d:multistatus xmlns:d=\"DAV:\">Jörg Müller</d:multistatus>").toUtf8().repeated(50);
    FakeAnswer a = FakeAnswer::with_body(207, "text/xml; charset=utf-8", plain);
    a.encoding = encoding;
    a_.on(QStringLiteral("/z"), a);
    auto s = session();
    const HttpResponse r =
        s->send(QStringLiteral("REPORT"), a_.url(QStringLiteral("/z")), QByteArray("<q/>"));
    QCOMPARE(r.status, 207);
    QCOMPARE(r.body, plain);
    QCOMPARE(r.text, QString::fromUtf8(plain));
    QCOMPARE(a_.last_request().header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

// Each row changes one thing on the way to the sink: the compression, the framing or the pace. The
// bytes the sink receives must be the same plain body in all of them.
void TstHttpSession::body_sink_receives_the_body_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("framed");  // Transfer-Encoding: chunked, with a trailer
    QTest::addColumn<int>("trickle_ms");
    QTest::newRow("plain") << "" << false << 0;
    QTest::newRow("gzip") << "gzip" << false << 0;
    QTest::newRow("deflate (raw)") << "deflate-raw" << false << 0;
    QTest::newRow("chunked") << "" << true << 0;
    QTest::newRow("trickled byte by byte") << "" << false << 1;
}

void TstHttpSession::body_sink_receives_the_body() {
    QFETCH(QString, encoding);
    QFETCH(bool, framed);
    QFETCH(int, trickle_ms);
    // The long text has 26 bytes a line and 104000 in all. Cut into chunks of 1000, the border at
    // byte 6000 falls at offset 20 of a line, inside the emoji at offsets 17 to 20. The sink
    // therefore has to be given bytes and must not expect whole characters. The trickled text has
    // just 48 bytes, which keeps the row with a pause per byte short.
    const QByteArray plain = trickle_ms ? QByteArray("<m>Jörg</m>").repeated(4)
                                        : QStringLiteral("<r>Jörg Müller 😀</r>\n").toUtf8().repeated(4000);
    FakeAnswer a =
        FakeAnswer::with_body(207, "text/xml; charset=utf-8", framed ? chunked(plain, 1000) : plain);
    a.encoding = encoding;
    a.trickle_ms = trickle_ms;
    // The body was framed by hand, so the server must announce it as chunked and leave out its own
    // Content-Length. The two headers contradict each other in one answer.
    if (framed) {
        a.header("Transfer-Encoding", "chunked");
        a.no_length = true;
    }
    a_.on(QStringLiteral("/s"), a);
    auto s = session();
    SinkLog log;
    // This must be set before log.sink() is called below, because the sink gets its accept handler
    // at that moment.
    log.answer = [](int status) { return status == 207; };
    const HttpResponse r = s->send(QStringLiteral("REPORT"), a_.url(QStringLiteral("/s")), QByteArray("<q/>"),
                                   HttpHeaders(), RequestKind::ByOrigin, log.sink());
    QCOMPARE(r.status, 207);
    QCOMPARE(log.asked, QList<int>{207});  // once, trailers included
    QCOMPARE(log.content_types, QList<QString>{QStringLiteral("text/xml; charset=utf-8")});
    QCOMPARE(log.joined(), plain);
    // The sink has the body: it is not held a second time.
    QVERIFY(r.body.isEmpty());
    // The count is of decoded bytes. In the compressed rows fewer bytes crossed the wire, and in
    // the chunked row more, yet received equals the size of the plain body.
    QCOMPARE(r.received, plain.size());
    QVERIFY(r.text.isEmpty());
    QCOMPARE(r.content_type(), QStringLiteral("text/xml; charset=utf-8"));
    // More than one piece is demanded only of the slow answer. How a fast answer is divided
    // depends on the network and its buffers, so the other rows make no claim about it.
    if (trickle_ms)
        QVERIFY2(log.chunks.size() > 1, "the body came in one piece, not while it arrived");
    // The same answer without sink is buffered as always.
    const HttpResponse whole =
        s->send(QStringLiteral("REPORT"), a_.url(QStringLiteral("/s")), QByteArray("<q/>"));
    QCOMPARE(whole.body, plain);
}

void TstHttpSession::body_sink_skips_redirects_and_refused_answers() {
    a_.on(QStringLiteral("/old"),
          FakeAnswer::with_body(302, "text/html", "<p>moved</p>").header("Location", "/new"));
    a_.on(QStringLiteral("/new"), FakeAnswer::with_body(200, "text/plain", "final"));
    a_.on(QStringLiteral("/missing"), FakeAnswer::with_body(404, "text/plain", "Not Found here"));
    a_.on(QStringLiteral("/wrong"), FakeAnswer::with_body(200, "text/html", "<p>no dav</p>"));
    a_.on(QStringLiteral("/none"), FakeAnswer::empty(204));
    a_.on(QStringLiteral("/gone"), FakeAnswer::with_body(301, "text/html", "no location"));
    auto s = session();
    // The log is taken by reference and its sink is built at the moment of the call. Each block
    // below can thus choose its own answer function first and read the log afterwards.
    const auto get = [&](const char* path, SinkLog& log) {
        return s->send(QStringLiteral("GET"), a_.url(QString::fromLatin1(path)), std::nullopt, HttpHeaders(),
                       RequestKind::ByOrigin, log.sink());
    };
    {  // the redirect's body never reaches the sink, nor is it asked about
        SinkLog log;
        log.answer = [](int) { return true; };
        const HttpResponse r = get("/old", log);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.redirects, 1);
        // One entry means that the 302 was followed without a question. The head passed to accept
        // already describes the final answer, with its URL and the number of redirects.
        QCOMPARE(log.asked, QList<int>{200});
        QCOMPARE(log.urls, QList<QString>{a_.url(QStringLiteral("/new"))});
        QCOMPARE(log.redirects, QList<int>{1});
        QCOMPARE(log.joined(), QByteArray("final"));
    }
    {  // default: an error status is buffered for its message
        // No answer function is set, so the sink has no accept handler and the default rule for
        // 2xx applies. The 404 is kept in the response, where a caller can use it for an error
        // text.
        SinkLog log;
        const HttpResponse r = get("/missing", log);
        QCOMPARE(r.status, 404);
        QVERIFY(log.chunks.isEmpty());
        QCOMPARE(r.body, QByteArray("Not Found here"));
        QCOMPARE(r.text, QStringLiteral("Not Found here"));
    }
    {  // a 2xx the caller does not expect is buffered when refused
        SinkLog log;
        // Status 200 passes the default rule, but this caller waits for 207. Refusing does not
        // lose the body; it goes into the response as if no sink had been given.
        log.answer = [](int status) { return status == 207; };
        const HttpResponse r = get("/wrong", log);
        QCOMPARE(log.asked, QList<int>{200});
        QVERIFY(log.chunks.isEmpty());
        QCOMPARE(r.text, QStringLiteral("<p>no dav</p>"));
    }
    {  // a body-less answer is still asked about; a redirect status without Location is final
        SinkLog log;
        log.answer = [](int) { return true; };
        QCOMPARE(get("/none", log).status, 204);
        QCOMPARE(get("/gone", log).status, 301);
        // Both questions were asked in order, even though the 204 has nothing to deliver. The
        // joined data comes from the 301 alone, which counts as final because it has no Location.
        QCOMPARE(log.asked, (QList<int>{204, 301}));
        QCOMPARE(log.joined(), QByteArray("no location"));
    }
}

void TstHttpSession::body_sink_exception_ends_the_exchange() {
    // 400000 bytes are more than one piece would usually carry, so a session that ignored the
    // exception would call the sink again and raise the counter.
    a_.on(QStringLiteral("/big"), FakeAnswer::xml(207, QByteArray("<x/>").repeated(100000)));
    a_.on(QStringLiteral("/ok"), FakeAnswer::with_body(200, "text/plain", "fine"));
    auto s = session();
    int pieces = 0;
    BodySink stop;
    // Throws on the first piece, as a parser does on bad input. The exception has to come out of
    // send() unchanged, although it starts inside a callback of the transfer.
    stop.chunk = [&](const char*, size_t) {
        ++pieces;
        throw std::logic_error("parser gave up");
    };
    BodySink refuse;
    // The second way to fail is in the question itself. Nothing has been delivered then, so the
    // chunk callback of this sink must not run at all.
    refuse.accept = [](const HttpResponse&) -> bool { throw std::logic_error("not wanted"); };
    refuse.chunk = [](const char*, size_t) { QFAIL("no chunk after a refusing accept"); };
    for (const BodySink* sink : {&stop, &refuse}) {
        QString what;
        try {
            s->send(QStringLiteral("REPORT"), a_.url(QStringLiteral("/big")), QByteArray("<q/>"),
                    HttpHeaders(), RequestKind::ByOrigin, *sink);
        } catch (const TransportError& e) {
            QFAIL(qPrintable(QStringLiteral("sink error became a transport error: ") + e.message()));
        } catch (const std::logic_error& e) {
            what = QString::fromUtf8(e.what());
        }
        // The text stays empty if send() returns normally, so this also catches an exception that
        // was swallowed on the way.
        QVERIFY(what == u"parser gave up" || what == u"not wanted");
        // The session goes on working.
        QCOMPARE(s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/ok"))).text, QStringLiteral("fine"));
    }
    // The sink named stop was used for one request and threw on its first piece. A count above 1
    // would mean that delivery went on after the exception.
    QCOMPARE(pieces, 1);
}

void TstHttpSession::broken_answers_are_errors() {
    // The header promises gzip while the body is plain text. Passing the raw bytes on would hand a
    // broken document to the parser, so the session has to report an error.
    a_.on(QStringLiteral("/badgzip"),
          FakeAnswer::with_body(207, "text/xml", "<not-gzip/>").header("Content-Encoding", "gzip"));
    FakeAnswer cut = FakeAnswer::with_body(200, "text/vcard", "BEGIN:VCARD");
    // The server sends 11 of the promised 500 bytes. The status is 200 and the part received looks
    // plausible, so the length is the one sign that the card is incomplete.
    cut.header("Content-Length", "500");  // promises more than it sends, then closes
    cut.no_length = true;
    a_.on(QStringLiteral("/cut"), cut);
    a_.on(QStringLiteral("/fine"), FakeAnswer::empty(204));
    auto s = session();
    QString msg;
    QCOMPARE(transport_failure(*s, QStringLiteral("REPORT"), a_.url(QStringLiteral("/badgzip")), &msg),
             std::optional(TransportError::Kind::Other));
    QVERIFY2(msg.contains(QStringLiteral("entpackt")), qPrintable(msg));
    QCOMPARE(transport_failure(*s, QStringLiteral("GET"), a_.url(QStringLiteral("/cut"))),
             std::optional(TransportError::Kind::Connection));
    // Neither failure may spoil the session. In particular the connection that was cut off must
    // not be used again for this request.
    QCOMPARE(s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/fine"))).status, 204);
}

// Looks at the client's port as the server saw it. Each new TCP connection normally gets another
// one, so equal ports mean one shared connection.
void TstHttpSession::connection_reused() {
    a_.set_default(FakeAnswer::xml(207, "<m/>"));
    a_.on(QStringLiteral("/r"), FakeAnswer::redirect(301, "/t"));
    auto s = session();
    s->send(QStringLiteral("PROPFIND"), a_.url(QStringLiteral("/a")), QByteArray("<x/>"));
    s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/b")));
    s->send(QStringLiteral("PROPFIND"), a_.url(QStringLiteral("/r")));
    const QList<FakeRequest> reqs = a_.requests();
    // Three calls cause four requests, for /a, /b, /r and the redirect target /t. The redirected
    // request has to use the open connection as well.
    QCOMPARE(reqs.size(), 4);
    for (const FakeRequest& q : reqs)
        QCOMPARE(q.client_port, reqs.first().client_port);
}

void TstHttpSession::sessions_block_only_their_own_thread() {
    FakeAnswer slow = FakeAnswer::xml(207, "<m/>");
    // The stall has to be long enough for the second session to finish its request meanwhile.
    // Shortening it makes the check of sync_done below depend on the speed of the machine.
    slow.stall_ms = 3000;
    a_.on(QStringLiteral("/slow-sync"), slow);
    a_.on(QStringLiteral("/editor"), FakeAnswer::empty(204));
    // The flag is read while the worker still runs and must therefore be atomic. The plain
    // sync_status is read only after join(), which orders the two threads.
    std::atomic<bool> sync_done{false};
    int sync_status = 0;
    std::thread worker([&] {
        // An exception that leaves a thread function ends the whole program, so failures are
        // turned into the status -1 and reported by the comparison after the join.
        try {
            HttpSession s(QStringLiteral("alice"), QStringLiteral("pw"));
            s.add_trusted_origin(a_.origin());
            sync_status =
                s.send(QStringLiteral("REPORT"), a_.url(QStringLiteral("/slow-sync")), QByteArray("<q/>"))
                    .status;
        } catch (const std::exception&) {
            sync_status = -1;
        }
        sync_done = true;
    });
    // A failing check returns from the test function at once, and destroying a std::thread that is
    // still joinable would terminate the process. This object is declared after the thread and so
    // is destroyed before it, which gives it the chance to join.
    struct Joiner {
        std::thread& t;
        ~Joiner() {
            if (t.joinable())
                t.join();
        }
    } joiner{worker};  // a failed check below must not leave the thread running
    // Once the worker's request is on the server, a second session on this thread gets its answer.
    QTRY_VERIFY_WITH_TIMEOUT(!a_.requests().isEmpty(), 10000);
    auto s = session();
    QCOMPARE(s->send(QStringLiteral("DELETE"), a_.url(QStringLiteral("/editor"))).status, 204);
    // The second answer arrived while the first was still held back. If the sessions shared a
    // lock, the DELETE would have returned only after the worker had finished.
    QVERIFY(!sync_done);
    worker.join();
    QCOMPARE(sync_status, 207);
}

void TstHttpSession::stalled_answer_times_out() {
    FakeAnswer a = FakeAnswer::xml(207, "<m/>");
    // The stall is five times the time-out set below, so the failure cannot be confused with an
    // answer that came just in time.
    a.stall_ms = 5000;
    a_.on(QStringLiteral("/st%2Fall"), a);
    a_.on(QStringLiteral("/fine"), FakeAnswer::empty(204));
    auto s = session();
    s->set_timeout_ms(1000);
    QString msg;
    QCOMPARE(transport_failure(*s, QStringLiteral("PROPFIND"), a_.url(QStringLiteral("/st%2Fall")), &msg),
             std::optional(TransportError::Kind::Timeout));
    QVERIFY2(msg.startsWith(QStringLiteral("Zeitüberschreitung")), qPrintable(msg));
    // The escape in the URL stays as it is in the message.
    QVERIFY2(msg.contains(a_.url(QStringLiteral("/st%2Fall"))), qPrintable(msg));
    // A retry after a time-out would double the waiting time and could repeat a change that the
    // server has already carried out.
    QCOMPARE(a_.requests().size(), 1);  // not retried
    // The session still works after the failure.
    QCOMPARE(s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/fine"))).status, 204);
}

void TstHttpSession::abort_flag_ends_the_exchange() {
    FakeAnswer a = FakeAnswer::xml(207, "<m/>");
    // The stall is longer than the default time-out. If the flag had no effect the test would end
    // with the kind Timeout, so it cannot pass by accident.
    a.stall_ms = 30000;
    a_.on(QStringLiteral("/stall"), a);
    auto s = session();  // the default time-out, 25 s
    // Holding the shared pointer keeps the flag valid for the other thread, whatever happens to
    // the session.
    const std::shared_ptr<std::atomic<bool>> abort = s->abort_flag();
    std::thread stopper([&] {
        // Waits until the request has reached the server. Setting the flag earlier would test the
        // refusal before sending, which is checked separately at the end.
        while (a_.requests().isEmpty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        abort->store(true);  // another thread, as the window's close does
    });
    QString msg;
    const auto kind = transport_failure(*s, QStringLiteral("GET"), a_.url(QStringLiteral("/stall")), &msg);
    // The join comes before the comparisons, because a failing one leaves the function and would
    // destroy a thread that has not been joined.
    stopper.join();
    QCOMPARE(kind, std::optional(TransportError::Kind::Aborted));
    QCOMPARE(msg, QStringLiteral("Die Anfrage wurde abgebrochen."));
    // Later requests are refused before anything is sent.
    a_.clear_requests();
    // The flag is not reset by the request it ended. A session that was aborted once stays
    // unusable while the flag is set, so a close cannot be undone by the next request in a row.
    QCOMPARE(transport_failure(*s, QStringLiteral("GET"), a_.url(QStringLiteral("/stall")), &msg),
             std::optional(TransportError::Kind::Aborted));
    QVERIFY(a_.requests().isEmpty());
}

void TstHttpSession::slow_answer_within_each_wait() {
    // Each byte comes well within the time-out, the whole answer takes longer than it.
    FakeAnswer a = FakeAnswer::with_body(200, "text/plain", "abcdef");
    // Six bytes with 300 ms between them take at least 1500 ms, against a time-out of 1000 ms. The
    // time-out thus limits each wait for data and not the length of the exchange.
    a.trickle_ms = 300;
    a_.on(QStringLiteral("/slow"), a);
    auto s = session();
    s->set_timeout_ms(1000);
    const HttpResponse r = s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/slow")));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, QByteArray("abcdef"));
}

void TstHttpSession::connection_setup_timed_apart_from_the_wait() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString cert, key, why;
    QVERIFY2(make_self_signed_cert(dir.path(), &cert, &key, &why), qPrintable(why));
    FakeHttpServer tls;
    QVERIFY2(tls.start_tls(cert, key, &why), qPrintable(why));
    FakeAnswer late = FakeAnswer::xml(207, "<m/>");
    // The set-up and the answer each take 1500 ms, under the limit of 2500 ms, but together they
    // need 3000 ms. One clock running through both would fail the first request.
    late.stall_ms = 1500;
    tls.set_default(late);
    tls.set_handshake_delay_ms(1500);
    // A slow set-up and a slow answer, each within the time-out, together beyond it.
    {
        HttpSession s(QStringLiteral("alice"), QStringLiteral("pw"));
        s.set_extra_ca_file(cert);
        s.set_timeout_ms(2500);
        // A GET: no body bytes going out that would restart the clock by themselves.
        QCOMPARE(s.send(QStringLiteral("GET"), tls.url(QStringLiteral("/dav/"))).status, 207);
    }
    // A set-up that takes longer than the time-out fails on its own.
    tls.set_handshake_delay_ms(5000);
    // Removes the record of the successful request, so the check at the end can show that the
    // failed set-up brought none.
    tls.clear_requests();
    {
        // A new session is needed to force a new handshake. The earlier one could have used its
        // open connection and would not have met the delay.
        HttpSession s(QStringLiteral("alice"), QStringLiteral("pw"));
        s.set_extra_ca_file(cert);
        s.set_timeout_ms(2500);
        QCOMPARE(transport_failure(s, QStringLiteral("GET"), tls.url(QStringLiteral("/dav/"))),
                 std::optional(TransportError::Kind::Timeout));
    }
    // The delay is in the handshake, so the time-out strikes before any HTTP has been sent.
    QVERIFY(tls.requests().isEmpty());
}

void TstHttpSession::tls_refused_without_and_accepted_with_extra_ca() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString cert, key, why;
    QVERIFY2(make_self_signed_cert(dir.path(), &cert, &key, &why), qPrintable(why));
    FakeHttpServer tls;
    QVERIFY2(tls.start_tls(cert, key, &why), qPrintable(why));
    tls.set_default(FakeAnswer::xml(207, "<m/>"));
    // Runs once with the address and once with the name, so a certificate check that works for
    // just one of them fails the test.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        const QString url = QStringLiteral("https://%1:%2/dav/").arg(host).arg(tls.port());
        {
            HttpSession s(QStringLiteral("alice"), QStringLiteral("pw"));
            s.add_trusted_origin(url);
            QString msg;
            QCOMPARE(transport_failure(s, QStringLiteral("PROPFIND"), url, &msg),
                     std::optional(TransportError::Kind::Certificate));
            QVERIFY2(msg.contains(QStringLiteral("Zertifikat")), qPrintable(msg));
        }
        // The origin is trusted and the password would be sent to it. An empty record proves that
        // the certificate is checked before the request with its Authorization header goes out.
        QVERIFY(tls.requests().isEmpty());  // refused before anything was sent
        {
            HttpSession s(QStringLiteral("alice"), QStringLiteral("pw"));
            s.add_trusted_origin(url);
            s.set_extra_ca_file(cert);
            const HttpResponse r = s.send(QStringLiteral("PROPFIND"), url, QByteArray("<x/>"));
            QCOMPARE(r.status, 207);
            QVERIFY(tls.last_request().tls);
            // The same URL and the same credentials now succeed, which shows that the missing CA
            // was the reason for the refusal above.
            QCOMPARE(tls.last_request().header("Authorization"), basic("alice:pw"));
        }
        tls.clear_requests();
    }
    // The process-wide setting is what a new session starts with.
    set_extra_ca_file(cert);
    {
        // This session gets no CA file of its own, so its success proves that the constructor took
        // over the process-wide one.
        HttpSession s(QStringLiteral("alice"), QStringLiteral("pw"));
        QCOMPARE(s.send(QStringLiteral("GET"), tls.url(QStringLiteral("/"))).status, 207);
    }
    // An extra CA file that cannot be read is an error, not a silent fallback.
    set_extra_ca_file(dir.filePath(QStringLiteral("missing.pem")));
    {
        HttpSession s(QStringLiteral("alice"), QStringLiteral("pw"));
        // The error belongs to the Certificate kind although the file is at fault and not the
        // server. Going on with the system's CAs alone would hide a wrong path in the settings.
        QCOMPARE(transport_failure(s, QStringLiteral("GET"), tls.url(QStringLiteral("/"))),
                 std::optional(TransportError::Kind::Certificate));
    }
    // The setting outlives this test. If it went on naming a missing file, later sessions would
    // start with it and fail on https.
    set_extra_ca_file(QString());
}

// The kind travels as an int, since an enum would have to be registered with Qt's meta-type system
// to serve as a column. The last row relies on nothing listening on port 1 of the loopback
// address.
void TstHttpSession::transport_errors_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("kind");
    QTest::newRow("no scheme") << "127.0.0.1/dav" << int(TransportError::Kind::InvalidUrl);
    QTest::newRow("no host") << "http:///dav" << int(TransportError::Kind::InvalidUrl);
    QTest::newRow("other scheme") << "ftp://127.0.0.1/" << int(TransportError::Kind::InvalidUrl);
    QTest::newRow("empty") << "" << int(TransportError::Kind::InvalidUrl);
    QTest::newRow("refused connection") << "http://127.0.0.1:1/" << int(TransportError::Kind::Connection);
}

void TstHttpSession::transport_errors() {
    QFETCH(QString, url);
    QFETCH(int, kind);
    auto s = session();
    QString msg;
    const auto failure = transport_failure(*s, QStringLiteral("PROPFIND"), url, &msg);
    // The optional must be checked before it is dereferenced in the next line. If send() succeeded
    // there is no kind to read.
    QVERIFY(failure.has_value());
    QCOMPARE(int(*failure), kind);
    QVERIFY(!msg.isEmpty());
    // "pw" is the password that session() uses by default. Messages may be shown or logged, so
    // they must not contain it.
    QVERIFY(!msg.contains(QStringLiteral("pw")));
}

// Values that come from a server or the user end up in request lines and headers. A line break in
// one of them would start a header of its own, here "X-Evil: 1", so the whole request has to be
// refused.
void TstHttpSession::header_injection_refused() {
    a_.set_default(FakeAnswer::empty(204));
    auto s = session();
    QVERIFY_THROWS_EXCEPTION(TransportError,
                             s->send(QStringLiteral("DELETE"), a_.url(QStringLiteral("/c")), std::nullopt,
                                     {{QStringLiteral("If-Match"), QStringLiteral("\"x\"\r\nX-Evil: 1")}}));
    // The method is free text as well and is written at the very start of the request. This one
    // holds a complete request line, with which the real one would become a header.
    QVERIFY_THROWS_EXCEPTION(TransportError,
                             s->send(QStringLiteral("GET /x HTTP/1.1\r\n"), a_.url(QStringLiteral("/"))));
    // Other control characters are refused too, not just CR and LF.
    QVERIFY_THROWS_EXCEPTION(TransportError,
                             s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/c")), std::nullopt,
                                     {{QStringLiteral("X-Note"), QStringLiteral("a\x01b")}}));
    // A default header is checked like the caller's own.
    s->set_default_header(QStringLiteral("User-Agent"), QStringLiteral("Quillon/1.0\nX-Evil: 1"));
    QVERIFY_THROWS_EXCEPTION(TransportError, s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/c"))));
    // None of the four attempts may have reached the server, not even in part. One empty record at
    // the end covers them all.
    QVERIFY(a_.requests().isEmpty());
}

// An HTTP error is an answer and not a failed transport, so send() returns it and leaves the
// judgement to the caller. TransportError is kept for cases in which no usable answer arrived.
void TstHttpSession::statuses_are_returned() {
    a_.on(QStringLiteral("/missing"), FakeAnswer::with_body(404, "text/html", "<h1>Nicht gefunden</h1>"));
    a_.on(QStringLiteral("/denied"), FakeAnswer::empty(401).header("WWW-Authenticate", "Basic realm=\"x\""));
    auto s = session();
    HttpResponse r = s->send(QStringLiteral("GET"), a_.url(QStringLiteral("/missing")));
    QCOMPARE(r.status, 404);
    QCOMPARE(r.text, QStringLiteral("<h1>Nicht gefunden</h1>"));
    r = s->send(QStringLiteral("PROPFIND"), a_.url(QStringLiteral("/denied")));
    QCOMPARE(r.status, 401);
    QCOMPARE(r.text, QString());
    // The server asks for Basic credentials although they were sent. Trying the same password
    // again would change nothing and might count as a further failed login.
    QCOMPARE(a_.requests().size(), 2);  // a 401 is not retried
}

void TstHttpSession::response_headers() {
    // Set-Cookie is sent twice to check how repeated headers are stored. Their values are joined
    // with a comma and a blank in the order received, giving "a=1, b=2".
    a_.on(QStringLiteral("/put"), FakeAnswer::empty(201)
                                      .header("ETag", "\"abc\"")
                                      .header("Set-Cookie", "a=1")
                                      .header("Set-Cookie", "b=2"));
    a_.on(QStringLiteral("/noetag"), FakeAnswer::empty(204));
    // An obsolete folded line belongs to the header above and makes no header of its own.
    a_.on(QStringLiteral("/folded"), FakeAnswer::empty(201).header("ETag", "\"abc\"\r\n X-Injected: 1"));
    auto s = session();
    HttpResponse r = s->send(QStringLiteral("PUT"), a_.url(QStringLiteral("/put")), QByteArray("x"));
    QCOMPARE(r.headers.value(QStringLiteral("etag")), QStringLiteral("\"abc\""));
    QCOMPARE(r.headers.value(QStringLiteral("ETAG")), QStringLiteral("\"abc\""));
    QCOMPARE(r.headers.value(QStringLiteral("set-cookie")), QStringLiteral("a=1, b=2"));
    // Not all servers return an ETag after a PUT. Callers must be able to tell a missing one from
    // an empty one, so contains() is tested and not just the value.
    r = s->send(QStringLiteral("PUT"), a_.url(QStringLiteral("/noetag")), QByteArray("x"));
    QCOMPARE(r.status, 204);
    QVERIFY(!r.headers.contains(QStringLiteral("ETag")));
    r = s->send(QStringLiteral("PUT"), a_.url(QStringLiteral("/folded")), QByteArray("x"));
    QCOMPARE(r.status, 201);
    // The line break and the blank after it are folded into a single blank, so the text ends up in
    // the ETag value. The name X-Injected must not become a header the caller could find.
    QVERIFY(!r.headers.contains(QStringLiteral("X-Injected")));
    QCOMPARE(r.headers.value(QStringLiteral("ETag")), QStringLiteral("\"abc\" X-Injected: 1"));
}

void TstHttpSession::proxy_from_environment() {
    // The second fake server plays the proxy: nothing leaves loopback.
    b_.set_default(FakeAnswer::with_body(200, "text/plain", "via proxy"));
    a_.set_default(FakeAnswer::with_body(200, "text/plain", "direct"));
    // Set before the session is created, so the test holds whether the session reads the variable
    // in its constructor or when it sends.
    qputenv("http_proxy", b_.origin().toLatin1());
    {
        HttpSession s(QStringLiteral("alice"), QStringLiteral("pw"));
        // Names under .invalid are reserved and do not resolve, so an answer can only have come
        // through the proxy. A proxy is given the full URL in the request line, which the check of
        // the target confirms.
        const HttpResponse r = s.send(QStringLiteral("GET"), QStringLiteral("http://dav.invalid/x"));
        QCOMPARE(r.text, QStringLiteral("via proxy"));
        QCOMPARE(b_.last_request().target, QByteArray("http://dav.invalid/x"));
        // The bypass list is honoured.
        qputenv("no_proxy", "127.0.0.1");
        // The same session is used on purpose. The variable no_proxy was set after its first
        // request and still takes effect, so a session does not fix the bypass list when it is
        // created.
        QCOMPARE(s.send(QStringLiteral("GET"), a_.url(QStringLiteral("/y"))).text, QStringLiteral("direct"));
    }
    // Both variables belong to the process and must be gone before the next test. Its requests
    // would otherwise go to b_ as their proxy.
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
}

// The expected text is a prefix with the status followed by a shortened form of the body. The
// content type is left empty in the first rows, which leaves the body itself as the only hint to
// its format.
void TstHttpSession::status_error_text_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("content_type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("404 with page") << 404 << "Not Found"
                                   << ""
                                   << "Serverfehler 404: Not Found";
    QTest::newRow("empty text ends with colon blank") << 207 << ""
                                                      << ""
                                                      << "Serverfehler 207: ";
    // The limit of 500 applies to the server's text alone. The prefix is not counted.
    QTest::newRow("cut after 500 characters")
        << 500 << QString(800, u'x') << "" << QStringLiteral("Serverfehler 500: ") + QString(500, u'x');
    // This emoji is one code point but two UTF-16 units in a QString. The 600 copies are cut to
    // 500, which is 1000 units. A cut by units would leave 250, and with an odd limit it could
    // split a pair.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("code points, not UTF-16 units")
        << 412 << emoji.repeated(600) << "" << QStringLiteral("Serverfehler 412: ") + emoji.repeated(500);
    // A title is preferred to the text of the body, which is dropped. The line break and the
    // blanks inside the title shrink to one blank, so the message stays on one line.
    QTest::newRow("HTML page: its title")
        << 502
        << "<!DOCTYPE html><html><head><title>502 Bad\n  Gateway</title><style>p{}</style></head>"
           "<body><h1>Bad Gateway</h1></body></html>"
        << "text/html; charset=utf-8"
        << "Serverfehler 502: 502 Bad Gateway";
    // The script and the comment vanish with their content, tags merely separate words, and
    // entities are decoded. Decoding has to come after the tags are removed: "&lt;sic&gt;" turns
    // into "<sic>", which would otherwise be taken for a tag and lost.
    QTest::newRow("HTML page without title: its text")
        << 500
        << "<html><body><script>var x = '<b>';</script><h1>Fehler</h1>\n<p>Datenbank &amp; Co. "
           "&#x2014; weg&nbsp;&lt;sic&gt;</p><!-- <p>intern</p> --></body></html>"
        << "text/html" << QStringLiteral("Serverfehler 500: Fehler Datenbank & Co. \u2014 weg <sic>");
    // Detection ignores the leading blanks, the upper case of the tag and a content type that says
    // something else.
    QTest::newRow("HTML by its start, any type") << 503 << "  <HTML><BODY>Wartung</BODY></HTML>"
                                                 << "application/octet-stream"
                                                 << "Serverfehler 503: Wartung";
    // The text is extracted first and cut afterwards. Cutting the raw page first would count "<p>"
    // and leave 497 letters.
    QTest::newRow("HTML cut after 500 characters of its text")
        << 500 << QStringLiteral("<p>") + QString(800, u'y') + QStringLiteral("</p>") << "text/html"
        << QStringLiteral("Serverfehler 500: ") + QString(500, u'y');
    // The names of XML elements can be the whole message, as need-privileges is here. Stripping
    // the tags would leave nothing.
    QTest::newRow("XML error stays as it is")
        << 403 << "<d:error xmlns:d=\"DAV:\"><d:need-privileges/></d:error>"
        << "application/xml"
        << "Serverfehler 403: <d:error xmlns:d=\"DAV:\"><d:need-privileges/></d:error>";
}

void TstHttpSession::status_error_text() {
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QString, content_type);
    QFETCH(QString, expected);
    const StatusError e(status, text, content_type);
    QCOMPARE(e.status(), status);
    QCOMPARE(e.message(), expected);
    QCOMPARE(QString::fromUtf8(e.what()), expected);
    // Code that catches std::runtime_error gets the same text in UTF-8 through what(), without
    // knowing this type.
    const std::runtime_error& base = e;
    QCOMPARE(QString::fromUtf8(base.what()), expected);
}

void TstHttpSession::client_texts_follow_the_language() {
    // No content type is given, so the page has to be recognised by its start. Its title
    // "Unauthorized" then appears at the end of the German sentence below. The language is still
    // the German default at this point.
    const StatusError refused(401, QStringLiteral("<html><title>Unauthorized</title></html>"));
    QCOMPARE(
        refused.as_sign_in_refused().message(),
        QStringLiteral("Serverfehler 401: Der Server hat den Benutzernamen oder das App-Passwort abgelehnt. "
                       "Unauthorized"));
    QCOMPARE(refused.as_sign_in_refused().status(), 401);
    // The language is set for the whole process and is used when a message is made. Earlier tests
    // look for German words such as "Weiterleitungen", which is why the end of this test sets it
    // back.
    set_client_language(QStringLiteral("en"));
    QCOMPARE(client_language(), QStringLiteral("en"));
    QCOMPARE(StatusError(404, QStringLiteral("Not Found")).message(),
             QStringLiteral("Server error 404: Not Found"));
    // The server sent no text, so the message ends with the sentence itself and no blank is left
    // hanging after it.
    QCOMPARE(StatusError(403, QString()).as_sign_in_refused().message(),
             QStringLiteral("Server error 403: The server refused the user name or app password."));
    // Created while English is set and used again after the switch to German further down. Both
    // sets of texts come from one session, so it does not keep the language it started with.
    HttpSession session(QStringLiteral("anna"), QStringLiteral("x"));
    session.set_timeout_ms(2000);
    try {
        session.send(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:1/"));
        QFAIL("a closed port answered");
    } catch (const TransportError& e) {
        // Only the start is compared, because the rest of the message gives a reason that can
        // differ from system to system.
        QVERIFY2(e.message().startsWith(QStringLiteral("Connection to http://127.0.0.1:1/ failed: ")),
                 qPrintable(e.message()));
    }
    QVERIFY_THROWS_EXCEPTION(TransportError, session.send(QStringLiteral("GET"), QStringLiteral("kein url")));
    try {
        session.send(QStringLiteral("GET"), QStringLiteral("ftp://x/"));
    } catch (const TransportError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Unsupported URL scheme \"ftp\"")),
                 qPrintable(e.message()));
    }
    // Any other code gives the German texts, which stay as they were.
    set_client_language(QStringLiteral("fr"));
    // "fr" is not stored: client_language() reports the language actually in use and not the one
    // that was asked for.
    QCOMPARE(client_language(), QStringLiteral("de"));
    try {
        session.send(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:1/"));
        QFAIL("a closed port answered");
    } catch (const TransportError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("Verbindung zu http://127.0.0.1:1/ fehlgeschlagen: ")),
                 qPrintable(e.message()));
    }
    set_client_language(QStringLiteral("de"));
}

void TstHttpSession::settings_from_ini() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(
        "[carddav]\nurl=https://dav.example/\nextra_ca_file=/etc/quillon/ca.pem\n"
        "icloud_photo_gateway_host=photos.example\n");
    // Closing writes out what QFile still has in its buffer. Loading before that could read an
    // empty or partial file.
    f.close();
    load_carddav_settings(ini);
    QCOMPARE(extra_ca_file(), QStringLiteral("/etc/quillon/ca.pem"));
    QCOMPARE(ICLOUD_PHOTO_GATEWAY_HOST(), QStringLiteral("photos.example"));
    // The file does not mention the size limits yet, so these lines check the built-in defaults
    // next to values that were read.
    QCOMPARE(max_photo_bytes(), DEFAULT_MAX_PHOTO_BYTES);
    QCOMPARE(max_photos_per_sync_bytes(), qint64(256) * 1024 * 1024);
    // Opening with Append puts the new lines at the end of the file. The section [carddav] is the
    // last one started, so they still belong to it.
    QVERIFY(f.open(QIODevice::Append));
    f.write("max_photo_mib=3\nmax_photos_per_sync_mib= 40 \nmax_answer_mib=-2\n");
    f.close();
    load_carddav_settings(ini);
    // Sizes are given in MiB and kept in bytes, so 3 becomes 3145728. The blanks around 40 are
    // ignored. The value -2 makes no sense as a limit, and the default is used in its place.
    QCOMPARE(max_photo_bytes(), qint64(3) * 1024 * 1024);
    QCOMPARE(max_photos_per_sync_bytes(), qint64(40) * 1024 * 1024);
    QCOMPARE(max_answer_bytes(), DEFAULT_MAX_ANSWER_BYTES);
    // Loading a file that does not exist brings back the defaults and does not keep the values
    // read before. Each load therefore stands for itself, and this one also leaves the process
    // with default settings.
    load_carddav_settings(dir.filePath(QStringLiteral("missing.ini")));
    QCOMPARE(max_photo_bytes(), qint64(10) * 1024 * 1024);
    QCOMPARE(extra_ca_file(), QString());
    QCOMPARE(ICLOUD_PHOTO_GATEWAY_HOST(), QString::fromLatin1(DEFAULT_ICLOUD_PHOTO_GATEWAY_HOST));
    // The comparison above would also hold if the default itself were empty, so that is ruled out
    // here.
    QVERIFY(!ICLOUD_PHOTO_GATEWAY_HOST().isEmpty());
}

// The guiless variant creates a QCoreApplication, so the test runs on machines without a display.
// The include after it brings in the generated meta-object code, which must be compiled here
// because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstHttpSession)
#include "tst_http_session.moc"
