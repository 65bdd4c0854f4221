// Reading of multistatus answers as the two test servers write them (default namespace with the
// status after the properties, numbered prefixes with the status first) and of hand-made edge cases.
#include <QXmlStreamReader>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "carddav/dav_xml.h"
#include "carddav/http_session.h"
#include "carddav/multistatus.h"
#include "carddav/response_text.h"
#include "tests/support/test_env.h"

using namespace quillon;

namespace {

// Throws XmlError when the fixture is not well formed, so a damaged file fails the test at once.
// The tests dereference the returned pointer inside a call, and the tree dies at the end of that
// statement. Parsed results must therefore own their strings and not point into the tree.
std::unique_ptr<XmlElement> fixture(const QString& name) {
    return parse_xml(test::read_fixture(name));
}

using BookRows = QList<QPair<QString, QString>>;

}  // namespace

// Qt Test pairs each slot with the slot of the same name plus _data: the _data slot fills a table
// and the test slot then runs once per row. Renaming one of a pair without the other breaks the
// link. Slots without a _data partner build their input themselves.
class TstMultistatus : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void discovery_href_data();
    void discovery_href();
    void addressbook_listing_data();
    void addressbook_listing();
    void etag_listing_data();
    void etag_listing();
    void cards_of_server_answers_data();
    void cards_of_server_answers();
    void card_edge_cases();
    void broken_documents_data();
    void broken_documents();
    void bytes_follow_xml_rules_data();
    void bytes_follow_xml_rules();
    void collection_base_data();
    void collection_base();
    void single_etag_is_first_in_document();
    void large_answer_on_helper_threads();
    void parallel_calls_data();
    void parallel_calls();
    void card_path_data();
    void card_path();
};

// The rows with server fixtures show that both namespace styles give the same kind of result. The
// hand-made rows pin down which href counts and what comes back when there is none.
void TstMultistatus::discovery_href_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("element");  // card:addressbook-home-set or d:current-user-principal
    QTest::addColumn<QString>("expected");

    QTest::newRow("radicale principal")
        << test::read_fixture(QStringLiteral("multistatus_radicale_principal.xml"))
        << "current-user-principal"
        << "/alice/";
    QTest::newRow("radicale home") << test::read_fixture(QStringLiteral("multistatus_radicale_home.xml"))
                                   << "addressbook-home-set"
                                   << "/alice/";
    QTest::newRow("xandikos principal")
        << test::read_fixture(QStringLiteral("multistatus_xandikos_principal.xml"))
        << "current-user-principal"
        << "/user/";
    QTest::newRow("xandikos home") << test::read_fixture(QStringLiteral("multistatus_xandikos_home.xml"))
                                   << "addressbook-home-set"
                                   << "/user/contacts/";
    // The prefix x is bound to DAV: here, so the match has to go by namespace URI. With two
    // matching elements, document order decides.
    QTest::newRow("first of two")
        << QByteArray(
               "<x:multistatus xmlns:x='DAV:'><x:response><x:propstat><x:prop>"
               "<x:current-user-principal><x:href>/first/</x:href></x:current-user-principal>"
               "<x:current-user-principal><x:href>/second/</x:href></x:current-user-principal>"
               "</x:prop></x:propstat></x:response></x:multistatus>")
        << "current-user-principal"
        << "/first/";
    // An href that is present but empty gives the same empty string as a property without any
    // href, so a caller cannot tell the two apart.
    QTest::newRow("empty href")
        << QByteArray(
               "<multistatus xmlns='DAV:'><response><propstat><prop><current-user-principal><href/>"
               "</current-user-principal></prop></propstat></response></multistatus>")
        << "current-user-principal"
        << "";
    // The href "/" belongs to the response and stands outside the property. A search that ran over
    // the whole document would return it instead of the empty string.
    QTest::newRow("404 propstat without href")
        << QByteArray(
               "<multistatus "
               "xmlns='DAV:'><response><href>/</href><propstat><prop><current-user-principal/></prop>"
               "<status>HTTP/1.1 404 Not Found</status></propstat></response></multistatus>")
        << "current-user-principal"
        << "";
    // Counterpart of the row "first of two": the familiar prefix d is bound to urn:other here, so
    // nothing lies in the DAV: namespace and nothing may be found.
    QTest::newRow("prefix alone does not match")
        << QByteArray(
               "<d:multistatus xmlns:d='urn:other'><d:response><d:propstat><d:prop><d:current-user-principal>"
               "<d:href>/x/</d:href></d:current-user-principal></d:prop></d:propstat></d:response></"
               "d:multistatus>")
        << "current-user-principal"
        << "";
}

