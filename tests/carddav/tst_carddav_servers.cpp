// The client against real CardDAV servers on loopback (Radicale, Cyrus and SabreDAV with Basic
// auth, Xandikos without): every protocol test runs once per server, since their answers differ.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

#include "carddav/carddav_client.h"
#include "carddav/uri.h"
#include "tests/support/carddav_servers.h"

using namespace quillon;
using test::CardDAVServer;

namespace {

// Counts the exchanges of one client by method and records the REPORT bodies.
struct Traffic {
    // Keyed by the HTTP method name as the client reports it, for example "PROPFIND".
    QMap<QString, int> by_method;
    QList<QPair<QString, QByteArray>> reports;  // URL, body
    QStringList propfind_urls;

    // The handler keeps a pointer to this object, so the Traffic must stay at its address for as
    // long as the client sends requests. Exchanges made before attach() are not counted, which
    // lets a test leave its preparation out of the numbers.
    void attach(CardDAVClient& client) {
        client.on_exchange = [this](const QString& method, const QString& url, const QByteArray& sent,
                                    const HttpResponse&) {
            by_method[method] += 1;
            if (method == QLatin1String("REPORT")) {
                reports.append({url, sent});
            } else if (method == QLatin1String("PROPFIND")) {
                propfind_urls.append(url);
            }
        };
    }
    // Assigns over the contents only; the object keeps its address, so a handler attached earlier
    // goes on counting into it from zero.
    void clear() { *this = Traffic(); }
    // A method that was never sent is not in the map and counts as 0, so a test can demand the
    // absence of a request.
    int count(const char* method) const { return by_method.value(QString::fromLatin1(method)); }
};

// Joins the books' contacts in book order. The pointers are taken over, not the records, so a test
// can still ask whether two lists hold the very same object.
ContactList flatten(const AddressBookList& books) {
    ContactList all;
    for (const AddressBookRecord& b : books) {
        all += b.contacts;
    }
    return all;
}

// Compares the href as plain text, so a difference in escaping or a trailing slash means no match.
// The result points into the list passed in and is valid only while that list lives unchanged;
// without a match it is null.
const AddressBookRecord* book_in(const AddressBookList& books, const QString& href) {
    for (const AddressBookRecord& b : books) {
        if (b.href == href) {
            return &b;
        }
    }
    return nullptr;
}

// Returns the first card with this uid, or null. The tests use null in both directions: to require
// a card, and to prove that a group card was left out.
ContactPtr by_uid(const ContactList& list, const QString& uid) {
    for (const ContactPtr& c : list) {
        if (c->uid == uid) {
            return c;
        }
    }
    return nullptr;
}

// Builds a group card whose members are references by uid, one MEMBER line for each entry.
// Duplicates and uids without a card are written as given, so a test can send both to the client.
QString group_card(const QString& uid, const QString& name, const QStringList& members) {
    QStringList lines = {QStringLiteral("X-ADDRESSBOOKSERVER-KIND:group")};
    for (const QString& m : members) {
        lines.append(QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:") + m);
    }
    QString card = test::make_card(uid, name, QString(), lines);
    // The name goes in as the first name with an empty last name, but a group has its name in the
    // first field of N. "N:;Freunde;;;" becomes "N:Freunde;;;;", with the number of semicolons
    // still four. Text that does not match is left alone.
    card.replace(QStringLiteral("N:;") + name + QStringLiteral(";;;"),
                 QStringLiteral("N:") + name + QStringLiteral(";;;;"));
    // With an empty last name the full name can end in a space. "FN:Freunde " loses it here, so
    // the group is called "Freunde" and not "Freunde " when names are compared.
    card.replace(QStringLiteral("FN:") + name + QStringLiteral(" \r\n"),
                 QStringLiteral("FN:") + name + QStringLiteral("\r\n"));
    return card;
}

}  // namespace

// A client error is a test failure with its text, not an abort of the whole binary.
#define GUARDED_TEST(name)                  \
    void TstCardDAVServers::name() {        \
        try {                               \
            name##_body();                  \
        } catch (const std::exception& e) { \
            QFAIL(e.what());                \
        }                                   \
    }                                       \
    void TstCardDAVServers::name##_body()

// Qt Test runs the private slots and pairs each test with the slot of the same name plus "_data".
// The servers are started once and shared by all rows, so a test isolates itself by making books
// of its own, not by a fresh server.
class TstCardDAVServers : public QObject {
    Q_OBJECT

  private:
    // Owns the servers, keyed by the name() that the data rows carry. unique_ptr cannot be copied,
    // which std::map accepts for its values.
    std::map<QString, std::unique_ptr<CardDAVServer>> servers_;
    // Runs on over all tests and servers and is not reset between rows, so no book path is used
    // twice in one run.
    int book_counter_ = 0;

