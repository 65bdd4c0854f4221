// The client against a scripted server, for answers that real servers do not give: broken XML,
// writes without ETag, pictures on other hosts, listings without getetag, redirects to other hosts.
#include <QtTest>

#include "carddav/carddav_client.h"
#include "carddav/carddav_settings.h"
#include "tests/support/fake_http_server.h"

using namespace quillon;
using test::FakeAnswer;
using test::FakeHttpServer;
using test::FakeRequest;

namespace {

QByteArray multistatus(const QByteArray& responses) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:multistatus xmlns:d=\"DAV:\" "
           "xmlns:card=\"urn:ietf:params:xml:ns:carddav\">" +
           responses + "</d:multistatus>";
}

QByteArray card_response(const QByteArray& href, const QByteArray& etag, const QByteArray& card) {
    QByteArray r = "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>";
    if (!etag.isNull()) {
        r += "<d:getetag>" + etag + "</d:getetag>";
    }
    if (!card.isNull()) {
        r += "<card:address-data>" + card + "</card:address-data>";
    }
    return r + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

QByteArray vcard(const QByteArray& uid, const QByteArray& fn, const QByteArray& extra = {}) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + fn + "\r\nN:" + fn + ";;;;\r\n" + extra +
           "END:VCARD\r\n";
}

QByteArray principal_answer(const QByteArray& href) {
    return multistatus(
        "<d:response><d:href>/</d:href><d:propstat><d:prop><d:current-user-principal><d:href>" + href +
        "</d:href></d:current-user-principal></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
        "</d:propstat></d:response>");
}

QByteArray home_answer(const QByteArray& href) {
    return multistatus(
        "<d:response><d:href>/p/</d:href><d:propstat><d:prop><card:addressbook-home-set><d:href>" + href +
        "</d:href></card:addressbook-home-set></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
        "</d:propstat></d:response>");
}

QByteArray books_answer(const QList<QPair<QByteArray, QByteArray>>& books) {
    QByteArray r;
    for (const auto& [href, name] : books) {
        r += "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:displayname>" + name +
             "</d:displayname><d:resourcetype><d:collection/><card:addressbook/></d:resourcetype></d:prop>"
             "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    }
    return multistatus(r);
}

// Discovery on one server: / -> /p/ -> /home/ -> the given books.
void script_discovery(FakeHttpServer& srv, const QList<QPair<QByteArray, QByteArray>>& books) {
    srv.on("/", FakeAnswer::xml(207, principal_answer("/p/")), "PROPFIND");
    srv.on("/p/", FakeAnswer::xml(207, home_answer("/home/")), "PROPFIND");
    srv.on("/home/", FakeAnswer::xml(207, books_answer(books)), "PROPFIND");
}

QList<FakeRequest> requests_of(const FakeHttpServer& srv, const QString& method) {
    QList<FakeRequest> out;
    for (const FakeRequest& r : srv.requests()) {
        if (r.method == method) {
            out.append(r);
        }
    }
    return out;
}

}  // namespace

#define START(srv)                                    \
    FakeHttpServer srv;                               \
    {                                                 \
        QString why_;                                 \
        QVERIFY2(srv.start(&why_), qPrintable(why_)); \
    }

class TestCardDAVFake : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void cleanup();
    void construction_sends_nothing();
    void request_bodies_and_headers();
    void broken_answers_fail_the_sync_data();
    void broken_answers_fail_the_sync();
    void failed_sync_leaves_records_unchanged();
    void write_without_etag_asks_for_it();
    void picture_links_get_credentials_only_from_the_account();
    void listing_without_getetag_is_fetched();
    void references_follow_the_answering_url();
    void put_answered_207_is_an_error();
};

void TestCardDAVFake::cleanup() {
    set_icloud_photo_gateway_host(QString::fromLatin1(DEFAULT_ICLOUD_PHOTO_GATEWAY_HOST));
    set_extra_ca_file(QString());
}

void TestCardDAVFake::construction_sends_nothing() {
    START(srv);
    CardDAVClient client(srv.url("/dav///"), "anna", "geheim");
    QCOMPARE(client.base_url, srv.url("/dav"));
    QCOMPARE(client.username, QStringLiteral("anna"));
    QCOMPARE(client.password, QStringLiteral("geheim"));
    QVERIFY(srv.requests().isEmpty());
}