void TstMultistatus::discovery_href() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, element);
    QFETCH(QString, expected);
    const auto root = parse_xml(xml);
    // The table holds only the local name, and the namespace is chosen here. Every name other than
    // addressbook-home-set is looked up in DAV:, so a row for another CardDAV element needs this
    // line extended.
    const QString& ns = element == QLatin1String("addressbook-home-set") ? CARD_NS() : DAV_NS();
    QCOMPARE(first_href_in(*root, ns, element), expected);
}

void TstMultistatus::addressbook_listing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<BookRows>("expected");
    const QString base = QStringLiteral("http://127.0.0.1:5232/home/");
    QTest::newRow("radicale") << QStringLiteral("multistatus_radicale_books.xml")
                              << BookRows{{QStringLiteral("Kontakte"),
                                           QStringLiteral("http://127.0.0.1:5232/alice/contacts/")}};
    // The URL passed in ends in /home/, not in /user/contacts/, so the home collection cannot be
    // recognised by comparing it with that URL. What the answer says about it has to decide.
    QTest::newRow("xandikos: home itself skipped")
        << QStringLiteral("multistatus_xandikos_books.xml")
        << BookRows{{QStringLiteral("addressbook"),
                     QStringLiteral("http://127.0.0.1:5232/user/contacts/addressbook/")}};
    // Three books share the name Standard, so a display name does not identify a book; the href
    // does.
    QTest::newRow("edge cases")
        << QStringLiteral("multistatus_discovery_edge_cases.xml")
        << BookRows{{QStringLiteral("Privat"), QStringLiteral("http://127.0.0.1:5232/home/privat/")},
                    {QStringLiteral("Standard"), QStringLiteral("http://127.0.0.1:5232/home/arbeit/")},
                    {QStringLiteral("Standard"), QStringLiteral("http://127.0.0.1:5232/home/blank/")},
                    {QStringLiteral("Standard"), QStringLiteral("http://127.0.0.1:5232/home/no-name/")}};
    Q_UNUSED(base);
}

void TstMultistatus::addressbook_listing() {
    QFETCH(QString, file);
    QFETCH(BookRows, expected);
    const AddressBookList books =
        parse_addressbook_listing(*fixture(file), QStringLiteral("http://127.0.0.1:5232/home/"));
    // Only name and href are compared. The list comparison also covers the order and the number of
    // books, so an extra or a missing book fails as well.
    BookRows got;
    for (const AddressBookRecord& b : books) {
        got.append({b.name, b.href});
        // A listing yields the books alone. Their contact lists stay empty until cards are parsed
        // separately.
        QVERIFY(b.contacts.isEmpty());
    }
    QCOMPARE(got, expected);
}