    // An unknown name makes at() throw std::out_of_range, which GUARDED_TEST turns into a failure
    // of that row. operator[] would insert a null pointer instead.
    CardDAVServer& server(const QString& name) { return *servers_.at(name); }
    // Gives a new client that starts at the server's root. An empty password stands for the
    // server's own, so this helper cannot be used to try an empty one.
    std::unique_ptr<CardDAVClient> client_for(CardDAVServer& s, const QString& password = QString()) {
        return std::make_unique<CardDAVClient>(s.base_url() + QStringLiteral("/"), s.username(),
                                               password.isEmpty() ? s.password() : password);
    }
    // A fresh book per test keeps the tests independent of each other.
    QString new_book(CardDAVServer& s, const QString& display_name) {
        // The counter is raised first, so the paths begin with "book1". Callers check the returned
        // URL for being empty before they put cards below it.
        const QString url = s.make_book(QStringLiteral("book%1").arg(++book_counter_), display_name);
        return url;
    }
    // The bodies are ordinary private methods and must stay out of the slots section, or Qt Test
    // would run them as tests of their own, without the guard. A new test needs its body here and
    // its slot below.
    void discovery_chain_body();
    void full_fetch_body();
    void delta_fetch_in_batches_body();
    void unchanged_sync_sends_one_propfind_per_book_body();
    void create_update_delete_body();
    void created_card_is_reused_by_next_delta_body();
    void group_cards_body();
    void wrong_password_body();
    void control_character_in_a_card_body();
    // The row name is for the report, the value is what the test fetches. The value has to equal a
    // server's name(), because it is the key for servers_.
    static void add_server_rows() {
        QTest::addColumn<QString>("server");
        QTest::newRow("radicale") << "radicale";
        QTest::newRow("xandikos") << "xandikos";
        QTest::newRow("cyrus") << "cyrus";
        QTest::newRow("sabredav") << "sabredav";
    }
    void discovery_entry_points_body();

