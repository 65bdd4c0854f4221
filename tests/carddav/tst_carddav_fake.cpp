// The client against a scripted server, for answers that real servers do not give: broken XML,
// writes without ETag, pictures on other hosts, listings without getetag, redirects to other hosts.
#include <QtTest>

#include "carddav/carddav_client.h"
#include "carddav/carddav_constants.h"
#include "carddav/carddav_settings.h"
#include "model/vcard_reader.h"
#include "tests/support/fake_http_server.h"

using namespace quillon;
using test::FakeAnswer;
using test::FakeHttpServer;
using test::FakeRequest;

namespace {

// Builds the XML and vCard text from which scripted FakeHttpServers answer, then runs a
// CardDAVClient against them and compares both the records it returns and the requests it sent.
// Pieces from card_response() or the discovery helpers go into the multistatus() wrapper, and on()
// ties the result to a path and a method. The settings the tests change (gateway host, iCloud
// domain, limits, card reader, extra CA file, vouched origins) belong to the whole process, so
// cleanup() puts them back after every test. A server has to be started before its url(), origin()
// or port() goes into scripted text.
QByteArray multistatus(const QByteArray& responses) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:multistatus xmlns:d=\"DAV:\" "
           "xmlns:card=\"urn:ietf:params:xml:ns:carddav\">" +
           responses + "</d:multistatus>";
}

// Nothing is escaped here: href and card go into the XML as given, so a caller must pass text that
// is already valid XML, such as "a&amp;b.vcf" for a card named a&b.vcf. A default-constructed etag
// or card leaves its element out, which is how the ETag listings are made: the same call with a
// null card.
QByteArray card_response(const QByteArray& href, const QByteArray& etag, const QByteArray& card) {
    QByteArray r = "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>";
    // The test is for null and not for empty. QByteArray("") still writes an empty getetag
    // element, which the row "both ETags empty" needs, while QByteArray() writes none, which is
    // the case of a server that does not report the property.
    if (!etag.isNull()) {
        r += "<d:getetag>" + etag + "</d:getetag>";
    }
    if (!card.isNull()) {
        r += "<card:address-data>" + card + "</card:address-data>";
    }
    return r + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

// The extra text is spliced in before END:VCARD, so it must consist of whole lines, each with its
// own CRLF. An extra without the final CRLF would run into END:VCARD and leave the card
// unterminated. The name is used for FN and also as the first component of N.
QByteArray vcard(const QByteArray& uid, const QByteArray& fn, const QByteArray& extra = {}) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + fn + "\r\nN:" + fn + ";;;;\r\n" + extra +
           "END:VCARD\r\n";
}

// The href that matters is the inner one, which discover_principal() returns after resolving it.
// It may be an absolute path such as "/p/" or a relative reference such as "principals/anna/"; the
// outer href "/" stays the same in both cases.
QByteArray principal_answer(const QByteArray& href) {
    return multistatus(
        "<d:response><d:href>/</d:href><d:propstat><d:prop><d:current-user-principal><d:href>" + href +
        "</d:href></d:current-user-principal></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
        "</d:propstat></d:response>");
}

// The outer href stays "/p/" even when the answer is served under another path, as
// references_follow_the_answering_url() does with /anna/. The expected home therefore comes from
// the inner href and the URL that answered, not from the outer one.
QByteArray home_answer(const QByteArray& href) {
    return multistatus(
        "<d:response><d:href>/p/</d:href><d:propstat><d:prop><card:addressbook-home-set><d:href>" + href +
        "</d:href></card:addressbook-home-set></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
        "</d:propstat></d:response>");
}

// Each entry is marked as a collection and as an address book, the two types a CardDAV listing
// uses for a book. An empty list gives a well-formed multistatus without any response, which is
// the answer behind the error "Keine Adressbücher gefunden."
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
    // Answers are kept by path and method. Tests call this first and then script the same path
    // again to replace one step, so a later on() for the same path and method has to win over an
    // earlier one.
    srv.on(QStringLiteral("/"), FakeAnswer::xml(207, principal_answer("/p/")), QStringLiteral("PROPFIND"));
    srv.on(QStringLiteral("/p/"), FakeAnswer::xml(207, home_answer("/home/")), QStringLiteral("PROPFIND"));
    srv.on(QStringLiteral("/home/"), FakeAnswer::xml(207, books_answer(books)), QStringLiteral("PROPFIND"));
}

// The result holds copies in the order in which the server recorded them, so first() is the
// earliest request with that method. Filtering by method lets a test count writes or fetches
// without knowing how many discovery or picture requests surround them.
QList<FakeRequest> requests_of(const FakeHttpServer& srv, const QString& method) {
    QList<FakeRequest> out;
    for (const FakeRequest& r : srv.requests()) {
        if (r.method == method) {
            out.append(r);
        }
    }
    return out;
}

// Turns a thrown error into its text so that a test can compare it in one line. An empty result
// means that f returned normally. Anything derived from std::exception is caught, including the
// std::bad_alloc of the card reader test; other types pass through. A QVERIFY inside f would leave
// only f, not the test, so checks belong outside.
template <typename F>
QString error_of(F f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Counts entries and not distinct people: a contact listed in two books counts twice. An empty
// book list gives 0.
int flatten_count(const AddressBookList& books) {
    int n = 0;
    for (const AddressBookRecord& b : books) {
        n += static_cast<int>(b.contacts.size());
    }
    return n;
}

// Returns a reference into the list, so the list must outlive its use. On a miss the reference is
// to a static empty pointer, because a reference to a local one would dangle. The first match
// wins, which matters where two contacts share a uid.
const ContactPtr& find_uid(const ContactList& list, const QString& uid) {
    static const ContactPtr none;
    for (const ContactPtr& c : list) {
        if (c->uid == uid) {
            return c;
        }
    }
    return none;
}

}  // namespace

// This is a macro because QVERIFY2 leaves the function it stands in; inside a helper function it
// would leave only the helper and the test would go on with a server that never started. The inner
// braces keep why_ local, so one test can start several servers, while the server itself lives
// until the test function ends.
#define START(srv)                                    \
    FakeHttpServer srv;                               \
    {                                                 \
        QString why_;                                 \
        QVERIFY2(srv.start(&why_), qPrintable(why_)); \
    }

// Qt Test calls the private slots by name. A slot ending in _data fills the table for the slot
// without that ending, which then runs once for each row, and cleanup() runs after each of these
// runs. Renaming a test without its _data partner would cut it off from its rows.
class TstCardDAVFake : public QObject {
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
    void request_bodies_are_exact_data();
    void request_bodies_are_exact();
    void delta_matches_listed_href_text_data();
    void delta_matches_listed_href_text();
    void photo_carry_over_data();
    void photo_carry_over();
    void group_cards_are_applied_afresh();
    void fetch_contact_by_href_data();
    void fetch_contact_by_href();
    void empty_targets_raise_before_sending();
    void refused_statuses_data();
    void refused_statuses();
    void first_request_goes_to_the_url_as_entered();
    void https_account_sends_no_credentials_over_http();
    void single_contact_targets_must_be_trusted_data();
    void single_contact_targets_must_be_trusted();
    void answers_past_the_limit_fail_data();
    void answers_past_the_limit_fail();
    void card_reading_failure_fails_the_sync();
    void stored_books_of_an_outside_origin_never_get_credentials();
    void stored_books_named_by_the_account_stay_trusted();
    void write_redirected_to_another_origin_fails_data();
    void write_redirected_to_another_origin_fails();
    void icloud_account_by_host_data();
    void icloud_account_by_host();
    void photo_links_within_limits_data();
    void photo_links_within_limits();
    void photos_of_one_sync_share_a_limit();
};

// Runs after each test and each row, also when a check failed half way and the test returned
// early, which is why the tests do not restore settings themselves. Passing 0 or nullptr or an
// empty string to these setters brings back the normal behaviour; answers_past_the_limit_fail()
// uses the same 0 in the middle of a test.
void TstCardDAVFake::cleanup() {
    set_icloud_photo_gateway_host(QString::fromLatin1(DEFAULT_ICLOUD_PHOTO_GATEWAY_HOST));
    set_icloud_domain(QString());
    set_max_answer_bytes(0);
    set_card_reader_for_tests(nullptr);
    set_extra_ca_file(QString());
    // Vouched origins are static and outlive the client that learned them. Without this line, an
    // origin accepted in one test could still count as the account's in the next one if a new
    // server happened to get the same port there.
    CardDAVClient::forget_vouched_origins();
    set_max_photo_bytes(0);
    set_max_photos_per_sync_bytes(0);
}

void TstCardDAVFake::construction_sends_nothing() {
    START(srv);
    CardDAVClient client(srv.url(QStringLiteral("/dav///")), QStringLiteral("anna"),
                         QStringLiteral("geheim"));
    // All trailing slashes go, not just one: "/dav///" becomes "/dav". Paths can then be appended
    // to base_url with a single slash.
    QCOMPARE(client.base_url, srv.url(QStringLiteral("/dav")));
    QCOMPARE(client.username, QStringLiteral("anna"));
    QVERIFY(client.sends_credentials_to(srv.url(QStringLiteral("/dav/x"))));
    // Checked after the constructor and after sends_credentials_to(), so the decision about
    // credentials is shown to be made locally, without asking the server.
    QVERIFY(srv.requests().isEmpty());
    // These values are part of the contract with servers. XML namespaces are compared as plain
    // strings, so one changed character in a URI would make every element lookup fail, while the
    // prefixes "d" and "card" are only the client's own choice.
    QCOMPARE(TIMEOUT, 25);
    QCOMPARE(NS.value(QStringLiteral("d")), QStringLiteral("DAV:"));
    QCOMPARE(NS.value(QStringLiteral("card")), QStringLiteral("urn:ietf:params:xml:ns:carddav"));
}

void TstCardDAVFake::request_bodies_and_headers() {
    START(srv);
    script_discovery(srv, {{"/home/b/", "B"}});
    // The listing gives the name as "a&amp;b.vcf". Parsing turns it into a&b.vcf, and the multiget
    // has to escape it again; the checks below look at both ends of that path.
    srv.on(QStringLiteral("/home/b/"),
           FakeAnswer::xml(207, multistatus(card_response("/home/b/a&amp;b.vcf", "\"1\"", QByteArray()))),
           QStringLiteral("PROPFIND"));
    srv.on(
        QStringLiteral("/home/b/"),
        FakeAnswer::xml(207, multistatus(card_response("/home/b/a&amp;b.vcf", "\"1\"", vcard("ab", "A B")))),
        QStringLiteral("REPORT"));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    // One known contact is enough to make sync_all() take the delta path: list the ETags with
    // PROPFIND, then fetch changed cards with a REPORT by href. Without known contacts it sends
    // one REPORT for the whole book instead. The stale card is not in the listing, so it has to
    // drop out of the result.
    ContactRecord stale;
    stale.href = srv.url(QStringLiteral("/home/b/old.vcf"));
    const AddressBookList books = client.sync_all({make_contact(stale)});
    QCOMPARE(books.size(), 1);
    QCOMPARE(books[0].contacts.size(), 1);
    QCOMPARE(books[0].contacts[0]->href, srv.url(QStringLiteral("/home/b/a&b.vcf")));

    const QList<FakeRequest> reqs = srv.requests();
    // Three discovery steps, the ETag listing and the multiget: 3 + 1 + 1 = 5. The order is fixed,
    // since each step needs the address found by the one before it, and the index into reqs relies
    // on it.
    QCOMPARE(reqs.size(), 5);
    QCOMPARE(reqs[0].body,
             QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<d:propfind xmlns:d=\"DAV:\">\n"
                        "  <d:prop>\n    <d:current-user-principal/>\n  </d:prop>\n</d:propfind>"));
    // Depth 0 asks about the resource itself, as for the principal and the home set. Depth 1
    // includes its children, which the listing of books and the two requests on the book need.
    const QList<QByteArray> depths = {"0", "0", "1", "1", "1"};
    for (int i = 0; i < reqs.size(); ++i) {
        QCOMPARE(reqs[i].header("Depth"), depths[i]);
        QCOMPARE(reqs[i].header("Content-Type"), QByteArray("application/xml; charset=utf-8"));
        QCOMPARE(reqs[i].header("User-Agent"), QByteArray("Quillon/1.0"));
        // The header is on the very first request too. The client does not wait for a 401
        // challenge before it sends the credentials to the account's own server.
        QCOMPARE(reqs[i].header("Authorization"),
                 QByteArray("Basic ") + QByteArray("anna:geheim").toBase64());
    }
    QCOMPARE(reqs[4].method, QStringLiteral("REPORT"));
    QVERIFY2(reqs[4].body.contains("  <d:href>/home/b/a&amp;b.vcf</d:href>\n"), reqs[4].body.constData());
    QVERIFY(
        reqs[4].body.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<card:addressbook-multiget"));

    // Single-contact writes: If-Match "*" for a contact without ETag whose current ETag cannot be
    // had (the PROPFIND asking for it gets 404), no Content-Type on DELETE.
    srv.on(QStringLiteral("/home/b/x.vcf"), FakeAnswer::empty(204).header("ETag", "\"n\""),
           QStringLiteral("PUT"));
    // The DELETE answer carries no ETag and no body, and delete_contact() needs neither to count
    // as done.
    srv.on(QStringLiteral("/home/b/x.vcf"), FakeAnswer::empty(204), QStringLiteral("DELETE"));
    ContactRecord c;
    c.href = srv.url(QStringLiteral("/home/b/x.vcf"));
    c.raw_vcard = QString::fromUtf8(vcard("x", "Jörg"));
    srv.clear_requests();
    // The new ETag comes from the header of the PUT answer, so no further request is needed to
    // learn it. The pair holds the card's URL first and its ETag second.
    QCOMPARE(client.update_contact(c), (QPair<QString, QString>{c.href, QStringLiteral("\"n\"")}));
    client.delete_contact(c);
    const QList<FakeRequest> writes = srv.requests();
    // Three requests for two writes: the PROPFIND for the current ETag, the PUT and the DELETE.
    // Only the update asks first; delete_contact() goes straight to If-Match "*" when the record
    // has no ETag.
    QCOMPARE(writes.size(), 3);
    QCOMPARE(writes[0].method, QStringLiteral("PROPFIND"));
    QCOMPARE(writes[1].header("If-Match"), QByteArray("*"));
    QCOMPARE(writes[1].header("Content-Type"), QByteArray("text/vcard; charset=utf-8"));
    // The body has to equal the stored card byte for byte, with its CRLF line ends and its ö
    // encoded as UTF-8, as the Content-Type header declares.
    QCOMPARE(writes[1].body, vcard("x", "Jörg"));
    QCOMPARE(writes[2].method, QStringLiteral("DELETE"));
    QCOMPARE(writes[2].header("If-Match"), QByteArray("*"));
    QVERIFY(!writes[2].has_header("Content-Type"));
    QCOMPARE(writes[2].header("Content-Length"), QByteArray("0"));
}