// Keys are the hrefs as the server wrote them: still percent-encoded and not resolved against a
// base URL, which is why parse_etag_listing takes none. The values keep their double quotes, and a
// weak tag keeps its W/ prefix.
void TstMultistatus::etag_listing_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<EtagMap>("expected");
    QTest::newRow("radicale")
        << QStringLiteral("multistatus_radicale_etags.xml")
        << EtagMap{
               {QStringLiteral("/alice/contacts/c1.vcf"),
                QStringLiteral("\"ab3a04123cd839dfbab05a03f1b772c698a119cbb19aa1615ff8ea784e8b0e60\"")},
               {QStringLiteral("/alice/contacts/a%20b%40c.vcf"),
                QStringLiteral("\"4e7d2289eddfbd8b56e05272a901ddc8b5f4e1064ad7c20ec9a7f3929866773c\"")},
           };
    QTest::newRow("xandikos") << QStringLiteral("multistatus_xandikos_etags.xml")
                              << EtagMap{
                                     {QStringLiteral("/user/contacts/addressbook/a%20b%40c.vcf"),
                                      QStringLiteral("\"dac0c0d91f83c1710d9fea06e0dc015c5d220ad9\"")},
                                     {QStringLiteral("/user/contacts/addressbook/c1.vcf"),
                                      QStringLiteral("\"837209fc89b24a5f674cf8b70f93161c9f94584a\"")},
                                 };
    // Without getetag a card is still listed (empty ETag), so a delta fetch gets it.
    QTest::newRow("edge cases") << QStringLiteral("multistatus_edge_cases.xml")
                                << EtagMap{
                                       {QStringLiteral("/book/no-etag.vcf"), QStringLiteral("")},
                                       {QStringLiteral("/book/empty-etag.vcf"), QStringLiteral("")},
                                       {QStringLiteral("/book/no-card.vcf"), QStringLiteral("W/\"weak-1\"")},
                                       {QStringLiteral("/book/empty-card.vcf"), QStringLiteral("\"e\"")},
                                       {QStringLiteral("https://other.example/elsewhere/full.vcf"),
                                        QStringLiteral("\"full\"")},
                                       {QStringLiteral("/book/dup.vcf"), QStringLiteral("\"second\"")},
                                   };
}

// The fixture behind "edge cases" is also read by card_edge_cases. There no-card.vcf and
// empty-card.vcf yield no contact, while here they are listed with their ETags, so the two parsers
// deliver different sets for one document.
void TstMultistatus::etag_listing() {
    QFETCH(QString, file);
    QFETCH(EtagMap, expected);
    QCOMPARE(parse_etag_listing(*fixture(file)), expected);
}

void TstMultistatus::cards_of_server_answers_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("hrefs");
    const QString rad = QStringLiteral("http://127.0.0.1:5232/alice/contacts/");
    const QString xan = QStringLiteral("http://127.0.0.1:8080/user/contacts/addressbook/");
    QTest::newRow("radicale query") << "multistatus_radicale_query.xml" << rad
                                    << QStringList{rad + QStringLiteral("c1.vcf"),
                                                   rad + QStringLiteral("a%20b%40c.vcf")};
    QTest::newRow("xandikos query: book itself skipped")
        << "multistatus_xandikos_query.xml" << xan
        << QStringList{xan + QStringLiteral("a%20b%40c.vcf"), xan + QStringLiteral("c1.vcf")};
    // A multiget can return fewer cards than were asked for. Results must be matched to requests
    // by href, never by position.
    QTest::newRow("radicale multiget: missing card skipped")
        << "multistatus_radicale_multiget.xml" << rad << QStringList{rad + QStringLiteral("c1.vcf")};
    QTest::newRow("xandikos multiget: missing card skipped")
        << "multistatus_xandikos_multiget.xml" << xan << QStringList{xan + QStringLiteral("c1.vcf")};
}