  private Q_SLOTS:
    void init();
    void cleanup();
    void initTestCase();
    void cleanupTestCase();
    void discovery_chain_data() { add_server_rows(); }
    void discovery_entry_points_data();
    void discovery_entry_points();
    void discovery_chain();
    void full_fetch_data() { add_server_rows(); }
    void full_fetch();
    void delta_fetch_in_batches_data() { add_server_rows(); }
    void delta_fetch_in_batches();
    void unchanged_sync_sends_one_propfind_per_book_data() { add_server_rows(); }
    void unchanged_sync_sends_one_propfind_per_book();
    void create_update_delete_data() { add_server_rows(); }
    void create_update_delete();
    void created_card_is_reused_by_next_delta_data() { add_server_rows(); }
    void created_card_is_reused_by_next_delta();
    void group_cards_data() { add_server_rows(); }
    void group_cards();
    void wrong_password();
    void control_character_in_a_card();
};

void TstCardDAVServers::init() {}

// Runs after every data row, while the failure state of that row can still be read. The logs of
// all servers are printed, not only of the one under test, and noquote() keeps their line breaks
// readable.
void TstCardDAVServers::cleanup() {
    if (QTest::currentTestFailed()) {
        for (auto& entry : servers_) {
            qWarning().noquote() << entry.first << "log:" << entry.second->log_tail();
        }
    }
}

// A failed check here keeps Qt Test from running any of the test functions, so one server that
// does not start stops the whole run.
void TstCardDAVServers::initTestCase() {
    for (CardDAVServer::Kind kind : {CardDAVServer::Kind::Radicale, CardDAVServer::Kind::Xandikos,
                                     CardDAVServer::Kind::Cyrus, CardDAVServer::Kind::SabreDAV}) {
        auto s = std::make_unique<CardDAVServer>(kind);
        QString why;
        QVERIFY2(s->start(&why), qPrintable(why));  // a server that cannot start fails the test
        // std::move is only a cast; the pointer is emptied inside the assignment, after s->name()
        // has been read for the key.
        servers_[s->name()] = std::move(s);
    }
}

// Stops every server before the first of the objects is destroyed.
void TstCardDAVServers::cleanupTestCase() {
    for (auto& entry : servers_) {
        entry.second->stop();
    }
    servers_.clear();
}

// Walks the three discovery steps by hand, each fed with the result of the one before: principal,
// then address book home, then the books in it. sync_all() is not used, so a failure shows which
// step went wrong.
GUARDED_TEST(discovery_chain) {
    QFETCH(QString, server);
    CardDAVServer& s = this->server(server);
    auto client = client_for(s);
    Traffic traffic;
    traffic.attach(*client);

    const QString principal = client->discover_principal();
    const QString home = client->discover_addressbook_home(principal);
    const AddressBookList books = client->list_addressbooks(home);
    QCOMPARE(principal, s.principal_url());
    QCOMPARE(home, s.home_url());
    const AddressBookRecord* book = book_in(books, s.book_url());
    QVERIFY2(book, qPrintable(s.book_url()));
    // The expected display name differs from server to server. value() gives an empty string for a
    // name that is not listed, so a new server row needs an entry here too.
    const QMap<QString, QString> names = {{QStringLiteral("radicale"), QStringLiteral("Kontakte")},
                                          {QStringLiteral("xandikos"), QStringLiteral("addressbook")},
                                          {QStringLiteral("cyrus"), QStringLiteral("personal")},
                                          {QStringLiteral("sabredav"), QStringLiteral("Kontakte")}};
    QCOMPARE(book->name, names.value(server));
    // One request for each step: the root answers the first one itself, and no step may repeat or
    // add a lookup.
    QCOMPARE(traffic.count("PROPFIND"), 3);
    // The account's own servers get the credentials; nothing else does.
    QVERIFY(client->sends_credentials_to(book->href));
    // Another host and port. That it is also a loopback address does not make it one of the
    // account's servers.
    QVERIFY(!client->sends_credentials_to(QStringLiteral("http://127.0.0.2:1/x.jpg")));
}

// Each row is an address a user might enter, and all rows for one server must end at the same
// book. A redirect of 0 leaves the server's own setting alone.
void TstCardDAVServers::discovery_entry_points_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("entry");  // path after the origin, as the user types it
    QTest::addColumn<int>("redirect");   // SabreDAV: the status of its well-known redirect
    QTest::newRow("radicale: root") << "radicale"
                                    << "/" << 0;
    QTest::newRow("radicale: well-known (301)") << "radicale"
                                                << "/.well-known/carddav" << 0;
    QTest::newRow("xandikos: root") << "xandikos"
                                    << "/" << 0;
    QTest::newRow("xandikos: well-known (302)") << "xandikos"
                                                << "/.well-known/carddav" << 0;
    QTest::newRow("cyrus: path with slash") << "cyrus"
                                            << "/dav/" << 0;
    QTest::newRow("cyrus: principal") << "cyrus"
                                      << "/dav/principals/user/alice/" << 0;
    QTest::newRow("cyrus: well-known (301)") << "cyrus"
                                             << "/.well-known/carddav" << 0;
    QTest::newRow("sabredav: root") << "sabredav"
                                    << "/" << 0;
    QTest::newRow("sabredav: path with slash") << "sabredav"
                                               << "/principals/" << 0;
    // All four statuses must lead to the book. 307 and 308 oblige a client to repeat the request
    // with the same method, whereas HTTP clients are known to turn some requests into GET after
    // 301 or 302, which would break a PROPFIND.
    for (int status : {301, 302, 307, 308}) {
        QTest::newRow(qPrintable(QStringLiteral("sabredav: well-known (%1)").arg(status)))
            << "sabredav"
            << "/.well-known/carddav" << status;
    }
}

GUARDED_TEST(discovery_entry_points) {
    QFETCH(QString, server);
    QFETCH(QString, entry);
    QFETCH(int, redirect);
    CardDAVServer& s = this->server(server);
    if (redirect) {
        // Has to be set before the sync, whose first request already goes to the well-known path.
        s.set_well_known_status(redirect);
    }
    CardDAVClient client(s.base_url() + entry, s.username(), s.password());
    Traffic traffic;
    traffic.attach(client);
    // Goes through discovery and fetching in one call, so the entry address is tested up to the
    // finished list of books.
    const AddressBookList books = client.sync_all();
    QVERIFY2(book_in(books, s.book_url()), qPrintable(s.book_url()));
    // The first PROPFIND must go to the address exactly as entered; the client may not guess a
    // better one before it has asked.
    QCOMPARE(traffic.propfind_urls.first(), s.base_url() + entry);
    // Whatever redirects were followed on the way, the place where the book lives must still count
    // as belonging to the account.
    QVERIFY(client.sends_credentials_to(s.book_url()));
}