void TestCardDAVFake::request_bodies_and_headers() {
    START(srv);
    script_discovery(srv, {{"/home/b/", "B"}});
    srv.on("/home/b/",
           FakeAnswer::xml(207, multistatus(card_response("/home/b/a&amp;b.vcf", "\"1\"", QByteArray()))),
           "PROPFIND");
    srv.on(
        "/home/b/",
        FakeAnswer::xml(207, multistatus(card_response("/home/b/a&amp;b.vcf", "\"1\"", vcard("ab", "A B")))),
        "REPORT");
    CardDAVClient client(srv.url("/"), "anna", "geheim");
    ContactRecord stale;
    stale.href = srv.url("/home/b/old.vcf");
    const AddressBookList books = client.sync_all({make_contact(stale)});
    QCOMPARE(books.size(), 1);
    QCOMPARE(books[0].contacts.size(), 1);
    QCOMPARE(books[0].contacts[0]->href, srv.url("/home/b/a&b.vcf"));

    const QList<FakeRequest> reqs = srv.requests();
    QCOMPARE(reqs.size(), 5);
    QCOMPARE(reqs[0].body,
             QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<d:propfind xmlns:d=\"DAV:\">\n"
                        "  <d:prop>\n    <d:current-user-principal/>\n  </d:prop>\n</d:propfind>"));
    const QList<QByteArray> depths = {"0", "0", "1", "1", "1"};
    for (int i = 0; i < reqs.size(); ++i) {
        QCOMPARE(reqs[i].header("Depth"), depths[i]);
        QCOMPARE(reqs[i].header("Content-Type"), QByteArray("application/xml; charset=utf-8"));
        QCOMPARE(reqs[i].header("User-Agent"), QByteArray("Quillon/1.0"));
        QCOMPARE(reqs[i].header("Authorization"),
                 QByteArray("Basic ") + QByteArray("anna:geheim").toBase64());
    }
    QCOMPARE(reqs[4].method, QStringLiteral("REPORT"));
    QVERIFY2(reqs[4].body.contains("  <d:href>/home/b/a&amp;b.vcf</d:href>\n"), reqs[4].body.constData());
    QVERIFY(
        reqs[4].body.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<card:addressbook-multiget"));

    // Single-contact writes: If-Match "*" for a contact without ETag, no Content-Type on DELETE.
    srv.on("/home/b/x.vcf", FakeAnswer::empty(204).header("ETag", "\"n\""));
    ContactRecord c;
    c.href = srv.url("/home/b/x.vcf");
    c.raw_vcard = QString::fromUtf8(vcard("x", "Jörg"));
    srv.clear_requests();
    QCOMPARE(client.update_contact(c), (QPair<QString, QString>{c.href, "\"n\""}));
    client.delete_contact(c);
    const QList<FakeRequest> writes = srv.requests();
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[0].header("If-Match"), QByteArray("*"));
    QCOMPARE(writes[0].header("Content-Type"), QByteArray("text/vcard; charset=utf-8"));
    QCOMPARE(writes[0].body, vcard("x", "Jörg"));
    QCOMPARE(writes[1].method, QStringLiteral("DELETE"));
    QCOMPARE(writes[1].header("If-Match"), QByteArray("*"));
    QVERIFY(!writes[1].has_header("Content-Type"));
}

void TestCardDAVFake::broken_answers_fail_the_sync_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error_start");
    QTest::newRow("principal: empty body") << "/" << QByteArray() << "Ungültige XML-Antwort";
    QTest::newRow("principal: html") << "/" << QByteArray("<html><body>Wartung<br></body></html>")
                                     << "Ungültige XML-Antwort";
    QTest::newRow("principal: none") << "/" << multistatus("")
                                     << "Kein aktueller Benutzer-Prinzipal gefunden.";
    QTest::newRow("home: none") << "/p/" << multistatus("<d:response><d:href>/p/</d:href></d:response>")
                                << "Kein Addressbook-Home gefunden.";
    QTest::newRow("listing: no book") << "/home/" << books_answer({}) << "Keine Adressbücher gefunden.";
    QTest::newRow("query: cut off") << "/home/b/"
                                    << QByteArray("<d:multistatus xmlns:d=\"DAV:\"><d:response>")
                                    << "Ungültige XML-Antwort";
}

void TestCardDAVFake::broken_answers_fail_the_sync() {
    QFETCH(QString, where);
    QFETCH(QByteArray, body);
    QFETCH(QString, error_start);
    START(srv);
    script_discovery(srv, {{"/home/b/", "B"}});
    srv.on(where, FakeAnswer::xml(207, body), where == QLatin1String("/home/b/") ? "REPORT" : "PROPFIND");
    CardDAVClient client(srv.url("/"), "anna", "geheim");
    try {
        client.sync_all();
        QFAIL("sync succeeded");
    } catch (const std::exception& e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(error_start), e.what());
    }
}