void TstMultistatus::cards_of_server_answers() {
    QFETCH(QString, file);
    QFETCH(QString, base);
    QFETCH(QStringList, hrefs);
    const AddressBookRecord book(QStringLiteral("Kontakte"), base);
    // The book supplies the name copied into each contact, and the base turns the hrefs of the
    // answer into full URLs.
    const ContactList cards = parse_multistatus_cards(*fixture(file), book, base);
    QStringList got;
    for (const ContactPtr& c : cards) {
        got.append(c->href);
        // The quotes are part of the ETag and have to survive parsing. An empty ETag fails this
        // check too, so every card of these fixtures must carry one.
        QVERIFY2(c->etag.startsWith(QLatin1Char('"')) && c->etag.endsWith(QLatin1Char('"')),
                 qPrintable(c->etag));
        QCOMPARE(c->addressbook_name, QStringLiteral("Kontakte"));
        // The book name comes after the card's own categories: c1 has the category Familie and
        // ends up with Familie, Kontakte.
        QCOMPARE(c->groups.last(), QStringLiteral("Kontakte"));
        QVERIFY2(!c->raw_vcard.contains(QLatin1Char('\r')), "XML turns CR LF into LF");
        // One loop serves all four rows, so the UID tells which of the two known cards this is.
        // Any UID other than c1 must be the second card. Its UID "a b@c" has no escapes, unlike
        // its href.
        if (c->uid == QLatin1String("c1")) {
            QCOMPARE(c->display_name, QStringLiteral("Jörg Müller"));
            QCOMPARE(c->groups, (QStringList{QStringLiteral("Familie"), QStringLiteral("Kontakte")}));
        } else {
            QCOMPARE(c->uid, QStringLiteral("a b@c"));
            QCOMPARE(c->display_name, QStringLiteral("Gül Weiß"));
        }
    }
    // An empty result would pass through the loop without a single check; this comparison catches
    // it, along with wrong order and missing cards.
    QCOMPARE(got, hrefs);
}

void TstMultistatus::card_edge_cases() {
    const AddressBookRecord book(QStringLiteral("Kontakte"), QStringLiteral("http://h/book/"));
    const ContactList cards = parse_multistatus_cards(*fixture(QStringLiteral("multistatus_edge_cases.xml")),
                                                      book, QStringLiteral("http://h/book/"));
    // QCOMPARE leaves the function when it fails, so the indexes 0 to 2 below are reached only
    // when three cards exist.
    QCOMPARE(cards.size(), 3);  // no-card, empty-card and gone give nothing; the book has no card

    QCOMPARE(cards[0]->href, QStringLiteral("http://h/book/no-etag.vcf"));
    QCOMPARE(cards[0]->etag, QString());
    QCOMPARE(cards[0]->uid, QStringLiteral("no-etag"));
    // XML normalises only line ends written literally. A CR given as a character reference passes
    // through, so raw_vcard can hold CR LF here although cards_of_server_answers finds no CR at
    // all. Code reading raw_vcard must cope with both line ends.
    QVERIFY2(cards[0]->raw_vcard.contains(QStringLiteral("\r\n")), "&#13; stays a CR");

    QCOMPARE(cards[1]->etag, QString());                                        // white space only
    QCOMPARE(cards[1]->display_name, QStringLiteral("Tom & Jerry <Cartoon>"));  // CDATA

    // A full URL stays as it is; a category equal to the book name is not repeated.
    QCOMPARE(cards[2]->href, QStringLiteral("https://other.example/elsewhere/full.vcf"));
    // The card lists Kontakte itself, so the name keeps its place among the categories and is not
    // moved to the end. The last group is therefore not always the book.
    QCOMPARE(cards[2]->groups, (QStringList{QStringLiteral("Kontakte"), QStringLiteral("Freunde")}));
}