// Each row breaks one step and leaves the rest of the discovery intact, so the expected message
// also shows which step noticed the problem. Malformed XML gives the same message at any step; a
// well-formed answer that lacks the wanted property gives the message of its own step.
void TstCardDAVFake::broken_answers_fail_the_sync_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error_start");
    QTest::newRow("principal: empty body") << "/" << QByteArray() << "Ungültige XML-Antwort";
    // The br element is never closed, so this page is no well-formed XML even though a browser
    // would show it.
    QTest::newRow("principal: html") << "/" << QByteArray("<html><body>Wartung<br></body></html>")
                                     << "Ungültige XML-Antwort";
    QTest::newRow("principal: none") << "/" << multistatus("")
                                     << "Kein aktueller Benutzer-Prinzipal gefunden.";
    QTest::newRow("home: none") << "/p/" << multistatus("<d:response><d:href>/p/</d:href></d:response>")
                                << "Kein Addressbook-Home gefunden.";
    QTest::newRow("listing: no book") << "/home/" << books_answer({}) << "Keine Adressbücher gefunden.";
    // Both elements are still open where the text ends. A streamed reader sees a good beginning
    // here, and only the end of the input tells it that the answer is incomplete.
    QTest::newRow("query: cut off") << "/home/b/"
                                    << QByteArray("<d:multistatus xmlns:d=\"DAV:\"><d:response>")
                                    << "Ungültige XML-Antwort";
}

void TstCardDAVFake::broken_answers_fail_the_sync() {
    QFETCH(QString, where);
    QFETCH(QByteArray, body);
    QFETCH(QString, error_start);
    START(srv);
    script_discovery(srv, {{"/home/b/", "B"}});
    // This replaces one answer of the working script above, so it has to come after
    // script_discovery(). The book itself is read with REPORT because sync_all() gets no known
    // contacts here; the steps before it use PROPFIND.
    srv.on(where, FakeAnswer::xml(207, body),
           where == QLatin1String("/home/b/") ? QStringLiteral("REPORT") : QStringLiteral("PROPFIND"));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    try {
        client.sync_all();
        // QFAIL returns from the test and throws nothing, so the catch below cannot swallow it.
        QFAIL("sync succeeded");
    } catch (const std::exception& e) {
        // Only the start of the text is compared, so details after it, such as the parser's own
        // words, may change without breaking the test.
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(error_start), e.what());
    }
}

// Book A is read to the end with a new ETag and a new card before book B fails. A client that
// wrote into the caller's records as it went would leave the record half updated; here neither
// ETag nor groups may change.
void TstCardDAVFake::failed_sync_leaves_records_unchanged() {
    START(srv);
    script_discovery(srv, {{"/home/a/", "A"}, {"/home/b/", "B"}});
    srv.on(QStringLiteral("/home/a/"),
           FakeAnswer::xml(207, multistatus(card_response("/home/a/1.vcf", "\"new\"", QByteArray()))),
           QStringLiteral("PROPFIND"));
    srv.on(QStringLiteral("/home/a/"),
           FakeAnswer::xml(207, multistatus(card_response("/home/a/1.vcf", "\"new\"", vcard("1", "Eins")))),
           QStringLiteral("REPORT"));
    // The failure is scripted for the ETag listing only. Book B has no known contact of its own,
    // yet it is listed as well because the sync as a whole was given one.
    srv.on(QStringLiteral("/home/b/"), FakeAnswer::with_body(500, "text/plain", "Datenbank weg"),
           QStringLiteral("PROPFIND"));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    ContactRecord cached;
    cached.uid = QStringLiteral("1");
    cached.href = srv.url(QStringLiteral("/home/a/1.vcf"));
    cached.etag = QStringLiteral("\"old\"");
    // "Laufgruppe" comes from no card in this script. If group membership were recomputed on the
    // caller's record before the sync is known to succeed, this entry would be gone.
    cached.groups = QStringList{QStringLiteral("A"), QStringLiteral("Laufgruppe")};
    const ContactPtr record = make_contact(cached);
    try {
        client.sync_all({record});
        QFAIL("sync succeeded");
    } catch (const StatusError& e) {
        // The message is a fixed prefix with the status, followed by the text of the answer's
        // body, so the user sees the server's own words.
        QCOMPARE(e.message(), QStringLiteral("Serverfehler 500: Datenbank weg"));
    }
    // Compares the whole record with the values it was made from, so a change to any compared
    // field shows up, not only one to the ETag or the groups.
    QCOMPARE(*record, cached);
}

void TstCardDAVFake::write_without_etag_asks_for_it() {
    START(srv);
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    srv.on(QStringLiteral("/b/neu.vcf"), FakeAnswer::empty(201), QStringLiteral("PUT"));
    // The blanks and the line break around the ETag are there on purpose: XML text may be
    // indented, but an ETag sent back with such blanks would not match. The expected result is the
    // trimmed text with its quotes kept.
    srv.on(QStringLiteral("/b/neu.vcf"),
           FakeAnswer::xml(207, multistatus(card_response("/b/neu.vcf", "  \"nach-put\"\n", QByteArray()))),
           QStringLiteral("PROPFIND"));
    ContactRecord c;
    c.uid = QStringLiteral("neu");
    c.raw_vcard = QString::fromUtf8(vcard("neu", "Neu"));
    // The target has two trailing slashes, "/b//". They are reduced to one before the file name is
    // added, which is the uid plus ".vcf", so the card goes to /b/neu.vcf.
    QCOMPARE(
        client.create_contact(srv.url(QStringLiteral("/b//")), c),
        (QPair<QString, QString>{srv.url(QStringLiteral("/b/neu.vcf")), QStringLiteral("\"nach-put\"")}));
    const QList<FakeRequest> reqs = srv.requests();
    QCOMPARE(reqs.size(), 2);
    // "If-None-Match: *" tells the server to store the card only if nothing exists under that
    // address. Without it, creating a contact whose uid is already in use would overwrite the
    // other card.
    QCOMPARE(reqs[0].header("If-None-Match"), QByteArray("*"));
    QCOMPARE(reqs[1].method, QStringLiteral("PROPFIND"));
    QCOMPARE(reqs[1].header("Depth"), QByteArray("0"));

    // An update of a record without ETag asks for the card's current one first and sends it:
    // some servers refuse "If-Match: *" on an existing card.
    c.href = srv.url(QStringLiteral("/b/neu.vcf"));
    srv.clear_requests();
    client.update_contact(c);
    // The third request is a PROPFIND after the PUT, since this PUT answer has no ETag header
    // either. The order is ask, write, ask again.
    QCOMPARE(srv.requests().size(), 3);
    QCOMPARE(srv.requests()[0].method, QStringLiteral("PROPFIND"));
    QCOMPARE(srv.requests()[1].method, QStringLiteral("PUT"));
    QCOMPARE(srv.requests()[1].header("If-Match"), QByteArray("\"nach-put\""));

    // When the ETag request fails too, the write still succeeds without an ETag.
    srv.on(QStringLiteral("/b/neu.vcf"), FakeAnswer::with_body(500, "text/plain", "kaputt"),
           QStringLiteral("PROPFIND"));
    srv.clear_requests();
    // The PROPFIND fails before and after the PUT. The first failure makes If-Match fall back to
    // "*", the second leaves the returned ETag empty; neither turns a stored card into an error.
    QCOMPARE(client.update_contact(c), (QPair<QString, QString>{c.href, QStringLiteral("")}));
    QCOMPARE(requests_of(srv, QStringLiteral("PUT")).first().header("If-Match"), QByteArray("*"));

    // A uid that is no plain path text stays one path segment.
    srv.on(QStringLiteral("/b/a%20b%2Fc%3Fd%23e%3Af.vcf"), FakeAnswer::empty(201).header("ETag", "\"q\""),
           QStringLiteral("PUT"));
    // Each of these characters would change the meaning of the URL if it were left as it is: the
    // slash would start a new path level, the question mark a query and the number sign a fragment
    // that is not sent at all. Escaped, they become %2F, %3F and %23, and the blank becomes %20.
    c.uid = QStringLiteral("a b/c?d#e:f");
    QCOMPARE(client.create_contact(srv.url(QStringLiteral("/b")), c).first,
             srv.url(QStringLiteral("/b/a%20b%2Fc%3Fd%23e%3Af.vcf")));
    // The target is the text of the request as it reached the server, so this also shows that the
    // escapes are not decoded or escaped a second time on the way.
    QCOMPARE(srv.last_request().target, QByteArray("/b/a%20b%2Fc%3Fd%23e%3Af.vcf"));
}