void TestCardDAVFake::failed_sync_leaves_records_unchanged() {
    START(srv);
    script_discovery(srv, {{"/home/a/", "A"}, {"/home/b/", "B"}});
    srv.on("/home/a/",
           FakeAnswer::xml(207, multistatus(card_response("/home/a/1.vcf", "\"new\"", QByteArray()))),
           "PROPFIND");
    srv.on("/home/a/",
           FakeAnswer::xml(207, multistatus(card_response("/home/a/1.vcf", "\"new\"", vcard("1", "Eins")))),
           "REPORT");
    srv.on("/home/b/", FakeAnswer::with_body(500, "text/plain", "Datenbank weg"), "PROPFIND");
    CardDAVClient client(srv.url("/"), "anna", "geheim");
    ContactRecord cached;
    cached.uid = QStringLiteral("1");
    cached.href = srv.url("/home/a/1.vcf");
    cached.etag = QStringLiteral("\"old\"");
    cached.groups = QStringList{"A", "Laufgruppe"};
    const ContactPtr record = make_contact(cached);
    try {
        client.sync_all({record});
        QFAIL("sync succeeded");
    } catch (const StatusError& e) {
        QCOMPARE(e.message(), QStringLiteral("Serverfehler 500: Datenbank weg"));
    }
    QCOMPARE(*record, cached);
}

void TestCardDAVFake::write_without_etag_asks_for_it() {
    START(srv);
    CardDAVClient client(srv.url("/"), "anna", "geheim");
    srv.on("/b/neu.vcf", FakeAnswer::empty(201), "PUT");
    srv.on("/b/neu.vcf",
           FakeAnswer::xml(207, multistatus(card_response("/b/neu.vcf", "  \"nach-put\"\n", QByteArray()))),
           "PROPFIND");
    ContactRecord c;
    c.uid = QStringLiteral("neu");
    c.raw_vcard = QString::fromUtf8(vcard("neu", "Neu"));
    QCOMPARE(client.create_contact(srv.url("/b//"), c),
             (QPair<QString, QString>{srv.url("/b/neu.vcf"), "\"nach-put\""}));
    const QList<FakeRequest> reqs = srv.requests();
    QCOMPARE(reqs.size(), 2);
    QCOMPARE(reqs[0].header("If-None-Match"), QByteArray("*"));
    QCOMPARE(reqs[1].method, QStringLiteral("PROPFIND"));
    QCOMPARE(reqs[1].header("Depth"), QByteArray("0"));

    // When the ETag request fails too, the write still succeeds without an ETag.
    srv.on("/b/neu.vcf", FakeAnswer::with_body(500, "text/plain", "kaputt"), "PROPFIND");
    c.href = srv.url("/b/neu.vcf");
    QCOMPARE(client.update_contact(c), (QPair<QString, QString>{c.href, ""}));

    // A uid that is no plain path text stays one path segment.
    srv.on("/b/a%20b%2Fc%3Fd%23e%3Af.vcf", FakeAnswer::empty(201).header("ETag", "\"q\""), "PUT");
    c.uid = QStringLiteral("a b/c?d#e:f");
    QCOMPARE(client.create_contact(srv.url("/b"), c).first, srv.url("/b/a%20b%2Fc%3Fd%23e%3Af.vcf"));
    QCOMPARE(srv.last_request().target, QByteArray("/b/a%20b%2Fc%3Fd%23e%3Af.vcf"));
}