// Each row must end in an XmlError; neither a null tree nor a partial one is accepted. That holds
// for an empty body as well.
void TstMultistatus::broken_documents_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blank") << QByteArray("  \n");
    // The unclosed body element is what makes this page fail. A well-formed page would not test
    // the same thing, since parse_xml also accepts roots other than multistatus, as
    // bytes_follow_xml_rules shows.
    QTest::newRow("html page") << QByteArray("<html><body>Bad Gateway</html>");
    // The text breaks off with multistatus and response still open. The href already read must not
    // be handed out as a result.
    QTest::newRow("cut off") << QByteArray("<multistatus xmlns='DAV:'><response><href>/a</href>");
    QTest::newRow("two roots") << QByteArray("<a/><b/>");
    QTest::newRow("undeclared prefix") << QByteArray("<d:multistatus/>");
    // XML itself predefines only amp, lt, gt, apos and quot. The name nbsp comes from HTML and is
    // an error without a declaration.
    QTest::newRow("undeclared entity") << QByteArray("<multistatus xmlns='DAV:'>&nbsp;</multistatus>");
    // One level more than XML_MAX_DEPTH, with every tag closed. The document is well formed, so
    // only the depth limit can reject it.
    QTest::newRow("too deep") << QByteArray("<a>").repeated(XML_MAX_DEPTH + 1) +
                                     QByteArray("</a>").repeated(XML_MAX_DEPTH + 1);
    // Each level repeats the one below ten times: b holds 10 copies of the text of a, c holds 100
    // and d holds 1000. The three references in the root would expand to 3000 copies, from a
    // document of a few hundred bytes.
    QTest::newRow("entity bomb") << QByteArray(
        "<!DOCTYPE m [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
        "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><m>&d;&d;&d;</m>");
}

// Both overloads of parse_xml have to reject the same input. The reader gets the bytes without any
// sign that they are complete, so a premature end must count as an error and not as a wait for
// more data.
void TstMultistatus::broken_documents() {
    QFETCH(QByteArray, xml);
    QVERIFY_THROWS_EXCEPTION(XmlError, parse_xml(xml));
    QXmlStreamReader reader;
    reader.addData(xml);
    QVERIFY_THROWS_EXCEPTION(XmlError, parse_xml(reader));
}

void TstMultistatus::bytes_follow_xml_rules_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("content_type");
    // In ISO-8859-1 the letter ö is the single byte F6, which is not valid UTF-8 before an r. The
    // name comes out right only if the declaration is followed.
    const QByteArray latin1 =
        QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?><displayname xmlns='DAV:'>") +
        QStringLiteral("Jörg").toLatin1() + "</displayname>";
    const QByteArray utf8 =
        QByteArray("<displayname xmlns='DAV:'>") + QStringLiteral("Jörg").toUtf8() + "</displayname>";
    QTest::newRow("declaration, no charset") << latin1 << "text/xml";
    // Here ö is the byte pair C3 B6. A reader that took text/xml without charset as ISO-8859-1
    // would deliver JÃ¶rg.
    QTest::newRow("utf-8 without declaration, text/xml") << utf8 << "text/xml";
    QTest::newRow("utf-8, application/xml") << utf8 << "application/xml";
    QTest::newRow("charset named") << utf8 << "text/xml; charset=\"utf-8\"";
    QTest::newRow("no content type") << utf8 << "";
}

void TstMultistatus::bytes_follow_xml_rules() {
    QFETCH(QByteArray, body);
    QFETCH(QString, content_type);
    HttpResponse response;
    response.status = 207;
    response.body = body;
    // For the row without a content type the header is left out altogether and not set to an empty
    // value.
    if (!content_type.isEmpty()) {
        response.headers.set(QStringLiteral("Content-Type"), content_type);
    }
    // Raw bytes and decoded text are both filled in, and both come from the same body and content
    // type, so the hand-made response is consistent in itself.
    response.text = decode_response_text(body, content_type);
    QXmlStreamReader reader;
    add_xml_data(reader, response);
    const auto root = parse_xml(reader);
    QVERIFY(root->is(DAV_NS(), QStringLiteral("displayname")));
    QCOMPARE(root->text, QStringLiteral("Jörg"));
}

void TstMultistatus::collection_base_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slash kept") << "http://h/book/"
                                << "http://h/book/";
    QTest::newRow("slash added") << "http://h/dav.php"
                                 << "http://h/dav.php/";
    QTest::newRow("root") << "http://h/"
                          << "http://h/";
    QTest::newRow("no path") << "http://h:8080"
                             << "http://h:8080/";
    QTest::newRow("query stays after the path") << "http://h/b?x=1"
                                                << "http://h/b/?x=1";
}