// One book holds four cards whose pictures lie on another host, on the photo gateway, next to the
// card and behind a dead link. Each server records its requests, so the test can tell where the
// credentials and the cookie went and not just that the pictures arrived.
void TstCardDAVFake::picture_links_get_credentials_only_from_the_account() {
    START(srv);
    START(other);
    // The directory and the files in it disappear with this object, so it has to stay in scope as
    // long as the gateway and the client may read the certificate.
    QTemporaryDir certs;
    QString cert, key, why;
    QVERIFY2(test::make_self_signed_cert(certs.path(), &cert, &key, &why), qPrintable(why));
    FakeHttpServer gateway;
    QVERIFY2(gateway.start_tls(cert, key, &why), qPrintable(why));
    // The gateway's certificate is self-signed and would be refused in the TLS handshake. Naming
    // it as an extra CA makes the client accept it.
    set_extra_ca_file(cert);
    const QString gateway_host = QStringLiteral("localhost:%1").arg(gateway.port());
    set_icloud_photo_gateway_host(gateway_host);

    // The blank after the last escape is needed: a hex escape takes in all hex digits that follow
    // it, and the blank ends it.
    const QByteArray jpeg("\xff\xd8\xff\xe0 picture");
    other.on(QStringLiteral("/pic.jpg"), FakeAnswer::with_body(200, "image/jpeg", jpeg));
    other.on(QStringLiteral("/missing.jpg"), FakeAnswer::with_body(404, "text/plain", "weg"));
    gateway.on(QStringLiteral("/g.jpg"), FakeAnswer::with_body(200, "image/jpeg", jpeg + " vom gateway"));
    srv.on(QStringLiteral("/b/own.jpg"), FakeAnswer::with_body(200, "image/jpeg", jpeg + " eigen"));
    // The account's server sets a cookie before the cards come.
    srv.on(
        QStringLiteral("/b/"),
        FakeAnswer::xml(
            207,
            multistatus(
                card_response(
                    "/b/1.vcf", "\"1\"",
                    vcard("1", "Fremd",
                          "PHOTO;VALUE=uri:" + other.url(QStringLiteral("/pic.jpg")).toUtf8() + "\r\n")) +
                card_response("/b/2.vcf", "\"2\"",
                              vcard("2", "Gateway",
                                    "PHOTO;VALUE=uri:https://" + gateway_host.toUtf8() + "/g.jpg\r\n")) +
                card_response("/b/3.vcf", "\"3\"", vcard("3", "Eigen", "PHOTO;VALUE=uri:own.jpg\r\n")) +
                card_response(
                    "/b/4.vcf", "\"4\"",
                    vcard("4", "Fehlt",
                          "PHOTO;VALUE=uri:" + other.url(QStringLiteral("/missing.jpg")).toUtf8() + "\r\n"))))
            .header("Set-Cookie", "sid=geheim; Path=/"),
        QStringLiteral("REPORT"));
    // The listing is empty but sets the same cookie. It serves the fetch_etags() call, which gives
    // the client a cookie before the cards and their pictures are fetched.
    srv.on(QStringLiteral("/b/"),
           FakeAnswer::xml(207, multistatus("")).header("Set-Cookie", "sid=geheim; Path=/"),
           QStringLiteral("PROPFIND"));

    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    const AddressBookRecord book(QStringLiteral("B"), srv.url(QStringLiteral("/b/")));
    client.fetch_etags(book);  // takes the cookie
    // Reads the whole book with one REPORT and then follows the picture links. The cards come back
    // in the order of the answer, which the indexes below rely on.
    const ContactList cards = client._fetch_all_via_query(book);
    QCOMPARE(cards.size(), 4);
    QCOMPARE(cards[0]->photo_b64, QString::fromLatin1(jpeg.toBase64()));
    // A picture that was fetched replaces its link: the record has either the picture data or the
    // link after a download attempt, so an empty photo_uri marks success.
    QCOMPARE(cards[0]->photo_uri, QString());
    QCOMPARE(cards[1]->photo_b64, QString::fromLatin1((jpeg + " vom gateway").toBase64()));
    QCOMPARE(cards[2]->photo_b64, QString::fromLatin1((jpeg + " eigen").toBase64()));
    QCOMPARE(cards[3]->photo_b64, QString());  // 404: the link stays
    // The link of the failed download is kept, so the card does not lose its only reference to the
    // picture.
    QCOMPARE(cards[3]->photo_uri, other.url(QStringLiteral("/missing.jpg")));

    // This server has the same address as the account's and differs only in the port. Ordinary
    // cookie matching looks at the host and ignores the port, so without a check of the whole
    // origin the session cookie would go along with the picture request.
    for (const FakeRequest& r : other.requests()) {
        QVERIFY2(!r.has_header("Authorization"), "credentials sent to another host");
        QVERIFY2(!r.has_header("Cookie"), "cookies sent to another host");
    }
    QCOMPARE(other.requests().size(), 2);
    // The gateway belongs to iCloud: an account on another server sends it nothing.
    QCOMPARE(gateway.requests().size(), 1);
    QVERIFY(!gateway.last_request().has_header("Authorization"));
    QVERIFY(!gateway.last_request().has_header("Cookie"));
    // The relative link own.jpg was resolved against the book at /b/. It is the only picture on
    // this server, so its request is the last one recorded here, after the REPORT.
    const FakeRequest own = srv.last_request();
    QCOMPARE(own.target, QByteArray("/b/own.jpg"));
    QVERIFY(own.has_header("Authorization"));
    QCOMPARE(own.header("Cookie"), QByteArray("sid=geheim"));

    // An iCloud account (its server URL names the iCloud domain) sends its credentials there.
    set_icloud_domain(QStringLiteral("127.0.0.1"));
    {
        // The same URL and user as before, but under the changed iCloud domain. A new client is
        // made so that the result does not depend on whether the domain is looked at on
        // construction or later.
        CardDAVClient icloud(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
        QVERIFY(icloud.sends_credentials_to(QStringLiteral("https://") + gateway_host +
                                            QStringLiteral("/g.jpg")));
        // Clears the request that the first client sent without credentials; otherwise the count
        // of 1 below would not hold.
        gateway.clear_requests();
        icloud._fetch_all_via_query(book);
        QCOMPARE(gateway.requests().size(), 1);
        QCOMPARE(gateway.last_request().header("Authorization"),
                 QByteArray("Basic ") + QByteArray("anna:geheim").toBase64());
    }

    // A gateway link that fails keeps the cached picture on the next delta fetch.
    gateway.on(QStringLiteral("/g.jpg"), FakeAnswer::with_body(503, "text/plain", "busy"));
    // The ETag changes from "2" to "2b", so the cached card does not match and has to be fetched
    // again. Only then does the failing picture link matter.
    srv.on(QStringLiteral("/b/"),
           FakeAnswer::xml(207, multistatus(card_response("/b/2.vcf", "\"2b\"", QByteArray()))),
           QStringLiteral("PROPFIND"));
    srv.on(QStringLiteral("/b/"),
           FakeAnswer::xml(207, multistatus(card_response("/b/2.vcf", "\"2b\"",
                                                          vcard("2", "Gateway",
                                                                "PHOTO;VALUE=uri:https://" +
                                                                    gateway_host.toUtf8() + "/g.jpg\r\n")))),
           QStringLiteral("REPORT"));
    const ContactList delta = client.fetch_contacts(book, {cards[1]});
    QCOMPARE(delta.size(), 1);
    QCOMPARE(delta[0]->etag, QStringLiteral("\"2b\""));
    // The card is new but its picture is the cached one, and the link is kept beside it. Without
    // this, a gateway that is busy for a moment would remove pictures that were already stored.
    QCOMPARE(delta[0]->photo_b64, cards[1]->photo_b64);
    QVERIFY(!delta[0]->photo_uri.isEmpty());
}

// The listing has three kinds of entries: the book itself, which has an ETag but is a collection
// and no card, a card that is unchanged, and a card without getetag. The first has to be skipped,
// the second reused and the third fetched, since nothing shows whether it changed.
void TstCardDAVFake::listing_without_getetag_is_fetched() {
    START(srv);
    srv.on(QStringLiteral("/b/"),
           FakeAnswer::xml(
               207, multistatus(card_response("/b/", "\"book\"", QByteArray())
                                    .replace("</d:getetag>",
                                             "</d:getetag><d:resourcetype><d:collection/></d:resourcetype>") +
                                card_response("/b/same.vcf", "\"s\"", QByteArray()) +
                                "<d:response><d:href>/b/no-etag.vcf</d:href><d:propstat><d:prop>"
                                "<d:resourcetype/></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
                                "</d:propstat></d:response>")),
           QStringLiteral("PROPFIND"));
    srv.on(
        QStringLiteral("/b/"),
        FakeAnswer::xml(207, multistatus(card_response("/b/no-etag.vcf", QByteArray(), vcard("n", "Neu")))),
        QStringLiteral("REPORT"));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    const AddressBookRecord book(QStringLiteral("B"), srv.url(QStringLiteral("/b/")));
    ContactRecord same;
    same.uid = QStringLiteral("s");
    same.href = srv.url(QStringLiteral("/b/same.vcf"));
    same.etag = QStringLiteral("\"s\"");
    const ContactPtr cached = make_contact(same);
    const ContactList result = client.fetch_contacts(book, {cached});
    QCOMPARE(result.size(), 2);
    // The reused contact is the very object handed in, not an equal copy.
    QCOMPARE(result[0], cached);
    QCOMPARE(result[1]->uid, QStringLiteral("n"));
    // The empty ETag is stored as it is. An empty ETag never counts as a match, as the delta table
    // shows, so such a card is fetched again on the next sync instead of being taken as unchanged.
    QCOMPARE(result[1]->etag, QString());
    const QList<FakeRequest> reports = requests_of(srv, QStringLiteral("REPORT"));
    // One REPORT with just the href that needs fetching. The unchanged card must not appear in its
    // body, or the delta would save nothing.
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports[0].body.contains("<d:href>/b/no-etag.vcf</d:href>"));
    QVERIFY(!reports[0].body.contains("same.vcf"));
}

void TstCardDAVFake::references_follow_the_answering_url() {
    START(srv);
    START(moved);
    // The server URL names a script; the principal comes back as a relative reference.
    srv.on(QStringLiteral("/dav.php"), FakeAnswer::xml(207, principal_answer("principals/anna/")),
           QStringLiteral("PROPFIND"));
    // The redirect leads to a server on another origin. The client follows it for reading but has
    // to leave out the Authorization header there.
    srv.on(QStringLiteral("/dav.php/principals/anna/"),
           FakeAnswer::redirect(301, moved.url(QStringLiteral("/anna/")).toUtf8()),
           QStringLiteral("PROPFIND"));
    moved.on(QStringLiteral("/anna/"), FakeAnswer::xml(207, home_answer("/anna/books/")),
             QStringLiteral("PROPFIND"));
    moved.on(QStringLiteral("/anna/books/"), FakeAnswer::xml(207, books_answer({{"kontakte/", "Kontakte"}})),
             QStringLiteral("PROPFIND"));
    moved.on(QStringLiteral("/anna/books/kontakte/"),
             FakeAnswer::xml(207, multistatus(card_response("c1.vcf", "\"1\"", vcard("c1", "Eins")) +
                                              card_response("/anna/books/kontakte/c2.vcf", "\"2\"",
                                                            vcard("c2", "Zwei")))),
             QStringLiteral("REPORT"));
    CardDAVClient client(srv.url(QStringLiteral("/dav.php")), QStringLiteral("anna"),
                         QStringLiteral("geheim"));
    const QString principal = client.discover_principal();
    // Plain URL resolution against /dav.php would drop the last segment and give
    // /principals/anna/. The expected result keeps it, so the server URL is treated as a
    // directory: /dav.php plus principals/anna/.
    QCOMPARE(principal, srv.url(QStringLiteral("/dav.php/principals/anna/")));
    const QString home = client.discover_addressbook_home(principal);
    QCOMPARE(home,
             moved.url(QStringLiteral("/anna/books/")));  // against the URL that answered, after the redirect
    // The outside origin answered without the credentials: its listing is not taken over.
    const QString refused = error_of([&] { client.list_addressbooks(home); });
    QVERIFY2(refused.contains(moved.origin()), qPrintable(refused));
    // The book is made by hand, because the listing that would name it was refused just before. It
    // shows that reading from the outside origin is still possible as long as no password goes
    // with it.
    const AddressBookRecord book(QStringLiteral("Kontakte"),
                                 moved.url(QStringLiteral("/anna/books/kontakte/")));
    const ContactList cards = client.fetch_contacts(book);
    QCOMPARE(cards.size(), 2);
    // The first card was listed as "c1.vcf" and the second with its full path. Both have to end up
    // as absolute URLs below the book, or later writes and delta lookups would not find them.
    QCOMPARE(cards[0]->href, moved.url(QStringLiteral("/anna/books/kontakte/c1.vcf")));
    QCOMPARE(cards[1]->href, moved.url(QStringLiteral("/anna/books/kontakte/c2.vcf")));
    // The answers from the outside origin came without the credentials: they speak for that
    // server, not for the account, so nothing they named is trusted and it never gets the password.
    QVERIFY(!client.sends_credentials_to(moved.url(QStringLiteral("/anna/books/kontakte/"))));
    QVERIFY(!client.sends_credentials_to(moved.url(QStringLiteral("/anna/"))));
    // Without this check the loop below would pass on an empty list and prove nothing.
    QVERIFY(!moved.requests().isEmpty());
    for (const FakeRequest& r : moved.requests()) {
        QVERIFY2(!r.has_header("Authorization"), r.target.constData());
    }
    QVERIFY(srv.requests().first().has_header("Authorization"));
}