void TestCardDAVFake::picture_links_get_credentials_only_from_the_account() {
    START(srv);
    START(other);
    QTemporaryDir certs;
    QString cert, key, why;
    QVERIFY2(test::make_self_signed_cert(certs.path(), &cert, &key, &why), qPrintable(why));
    FakeHttpServer gateway;
    QVERIFY2(gateway.start_tls(cert, key, &why), qPrintable(why));
    set_extra_ca_file(cert);
    const QString gateway_host = QStringLiteral("localhost:%1").arg(gateway.port());
    set_icloud_photo_gateway_host(gateway_host);

    const QByteArray jpeg("\xff\xd8\xff\xe0 picture");
    other.on("/pic.jpg", FakeAnswer::with_body(200, "image/jpeg", jpeg));
    other.on("/missing.jpg", FakeAnswer::with_body(404, "text/plain", "weg"));
    gateway.on("/g.jpg", FakeAnswer::with_body(200, "image/jpeg", jpeg + " vom gateway"));
    srv.on("/b/own.jpg", FakeAnswer::with_body(200, "image/jpeg", jpeg + " eigen"));
    // The account's server sets a cookie before the cards come.
    srv.on(
        "/b/",
        FakeAnswer::xml(
            207, multistatus(
                     card_response(
                         "/b/1.vcf", "\"1\"",
                         vcard("1", "Fremd", "PHOTO;VALUE=uri:" + other.url("/pic.jpg").toUtf8() + "\r\n")) +
                     card_response("/b/2.vcf", "\"2\"",
                                   vcard("2", "Gateway",
                                         "PHOTO;VALUE=uri:https://" + gateway_host.toUtf8() + "/g.jpg\r\n")) +
                     card_response("/b/3.vcf", "\"3\"", vcard("3", "Eigen", "PHOTO;VALUE=uri:own.jpg\r\n")) +
                     card_response("/b/4.vcf", "\"4\"",
                                   vcard("4", "Fehlt",
                                         "PHOTO;VALUE=uri:" + other.url("/missing.jpg").toUtf8() + "\r\n"))))
            .header("Set-Cookie", "sid=geheim; Path=/"),
        "REPORT");
    srv.on("/b/", FakeAnswer::xml(207, multistatus("")).header("Set-Cookie", "sid=geheim; Path=/"),
           "PROPFIND");

    CardDAVClient client(srv.url("/"), "anna", "geheim");
    const AddressBookRecord book(QStringLiteral("B"), srv.url("/b/"));
    client.fetch_etags(book);  // takes the cookie
    const ContactList cards = client._fetch_all_via_query(book);
    QCOMPARE(cards.size(), 4);
    QCOMPARE(cards[0]->photo_b64, QString::fromLatin1(jpeg.toBase64()));
    QCOMPARE(cards[0]->photo_uri, QString());
    QCOMPARE(cards[1]->photo_b64, QString::fromLatin1((jpeg + " vom gateway").toBase64()));
    QCOMPARE(cards[2]->photo_b64, QString::fromLatin1((jpeg + " eigen").toBase64()));
    QCOMPARE(cards[3]->photo_b64, QString());  // 404: the link stays
    QCOMPARE(cards[3]->photo_uri, other.url("/missing.jpg"));

    for (const FakeRequest& r : other.requests()) {
        QVERIFY2(!r.has_header("Authorization"), "credentials sent to another host");
        QVERIFY2(!r.has_header("Cookie"), "cookies sent to another host");
    }
    QCOMPARE(other.requests().size(), 2);
    QCOMPARE(gateway.requests().size(), 1);
    QCOMPARE(gateway.last_request().header("Authorization"),
             QByteArray("Basic ") + QByteArray("anna:geheim").toBase64());
    const FakeRequest own = srv.last_request();
    QCOMPARE(own.target, QByteArray("/b/own.jpg"));
    QVERIFY(own.has_header("Authorization"));
    QCOMPARE(own.header("Cookie"), QByteArray("sid=geheim"));

    // A gateway link that fails keeps the cached picture on the next delta fetch.
    gateway.on("/g.jpg", FakeAnswer::with_body(503, "text/plain", "busy"));
    srv.on("/b/", FakeAnswer::xml(207, multistatus(card_response("/b/2.vcf", "\"2b\"", QByteArray()))),
           "PROPFIND");
    srv.on("/b/",
           FakeAnswer::xml(207, multistatus(card_response("/b/2.vcf", "\"2b\"",
                                                          vcard("2", "Gateway",
                                                                "PHOTO;VALUE=uri:https://" +
                                                                    gateway_host.toUtf8() + "/g.jpg\r\n")))),
           "REPORT");
    const ContactList delta = client.fetch_contacts(book, {cards[1]});
    QCOMPARE(delta.size(), 1);
    QCOMPARE(delta[0]->etag, QStringLiteral("\"2b\""));
    QCOMPARE(delta[0]->photo_b64, cards[1]->photo_b64);
    QVERIFY(!delta[0]->photo_uri.isEmpty());
}