// Without cached contacts a book is fetched whole: one REPORT brings all cards, and no PROPFIND
// for ETags comes before it.
GUARDED_TEST(full_fetch) {
    QFETCH(QString, server);
    CardDAVServer& s = this->server(server);
    const QString book_url = new_book(s, QStringLiteral("Voll"));
    QVERIFY(!book_url.isEmpty());
    QCOMPARE(s.put_card(book_url + QStringLiteral("c1.vcf"),
                        test::make_card(QStringLiteral("c1"), QStringLiteral("Jörg"),
                                        QStringLiteral("Müller"), {QStringLiteral("CATEGORIES:Familie")})),
             201);
    // The uid holds a space and "@", and the file name holds their escapes. A client that decodes
    // the href, or escapes it a second time, fails the comparison further down.
    QCOMPARE(
        s.put_card(book_url + QStringLiteral("a%20b%40c.vcf"),
                   test::make_card(QStringLiteral("a b@c"), QStringLiteral("Gül"), QStringLiteral("Weiß"))),
        201);
    QCOMPARE(
        s.put_card(book_url + QStringLiteral("c3.vcf"),
                   test::make_card(QStringLiteral("c3"), QStringLiteral("Ines"), QStringLiteral("Öztürk"))),
        201);

    auto client = client_for(s);
    Traffic traffic;
    traffic.attach(*client);
    // The record is made by hand from name and URL, so no discovery takes place and the counts
    // below belong to the fetch alone.
    const AddressBookRecord book(QStringLiteral("Voll"), book_url);
    const ContactList cards = client->fetch_contacts(book);
    QCOMPARE(traffic.count("REPORT"), 1);
    QCOMPARE(traffic.count("PROPFIND"), 0);
    QCOMPARE(cards.size(), 3);

    const ContactPtr joerg = by_uid(cards, QStringLiteral("c1"));
    QVERIFY(joerg);
    QCOMPARE(joerg->display_name, QStringLiteral("Jörg Müller"));
    // The card's own categories come first, then the name of its book. The group tests rely on
    // this order as well.
    QCOMPARE(joerg->groups, (QStringList{QStringLiteral("Familie"), QStringLiteral("Voll")}));
    QCOMPARE(joerg->href, book_url + QStringLiteral("c1.vcf"));
    QCOMPARE(joerg->etag, QString::fromLatin1(s.etag_of(book_url + QStringLiteral("c1.vcf"))));
    // Escapes in the href stay exactly as the server wrote them.
    const ContactPtr guel = by_uid(cards, QStringLiteral("a b@c"));
    QVERIFY(guel);
    // Cyrus leaves "@" unescaped in the hrefs it writes.
    QCOMPARE(guel->href,
             book_url + (s.kind() == CardDAVServer::Kind::Cyrus ? QStringLiteral("a%20b@c.vcf")
                                                                : QStringLiteral("a%20b%40c.vcf")));
    QCOMPARE(guel->last_name, QStringLiteral("Weiß"));
}

// Three fetches of one book: whole, after 120 changes, and after none. Each takes the result of
// the previous one as its cache, so the second and third show what the ETag comparison saves.
GUARDED_TEST(delta_fetch_in_batches) {
    QFETCH(QString, server);
    CardDAVServer& s = this->server(server);
    const QString book_url = new_book(s, QStringLiteral("Viele"));
    QVERIFY(!book_url.isEmpty());
    QMap<QString, QString> files;
    for (int i = 0; i < 125; ++i) {
        // Pads the number to three digits, so 7 gives "load-007". The prefix is always five
        // characters long, which the loop over the second result depends on.
        const QString uid = QStringLiteral("load-%1").arg(i, 3, 10, QLatin1Char('0'));
        files.insert(uid + QStringLiteral(".vcf"),
                     test::make_card(uid, QStringLiteral("Anna"), QStringLiteral("Müller %1").arg(i)));
    }
    QString why;
    QVERIFY2(s.bulk_write(book_url, files, &why), qPrintable(why));

    auto client = client_for(s);
    Traffic traffic;
    traffic.attach(*client);
    const AddressBookRecord book(QStringLiteral("Viele"), book_url);
    const ContactList first = client->fetch_contacts(book);
    QCOMPARE(first.size(), 125);

    // 120 cards change on the server, 5 stay.
    QMap<QString, QString> changed;
    // Starts at 5, so load-000 to load-004 keep their ETags. The same file names are written
    // again, which changes cards and adds none.
    for (int i = 5; i < 125; ++i) {
        const QString uid = QStringLiteral("load-%1").arg(i, 3, 10, QLatin1Char('0'));
        changed.insert(uid + QStringLiteral(".vcf"),
                       test::make_card(uid, QStringLiteral("Berta"), QStringLiteral("Weiß %1").arg(i)));
    }
    QVERIFY2(s.bulk_write(book_url, changed, &why), qPrintable(why));

    traffic.clear();
    // With a cache given, one PROPFIND lists the ETags and only cards that differ from the cache
    // are asked for by REPORT.
    const ContactList second = client->fetch_contacts(book, first);
    QCOMPARE(traffic.count("PROPFIND"), 1);
    QCOMPARE(traffic.reports.size(), 3);
    QList<int> batch_sizes;
    for (const auto& report : traffic.reports) {
        QCOMPARE(report.first, book_url);
        // Every requested card is one href element in the body, so counting the text gives the
        // batch size. This depends on the client writing the prefix "d"; another prefix would
        // yield 0.
        batch_sizes.append(static_cast<int>(report.second.count("<d:href>")));
    }
    // 120 changed cards in batches of at most 50: two full ones and a rest of 20, which makes the
    // three REPORTs checked above.
    QCOMPARE(batch_sizes, (QList<int>{50, 50, 20}));
    QCOMPARE(second.size(), 125);
    int reused = 0;
    for (const ContactPtr& c : second) {
        // Cuts off "load-": "load-007" leaves "007", which toInt() reads in base 10 as 7.
        const int i = c->uid.mid(5).toInt();
        if (i < 5) {
            QVERIFY(first.contains(c));  // the very same object
            ++reused;
        } else {
            // A changed card must arrive as a new object. Writing the new values into the cached
            // one would alter a record the caller still holds.
            QVERIFY(!first.contains(c));
            QCOMPARE(c->first_name, QStringLiteral("Berta"));
            QCOMPARE(c->etag, QString::fromLatin1(s.etag_of(c->href)));
        }
    }
    QCOMPARE(reused, 5);

    // Nothing changed: one PROPFIND, no REPORT, the same objects in the listing's order.
    traffic.clear();
    const ContactList third = client->fetch_contacts(book, second);
    QCOMPARE(traffic.count("PROPFIND"), 1);
    QCOMPARE(traffic.count("REPORT"), 0);
    QCOMPARE(third.size(), 125);
    for (const ContactPtr& c : third) {
        QVERIFY(second.contains(c));
    }
}