// The bodies are compared byte for byte, with indentation and line breaks, so a change in layout
// is noticed as well as a change in content. The card namespace is declared only in bodies that
// use it; the principal and ETag requests name just the DAV one.
void TstCardDAVFake::request_bodies_are_exact_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QByteArray>("depth");
    QTest::addColumn<QByteArray>("body");
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
    const QByteArray both = "xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\"";
    QTest::newRow("principal") << "principal" << QByteArray("0")
                               << decl +
                                      "<d:propfind xmlns:d=\"DAV:\">\n  <d:prop>\n"
                                      "    <d:current-user-principal/>\n  </d:prop>\n</d:propfind>";
    QTest::newRow("home")
        << "home" << QByteArray("0")
        << decl + "<d:propfind " + both +
               ">\n  <d:prop>\n    <card:addressbook-home-set/>\n  </d:prop>\n</d:propfind>";
    QTest::newRow("listing")
        << "listing" << QByteArray("1")
        << decl + "<d:propfind " + both +
               ">\n  <d:prop>\n    <d:displayname/>\n    <d:resourcetype/>\n  </d:prop>\n"
               "</d:propfind>";
    QTest::newRow("etag listing") << "etags" << QByteArray("1")
                                  << decl +
                                         "<d:propfind xmlns:d=\"DAV:\">\n  <d:prop>\n    <d:getetag/>\n"
                                         "    <d:resourcetype/>\n  </d:prop>\n</d:propfind>";
    QTest::newRow("query") << "query" << QByteArray("1")
                           << decl + "<card:addressbook-query " + both +
                                  ">\n  <d:prop>\n    <d:getetag/>\n    <card:address-data/>\n  </d:prop>\n"
                                  "</card:addressbook-query>";
    // Hrefs are element text, so &, < and > have to be escaped while the quotes and the ü may
    // stay. The hrefs come after the prop element, in the order given.
    QTest::newRow("multiget")
        << "multiget" << QByteArray("1")
        << decl + "<card:addressbook-multiget " + both +
               ">\n  <d:prop>\n    <d:getetag/>\n    <card:address-data/>\n  </d:prop>\n"
               "  <d:href>/b/a&amp;b.vcf</d:href>\n"
               "  <d:href>/b/&lt;x&gt; \"ü\".vcf</d:href>\n"
               "</card:addressbook-multiget>";
    QTest::newRow("single etag") << "etag" << QByteArray("0")
                                 << decl +
                                        "<d:propfind xmlns:d=\"DAV:\">\n  <d:prop><d:getetag/></d:prop>\n"
                                        "</d:propfind>";
}

void TstCardDAVFake::request_bodies_are_exact() {
    QFETCH(QString, op);
    QFETCH(QByteArray, depth);
    QFETCH(QByteArray, body);
    START(srv);
    // Every path and method gets the same empty multistatus, so one script serves all seven
    // operations.
    srv.set_default(FakeAnswer::xml(207, multistatus("")));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    const AddressBookRecord book(QStringLiteral("B"), srv.url(QStringLiteral("/b/")));
    // Empty answers: the discovery steps end with their "nothing found" errors, which is fine here.
    (void)error_of([&] {
        if (op == u"principal") {
            client.discover_principal();
        } else if (op == u"home") {
            client.discover_addressbook_home(srv.url(QStringLiteral("/p/")));
        } else if (op == u"listing") {
            client.list_addressbooks(srv.url(QStringLiteral("/home/")));
        } else if (op == u"etags") {
            client.fetch_etags(book);
        } else if (op == u"query") {
            client._fetch_all_via_query(book);
        } else if (op == u"multiget") {
            client._fetch_contacts_by_hrefs(
                book, {QStringLiteral("/b/a&b.vcf"), QStringLiteral("/b/<x> \"ü\".vcf")});
        } else {
            client._fetch_single_etag(srv.url(QStringLiteral("/b/c.vcf")));
        }
    });
    // Each operation has to end after one request. The empty answer gives it nothing to follow, so
    // a second request would mean a retry or a hidden extra lookup.
    QCOMPARE(srv.requests().size(), 1);
    const FakeRequest r = srv.last_request();
    QCOMPARE(r.method,
             (op == u"query" || op == u"multiget") ? QStringLiteral("REPORT") : QStringLiteral("PROPFIND"));
    QCOMPARE(r.body, body);
    QCOMPARE(r.header("Depth"), depth);
    // header() gives a single value, so a header that is sent twice would go unnoticed without
    // this count.
    QCOMPARE(r.header_count("Depth"), 1);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/xml; charset=utf-8"));
    // The size is in bytes. In the multiget row the ü takes two bytes in UTF-8, so a length
    // counted in characters would cut the body short.
    QCOMPARE(r.header("Content-Length"), QByteArray::number(body.size()));
}

void TstCardDAVFake::delta_matches_listed_href_text_data() {
    // The cached card's URL is reduced to its path; the server's href text is looked up as it is.
    QTest::addColumn<QString>("cached_href");  // "{srv}" stands for the server's origin
    QTest::addColumn<QString>("cached_etag");
    QTest::addColumn<QString>("listed_href");
    QTest::addColumn<QByteArray>("listed_etag");
    QTest::addColumn<bool>("reused");
    QTest::newRow("same path and ETag") << "{srv}/b/c.vcf"
                                        << "\"1\""
                                        << "/b/c.vcf" << QByteArray("\"1\"") << true;
    QTest::newRow("query of the cached URL plays no part") << "{srv}/b/c.vcf?x=1"
                                                           << "\"1\""
                                                           << "/b/c.vcf" << QByteArray("\"1\"") << true;
    QTest::newRow("weak ETag, blanks around it") << "{srv}/b/c.vcf"
                                                 << "W/\"1\""
                                                 << "/b/c.vcf" << QByteArray("\n  W/\"1\" ") << true;
    QTest::newRow("weak prefix differs") << "{srv}/b/c.vcf"
                                         << "W/\"1\""
                                         << "/b/c.vcf" << QByteArray("\"1\"") << false;
    QTest::newRow("quotes count") << "{srv}/b/c.vcf"
                                  << "1"
                                  << "/b/c.vcf" << QByteArray("\"1\"") << false;
    QTest::newRow("ETag changed") << "{srv}/b/c.vcf"
                                  << "\"1\""
                                  << "/b/c.vcf" << QByteArray("\"2\"") << false;
    // Equal text is not enough here: two empty ETags say nothing about whether the card changed,
    // so it is fetched.
    QTest::newRow("both ETags empty") << "{srv}/b/c.vcf"
                                      << ""
                                      << "/b/c.vcf" << QByteArray("") << false;
    // From here on the rows are misses of a pure text comparison, even where two spellings mean
    // the same address, as %40 and @ do. Such a miss costs one more download, while a wrong match
    // would keep an outdated card.
    QTest::newRow("listing by full URL") << "{srv}/b/c.vcf"
                                         << "\"1\""
                                         << "{srv}/b/c.vcf" << QByteArray("\"1\"") << false;
    QTest::newRow("semicolon in the last segment") << "{srv}/b/c;1.vcf"
                                                   << "\"1\""
                                                   << "/b/c;1.vcf" << QByteArray("\"1\"") << false;
    QTest::newRow("escapes are not decoded") << "{srv}/b/a%40b.vcf"
                                             << "\"1\""
                                             << "/b/a@b.vcf" << QByteArray("\"1\"") << false;
    QTest::newRow("letter case counts") << "{srv}/b/C.vcf"
                                        << "\"1\""
                                        << "/b/c.vcf" << QByteArray("\"1\"") << false;
}

void TstCardDAVFake::delta_matches_listed_href_text() {
    QFETCH(QString, cached_href);
    QFETCH(QString, cached_etag);
    QFETCH(QString, listed_href);
    QFETCH(QByteArray, listed_etag);
    QFETCH(bool, reused);
    START(srv);
    // The placeholders can only be filled in now, since the server's port is not known while the
    // table is built.
    cached_href.replace(QStringLiteral("{srv}"), srv.origin());
    listed_href.replace(QStringLiteral("{srv}"), srv.origin());
    srv.on(QStringLiteral("/b/"),
           FakeAnswer::xml(207, multistatus(card_response(listed_href.toUtf8(), listed_etag, QByteArray()))),
           QStringLiteral("PROPFIND"));
    // The fetched card has another uid than the cached one, "fresh" against "old", so the result
    // shows clearly whether it was reused or downloaded. It is scripted in all rows, and in the
    // reuse rows the list of REPORT requests has to stay empty.
    srv.on(QStringLiteral("/b/"),
           FakeAnswer::xml(
               207, multistatus(card_response(listed_href.toUtf8(), "\"neu\"", vcard("fresh", "Neu")))),
           QStringLiteral("REPORT"));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    ContactRecord old;
    old.uid = QStringLiteral("old");
    old.href = cached_href;
    old.etag = cached_etag;
    const ContactPtr cached = make_contact(old);
    const ContactList result = client.fetch_contacts(
        AddressBookRecord(QStringLiteral("B"), srv.url(QStringLiteral("/b/"))), {cached});
    QCOMPARE(result.size(), 1);
    const QList<FakeRequest> reports = requests_of(srv, QStringLiteral("REPORT"));
    if (reused) {
        QCOMPARE(result[0], cached);  // the very object handed in
        QVERIFY(reports.isEmpty());
    } else {
        QVERIFY(result[0] != cached);
        QCOMPARE(result[0]->uid, QStringLiteral("fresh"));
        QCOMPARE(reports.size(), 1);
        // The href goes back to the server just as it was listed, full URL or escapes included.
        // Servers look it up by that text, so a tidied form might not be found.
        QVERIFY2(reports[0].body.contains("<d:href>" + listed_href.toUtf8() + "</d:href>"),
                 reports[0].body.constData());
    }
    // Neither path may change the object handed in, whether it ends up in the result or is
    // replaced.
    QCOMPARE(*cached, old);
}

// The cached picture is a fallback for one case only: the new card has a link to the photo gateway
// and the download failed. The rows vary the gateway setting, the link and the cache one at a time
// around that case.
void TstCardDAVFake::photo_carry_over_data() {
    QTest::addColumn<QByteArray>("photo_line");  // "{srv}" stands for the server's origin
    QTest::addColumn<QString>("gateway");        // "{host}" stands for 127.0.0.1:port
    QTest::addColumn<QString>("cached_photo");
    QTest::addColumn<QString>("expected_photo");
    QTest::addColumn<bool>("link_kept");
    const QString cache = QStringLiteral("Q0FDSEU=");
    const QString fresh = QString::fromLatin1(QByteArray("frisch").toBase64());
    QTest::newRow("gateway link failed: cached picture kept")
        << QByteArray("PHOTO;VALUE=uri:{srv}/g.jpg") << "{host}" << cache << cache << true;
    QTest::newRow("gateway link failed, no cached picture")
        << QByteArray("PHOTO;VALUE=uri:{srv}/g.jpg") << "{host}"
        << ""
        << "" << true;
    // The same failing link as in the first row, but now the gateway setting names another host.
    // The cached picture is not carried over then, and the card keeps only its link.
    QTest::newRow("link to another host failed")
        << QByteArray("PHOTO;VALUE=uri:{srv}/g.jpg") << "gateway.icloud.com" << cache << "" << true;
    QTest::newRow("gateway link works")
        << QByteArray("PHOTO;VALUE=uri:{srv}/ok.jpg") << "{host}" << cache << fresh << false;
    QTest::newRow("inline picture of its own")
        << QByteArray("PHOTO;ENCODING=b;TYPE=JPEG:SU5MSU5F") << "{host}" << cache << "SU5MSU5F" << false;
}