void TestCardDAVFake::listing_without_getetag_is_fetched() {
    START(srv);
    srv.on("/b/",
           FakeAnswer::xml(
               207, multistatus(card_response("/b/", "\"book\"", QByteArray())
                                    .replace("</d:getetag>",
                                             "</d:getetag><d:resourcetype><d:collection/></d:resourcetype>") +
                                card_response("/b/same.vcf", "\"s\"", QByteArray()) +
                                "<d:response><d:href>/b/no-etag.vcf</d:href><d:propstat><d:prop>"
                                "<d:resourcetype/></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
                                "</d:propstat></d:response>")),
           "PROPFIND");
    srv.on(
        "/b/",
        FakeAnswer::xml(207, multistatus(card_response("/b/no-etag.vcf", QByteArray(), vcard("n", "Neu")))),
        "REPORT");
    CardDAVClient client(srv.url("/"), "anna", "geheim");
    const AddressBookRecord book(QStringLiteral("B"), srv.url("/b/"));
    ContactRecord same;
    same.uid = QStringLiteral("s");
    same.href = srv.url("/b/same.vcf");
    same.etag = QStringLiteral("\"s\"");
    const ContactPtr cached = make_contact(same);
    const ContactList result = client.fetch_contacts(book, {cached});
    QCOMPARE(result.size(), 2);
    QCOMPARE(result[0], cached);
    QCOMPARE(result[1]->uid, QStringLiteral("n"));
    QCOMPARE(result[1]->etag, QString());
    const QList<FakeRequest> reports = requests_of(srv, "REPORT");
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports[0].body.contains("<d:href>/b/no-etag.vcf</d:href>"));
    QVERIFY(!reports[0].body.contains("same.vcf"));
}

void TestCardDAVFake::references_follow_the_answering_url() {
    START(srv);
    START(moved);
    // The server URL names a script; the principal comes back as a relative reference.
    srv.on("/dav.php", FakeAnswer::xml(207, principal_answer("principals/anna/")), "PROPFIND");
    srv.on("/dav.php/principals/anna/", FakeAnswer::redirect(301, moved.url("/anna/").toUtf8()), "PROPFIND");
    moved.on("/anna/", FakeAnswer::xml(207, home_answer("/anna/books/")), "PROPFIND");
    moved.on("/anna/books/", FakeAnswer::xml(207, books_answer({{"kontakte/", "Kontakte"}})), "PROPFIND");
    moved.on("/anna/books/kontakte/",
             FakeAnswer::xml(207, multistatus(card_response("c1.vcf", "\"1\"", vcard("c1", "Eins")) +
                                              card_response("/anna/books/kontakte/c2.vcf", "\"2\"",
                                                            vcard("c2", "Zwei")))),
             "REPORT");
    CardDAVClient client(srv.url("/dav.php"), "anna", "geheim");
    const QString principal = client.discover_principal();
    QCOMPARE(principal, srv.url("/dav.php/principals/anna/"));
    const QString home = client.discover_addressbook_home(principal);
    QCOMPARE(home, moved.url("/anna/books/"));  // against the URL that answered, after the redirect
    const AddressBookList books = client.list_addressbooks(home);
    QCOMPARE(books.size(), 1);
    QCOMPARE(books[0].href, moved.url("/anna/books/kontakte/"));
    const ContactList cards = client.fetch_contacts(books[0]);
    QCOMPARE(cards.size(), 2);
    QCOMPARE(cards[0]->href, moved.url("/anna/books/kontakte/c1.vcf"));
    QCOMPARE(cards[1]->href, moved.url("/anna/books/kontakte/c2.vcf"));
    // The home was on the account's discovery path, so it is trusted now.
    QVERIFY(client.session->sends_credentials_to(moved.url("/anna/books/kontakte/")));
}

void TestCardDAVFake::put_answered_207_is_an_error() {
    START(srv);
    srv.on("/b/x.vcf",
           FakeAnswer::xml(207, multistatus("<d:response><d:href>/b/x.vcf</d:href><d:status>HTTP/1.1 412 "
                                            "Precondition Failed</d:status></d:response>")),
           "PUT");
    CardDAVClient client(srv.url("/"), "anna", "geheim");
    ContactRecord c;
    c.href = srv.url("/b/x.vcf");
    c.etag = QStringLiteral("\"e\"");
    try {
        client.update_contact(c);
        QFAIL("207 taken as success");
    } catch (const StatusError& e) {
        QCOMPARE(e.status(), 207);
        QVERIFY(e.message().startsWith(QStringLiteral("Serverfehler 207: <?xml")));
    }
}

QTEST_GUILESS_MAIN(TestCardDAVFake)
#include "tst_carddav_fake.moc"