// A second sync with a complete cache must cost no REPORT, and its result must be equal to the
// first in content but share no object with it.
GUARDED_TEST(unchanged_sync_sends_one_propfind_per_book) {
    QFETCH(QString, server);
    CardDAVServer& s = this->server(server);
    const QString book_url = new_book(s, QStringLiteral("Ruhig"));
    QVERIFY(!book_url.isEmpty());
    QCOMPARE(
        s.put_card(book_url + QStringLiteral("r1.vcf"),
                   test::make_card(QStringLiteral("r1"), QStringLiteral("Ruth"), QStringLiteral("Ruhig"))),
        201);

    auto client = client_for(s);
    const AddressBookList full = client->sync_all();
    const ContactList cached = flatten(full);
    QVERIFY(by_uid(cached, QStringLiteral("r1")));
    // Copies the records themselves. A copy of the list would share them, and a change made to the
    // cached records by the sync would then show on both sides and go unnoticed.
    const ContactList before = deep_copy(cached);

    Traffic traffic;
    // Attached after the first sync, so only the requests of the second one are counted.
    traffic.attach(*client);
    const AddressBookList delta = client->sync_all(cached);
    QCOMPARE(traffic.count("REPORT"), 0);
    // Three requests for discovery plus one listing of ETags for each book. The number of books is
    // taken from the result because other tests leave theirs on the same server; with four books
    // it is 7.
    QCOMPARE(traffic.count("PROPFIND"), 3 + static_cast<int>(delta.size()));
    QCOMPARE(delta.size(), full.size());
    // Equal records, but none of them is an object the caller holds (it may show them meanwhile).
    const ContactList after = flatten(delta);
    QCOMPARE(after.size(), cached.size());
    for (int i = 0; i < after.size(); ++i) {
        // Compares the values, index by index, so the order of the contacts has to be the same as
        // well.
        QCOMPARE(*after[i], *cached[i]);
        // This is where sync_all() differs from fetch_contacts(), which hands back the cached
        // objects themselves for unchanged cards.
        QVERIFY(!cached.contains(after[i]));
    }
    for (int i = 0; i < cached.size(); ++i) {
        QCOMPARE(*cached[i], *before[i]);
    }
}