void TstMultistatus::collection_base() {
    QFETCH(QString, url);
    QFETCH(QString, expected);
    // The namespace has to be written out: inside the class the plain name finds the test slot,
    // which hides the free function and takes no arguments.
    QCOMPARE(quillon::collection_base(url), expected);
}

// The result has the form of the path keys in etag_listing_data, such as
// /alice/contacts/a%20b%40c.vcf: no scheme or host, escapes untouched. Decoding the escapes would
// make such paths differ.
void TstMultistatus::card_path_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full URL") << "https://h:8443/b/c1.vcf"
                              << "/b/c1.vcf";
    QTest::newRow("escapes stay") << "http://h/b/a%20b%40c.vcf"
                                  << "/b/a%20b%40c.vcf";
    QTest::newRow("query and fragment go") << "http://h/b/c.vcf?x=1#f"
                                           << "/b/c.vcf";
    // Everything from the semicolon on is cut, including the .vcf that follows the parameter. The
    // next row shows that only the last segment is treated this way.
    QTest::newRow("parameters of the last segment go") << "http://h/b/c;v=2.vcf"
                                                       << "/b/c";
    QTest::newRow("semicolon in an earlier segment stays") << "http://h/a;x/c.vcf"
                                                           << "/a;x/c.vcf";
    // Without a path the result is empty, whereas collection_base supplies a slash in the same
    // case.
    QTest::newRow("no path") << "http://h"
                             << "";
    QTest::newRow("trailing slash stays") << "http://h/b/"
                                          << "/b/";
}

void TstMultistatus::card_path() {
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(quillon::card_path(url), expected);
}

// The first ETag has a blank before it and a line break after it; both are trimmed while the
// quotes stay. The second response shows that later tags are ignored, and the last check that an
// empty getetag gives an empty string without throwing.
void TstMultistatus::single_etag_is_first_in_document() {
    const auto root = parse_xml(QByteArray(
        "<multistatus xmlns='DAV:'><response><href>/a.vcf</href><propstat><prop><getetag> \"one\"\n</getetag>"
        "</prop></propstat></response><response><propstat><prop><getetag>\"two\"</getetag></prop></propstat>"
        "</response></multistatus>"));
    QCOMPARE(parse_single_etag(*root), QStringLiteral("\"one\""));
    QCOMPARE(parse_single_etag(*parse_xml(QByteArray("<multistatus xmlns='DAV:'><getetag/></multistatus>"))),
             QString());
}

void TstMultistatus::large_answer_on_helper_threads() {
    // Enough cards for the helper threads; order and fields must be as for a small answer, and a
    // response without a card in the middle of a share leaves no gap.
    QByteArray xml = "<multistatus xmlns='DAV:' xmlns:c='urn:ietf:params:xml:ns:carddav'>";
    for (int i = 0; i < 700; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The extra response stands before card 333, so there are 701 responses for 700 cards, and
        // from there on card i comes from response i + 1. Placing results by response index
        // without closing the gap would shift or blank the later cards.
        if (i == 333) {
            xml += "<response><href>/b/gone.vcf</href><status>HTTP/1.1 404 Not Found</status></response>";
        }
        // The CR LF pairs are literal, so the XML reader turns them into LF and the vCard parser
        // sees bare LF line ends.
        xml += "<response><href>/b/" + n + ".vcf</href><propstat><prop><getetag>\"" + n +
               "\"</getetag><c:address-data>BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u" + n + "\r\nFN:Gül " + n +
               "\r\nEND:VCARD\r\n</c:address-data></prop></propstat></response>";
    }
    xml += "</multistatus>";
    const AddressBookRecord book(QStringLiteral("B"), QStringLiteral("http://h/b/"));
    // The tree is a temporary that dies at the end of this statement. Helper threads that read it
    // must have finished before parse_multistatus_cards returns.
    const ContactList cards = parse_multistatus_cards(*parse_xml(xml), book, book.href);
    QCOMPARE(cards.size(), 700);
    for (int i = 0; i < 700; ++i) {
        QCOMPARE(cards[i]->uid, QStringLiteral("u%1").arg(i));
        QCOMPARE(cards[i]->display_name, QStringLiteral("Gül %1").arg(i));
        QCOMPARE(cards[i]->href, QStringLiteral("http://h/b/%1.vcf").arg(i));
        QCOMPARE(cards[i]->etag, QStringLiteral("\"%1\"").arg(i));
        QCOMPARE(cards[i]->groups, QStringList{QStringLiteral("B")});
    }
}