void TstCardDAVFake::photo_carry_over() {
    QFETCH(QByteArray, photo_line);
    QFETCH(QString, gateway);
    QFETCH(QString, cached_photo);
    QFETCH(QString, expected_photo);
    QFETCH(bool, link_kept);
    START(srv);
    photo_line.replace("{srv}", srv.origin().toUtf8());
    // The port has to be part of the gateway name, because the link's host is compared including
    // the port, and the test server has an unusual one.
    gateway.replace(QStringLiteral("{host}"), QStringLiteral("127.0.0.1:%1").arg(srv.port()));
    set_icloud_photo_gateway_host(gateway);
    srv.on(QStringLiteral("/g.jpg"), FakeAnswer::with_body(503, "text/plain", "busy"));
    srv.on(QStringLiteral("/ok.jpg"), FakeAnswer::with_body(200, "image/jpeg", "frisch"));
    srv.on(QStringLiteral("/b/"),
           FakeAnswer::xml(207, multistatus(card_response("/b/c.vcf", "\"neu\"", QByteArray()))),
           QStringLiteral("PROPFIND"));
    srv.on(QStringLiteral("/b/"),
           FakeAnswer::xml(207, multistatus(card_response("/b/c.vcf", "\"neu\"",
                                                          vcard("c", "Bild", photo_line + "\r\n")))),
           QStringLiteral("REPORT"));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    ContactRecord old;
    old.uid = QStringLiteral("c");
    old.href = srv.url(QStringLiteral("/b/c.vcf"));
    // This differs from the listed ETag "neu", so the card is fetched again in every row. With a
    // matching ETag the cached contact would be reused and its picture never looked at.
    old.etag = QStringLiteral("\"alt\"");
    old.photo_b64 = cached_photo;
    const ContactPtr cached = make_contact(old);
    const ContactList result = client.fetch_contacts(
        AddressBookRecord(QStringLiteral("B"), srv.url(QStringLiteral("/b/"))), {cached});
    QCOMPARE(result.size(), 1);
    QCOMPARE(result[0]->photo_b64, expected_photo);
    // A link is left over exactly when the download did not succeed, whether or not a cached
    // picture stands in for it.
    QCOMPARE(result[0]->photo_uri.isEmpty(), !link_kept);
    QCOMPARE(*cached, old);
    if (photo_line.contains("ENCODING=b")) {
        // The ETag listing and the REPORT, and nothing more.
        QCOMPARE(srv.requests().size(), 2);  // no picture download for an inline picture
    }
}

// Membership lives in the group cards and not in the contacts, so it can change while a contact's
// own ETag stays the same. The groups of reused contacts therefore have to be rebuilt on every
// sync from three sources: the card's own categories, the book's name and the group cards.
void TstCardDAVFake::group_cards_are_applied_afresh() {
    START(srv);
    script_discovery(srv, {{"/home/a/", "A"}, {"/home/b/", "B"}});
    // Builds a group card: a vCard with the kind "group" and one member line for each uid. The
    // members are uids, not hrefs, which is why a group can name contacts in another book.
    auto group = [](const QByteArray& uid, const QByteArray& name, const QList<QByteArray>& members) {
        QByteArray extra = "X-ADDRESSBOOKSERVER-KIND:group\r\n";
        for (const QByteArray& m : members) {
            extra += "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:" + m + "\r\n";
        }
        return vcard(uid, name, extra);
    };
    // This contact names "Gruppe B" as its own category and is also a member of that group card.
    // The second sync relies on this to tell the two sources apart.
    const QByteArray u1 = vcard("u1", "Eins", "CATEGORIES:Lauftreff,Gruppe B\r\n");
    // The members of group A cover the special cases at once: u2 from the other book, the group
    // card gb, the uid "same" that two contacts share, u1 twice and a uid that nobody has.
    const QByteArray a_cards =
        card_response("/home/a/u1.vcf", "\"u1\"", u1) +
        card_response("/home/a/same.vcf", "\"sa\"", vcard("same", "Dup A")) +
        card_response("/home/a/ga.vcf", "\"ga1\"",
                      group("ga", "Gruppe A", {"u2", "gb", "same", "u1", "u1", "nobody"}));
    const QByteArray b_cards =
        card_response("/home/b/u2.vcf", "\"u2\"", vcard("u2", "Zwei")) +
        card_response("/home/b/same.vcf", "\"sb\"", vcard("same", "Dup B")) +
        card_response("/home/b/gb.vcf", "\"gb1\"", group("gb", "Gruppe B", {"u1", "u2"}));
    srv.on(QStringLiteral("/home/a/"), FakeAnswer::xml(207, multistatus(a_cards)), QStringLiteral("REPORT"));
    srv.on(QStringLiteral("/home/b/"), FakeAnswer::xml(207, multistatus(b_cards)), QStringLiteral("REPORT"));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    const AddressBookList first = client.sync_all();
    QCOMPARE(first.size(), 2);
    QCOMPARE(first[0].contacts.size(), 2);  // group cards dropped, order kept
    QCOMPARE(first[0].contacts[0]->uid, QStringLiteral("u1"));
    QCOMPARE(first[1].contacts[1]->display_name, QStringLiteral("Dup B"));
    // A group listed twice, or already among the categories, occurs once; a group card as member
    // and an unknown UID are passed over; of two contacts with one UID the later one is named.
    QCOMPARE(first[0].contacts[0]->groups,
             (QStringList{QStringLiteral("Lauftreff"), QStringLiteral("Gruppe B"), QStringLiteral("A"),
                          QStringLiteral("Gruppe A")}));
    // Group A names the uid "same", which exists in both books. The later contact, in book B, gets
    // the group, so this one has just its book's name.
    QCOMPARE(first[0].contacts[1]->groups, (QStringList{QStringLiteral("A")}));
    // A contact without categories starts with its book's name; the group cards follow in the
    // order in which they were read, group A before group B.
    QCOMPARE(first[1].contacts[0]->groups,
             (QStringList{QStringLiteral("B"), QStringLiteral("Gruppe A"), QStringLiteral("Gruppe B")}));
    QCOMPARE(first[1].contacts[1]->groups, (QStringList{QStringLiteral("B"), QStringLiteral("Gruppe A")}));

    // Group A drops everybody; group B drops u2. The contacts' own cards stay unchanged, so they are
    // reused, and lose those groups; u1 keeps "Gruppe B" as its own category.
    ContactList cache;
    // The pointers are shared with the first result, not copied. A sync that changed its input
    // would show in these objects, which is checked further down.
    for (const AddressBookRecord& b : first) {
        cache += b.contacts;
    }
    // Both contacts keep their ETags and only the group card has a new one. Group cards were
    // dropped from the first result, so the cache has no entry for ga to match and the card has to
    // be fetched.
    srv.on(QStringLiteral("/home/a/"),
           FakeAnswer::xml(207, multistatus(card_response("/home/a/u1.vcf", "\"u1\"", QByteArray()) +
                                            card_response("/home/a/same.vcf", "\"sa\"", QByteArray()) +
                                            card_response("/home/a/ga.vcf", "\"ga2\"", QByteArray()))),
           QStringLiteral("PROPFIND"));
    srv.on(QStringLiteral("/home/a/"),
           FakeAnswer::xml(
               207, multistatus(card_response("/home/a/ga.vcf", "\"ga2\"", group("ga", "Gruppe A", {})))),
           QStringLiteral("REPORT"));
    srv.on(QStringLiteral("/home/b/"),
           FakeAnswer::xml(207, multistatus(card_response("/home/b/u2.vcf", "\"u2\"", QByteArray()) +
                                            card_response("/home/b/same.vcf", "\"sb\"", QByteArray()) +
                                            card_response("/home/b/gb.vcf", "\"gb2\"", QByteArray()))),
           QStringLiteral("PROPFIND"));
    srv.on(QStringLiteral("/home/b/"),
           FakeAnswer::xml(
               207, multistatus(card_response("/home/b/gb.vcf", "\"gb2\"", group("gb", "Gruppe B", {"u1"})))),
           QStringLiteral("REPORT"));
    const AddressBookList second = client.sync_all(cache);
    ContactList now;
    for (const AddressBookRecord& b : second) {
        now += b.contacts;
    }
    // Two contacts from each book. The group cards are fetched again but dropped again, and no
    // reused contact is lost or doubled.
    QCOMPARE(now.size(), 4);
    // "Gruppe A" is gone and "Gruppe B" stays, because it is a category in the contact's own card.
    // Simply deleting the names of all known groups from a reused contact would have removed it.
    QCOMPARE(find_uid(second[0].contacts, QStringLiteral("u1"))->groups,
             (QStringList{QStringLiteral("Lauftreff"), QStringLiteral("Gruppe B"), QStringLiteral("A")}));
    QCOMPARE(find_uid(second[1].contacts, QStringLiteral("u2"))->groups, (QStringList{QStringLiteral("B")}));
    QCOMPARE(second[1].contacts[1]->groups, (QStringList{QStringLiteral("B")}));
    // What was handed in stays as it was.
    QCOMPARE(cache[0]->groups, (QStringList{QStringLiteral("Lauftreff"), QStringLiteral("Gruppe B"),
                                            QStringLiteral("A"), QStringLiteral("Gruppe A")}));

    // Records handed over as the caller's own copies are used as they are, not copied again.
    const ContactList copies = deep_copy(cache);
    // The client may write the new groups into these objects directly, which saves copying a large
    // address book. The caller must hand over records that nothing else uses; deep_copy() above
    // keeps the cache itself out of it.
    const AddressBookList third = client.sync_all_with_copies(copies);
    const ContactPtr reused = find_uid(third[0].contacts, QStringLiteral("u1"));
    // Finds the returned contact among the copies, so it was reused. Its groups are the new ones
    // all the same, as the next check shows.
    QVERIFY(copies.contains(reused));
    QCOMPARE(reused->groups,
             (QStringList{QStringLiteral("Lauftreff"), QStringLiteral("Gruppe B"), QStringLiteral("A")}));
}