// Takes one card through its whole life. Each write is tried once with a condition that no longer
// holds and must be refused with 412, then update and delete are repeated with the current ETag.
GUARDED_TEST(create_update_delete) {
    QFETCH(QString, server);
    CardDAVServer& s = this->server(server);
    const QString book_url = new_book(s, QStringLiteral("Schreiben"));
    QVERIFY(!book_url.isEmpty());
    auto client = client_for(s);

    ContactRecord draft;
    draft.uid = QStringLiteral("neu-1");
    // The card text is what gets stored; the uid of the draft gives the file name, here
    // "neu-1.vcf".
    draft.raw_vcard = test::make_card(QStringLiteral("neu-1"), QStringLiteral("Jörg"),
                                      QStringLiteral("Müller"), {QStringLiteral("NOTE:Grüße aus Köln")});
    const auto [url, etag] = client->create_contact(book_url, draft);
    QCOMPARE(url, book_url + QStringLiteral("neu-1.vcf"));
    // A server need not send an ETag in its answer to a PUT. The caller must get one all the same,
    // equal to the one the server reports, or the next update would have nothing to compare.
    QVERIFY(!etag.isEmpty());
    QCOMPARE(etag, QString::fromLatin1(s.etag_of(url)));

    // A second create at the same URL is refused by If-None-Match: *.
    try {
        client->create_contact(book_url, draft);
        // QFAIL raises no StatusError, so the handler below cannot take it for the expected
        // refusal.
        QFAIL("second create succeeded");
    } catch (const StatusError& e) {
        QCOMPARE(e.status(), 412);
        QVERIFY2(e.message().startsWith(QStringLiteral("Serverfehler 412: ")), qPrintable(e.message()));
    }

    // Read back: the umlauts survive the round trip.
    const ContactPtr stored = client->fetch_contact_by_href(url, QStringLiteral("Schreiben"));
    QCOMPARE(stored->display_name, QStringLiteral("Jörg Müller"));
    QCOMPARE(stored->notes, QStringLiteral("Grüße aus Köln"));
    QCOMPARE(stored->etag, etag);
    QCOMPARE(stored->href, url);
    // The card has no categories, so the name of the book passed to the fetch is the first group.
    QCOMPARE(stored->groups.first(), QStringLiteral("Schreiben"));
    QCOMPARE(client->_fetch_single_etag(url), etag);

    // Someone else changes the card: the stored ETag is stale now.
    QCOMPARE(s.put_card(
                 url, test::make_card(QStringLiteral("neu-1"), QStringLiteral("Jörg"),
                                      QStringLiteral("Müller"), {QStringLiteral("NOTE:anderswo geändert")})) /
                 100,
             2);
    // Copies the stored record along with its ETag, which the write above has made outdated. Only
    // the card text is replaced, so the ETag is the sole reason for the refusal.
    ContactRecord edited = *stored;
    edited.raw_vcard = test::make_card(QStringLiteral("neu-1"), QStringLiteral("Jörg"),
                                       QStringLiteral("Müller"), {QStringLiteral("NOTE:von hier")});
    try {
        client->update_contact(edited);
        QFAIL("update with a stale ETag succeeded");
    } catch (const StatusError& e) {
        QCOMPARE(e.status(), 412);
    }
    // Takes over the server's current ETag, after which the same edit is accepted and replaces the
    // other writer's note.
    edited.etag = client->_fetch_single_etag(url);
    const auto [same_url, new_etag] = client->update_contact(edited);
    QCOMPARE(same_url, url);
    QVERIFY(!new_etag.isEmpty());
    // If the ETag stayed the same after a write, a later stale update could not be told from a
    // current one.
    QVERIFY(new_etag != edited.etag);
    QCOMPARE(client->fetch_contact_by_href(url)->notes, QStringLiteral("von hier"));

    ContactRecord stale = edited;  // the ETag before the update
    try {
        client->delete_contact(stale);
        QFAIL("delete with a stale ETag succeeded");
    } catch (const StatusError& e) {
        QCOMPARE(e.status(), 412);
    }
    edited.etag = new_etag;
    client->delete_contact(edited);
    try {
        // Reading the card again proves the deletion on the server; a delete call that merely
        // returned without an error would not.
        client->fetch_contact_by_href(url);
        QFAIL("deleted card still there");
    } catch (const StatusError& e) {
        QCOMPARE(e.status(), 404);
        QVERIFY(e.message().startsWith(QStringLiteral("Serverfehler 404: ")));
    }
}

GUARDED_TEST(created_card_is_reused_by_next_delta) {
    QFETCH(QString, server);
    CardDAVServer& s = this->server(server);
    const QString book_url = new_book(s, QStringLiteral("Zeichen"));
    QVERIFY(!book_url.isEmpty());
    auto client = client_for(s);

    // A uid with characters that are no plain path text: it must stay one path segment.
    ContactRecord draft;
    draft.uid = QStringLiteral("gül test@1:2");
    draft.raw_vcard = test::make_card(draft.uid, QStringLiteral("Gül"), QStringLiteral("Test"));
    const auto [url, etag] = client->create_contact(book_url, draft);
    // Everything outside plain path text is escaped by its UTF-8 bytes: "ü" becomes %C3%BC, the
    // space %20, "@" %40 and ":" %3A.
    QCOMPARE(url, book_url + QStringLiteral("g%C3%BCl%20test%401%3A2.vcf"));
    ContactPtr stored = client->fetch_contact_by_href(url, QStringLiteral("Zeichen"));
    QCOMPARE(stored->uid, draft.uid);

    Traffic traffic;
    traffic.attach(*client);
    // The stored card alone is the cache, so the REPORT count tells whether the client recognised
    // it in the server's listing.
    const ContactList again =
        client->fetch_contacts(AddressBookRecord(QStringLiteral("Zeichen"), book_url), {stored});
    QCOMPARE(again.size(), 1);
    if (s.kind() == CardDAVServer::Kind::Cyrus || s.kind() == CardDAVServer::Kind::SabreDAV) {
        // They list the href with escapes of their own ("@" and ":" raw, "%c3%bc" in lower case):
        // the listed text matches no stored path, so the card is fetched again, nothing is lost.
        QCOMPARE(traffic.count("REPORT"), 1);
        QCOMPARE(again.first()->uid, draft.uid);
    } else {
        // The listed href equals the stored one letter by letter and the ETag is unchanged, so the
        // cached object itself comes back.
        QCOMPARE(traffic.count("REPORT"), 0);
        QCOMPARE(again.first(), stored);
    }
}