// The test uses a share of 64 calls. With 100 calls there is no second full share, since that
// takes 128, so the caller does the work alone. The failing rows cover both ends of the range, the
// middle, and a count too small for helpers.
void TstMultistatus::parallel_calls_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("fail_at");  // -1: no call fails
    QTest::newRow("empty") << 0 << -1;
    QTest::newRow("below one share: caller only") << 100 << -1;
    QTest::newRow("many") << 5000 << -1;
    QTest::newRow("first call fails") << 5000 << 0;
    QTest::newRow("a call in the middle fails") << 5000 << 2500;
    QTest::newRow("last call fails") << 5000 << 4999;
    QTest::newRow("small, fails") << 10 << 3;
}

void TstMultistatus::parallel_calls() {
    QFETCH(int, count);
    QFETCH(int, fail_at);
    // One counter per index, all starting at zero. Atomics can be neither copied nor moved, so the
    // vector gets its final size here and cannot grow later.
    std::vector<std::atomic<int>> calls(static_cast<size_t>(count));
    std::mutex mutex;
    std::set<std::thread::id> threads;
    auto task = [&](std::size_t i) {
        {
            // The set is shared by all threads and needs the lock. The inner block releases it
            // before the work starts; otherwise the calls would run one after another.
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        // Counting comes before the throw, so the failing call is counted too, which the check
        // after the loop relies on.
        ++calls[i];
        if (static_cast<int>(i) == fail_at) {
            throw std::runtime_error("kaputt");
        }
        // Some work, so that helpers really run beside the caller.
        volatile double x = 0;
        // The variable is volatile, so the compiler has to keep this loop although its result is
        // not used.
        for (int k = 0; k < 2000; ++k) {
            x = x + k;
        }
    };
    bool thrown = false;
    try {
        // An exception that escapes a std::thread function ends the program, so a failure on a
        // helper has to be caught there and thrown again on the calling thread. The handler below
        // checks that type and message survive.
        run_in_parallel(static_cast<std::size_t>(count), 64, task);
    } catch (const std::runtime_error& e) {
        thrown = true;
        QCOMPARE(QByteArray(e.what()), QByteArray("kaputt"));
    }
    QCOMPARE(thrown, fail_at >= 0);
    // Every call ran at most once; without a failure each ran exactly once. All threads have
    // ended by now (the vector and the lambda are still alive and nothing touches them later).
    for (int i = 0; i < count; ++i) {
        // After a failure the remaining calls may be left out, so a count of 0 is allowed there; a
        // count of 2 never is.
        QVERIFY(calls[i] <= 1);
        if (fail_at < 0) {
            QCOMPARE(calls[i].load(), 1);
        }
    }
    if (fail_at >= 0) {
        QCOMPARE(calls[fail_at].load(), 1);
    }
    // 128 is twice the share of 64. The bound is "at most one" because with a count of 0 the task
    // never runs and the set stays empty.
    if (fail_at < 0 && count < 128) {
        QVERIFY(threads.size() <= 1);  // small work stays on the calling thread
    }
    // The calling thread counts among the four. This is only an upper bound, so the test also
    // passes where fewer threads are started.
    QVERIFY(threads.size() <= 4);
}

// This main creates no application object, so the tested code must work without an event loop. The
// moc file is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TstMultistatus)
#include "tst_multistatus.moc"