// The rows cover the decoding of the body, the place of the book's name among the groups, the
// source of the ETag and a picture link that is relative to the card.
void TstCardDAVFake::fetch_contact_by_href_data() {
    QTest::addColumn<QByteArray>("content_type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("book");
    QTest::addColumn<QByteArray>("etag_header");  // null: none
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("etag");
    QTest::addColumn<QString>("photo");
    // The same card in two encodings. Both have to give "Jörg", so a wrong decoding shows up in
    // the name.
    const QByteArray utf8 = vcard("j", QStringLiteral("Jörg").toUtf8(), "CATEGORIES:Familie\r\n");
    const QByteArray latin1 = vcard("j", QStringLiteral("Jörg").toLatin1(), "CATEGORIES:Familie\r\n");
    QTest::newRow("text/vcard, UTF-8 bytes")
        << QByteArray("text/vcard") << utf8 << "Privat" << QByteArray("\"e\"") << "Jörg"
        << QStringList{QStringLiteral("Privat"), QStringLiteral("Familie")} << "\"e\""
        << "";
    // No charset is named and the bytes are not valid UTF-8: the ö is the single byte F6, which
    // cannot occur there. The text has to be read as ISO-8859-1 then, instead of getting a
    // replacement character.
    QTest::newRow("text/vcard, ISO-8859-1 bytes")
        << QByteArray("text/vcard") << latin1 << "Privat" << QByteArray("W/\"e\"") << "Jörg"
        << QStringList{QStringLiteral("Privat"), QStringLiteral("Familie")} << "W/\"e\""
        << "";
    // The value is in quotes, which HTTP allows for parameters. They have to be removed before the
    // charset is looked up.
    QTest::newRow("charset named") << QByteArray("text/vcard; charset=\"iso-8859-1\"") << latin1 << "Privat"
                                   << QByteArray("\"e\"") << "Jörg"
                                   << QStringList{QStringLiteral("Privat"), QStringLiteral("Familie")}
                                   << "\"e\""
                                   << "";
    // The book's name is put in front only when it is not yet among the categories, so "Familie"
    // occurs once here. In the first row "Privat" is new and comes before "Familie".
    QTest::newRow("book among the categories stays in place")
        << QByteArray("text/vcard; charset=utf-8") << utf8 << "Familie" << QByteArray("\"e\"") << "Jörg"
        << QStringList{QStringLiteral("Familie")} << "\"e\""
        << "";
    QTest::newRow("no book name") << QByteArray("text/vcard; charset=utf-8") << utf8 << ""
                                  << QByteArray("\"e\"") << "Jörg" << QStringList{QStringLiteral("Familie")}
                                  << "\"e\""
                                  << "";
    QTest::newRow("no ETag header: asked for")
        << QByteArray("text/vcard; charset=utf-8") << utf8 << "Privat" << QByteArray() << "Jörg"
        << QStringList{QStringLiteral("Privat"), QStringLiteral("Familie")} << "\"propfind\""
        << "";
    // The link is resolved against the card's own URL: ../pics/j.jpg seen from /b/j.vcf gives
    // /pics/j.jpg, where the picture is scripted.
    QTest::newRow("relative picture link")
        << QByteArray("text/vcard; charset=utf-8") << vcard("j", "Jörg", "PHOTO;VALUE=uri:../pics/j.jpg\r\n")
        << "Privat" << QByteArray("\"e\"") << "Jörg" << QStringList{QStringLiteral("Privat")} << "\"e\""
        << QString::fromLatin1(QByteArray("bild").toBase64());
}

void TstCardDAVFake::fetch_contact_by_href() {
    QFETCH(QByteArray, content_type);
    QFETCH(QByteArray, body);
    QFETCH(QString, book);
    QFETCH(QByteArray, etag_header);
    QFETCH(QString, name);
    QFETCH(QStringList, groups);
    QFETCH(QString, etag);
    QFETCH(QString, photo);
    START(srv);
    FakeAnswer card = FakeAnswer::with_body(200, content_type, body);
    // A null value means that the header is left out altogether, which is not the same as sending
    // an empty one. In that case the client asks for the ETag with a PROPFIND.
    if (!etag_header.isNull()) {
        card.header("ETag", etag_header);
    }
    srv.on(QStringLiteral("/b/j.vcf"), card, QStringLiteral("GET"));
    srv.on(QStringLiteral("/b/j.vcf"),
           FakeAnswer::xml(207, multistatus(card_response("/b/j.vcf", "\"propfind\"", QByteArray()))),
           QStringLiteral("PROPFIND"));
    srv.on(QStringLiteral("/pics/j.jpg"), FakeAnswer::with_body(200, "image/jpeg", "bild"),
           QStringLiteral("GET"));
    // The server URL has the path /dav while the card lies under /b/. That is accepted, since it
    // is the origin that decides and not the path.
    CardDAVClient client(srv.url(QStringLiteral("/dav")), QStringLiteral("anna"), QStringLiteral("geheim"));
    const ContactPtr record = client.fetch_contact_by_href(srv.url(QStringLiteral("/b/j.vcf")), book);
    QCOMPARE(record->display_name, name);
    QCOMPARE(record->href, srv.url(QStringLiteral("/b/j.vcf")));
    QCOMPARE(record->addressbook_name, book);
    QCOMPARE(record->groups, groups);
    QCOMPARE(record->etag, etag);
    QCOMPARE(record->photo_b64, photo);
    QVERIFY(record->photo_uri.isEmpty());
    const FakeRequest get = srv.requests().first();
    QCOMPARE(get.method, QStringLiteral("GET"));
    // The card types first; "*/*" weighs less, since a server may fail (500) on equal weights.
    QCOMPARE(get.header("Accept"), QByteArray("text/vcard, text/x-vcard, */*;q=0.8"));
    QCOMPARE(get.header("Depth"), QByteArray("1"));
    QVERIFY(!get.has_header("Content-Type"));
    // One PROPFIND when the GET answer had no ETag and none otherwise, so the usual case costs a
    // single request.
    QCOMPARE(requests_of(srv, QStringLiteral("PROPFIND")).size(), etag_header.isNull() ? 1 : 0);
}

void TstCardDAVFake::empty_targets_raise_before_sending() {
    START(srv);
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    ContactRecord local;
    local.uid = QStringLiteral("x");
    local.raw_vcard = QString::fromUtf8(vcard("x", "X"));
    const QString no_url = QStringLiteral("Kontakt hat keine Server-URL.");
    // The record is new and has no href yet. Updating, deleting and fetching share one message,
    // while creating fails on the address book it was not given.
    QCOMPARE(error_of([&] { client.update_contact(local); }), no_url);
    QCOMPARE(error_of([&] { client.delete_contact(local); }), no_url);
    QCOMPARE(error_of([&] { client.fetch_contact_by_href(QString(), QStringLiteral("B")); }), no_url);
    QCOMPARE(error_of([&] { client.create_contact(QString(), local); }),
             QStringLiteral("Kein Ziel-Adressbuch vorhanden."));
    // All four calls have to fail before any connection is made. An empty address joined to the
    // server URL would otherwise aim a write or a delete at the server's root.
    QVERIFY(srv.requests().isEmpty());

    // Without a uid the card goes under a fresh UUID 4; the record keeps its empty uid.
    srv.on(QStringLiteral("/b/"), FakeAnswer::empty(201).header("ETag", "\"n\""), QStringLiteral("PUT"),
           true);
    local.uid.clear();
    const auto [url, etag] = client.create_contact(srv.url(QStringLiteral("/b")), local);
    // The pattern asks for the form of a random UUID: the third group starts with 4, the version,
    // and the fourth with 8, 9, a or b, the variant. The test cannot know the name beforehand, so
    // it reads it from the request.
    QVERIFY2(QRegularExpression(QStringLiteral("^/b/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                               "[0-9a-f]{12}\\.vcf$"))
                 .match(QString::fromLatin1(srv.last_request().target))
                 .hasMatch(),
             srv.last_request().target.constData());
    // The returned URL is the only place where the caller learns the generated name, so it has to
    // be the address the card really went to.
    QCOMPARE(url, srv.origin() + QString::fromLatin1(srv.last_request().target));
    QCOMPARE(etag, QStringLiteral("\"n\""));
    // create_contact() does not write into the record it gets. The caller has to take over the URL
    // and the ETag from the result.
    QVERIFY(local.uid.isEmpty());
}

// Each operation accepts only the statuses that fit it, not the whole 2xx range. The rows with
// 201, 204, 207 and 200 are success codes in general but do not confirm what was asked.
void TstCardDAVFake::refused_statuses_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    QTest::newRow("update: stale ETag") << "update" << 412;
    // In WebDAV a 207 can hold a separate status for each resource, among them failures. Taking it
    // as a successful write could report a card as saved that was refused.
    QTest::newRow("update: 207 wrapping an error") << "update" << 207;
    QTest::newRow("create: card exists") << "create" << 412;
    QTest::newRow("delete: gone") << "delete" << 404;
    QTest::newRow("delete: 201 is no delete answer") << "delete" << 201;
    QTest::newRow("fetch: 204 carries no card") << "fetch" << 204;
    QTest::newRow("fetch: 207 is no card") << "fetch" << 207;
    QTest::newRow("update: server error, long page cut") << "update" << 500;
    QTest::newRow("etag: 200 instead of 207") << "etag" << 200;
}

void TstCardDAVFake::refused_statuses() {
    QFETCH(QString, op);
    QFETCH(int, status);
    START(srv);
    // A long page is cut after 500 characters (not bytes) in the message.
    const QByteArray text = status == 500 ? QStringLiteral("ä").repeated(800).toUtf8()
                                          : "<?xml version=\"1.0\"?><d:error xmlns:d=\"DAV:\">Nein</d:error>";
    // All requests get this answer. A 204 has no body by definition, so the text is left out in
    // that row and the expected message ends after the colon.
    srv.set_default(
        FakeAnswer::with_body(status, "text/xml; charset=utf-8", status == 204 ? QByteArray() : text));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    ContactRecord c;
    c.uid = QStringLiteral("x");
    c.href = srv.url(QStringLiteral("/b/x.vcf"));
    // With a known ETag the update does not have to ask for one first, so the refused request is
    // the only one and the count at the end can be 1 for every operation.
    c.etag = QStringLiteral("\"e\"");
    c.raw_vcard = QString::fromUtf8(vcard("x", "X"));
    try {
        if (op == u"update") {
            client.update_contact(c);
        } else if (op == u"create") {
            client.create_contact(srv.url(QStringLiteral("/b/")), c);
        } else if (op == u"delete") {
            client.delete_contact(c);
        } else if (op == u"fetch") {
            client.fetch_contact_by_href(c.href);
        } else {
            client._fetch_single_etag(c.href);
        }
        QFAIL("refused status taken as success");
    } catch (const StatusError& e) {
        QCOMPARE(e.status(), status);
        // In the row with 500 the text is 800 times ä, which is 1600 bytes. Cut after 500
        // characters it keeps 500 of them; cut after 500 bytes it would keep only 250.
        QCOMPARE(e.message(), QStringLiteral("Serverfehler %1: ").arg(status) +
                                  (status == 204 ? QString() : QString::fromUtf8(text).left(500)));
    }
    QCOMPARE(srv.requests().size(), 1);  // nothing is retried
}

void TstCardDAVFake::first_request_goes_to_the_url_as_entered() {
    START(srv);
    // This server refuses the form without the slash, as some do.
    srv.on(QStringLiteral("/dav"), FakeAnswer::with_body(405, "text/plain", "nein"),
           QStringLiteral("PROPFIND"));
    srv.on(QStringLiteral("/dav/"), FakeAnswer::xml(207, principal_answer("/dav/p/")),
           QStringLiteral("PROPFIND"));
    CardDAVClient client(srv.url(QStringLiteral("/dav/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    // base_url has lost its slash, but the first request still goes to the form the user typed. A
    // client that built the request from base_url would run into the 405 scripted above.
    QCOMPARE(client.base_url, srv.url(QStringLiteral("/dav")));
    QCOMPARE(client.discover_principal(), srv.url(QStringLiteral("/dav/p/")));
    // Exactly one request, so the client did not try the other form first.
    QCOMPARE(srv.requests().size(), 1);
    QCOMPARE(srv.last_request().target, QByteArray("/dav/"));
}

void TstCardDAVFake::https_account_sends_no_credentials_over_http() {
    QTemporaryDir certs;
    QString cert, key, why;
    QVERIFY2(test::make_self_signed_cert(certs.path(), &cert, &key, &why), qPrintable(why));
    FakeHttpServer account;
    QVERIFY2(account.start_tls(cert, key, &why), qPrintable(why));
    START(plain);
    // Applies to the account's server, whose certificate is self-signed. The second server speaks
    // plain http and needs none.
    set_extra_ca_file(cert);
    // The account's own discovery names an http home on another host.
    account.on(QStringLiteral("/"), FakeAnswer::xml(207, principal_answer("/p/")),
               QStringLiteral("PROPFIND"));
    account.on(QStringLiteral("/p/"),
               FakeAnswer::xml(207, home_answer(plain.url(QStringLiteral("/home/")).toUtf8())),
               QStringLiteral("PROPFIND"));
    plain.on(QStringLiteral("/home/"), FakeAnswer::xml(207, books_answer({{"/home/b/", "B"}})),
             QStringLiteral("PROPFIND"));
    CardDAVClient client(account.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    // The inner call runs first. Both steps are answered by the account over TLS with the
    // credentials, so naming the other host is the account's own word.
    const QString home = client.discover_addressbook_home(client.discover_principal());
    // The address is handed back although it is plain http. What is withheld is the password, not
    // the address.
    QCOMPARE(home, plain.url(QStringLiteral("/home/")));
    QVERIFY(!client.sends_credentials_to(home));
    // The same host and port as the account, with only the scheme changed. The scheme is part of
    // the origin, and over http the password would be readable on the way.
    QVERIFY(!client.sends_credentials_to(QStringLiteral("http://127.0.0.1:%1/").arg(account.port())));
    // Handing the book over as a stored one makes no difference: for an https account the scheme
    // alone is enough to refuse.
    client.trust_addressbooks({plain.url(QStringLiteral("/home/b/"))});
    QVERIFY(!client.sends_credentials_to(plain.url(QStringLiteral("/home/b/"))));
    // The listing came without the credentials: it is not taken over.
    const QString refused = error_of([&] { client.list_addressbooks(home); });
    QVERIFY2(refused.contains(plain.origin()), qPrintable(refused));
    QVERIFY(!plain.requests().isEmpty());
    for (const FakeRequest& r : plain.requests()) {
        QVERIFY2(!r.has_header("Authorization"), "credentials sent over plain http");
    }
    QVERIFY(account.last_request().has_header("Authorization"));
}

// The names are the operations that act on a single card. Each one takes its target from the
// caller and not from a listing, so each has to check the origin itself.
void TstCardDAVFake::single_contact_targets_must_be_trusted_data() {
    QTest::addColumn<QString>("op");
    for (const char* op : {"etag", "update", "create", "delete", "fetch"}) {
        QTest::newRow(op) << QString::fromLatin1(op);
    }
}

// Three servers take part: the account's, one that the account's listing names, and one that
// nobody named. The same operation is run against the last two, and only the first of these may
// receive it.
void TstCardDAVFake::single_contact_targets_must_be_trusted() {
    QFETCH(QString, op);
    START(srv);
    START(books);
    START(stranger);
    // Both servers answer the same way and would accept every operation, so a difference in the
    // outcome can only come from the client.
    for (FakeHttpServer* s : {&books, &stranger}) {
        s->on(
            QStringLiteral("/b/c.vcf"),
            FakeAnswer::with_body(200, "text/vcard; charset=utf-8", vcard("c", "C")).header("ETag", "\"1\""),
            QStringLiteral("GET"));
        s->on(QStringLiteral("/b/c.vcf"), FakeAnswer::empty(204).header("ETag", "\"2\""),
              QStringLiteral("PUT"));
        s->on(QStringLiteral("/b/c.vcf"), FakeAnswer::empty(204), QStringLiteral("DELETE"));
        s->on(QStringLiteral("/b/c.vcf"),
              FakeAnswer::xml(207, multistatus(card_response("/b/c.vcf", "\"1\"", QByteArray()))),
              QStringLiteral("PROPFIND"));
    }
    // This run's synchronisation: the account's own listing (given with the credentials) names a
    // book on another origin.
    CardDAVClient::forget_vouched_origins();
    script_discovery(srv, {{books.url(QStringLiteral("/b/")).toUtf8(), "B"}});
    {
        // This client exists only for the discovery and is gone before the writes start. What it
        // learned has to outlive it, which is the reason for the static store that
        // forget_vouched_origins() empties.
        CardDAVClient sync(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
        sync.list_addressbooks(sync.discover_addressbook_home(sync.discover_principal()));
    }
    CardDAVClient client(srv.url(QStringLiteral("/dav")), QStringLiteral("anna"), QStringLiteral("geheim"));
    // The stored books: their origin is the account's.
    client.trust_addressbooks({books.url(QStringLiteral("/b/")), QStringLiteral("kein url")});
    // Runs the row's operation on the given origin. For the create row the target is the book and
    // the uid is "c", so the card's address is /b/c.vcf there as well and one expected message
    // fits all operations.
    auto run = [&](const QString& origin) {
        ContactRecord c;
        c.uid = QStringLiteral("c");
        c.href = origin + QStringLiteral("/b/c.vcf");
        c.etag = QStringLiteral("\"1\"");
        c.raw_vcard = QString::fromUtf8(vcard("c", "C"));
        if (op == u"etag") {
            client._fetch_single_etag(c.href);
        } else if (op == u"update") {
            client.update_contact(c);
        } else if (op == u"create") {
            client.create_contact(origin + QStringLiteral("/b/"), c);
        } else if (op == u"delete") {
            client.delete_contact(c);
        } else {
            client.fetch_contact_by_href(c.href, QStringLiteral("B"));
        }
    };
    // The error starts with the full address of the card, so the user can see which host was
    // refused.
    const QString refused = error_of([&] { run(stranger.origin()); });
    QVERIFY2(refused.startsWith(QStringLiteral("Die Adresse ") + stranger.url(QStringLiteral("/b/c.vcf"))),
             qPrintable(refused));
    // The refusal has to come before the connection: not even a request without credentials may
    // reach this server, since a write carries the contact's data.
    QVERIFY(stranger.requests().isEmpty());
    // An empty text means that no error was thrown, so the same operation works on the origin that
    // the listing named.
    QCOMPARE(error_of([&] { run(books.origin()); }), QString());
    QVERIFY(!books.requests().isEmpty());
    QCOMPARE(books.requests().first().header("Authorization"),
             QByteArray("Basic ") + QByteArray("anna:geheim").toBase64());
    // The server URL's own origin is trusted from the start.
    QVERIFY(client.sends_credentials_to(srv.url(QStringLiteral("/other/c.vcf"))));
}

void TstCardDAVFake::answers_past_the_limit_fail_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("streamed");
    QTest::newRow("plain") << "" << false;
    // The gzip form stays below the limit and only the expanded text exceeds it. The limit
    // therefore has to count the bytes after expansion, while they are produced.
    QTest::newRow("gzip that expands past the limit") << "gzip" << false;
    QTest::newRow("streamed query answer") << "" << true;
    QTest::newRow("streamed gzip query answer") << "gzip" << true;
}

void TstCardDAVFake::answers_past_the_limit_fail() {
    QFETCH(QString, encoding);
    QFETCH(bool, streamed);
    START(srv);
    QByteArray many;
    // The listing and the query use the same body. fetch_etags() has no use for the card data in
    // it, but the bytes count towards the limit all the same.
    for (int i = 0; i < 400; ++i) {
        const QByteArray uid = "u" + QByteArray::number(i);
        many += card_response("/b/" + uid + ".vcf", "\"1\"", vcard(uid, "Name " + uid));
    }
    FakeAnswer big = FakeAnswer::xml(207, multistatus(many));
    big.encoding = encoding;
    // The query answer is read as a stream and the ETag listing as a whole, so the method chosen
    // here decides which of the two ways of counting is tested.
    srv.on(QStringLiteral("/b/"), big, streamed ? QStringLiteral("REPORT") : QStringLiteral("PROPFIND"));
    set_max_answer_bytes(20000);  // the answer is about 100 kB, its gzip form a few kB
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    const AddressBookRecord book(QStringLiteral("B"), srv.url(QStringLiteral("/b/")));
    try {
        if (streamed) {
            client._fetch_all_via_query(book);
        } else {
            client.fetch_etags(book);
        }
        QFAIL("an answer past the limit was taken");
    } catch (const TransportError& e) {
        // The kind is compared as well as the type, because a dropped connection is a
        // TransportError too and would hide that the limit never worked.
        QCOMPARE(e.kind(), TransportError::Kind::TooLarge);
        QVERIFY2(e.message().contains(QStringLiteral("größer als")), qPrintable(e.message()));
    }
    // Within the limit the same answer is fine.
    set_max_answer_bytes(0);
    // The server and its answer are the same and only the limit differs, so the failure above
    // cannot come from the answer itself. All 400 entries have to arrive.
    CardDAVClient roomy(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    if (streamed) {
        QCOMPARE(roomy._fetch_all_via_query(book).size(), 400);
    } else {
        QCOMPARE(roomy.fetch_etags(book).size(), 400);
    }
}

namespace {

// Replaces the normal card reader and fails on one card out of 400, somewhere in the middle. All
// other cards go to parse_vcard() as usual, so the failure happens while many cards are being
// read.
ContactRecord reader_out_of_memory(const QString& text) {
    if (text.contains(QStringLiteral("FN:Name u150"))) {  // no card u1500 exists
        // A failed allocation says nothing about the card. It must not be handled like an
        // unreadable card and skipped, because the sync would then report success with a contact
        // missing.
        throw std::bad_alloc();
    }
    return parse_vcard(text);
}

}  // namespace

void TstCardDAVFake::card_reading_failure_fails_the_sync() {
    START(srv);
    script_discovery(srv, {{"/home/b/", "B"}});
    QByteArray many;
    // The reading is spread over threads, and an exception that leaves a thread's function ends
    // the program. The error has to be caught there, carried back and thrown again in the calling
    // thread, where error_of() sees it.
    for (int i = 0; i < 400; ++i) {  // enough for the helper threads
        const QByteArray uid = "u" + QByteArray::number(i);
        many += card_response("/home/b/" + uid + ".vcf", "\"1\"", vcard(uid, "Name " + uid));
    }
    srv.on(QStringLiteral("/home/b/"), FakeAnswer::xml(207, multistatus(many)), QStringLiteral("REPORT"));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    // The run with the normal reader comes first, so it is certain that the script is complete and
    // that the later failure comes from the replaced reader.
    QCOMPARE(flatten_count(client.sync_all()), 400);
    set_card_reader_for_tests(&reader_out_of_memory);
    QVERIFY(!error_of([&] { client.sync_all(); }).isEmpty());
    // The same on the tree that is complete before the cards are read.
    const std::unique_ptr<XmlElement> root = parse_xml(multistatus(many));
    // The tree is owned by root and passed by reference, so it has to live until the cards are
    // read. Here the helpers work on a finished tree and not on a stream, which is a second way
    // for the error to get back.
    QVERIFY(!error_of([&] {
                 parse_multistatus_cards(
                     *root, AddressBookRecord(QStringLiteral("B"), srv.url(QStringLiteral("/home/b/"))),
                     srv.url(QStringLiteral("/home/b/")));
             }).isEmpty());
}

namespace {

// The program's start with a cache: a new client for the stored account, trusting the stored books.
std::unique_ptr<CardDAVClient> start_client(const FakeHttpServer& account, const AddressBookList& stored) {
    auto client = std::make_unique<CardDAVClient>(account.url(QStringLiteral("/")), QStringLiteral("anna"),
                                                  QStringLiteral("geheim"));
    // Only the addresses are passed on, not the records. An address alone does not make its origin
    // the account's; the account's listing must have named that origin in the same run of the
    // program.
    QStringList hrefs;
    for (const AddressBookRecord& book : stored) {
        hrefs.append(book.href);
    }
    client->trust_addressbooks(hrefs);
    return client;
}

}  // namespace

void TstCardDAVFake::stored_books_of_an_outside_origin_never_get_credentials() {
    START(srv);
    START(outside);
    // The account redirects discovery to an outside origin, which names books of its own.
    srv.on(QStringLiteral("/"), FakeAnswer::xml(207, principal_answer("/p/")), QStringLiteral("PROPFIND"));
    srv.on(QStringLiteral("/p/"), FakeAnswer::redirect(307, outside.url(QStringLiteral("/p/")).toUtf8()),
           QStringLiteral("PROPFIND"));
    outside.on(QStringLiteral("/p/"), FakeAnswer::xml(207, home_answer("/home/")),
               QStringLiteral("PROPFIND"));
    outside.on(QStringLiteral("/home/"), FakeAnswer::xml(207, books_answer({{"/home/b/", "B"}})),
               QStringLiteral("PROPFIND"));
    // The path is kept in one place because it is used twice: as the listed href and as the
    // address of the card that the editor tries to write.
    const QByteArray card_path = "/home/b/c.vcf";
    outside.on(QStringLiteral("/home/b/"),
               FakeAnswer::xml(207, multistatus(card_response(card_path, "\"1\"", vcard("c", "C")))),
               QStringLiteral("REPORT"));
    // Any request without a script of its own succeeds here, including a PUT or the GET of a card.
    // If the client sent one, the test would not fail by chance on a 404 but would see the request
    // in the list below.
    outside.set_default(FakeAnswer::with_body(200, "text/vcard", vcard("c", "C")).header("ETag", "\"1\""));

    // First start: the sync fails, naming the outside origin; no book is returned for the cache.
    AddressBookList stored;
    // The assignment happens only if sync_all() returns. When it throws, stored keeps its empty
    // list, so a failed first sync leaves nothing behind that a later start could read as known
    // books.
    const QString error = error_of([&] { stored = start_client(srv, stored)->sync_all(); });
    QVERIFY2(error.contains(outside.origin()), qPrintable(error));
    QVERIFY(stored.isEmpty());

    // Second start, with a cache that an older build wrote from that discovery: the stored book's
    // origin is not the account's, so neither the sync nor the editor sends it the password.
    CardDAVClient::forget_vouched_origins();
    // This is the only entry in the cache and it lies on the outside origin. It is written by
    // hand, since the client itself no longer hands out such a book.
    stored = {AddressBookRecord(QStringLiteral("B"), outside.url(QStringLiteral("/home/b/")))};
    auto second = start_client(srv, stored);
    QVERIFY(!second->sends_credentials_to(stored[0].href));
    // The discovery is redirected just as on the first start, so the sync fails again. The stored
    // book does not serve as a detour around that.
    QVERIFY(!error_of([&] { second->sync_all(); }).isEmpty());
    // A separate client, as the editor would make it for a single write. It goes through the same
    // check and cannot rely on what another client did.
    auto editor = start_client(srv, stored);
    ContactRecord c;
    c.href = outside.url(QString::fromLatin1(card_path));
    c.etag = QStringLiteral("\"1\"");
    c.raw_vcard = QString::fromUtf8(vcard("c", "C"));
    QVERIFY(error_of([&] { editor->update_contact(c); }).startsWith(QStringLiteral("Die Adresse ")));
    QVERIFY(
        error_of([&] { editor->fetch_contact_by_href(c.href); }).startsWith(QStringLiteral("Die Adresse ")));

    // The outside server was contacted during discovery, so the loop has requests to look at.
    // Reading there is allowed, but without the header and without any PUT.
    QVERIFY(!outside.requests().isEmpty());
    for (const FakeRequest& r : outside.requests()) {
        QVERIFY2(!r.has_header("Authorization"), r.target.constData());
        QVERIFY(r.method != u"PUT");
    }
    QVERIFY(srv.requests().first().has_header("Authorization"));
}

void TstCardDAVFake::stored_books_named_by_the_account_stay_trusted() {
    START(srv);
    START(books);
    // The account's own listing names a book on a second origin of the account (as large services do).
    script_discovery(srv, {{books.url(QStringLiteral("/b/")).toUtf8(), "B"}});
    // The full query is scripted and not the ETag listing, as the sync starts here without known
    // contacts.
    books.on(QStringLiteral("/b/"),
             FakeAnswer::xml(207, multistatus(card_response("/b/c.vcf", "\"1\"", vcard("c", "C")))),
             QStringLiteral("REPORT"));
    books.on(QStringLiteral("/b/c.vcf"), FakeAnswer::empty(204).header("ETag", "\"2\""),
             QStringLiteral("PUT"));

    // A new start with that cache: until this run's sync has vouched for the origin, the stored
    // book alone does not make it the account's.
    const AddressBookList stored = {AddressBookRecord(QStringLiteral("B"), books.url(QStringLiteral("/b/")))};
    QVERIFY(!start_client(srv, stored)->sends_credentials_to(stored[0].href));
    // The listing comes before the book's own requests, so the origin is accepted by the time the
    // REPORT goes out. The loop at the end relies on this: even the first request to the second
    // server carries the credentials.
    const AddressBookList synced = start_client(srv, stored)->sync_all();
    QCOMPARE(flatten_count(synced), 1);
    // After it the editor's clients of this run reach the book with the credentials.
    auto editor = start_client(srv, synced);
    QVERIFY(editor->sends_credentials_to(synced[0].contacts[0]->href));
    // A copy, since the synced list stays as it is. The record still has its ETag "1", so the
    // update needs no PROPFIND before the PUT.
    ContactRecord c = *synced[0].contacts[0];
    editor->update_contact(c);
    QCOMPARE(requests_of(books, QStringLiteral("PUT")).size(), 1);
    for (const FakeRequest& r : books.requests()) {
        QCOMPARE(r.header("Authorization"), QByteArray("Basic ") + QByteArray("anna:geheim").toBase64());
    }
    // Another account (another user name) on the same server takes nothing from it.
    CardDAVClient other(srv.url(QStringLiteral("/")), QStringLiteral("bert"), QStringLiteral("pw"));
    // The acceptance is tied to the user as well as to the server. Otherwise the password of one
    // account would go to a host that only the other account's listing had named.
    other.trust_addressbooks({stored[0].href});
    QVERIFY(!other.sends_credentials_to(stored[0].href));
}

void TstCardDAVFake::write_redirected_to_another_origin_fails_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("status");
    // The codes differ in what HTTP clients usually do with them: 301 and 302 often turn a request
    // into a GET, 307 and 308 keep the method. A write must not be lost or moved to another host
    // in either group.
    for (const int status : {301, 302, 307, 308}) {
        QTest::addRow("PUT %d", status) << "PUT" << status;
        QTest::addRow("DELETE %d", status) << "DELETE" << status;
    }
}

void TstCardDAVFake::write_redirected_to_another_origin_fails() {
    QFETCH(QString, method);
    QFETCH(int, status);
    START(srv);
    START(elsewhere);
    // This server would accept anything with 201. If the write were passed on, it would look like
    // a success, so the error has to come from the client.
    elsewhere.set_default(FakeAnswer::empty(201).header("ETag", "\"x\""));
    srv.on(QStringLiteral("/b/away.vcf"),
           FakeAnswer::redirect(status, elsewhere.url(QStringLiteral("/b/away.vcf")).toUtf8()), method);
    // The redirect stays on the same server and is given as a path, so it is resolved against the
    // address that sent it.
    srv.on(QStringLiteral("/b/moved.vcf"), FakeAnswer::redirect(status, "/b/here.vcf"), method);
    srv.on(QStringLiteral("/b/here.vcf"), FakeAnswer::empty(204).header("ETag", "\"h\""), method);
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    ContactRecord c;
    c.uid = QStringLiteral("away");
    c.etag = QStringLiteral("\"1\"");
    c.raw_vcard = QString::fromUtf8(vcard("away", "Weg"));
    // Sets the address anew for each call while uid, ETag and card stay the same, so the two
    // writes differ only in where the server sends them.
    const auto write = [&](const QString& path) {
        c.href = srv.url(path);
        if (method == u"PUT") {
            client.update_contact(c);
        } else {
            client.delete_contact(c);
        }
    };
    try {
        write(QStringLiteral("/b/away.vcf"));
        QFAIL("a write redirected to another origin counted as done");
    } catch (const TransportError& e) {
        QCOMPARE(e.kind(), TransportError::Kind::WriteRedirected);
        // The message names the new address and says plainly that nothing was stored or deleted,
        // so the user does not take the change as done. The two operations have texts of their
        // own.
        const QString expected = method == u"PUT" ? QStringLiteral(
                                                        "Der Server hat das Speichern nach %1 "
                                                        "umgeleitet; es wurde nichts gespeichert.")
                                                  : QStringLiteral(
                                                        "Der Server hat das Löschen nach %1 "
                                                        "umgeleitet; es wurde nichts gelöscht.");
        QCOMPARE(e.message(), expected.arg(elsewhere.url(QStringLiteral("/b/away.vcf"))));
    }
    // The new address is known from the answer, but no request goes there, not even one without
    // the password.
    QVERIFY(elsewhere.requests().isEmpty());
    // Within the account's origin the redirect is followed as before, with the credentials.
    srv.clear_requests();
    write(QStringLiteral("/b/moved.vcf"));
    const FakeRequest last = srv.last_request();
    QCOMPARE(last.target, QByteArray("/b/here.vcf"));
    // The method is kept for all four codes. A PUT that became a GET after a 301 would end with a
    // success status although nothing was stored.
    QCOMPARE(last.method, method);
    QVERIFY(last.has_header("Authorization"));
}

void TstCardDAVFake::icloud_account_by_host_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("icloud");
    QTest::newRow("the domain") << "https://icloud.com/" << true;
    QTest::newRow("a subdomain") << "https://contacts.icloud.com" << true;
    // Host names do not depend on letter case, and neither the port nor the path plays a part in
    // the decision.
    QTest::newRow("upper case, port, path") << "https://P01-Contacts.ICLOUD.com:443/123/carddavhome/" << true;
    // A final dot marks a complete DNS name, so this is the same host as without it.
    QTest::newRow("trailing dot") << "https://contacts.icloud.com./" << true;
    // The name ends in the same letters but has no dot before them. A plain test of the ending
    // would accept it; the domain has to match as a whole or after a dot.
    QTest::newRow("longer name ending alike") << "https://myicloud.com/" << false;
    QTest::newRow("substring of another name") << "https://myicloud.community/" << false;
    QTest::newRow("domain as a prefix") << "https://icloud.com.evil.example/" << false;
    QTest::newRow("domain in the path") << "https://dav.example.org/icloud.com/" << false;
    // What stands before the @ is a user name, and the host is what follows it. The decision must
    // be made on the parsed host and not on the text of the URL.
    QTest::newRow("domain in the user info") << "https://icloud.com@evil.example/" << false;
    QTest::newRow("no URL") << "icloud.com" << false;
}

void TstCardDAVFake::icloud_account_by_host() {
    QFETCH(QString, url);
    QFETCH(bool, icloud);
    // The client below is created for each of these addresses without any server behind them,
    // which works because its construction sends nothing.
    QCOMPARE(is_icloud_account(url), icloud);
    // Only an iCloud account sends its password to the photo gateway.
    CardDAVClient client(url, QStringLiteral("anna"), QStringLiteral("geheim"));
    // The gateway is a different origin for all rows, so the answer depends on the account alone.
    // It has to agree with is_icloud_account() in each row.
    QCOMPARE(client.sends_credentials_to(QStringLiteral("https://") + ICLOUD_PHOTO_GATEWAY_HOST() +
                                         QStringLiteral("/p.jpg")),
             icloud);
}

void TstCardDAVFake::photo_links_within_limits_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("length_known");
    QTest::addColumn<bool>("kept");
    // The length is given explicitly so that exactly these eight bytes are taken, followed by 100
    // bytes of filling.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(100, 'p');
    QTest::newRow("image type") << QByteArray("image/jpeg") << QByteArray(100, 'j') << true << true;
    // Some servers send pictures under a generic type. The first bytes decide then, while a
    // declared image type is enough by itself, as the row before shows with a body of plain
    // letters.
    QTest::newRow("picture bytes, generic type")
        << QByteArray("application/octet-stream") << png << true << true;
    QTest::newRow("picture bytes, no length")
        << QByteArray("application/octet-stream") << png << false << true;
    QTest::newRow("web page") << QByteArray("text/html") << QByteArray("<html>" + QByteArray(100, 'h'))
                              << true << false;
    QTest::newRow("short non-picture") << QByteArray("text/plain") << QByteArray("hallo") << true << false;
    // 5000 bytes against the limit of 1000 set in the test. With a known length the client can
    // tell from the header alone.
    QTest::newRow("image past the photo limit")
        << QByteArray("image/jpeg") << QByteArray(5000, 'j') << true << false;
    // Without a length the size shows only while the bytes arrive, so the limit has to be checked
    // during the download as well and not just against the header.
    QTest::newRow("past the limit, no length")
        << QByteArray("image/png") << QByteArray(5000, 'j') << false << false;
}

void TstCardDAVFake::photo_links_within_limits() {
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    QFETCH(bool, length_known);
    QFETCH(bool, kept);
    START(srv);
    START(pics);
    FakeAnswer picture = FakeAnswer::with_body(200, type, body);
    // Without a length the client cannot reject the body beforehand, nor tell from a header how
    // much is still to come.
    picture.no_length = !length_known;
    pics.on(QStringLiteral("/p.bin"), picture);
    srv.on(QStringLiteral("/b/"),
           FakeAnswer::xml(
               207, multistatus(card_response(
                        "/b/1.vcf", "\"1\"",
                        vcard("1", "Eins",
                              "PHOTO;VALUE=uri:" + pics.url(QStringLiteral("/p.bin")).toUtf8() + "\r\n")))),
           QStringLiteral("REPORT"));
    set_max_photo_bytes(1000);
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    const ContactList cards =
        client._fetch_all_via_query(AddressBookRecord(QStringLiteral("B"), srv.url(QStringLiteral("/b/"))));
    // A link past a limit, or to something else than a picture, is skipped; the card stays.
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards[0]->display_name, QStringLiteral("Eins"));
    QCOMPARE(cards[0]->photo_b64, kept ? QString::fromLatin1(body.toBase64()) : QString());
    // The link goes away only when the picture was taken over. In the rows that are refused it
    // stays with the card, as after a failed download.
    QCOMPARE(cards[0]->photo_uri.isEmpty(), kept);
}

void TstCardDAVFake::photos_of_one_sync_share_a_limit() {
    START(srv);
    START(pics);
    QByteArray cards;
    for (int i = 0; i < 5; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Each picture has 400 bytes and a letter of its own. One alone is well within the shared
        // limit, so only their sum can cause a refusal.
        pics.on(QStringLiteral("/p%1.jpg").arg(i),
                FakeAnswer::with_body(200, "image/jpeg", QByteArray(400, 'a' + i)));
        cards += card_response(
            "/b/" + n + ".vcf", "\"1\"",
            vcard(n, "Karte " + n,
                  "PHOTO;VALUE=uri:" + pics.url(QStringLiteral("/p%1.jpg").arg(i)).toUtf8() + "\r\n"));
    }
    script_discovery(srv, {{"/home/b/", "B"}});
    srv.on(QStringLiteral("/home/b/"), FakeAnswer::xml(207, multistatus(cards)), QStringLiteral("REPORT"));
    // Two pictures make 800 bytes and a third would make 1200, which is past 1000.
    set_max_photos_per_sync_bytes(1000);  // room for two of the five
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    const AddressBookList books = client.sync_all();
    // The limit applies to the pictures only: all five cards are kept, three of them with their
    // link.
    QCOMPARE(flatten_count(books), 5);
    int with_photo = 0;
    for (const ContactPtr& c : books[0].contacts) {
        with_photo += c->photo_b64.isEmpty() ? 0 : 1;
        // Picture and link exclude each other here: a contact whose picture was skipped for the
        // limit still has its link and can be served by a later sync.
        QCOMPARE(c->photo_uri.isEmpty(), !c->photo_b64.isEmpty());
    }
    QCOMPARE(with_photo, 2);
    // The next synchronisation (a new client) has its own budget.
    CardDAVClient next(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    // If the 800 bytes of the first sync still counted, no picture of 400 would fit any more and
    // the first contact would have none.
    QCOMPARE(next.sync_all()[0].contacts[0]->photo_b64.isEmpty(), false);
}

// Runs the tests without a GUI, so no display is needed. The moc output is included below because
// the class with Q_OBJECT is declared in a source file and not in a header; without it the slots
// could not be found by name.
QTEST_GUILESS_MAIN(TstCardDAVFake)
#include "tst_carddav_fake.moc"