// Members and group cards are in different books, so membership can only be worked out over all
// books together. That is why this test uses sync_all() and not fetch_contacts().
GUARDED_TEST(group_cards) {
    QFETCH(QString, server);
    CardDAVServer& s = this->server(server);
    const QString people = new_book(s, QStringLiteral("Leute"));
    const QString lists = new_book(s, QStringLiteral("Listen"));
    QVERIFY(!people.isEmpty() && !lists.isEmpty());
    QCOMPARE(
        s.put_card(people + QStringLiteral("g-a.vcf"),
                   test::make_card(QStringLiteral("g-a"), QStringLiteral("Anna"), QStringLiteral("Alpha"))),
        201);
    QCOMPARE(s.put_card(people + QStringLiteral("g-b.vcf"),
                        test::make_card(QStringLiteral("g-b"), QStringLiteral("Bert"), QStringLiteral("Beta"),
                                        {QStringLiteral("CATEGORIES:Familie")})),
             201);
    // Carl belongs to "Freunde" twice, by his own category and by grp2 below. The name must appear
    // once in his groups, and must survive when only the group card lets him go.
    QCOMPARE(s.put_card(people + QStringLiteral("g-c.vcf"),
                        test::make_card(QStringLiteral("g-c"), QStringLiteral("Carl"),
                                        QStringLiteral("Gamma"), {QStringLiteral("CATEGORIES:Freunde")})),
             201);
    // A group card in another book names members of this one.
    QCOMPARE(s.put_card(lists + QStringLiteral("grp1.vcf"),
                        group_card(QStringLiteral("grp1"), QStringLiteral("Laufgruppe"),
                                   {QStringLiteral("g-a"), QStringLiteral("g-b"), QStringLiteral("g-b"),
                                    QStringLiteral("nobody")})),
             201);
    QCOMPARE(
        s.put_card(lists + QStringLiteral("grp2.vcf"),
                   group_card(QStringLiteral("grp2"), QStringLiteral("Freunde"), {QStringLiteral("g-c")})),
        201);

    auto client = client_for(s);
    const AddressBookList first = client->sync_all();
    const ContactList all = flatten(first);
    QVERIFY(!by_uid(all, QStringLiteral("grp1")) &&
            !by_uid(all, QStringLiteral("grp2")));  // group cards are dropped
    QCOMPARE(by_uid(all, QStringLiteral("g-a"))->groups,
             (QStringList{QStringLiteral("Leute"), QStringLiteral("Laufgruppe")}));
    QCOMPARE(by_uid(all, QStringLiteral("g-b"))->groups,
             (QStringList{QStringLiteral("Familie"), QStringLiteral("Leute"), QStringLiteral("Laufgruppe")}));
    QCOMPARE(by_uid(all, QStringLiteral("g-c"))->groups,
             (QStringList{QStringLiteral("Freunde"), QStringLiteral("Leute")}));

    // Bert and Carl leave their groups; their own cards stay unchanged on the server.
    const QByteArray etag1 = s.etag_of(lists + QStringLiteral("grp1.vcf"));
    QVERIFY(
        s.put_card(lists + QStringLiteral("grp1.vcf"),
                   group_card(QStringLiteral("grp1"), QStringLiteral("Laufgruppe"), {QStringLiteral("g-a")}),
                   etag1) /
            100 ==
        2);
    // The group card stays on the server with no members at all, which is a different case from a
    // deleted group.
    QVERIFY(s.put_card(lists + QStringLiteral("grp2.vcf"),
                       group_card(QStringLiteral("grp2"), QStringLiteral("Freunde"), {}),
                       s.etag_of(lists + QStringLiteral("grp2.vcf"))) /
                100 ==
            2);
    // The members' cards have kept their ETags, but the cached records still list the old groups.
    // The client must work the groups out anew: "Laufgruppe" has to vanish from Bert although his
    // card did not change.
    const AddressBookList second = client->sync_all(all);
    const ContactList now = flatten(second);
    QCOMPARE(by_uid(now, QStringLiteral("g-a"))->groups,
             (QStringList{QStringLiteral("Leute"), QStringLiteral("Laufgruppe")}));
    QCOMPARE(by_uid(now, QStringLiteral("g-b"))->groups,
             (QStringList{QStringLiteral("Familie"), QStringLiteral("Leute")}));
    QCOMPARE(by_uid(now, QStringLiteral("g-c"))->groups,
             (QStringList{QStringLiteral("Freunde"), QStringLiteral("Leute")}));  // its own category stays
    // The records handed in keep what they had.
    QCOMPARE(by_uid(all, QStringLiteral("g-b"))->groups,
             (QStringList{QStringLiteral("Familie"), QStringLiteral("Leute"), QStringLiteral("Laufgruppe")}));
}

// Runs once, against a server that asks for a password. The refusal must reach the caller of
// sync_all() as a StatusError with its status and not as an empty list of books.
GUARDED_TEST(wrong_password) {
    CardDAVServer& s = server(QStringLiteral("radicale"));
    auto client = client_for(s, QStringLiteral("falsch"));
    try {
        client->sync_all();
        QFAIL("sync with a wrong password succeeded");
    } catch (const StatusError& e) {
        QCOMPARE(e.status(), 401);
        QVERIFY2(e.message().startsWith(QStringLiteral("Serverfehler 401: ")), qPrintable(e.message()));
    }
}

GUARDED_TEST(control_character_in_a_card) {
    // Another client stores a card holding U+0001; the server accepts it and echoes it raw inside
    // its XML answers. That card must not stop every synchronisation.
    CardDAVServer& s = server(QStringLiteral("radicale"));
    const QString book_url = new_book(s, QStringLiteral("Roh"));
    QVERIFY(!book_url.isEmpty());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ctrl.vcf"));
    {
        // The inner scope closes the file, which writes out its buffer, before curl opens it.
        // Otherwise curl could send an empty card.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A hex escape takes in every hex digit that follows. The "n" is none, so \x01 ends where
        // it should and "nach" stays whole.
        f.write(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ctrl\r\nN:Steuer;Zeichen;;;\r\nFN:Zeichen Steuer\r\n"
            "NOTE:vor\x01nach\r\nEND:VCARD\r\n");
    }
    QProcess curl;
    // The body goes to /dev/null and -w prints the status, so standard output holds nothing but
    // "201". --data-binary sends the file byte for byte, whereas -d would strip the line breaks
    // the card needs.
    curl.start(
        QStringLiteral("curl"),
        {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
         QStringLiteral("%{http_code}"), QStringLiteral("-u"), s.username() + QLatin1Char(':') + s.password(),
         QStringLiteral("-X"), QStringLiteral("PUT"), QStringLiteral("-H"),
         QStringLiteral("Content-Type: text/vcard; charset=utf-8"), QStringLiteral("--data-binary"),
         QLatin1Char('@') + file, book_url + QStringLiteral("ctrl.vcf")});
    // Waits up to 30 seconds. It also returns false when curl could not be started, so a machine
    // without curl fails here.
    QVERIFY(curl.waitForFinished(30000));
    QCOMPARE(curl.readAllStandardOutput(), QByteArray("201"));
    // The server's own answer holds the raw character.
    const QByteArray query =
        "<card:addressbook-query xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\"><d:prop>"
        "<card:address-data/></d:prop></card:addressbook-query>";
    // Checks the premise of the test. XML 1.0 does not allow U+0001, so a strict parser rejects
    // the whole answer and with it every other card; without the raw character the checks below
    // would prove nothing.
    QVERIFY(s.request("REPORT", book_url, query, {{"Depth", "1"}, {"Content-Type", "application/xml"}})
                .body.contains("vor\x01nach"));

    auto client = client_for(s);
    const AddressBookList books = client->sync_all();
    ContactPtr card;
    for (const AddressBookRecord& b : books) {
        if (b.href == book_url) {
            card = by_uid(b.contacts, QStringLiteral("ctrl"));
        }
    }
    QVERIFY(card);
    QCOMPARE(card->display_name, QStringLiteral("Zeichen Steuer"));
    // Only the control character is dropped; the text on both sides of it is kept and joined.
    QCOMPARE(card->notes, QStringLiteral("vornach"));
    // The delta (multiget) path reads it too.
    ContactList cached;
    for (const AddressBookRecord& b : books) {
        cached += b.contacts;
    }
    // Takes this one card out of the cache and leaves the others in, so the next sync finds it new
    // on the server and has to fetch it. The lists inside books are not touched.
    cached.removeIf([](const ContactPtr& c) { return c->uid == u"ctrl"; });
    bool found = false;
    // Uses a new client, so nothing is carried over from the first sync except the cache passed
    // in.
    for (const AddressBookRecord& b : client_for(s)->sync_all(cached)) {
        found = found || by_uid(b.contacts, QStringLiteral("ctrl"));
    }
    QVERIFY(found);
}

// The guiless main sets up a QCoreApplication, so the tests need no display. The moc output is
// included because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstCardDAVServers)
#include "tst_carddav_servers.moc"
