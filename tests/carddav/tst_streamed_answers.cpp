// Answers read while they arrive: the tree built from pieces must equal the tree of the whole
// document (charset rule included), and cards read on helper threads during the parsing must
// equal those read from the finished tree.
#include <QXmlStreamReader>
#include <QtTest>

#include "carddav/carddav_client.h"
#include "carddav/carddav_errors.h"
#include "carddav/dav_xml.h"
#include "carddav/multistatus.h"
#include "carddav/response_text.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_env.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// The tree of a whole answer, read the way a buffered answer is read.
std::unique_ptr<XmlElement> whole(const QByteArray& body, const QString& content_type) {
    // The reader holds all the bytes before parse_xml starts. An XmlError passes through to the
    // caller, and broken_documents_in_pieces() takes its reference message from it.
    QXmlStreamReader reader;
    add_xml_data(reader, body, content_type);
    return parse_xml(reader);
}

// The answer fed in pieces of `piece` bytes; `children` gets the elements reported complete.
std::unique_ptr<XmlElement> in_pieces(const QByteArray& body, const QString& content_type, int piece,
                                      std::vector<const XmlElement*>* children = nullptr) {
    // The content type goes in before the first byte, so a charset it names can already apply to
    // the first piece.
    XmlTreeBuilder builder(content_type);
    if (children) {
        // Only addresses are kept. They stay valid while the tree lives, so the caller must hold
        // on to the returned root for as long as it uses them.
        builder.set_on_child([children](const XmlElement& e) { children->push_back(&e); });
    }
    // The last piece may be shorter: 10 bytes in pieces of 4 are fed as 4, 4 and 2. An empty body
    // is never fed at all, so its error has to come from finish(). A piece of 0 would never
    // advance through a body that has bytes.
    for (qsizetype at = 0; at < body.size(); at += piece) {
        builder.feed(body.constData() + at,
                     static_cast<std::size_t>(qMin<qsizetype>(piece, body.size() - at)));
    }
    return builder.finish();
}

// Where two trees differ, "" when they are equal.
QString difference(const XmlElement& a, const XmlElement& b, const QString& path = QString()) {
    // The path grows with the recursion, so a message starts with something like
    // "/multistatus/response/href". Here a is the expected tree and b the one under test; the
    // messages depend on that order.
    const QString here = path + u'/' + a.name;
    if (a.ns != b.ns || a.name != b.name) {
        return here + QStringLiteral(": element ") + b.ns + u' ' + b.name;
    }
    if (a.text != b.text) {
        return here + QStringLiteral(": text \"") + b.text + QStringLiteral("\" instead of \"") + a.text +
               u'"';
    }
    // The sizes must agree before the loop below, which uses one index for both child lists.
    if (a.children.size() != b.children.size()) {
        return here +
               QStringLiteral(": %1 children instead of %2").arg(b.children.size()).arg(a.children.size());
    }
    // Depth first, stopping at the first difference. Child order counts: the same elements in
    // another order are a difference.
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        const QString d = difference(*a.children[i], *b.children[i], here);
        if (!d.isEmpty()) {
            return d;
        }
    }
    return QString();
}

// A query answer with `count` cards and a missing one after the first third.
QByteArray query_answer(int count) {
    QByteArray xml =
        "<?xml version='1.0' encoding='utf-8'?>\n"
        "<multistatus xmlns='DAV:' xmlns:c='urn:ietf:params:xml:ns:carddav'>";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The 404 entry goes in before card count / 3: before card 1 for a count of 3, before card
        // 0 for a count of 2. The answer therefore has count + 1 responses but count cards, and a
        // reader that fails to skip the missing one shows up in the number.
        if (i == count / 3) {
            xml += "<response><href>/b/gone.vcf</href><status>HTTP/1.1 404 Not Found</status></response>";
        }
        // The "ü" takes two bytes in UTF-8, so small pieces also cut inside a character. The
        // number in href, etag, UID and name lets a comparison catch cards that were swapped or
        // mixed up.
        xml +=
            "<response><href>/b/" + n + ".vcf</href><propstat><prop><getetag>\"" + n +
            "\"</getetag><c:address-data>BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u" + n + "\r\nFN:Gül " + n +
            "\r\nEND:VCARD\r\n</c:address-data></prop><status>HTTP/1.1 200 OK</status></propstat></response>";
    }
    return xml + "</multistatus>";
}

// One line of text per card, in list order, so comparing two summaries checks the order of the
// cards as well as these fields. Other fields, such as the photo, are not part of it.
QStringList summary(const ContactList& cards) {
    QStringList out;
    for (const ContactPtr& c : cards) {
        out.append(c->href + u' ' + c->etag + u' ' + c->uid + u' ' + c->display_name + u' ' +
                   c->groups.join(u','));
    }
    return out;
}

}  // namespace

// Compares the streamed path, where XmlTreeBuilder is fed pieces and may hand finished elements to
// a CardCollector, with the buffered path of parse_xml() and parse_multistatus_cards(). The later
// tests repeat this through CardDAVClient against a local fake server.
class TstStreamedAnswers : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row added there. Slots without such a partner run once.
    void tree_from_pieces_data();
    void tree_from_pieces();
    void broken_documents_in_pieces_data();
    void broken_documents_in_pieces();
    void cards_read_while_parsing_data();
    void cards_read_while_parsing();
    void fold_inside_a_character_is_joined_data();
    void fold_inside_a_character_is_joined();
    void collector_dropped_mid_answer();
    void client_reads_streamed_query_data();
    void client_reads_streamed_query();
    void client_keeps_error_answers_whole();
    void forbidden_characters_are_dropped_data();
    void forbidden_characters_are_dropped();
    void doctype_is_refused();
    void tree_is_limited_by_the_answer_limit_data();
    void tree_is_limited_by_the_answer_limit();
};

void TstStreamedAnswers::tree_from_pieces_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("content_type");
    const QByteArray latin1_declared = read_fixture(QStringLiteral("http_multistatus_latin1_declared.xml"));
    // Removing up to the first line feed works only while the declaration stands alone on the
    // first line of the fixture. Without a line feed indexOf() gives -1, nothing is removed, and
    // the row would no longer test a missing declaration.
    QByteArray latin1_bare = latin1_declared;
    latin1_bare.remove(0, latin1_bare.indexOf('\n') + 1);  // without the declaration
    const QByteArray utf8 = read_fixture(QStringLiteral("multistatus_radicale_query.xml"));
    for (const char* file : {"multistatus_radicale_query.xml", "multistatus_xandikos_query.xml",
                             "multistatus_edge_cases.xml", "multistatus_discovery_edge_cases.xml"}) {
        const QByteArray body = read_fixture(QString::fromLatin1(file));
        QTest::addRow("%s, no charset", file) << body << "text/xml";
        QTest::addRow("%s, charset utf-8", file) << body << "text/xml; charset=utf-8";
    }
    QTest::newRow("declaration ISO-8859-1, no charset") << latin1_declared << "application/xml";
    QTest::newRow("charset ISO-8859-1, no declaration") << latin1_bare << "text/xml; charset=\"ISO-8859-1\"";
    // The named charset wins over the declaration; unknown names fall back to UTF-8.
    QTest::newRow("charset utf-8 over a Latin-1 declaration") << latin1_declared << "text/xml; charset=utf-8";
    QTest::newRow("unknown charset") << utf8 << "text/xml; charset=x-nonsense";
    // The three bytes of the mark arrive one by one in pieces of 1, so recognising it must not
    // depend on seeing them together.
    QTest::newRow("byte order mark, charset utf-8") << "\xEF\xBB\xBF" + utf8 << "text/xml; charset=utf-8";
    QTest::newRow("byte order mark, no charset") << "\xEF\xBB\xBF" + utf8 << "text/xml";
    // 0xF6 cannot start a UTF-8 character, and E2 82 is the beginning of a three-byte one that the
    // "<" cuts short. In pieces of 1 the decoder must carry E2 82 over to the next feed and still
    // end up with the same text as the buffered reading.
    QTest::newRow("invalid UTF-8 under a named charset")
        << QByteArray("<displayname xmlns='DAV:'>J\xF6rg \xE2\x82</displayname>")
        << "text/xml; charset=utf-8";
}

void TstStreamedAnswers::tree_from_pieces() {
    QFETCH(QByteArray, body);
    QFETCH(QString, content_type);
    const auto expected = whole(body, content_type);
    // Pieces of 1, 2 and 3 bytes cut through characters, tags and the declaration; the last size
    // feeds the body in one go.
    for (const int piece : {1, 2, 3, 7, 64, 4096, static_cast<int>(body.size())}) {
        std::vector<const XmlElement*> children;
        // Declared outside the try block because the tree must outlive it: the pointers in
        // children refer to elements that it owns.
        std::unique_ptr<XmlElement> got;
        try {
            got = in_pieces(body, content_type, piece, &children);
        } catch (const XmlError& e) {
            QFAIL(qPrintable(QStringLiteral("pieces of %1: ").arg(piece) + e.message()));
        }
        const QString d = difference(*expected, *got);
        QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("pieces of %1: ").arg(piece) + d));
        // Every child of the root reported once, in order, as the element that stays in the tree.
        QCOMPARE(children.size(), got->children.size());
        // This compares addresses, not contents. CardCollector is given a reference to an element
        // while parsing goes on, so an element that was copied or moved after being reported would
        // leave the collector with a dangling reference.
        for (std::size_t i = 0; i < children.size(); ++i) {
            QCOMPARE(children[i], got->children[i].get());
        }
    }
}

void TstStreamedAnswers::broken_documents_in_pieces_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("content_type");
    // Nothing is fed for this row, so the error must come from finish(). The cut off rows are
    // similar: what arrives is well formed so far, and only the end of the input shows that it is
    // incomplete.
    QTest::newRow("empty") << QByteArray() << "text/xml";
    QTest::newRow("html page") << QByteArray("<html><body>Bad Gateway</html>") << "text/html";
    QTest::newRow("cut off") << QByteArray("<multistatus xmlns='DAV:'><response><href>/a</href>")
                             << "text/xml";
    QTest::newRow("cut off, charset")
        << QByteArray("<multistatus xmlns='DAV:'><response>") << "text/xml; charset=utf-8";
    QTest::newRow("two roots") << QByteArray("<a/><b/>") << "text/xml";
    QTest::newRow("undeclared prefix") << QByteArray("<d:multistatus/>") << "text/xml";
    // One level more than XML_MAX_DEPTH. The closing tags make the document well formed, so its
    // depth is the only reason to refuse it.
    QTest::newRow("too deep") << QByteArray("<a>").repeated(XML_MAX_DEPTH + 1) +
                                     QByteArray("</a>").repeated(XML_MAX_DEPTH + 1)
                              << "text/xml; charset=utf-8";
}

void TstStreamedAnswers::broken_documents_in_pieces() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, content_type);
    QString expected;
    try {
        // The tree is thrown away, as only the exception matters. Reaching the next line means
        // that the row is not broken at all, and then there is no message to compare with.
        whole(xml, content_type);
        QFAIL("the whole document was accepted");
    } catch (const XmlError& e) {
        expected = e.message();
    }
    for (const int piece : {1, 5, 100000}) {
        try {
            in_pieces(xml, content_type, piece);
            QFAIL(qPrintable(QStringLiteral("accepted in pieces of %1").arg(piece)));
        } catch (const XmlError& e) {
            // The same error whatever the pieces (the reader may place a wrongly encoded byte
            // differently when the bytes come in pieces).
            QCOMPARE(e.message().section(QStringLiteral(" (Zeile"), 0, 0),
                     expected.section(QStringLiteral(" (Zeile"), 0, 0));
            // The comparison above cuts both messages at " (Zeile", so "X (Zeile 3)" counts as
            // "X". Here the full text, position included, must agree too, except for encoding
            // errors.
            if (!expected.contains(QStringLiteral("incorrectly encoded"))) {
                QCOMPARE(e.message(), expected);
            }
        }
    }
}

void TstStreamedAnswers::cards_read_while_parsing_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("piece");
    // The row names depend on when CardCollector starts its helpers. If that threshold moves,
    // these counts have to move with it, or the rows no longer take the path they name.
    QTest::newRow("small answer: no helpers") << 3 << 50;
    QTest::newRow("just enough for helpers") << 128 << 700;
    QTest::newRow("large answer, network-sized pieces") << 2000 << 16384;
    QTest::newRow("large answer, tiny pieces") << 600 << 13;
}

void TstStreamedAnswers::cards_read_while_parsing() {
    QFETCH(int, count);
    QFETCH(int, piece);
    const QByteArray body = query_answer(count);
    const AddressBookRecord book(QStringLiteral("B"), QStringLiteral("http://h/b/"));
    // The reference comes from the finished tree, read in one go. The hrefs in the answer are
    // paths such as "/b/0.vcf", while the book has a full URL that serves as the base in both
    // readings.
    const QStringList expected = summary(parse_multistatus_cards(*parse_xml(body), book, book.href));
    QCOMPARE(expected.size(), count);  // the missing card is left out
    XmlTreeBuilder builder(QStringLiteral("text/xml"));
    CardCollector collector(book, book.href);
    // The callback runs inside feed(), as soon as a child of the root is complete. The collector
    // is captured by reference and so must exist for as long as the builder is fed.
    builder.set_on_child([&collector](const XmlElement& e) { collector.add(e); });
    for (qsizetype at = 0; at < body.size(); at += piece) {
        builder.feed(body.constData() + at,
                     static_cast<std::size_t>(qMin<qsizetype>(piece, body.size() - at)));
    }
    // The root has to be kept in a variable: the collector refers to elements of this tree until
    // its own finish() has returned. Dropping the result here would free them too early.
    const auto root = builder.finish();
    // The order must match as well, so cards that helpers finish out of turn still have to come
    // back in document order.
    QCOMPARE(summary(collector.finish()), expected);
}

void TstStreamedAnswers::fold_inside_a_character_is_joined_data() {
    QTest::addColumn<QString>("content_type");
    QTest::addColumn<int>("piece");
    // Two content types by five sizes give ten rows. A named charset and a missing one are both
    // tried because the joining must work in either case.
    for (const char* type : {"text/xml", "text/xml; charset=utf-8"}) {
        for (const int piece : {1, 2, 3, 5, 4096}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, pieces of %2").arg(QLatin1String(type)).arg(piece)))
                << QString::fromLatin1(type) << piece;
        }
    }
}

void TstStreamedAnswers::fold_inside_a_character_is_joined() {
    QFETCH(QString, content_type);
    QFETCH(int, piece);
    // "ü" cut by a fold, as a producer folding by bytes writes it.
    const QByteArray body =
        "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response>"
        "<d:href>/b/1.vcf</d:href><d:address-data>BEGIN:VCARD\r\nNOTE:Gr\xC3\r\n \xBC"
        "\xC3\x9F\x65\r\nEND:VCARD\r\n</d:address-data></d:response></d:multistatus>";
    // In UTF-8 "ü" is C3 BC and "ß" is C3 9F. The body has C3, CR LF, a blank, then BC; taking out
    // the fold gives C3 BC C3 9F 65, which is "üße". The join must happen on bytes: once decoded,
    // C3 and BC on their own would each have turned into U+FFFD. The "e" is written as \x65
    // because a plain e after \x9F would be read as part of the hex escape.
    const QString note = QStringLiteral("NOTE:Gr\u00fc\u00dfe");
    std::unique_ptr<XmlElement> streamed;
    std::unique_ptr<XmlElement> buffered;
    try {
        streamed = in_pieces(body, content_type, piece);
        buffered = whole(body, content_type);
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    for (const auto* root : {streamed.get(), buffered.get()}) {
        // The first response, then its second child, the address data. at() throws if the tree has
        // another shape, where operator[] would be undefined.
        const QString card = root->children.at(0)->children.at(1)->text;
        QVERIFY2(card.contains(note), qPrintable(card));
        QVERIFY(!card.contains(QChar(0xFFFD)));
    }
}

void TstStreamedAnswers::collector_dropped_mid_answer() {
    // A broken answer ends the parsing while helpers are busy: they must stop before the tree goes.
    const QByteArray body =
        query_answer(3000).replace("<response><href>/b/2000.vcf", "<response><href>/b/<<");
    // "<<" can't occur in well-formed XML, so parsing stops at card 2000. By then 2001 responses
    // are complete: cards 0 to 1999 and the 404 entry before card 1000.
    const AddressBookRecord book(QStringLiteral("B"), QStringLiteral("http://h/b/"));
    bool failed = false;
    try {
        XmlTreeBuilder builder(QStringLiteral("text/xml; charset=utf-8"));
        // The order of these two declarations matters. Locals are destroyed in reverse, so when
        // feed() throws, the collector goes first and can stop its helpers while the builder still
        // owns the tree. Swapped, helpers could read freed elements.
        CardCollector collector(book, book.href);
        builder.set_on_child([&collector](const XmlElement& e) { collector.add(e); });
        for (qsizetype at = 0; at < body.size(); at += 4096) {
            builder.feed(body.constData() + at,
                         static_cast<std::size_t>(qMin<qsizetype>(4096, body.size() - at)));
        }
        builder.finish();
    } catch (const XmlError&) {
        failed = true;
    }
    // The flag proves that the error came. Getting here without a crash or a hang is the other
    // half of the test.
    QVERIFY(failed);
}

void TstStreamedAnswers::client_reads_streamed_query_data() {
    QTest::addColumn<QByteArray>("content_type");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<int>("trickle_ms");
    QTest::addColumn<bool>("latin1");  // the body in ISO-8859-1 (declared, or named by the charset)
    // Between them the rows cover plain, gzip and deflate bodies, so the streamed bytes may have
    // to be unpacked before they reach the XML reader.
    QTest::newRow("utf-8 named, trickled") << QByteArray("text/xml; charset=utf-8") << "" << 1 << false;
    QTest::newRow("no charset, gzip") << QByteArray("application/xml") << "gzip" << 0 << false;
    QTest::newRow("Latin-1 declared, trickled") << QByteArray("text/xml") << "" << 1 << true;
    QTest::newRow("Latin-1 named") << QByteArray("text/xml; charset=ISO-8859-1") << "deflate" << 0 << true;
}

void TstStreamedAnswers::client_reads_streamed_query() {
    QFETCH(QByteArray, content_type);
    QFETCH(QString, encoding);
    QFETCH(int, trickle_ms);
    QFETCH(bool, latin1);
    const QString text = QStringLiteral(
        "<multistatus xmlns='DAV:' xmlns:c='urn:ietf:params:xml:ns:carddav'><response><href>/b/1.vcf</href>"
        "<propstat><prop><getetag>\"e1\"</getetag><c:address-data>BEGIN:VCARD\r\nVERSION:3.0\r\nUID:1\r\n"
        "FN:Jörg "
        "Weiß\r\nPHOTO;VALUE=uri:pic.png\r\nEND:VCARD\r\n</c:address-data></prop></propstat></response>"
        "</multistatus>");
    QByteArray body;
    // The encoding is told in one place only: the declaration is added just when the header names
    // no charset. Each Latin-1 row thus proves its own source, as a reader falling back to UTF-8
    // would spoil "Jörg Weiß".
    if (latin1) {
        body =
            (content_type.contains("charset") ? QByteArray()
                                              : QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?>")) +
            text.toLatin1();
    } else {
        body = text.toUtf8();
    }
    FakeHttpServer srv;
    QString why;
    QVERIFY2(srv.start(&why), qPrintable(why));
    FakeAnswer a = FakeAnswer::with_body(207, content_type, body);
    a.encoding = encoding;
    a.trickle_ms = trickle_ms;
    srv.on(QStringLiteral("/b/"), a, QStringLiteral("REPORT"));
    // "pic.png" in the card is resolved against the card's own address, /b/1.vcf, which gives
    // /b/pic.png.
    srv.on(QStringLiteral("/b/pic.png"), FakeAnswer::with_body(200, "image/png", "PNGDATA"));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    const ContactList cards =
        client._fetch_all_via_query(AddressBookRecord(QStringLiteral("B"), srv.url(QStringLiteral("/b/"))));
    QCOMPARE(cards.size(), 1);
    // The answer holds only the path "/b/1.vcf"; the client must return the full URL. The etag
    // below keeps its quotes, as they are part of its value.
    QCOMPARE(cards[0]->href, srv.url(QStringLiteral("/b/1.vcf")));
    QCOMPARE(cards[0]->etag, QStringLiteral("\"e1\""));
    QCOMPARE(cards[0]->display_name, QStringLiteral("Jörg Weiß"));
    // The picture link, relative to the card, is fetched after the answer.
    QCOMPARE(cards[0]->photo_b64, QString::fromLatin1(QByteArray("PNGDATA").toBase64()));
}

void TstStreamedAnswers::client_keeps_error_answers_whole() {
    FakeHttpServer srv;
    QString why;
    QVERIFY2(srv.start(&why), qPrintable(why));
    const AddressBookRecord book(QStringLiteral("B"), srv.url(QStringLiteral("/b/")));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    // An unexpected status, 2xx or not, keeps its body for the error text.
    for (const int status : {200, 403}) {
        srv.on(QStringLiteral("/b/"),
               FakeAnswer::with_body(status, "text/html", "<p>Kein Zugriff für dich</p>"),
               QStringLiteral("REPORT"));
        // The thrown message must hold the page's text, so the body has to be kept even though it
        // never becomes a tree.
        try {
            client._fetch_all_via_query(book);
            QFAIL("no status error");
        } catch (const StatusError& e) {
            // An HTML page is told by its text, without markup.
            QCOMPARE(e.message(), QStringLiteral("Serverfehler %1: Kein Zugriff für dich").arg(status));
        }
    }
    // A redirect's body is no part of the answer that follows it.
    srv.on(QStringLiteral("/old/"),
           FakeAnswer::with_body(307, "text/xml", "<moved/>").header("Location", "/b/"),
           QStringLiteral("REPORT"));
    // A 307 keeps the method, so the second request is again a REPORT and meets this answer. If
    // the "<moved/>" body were fed to the same reader, the multistatus after it would be a second
    // root and the parsing would fail.
    srv.on(QStringLiteral("/b/"), FakeAnswer::xml(207, query_answer(2)), QStringLiteral("REPORT"));
    QCOMPARE(
        client._fetch_all_via_query(AddressBookRecord(QStringLiteral("B"), srv.url(QStringLiteral("/old/"))))
            .size(),
        2);
    // A broken 207 is an XML error, not a status error.
    srv.on(QStringLiteral("/b/"), FakeAnswer::xml(207, "<multistatus xmlns='DAV:'><response>"),
           QStringLiteral("REPORT"));
    QVERIFY_THROWS_EXCEPTION(XmlError, client._fetch_all_via_query(book));
}

void TstStreamedAnswers::forbidden_characters_are_dropped_data() {
    QTest::addColumn<QByteArray>("text");  // the content of <a>, as UTF-8 bytes
    QTest::addColumn<QString>("expected");
    QTest::newRow("raw U+0001") << QByteArray("J\x01örg") << QStringLiteral("Jörg");
    // The length is given because the text contains a NUL; without it QByteArray would stop there
    // and hold just "a". The ten bytes are a, 00, 08, TAB, b, 0B, 0C, 1F, LF and c.
    QTest::newRow("raw C0 controls, TAB/LF kept")
        << QByteArray("a\x00\x08\tb\x0B\x0C\x1F\nc", 10) << QStringLiteral("a\tb\nc");
    // EF BF BE and EF BF BF are correct UTF-8, so it is not the decoding that rejects them: XML
    // does not allow these two characters.
    QTest::newRow("U+FFFE and U+FFFF") << QByteArray("x\xEF\xBF\xBEy\xEF\xBF\xBFz") << QStringLiteral("xyz");
    QTest::newRow("reference to a control") << QByteArray("a&#1;b&#x1F;c&#9;d") << QStringLiteral("abc\td");
    QTest::newRow("reference to U+FFFF") << QByteArray("a&#xFFFF;b&#65534;c") << QStringLiteral("abc");
    QTest::newRow("lone surrogate references") << QByteArray("a&#xD800;b&#xDC00;c") << QStringLiteral("abc");
    // Each reference alone names a surrogate and would be dropped, as in the row above. Together
    // they are joined: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    QTest::newRow("surrogate pair as two references")
        << QByteArray("a&#xD83D;&#xDE00;b") << QStringLiteral("a\U0001F600b");
    QTest::newRow("allowed references stay")
        << QByteArray("&#x1F600;&amp;&#228;") << QStringLiteral("\U0001F600&ä");
    // Inside CDATA "&#1;" is plain text and stays, while the raw 0x01 byte is dropped. The same
    // reference after the section is a real one and is dropped too.
    QTest::newRow("CDATA keeps reference text")
        << QByteArray("<![CDATA[x&#1;\x01y]]>&#1;z") << QStringLiteral("x&#1;yz");
    // A byte that can't be decoded is replaced, not dropped, so the loss remains visible in the
    // text.
    QTest::newRow("invalid UTF-8 becomes U+FFFD") << QByteArray("J\xF6rg") << QStringLiteral("J\uFFFDrg");
}

void TstStreamedAnswers::forbidden_characters_are_dropped() {
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    const QByteArray doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?><r><a>" + text + "</a></r>";
    for (const QString& type : {QStringLiteral("text/xml"), QStringLiteral("text/xml; charset=utf-8")}) {
        // In pieces of 1 a reference such as "&#x1F;" is spread over six feeds, so it must be
        // recognised across their borders.
        for (const int piece : {1, 3, 100000}) {
            const auto root = in_pieces(doc, type, piece);
            QCOMPARE(root->children.at(0)->text, expected);
        }
    }
    // The buffered reading, given the bytes without a content type, must drop the same characters.
    QCOMPARE(parse_xml(doc)->children.at(0)->text, expected);
}

void TstStreamedAnswers::doctype_is_refused() {
    // A few lines of internal entities that would grow into gigabytes.
    QByteArray dtd =
        "<!DOCTYPE d:multistatus [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    QByteArray prev = "a";
    for (const char* name : {"b", "c", "d", "e", "f", "g", "h"}) {
        // Each entity refers 30 times to the one before it: b is 30 times a, c is 900 times a.
        // After seven steps h stands for 30^7, about 21.9 billion, copies of a.
        dtd += "<!ENTITY " + QByteArray(name) + " \"" + ("&" + prev + ";").repeated(30) + "\">";
        prev = name;
    }
    dtd += "]>";
    const QByteArray doc = "<?xml version=\"1.0\"?>" + dtd +
                           "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>&h;</d:href></d:response>"
                           "</d:multistatus>";
    for (const int piece : {7, 100000}) {
        try {
            in_pieces(doc, QStringLiteral("text/xml"), piece);
            QFAIL("a DOCTYPE was read");
        } catch (const XmlError& e) {
            // The message has to name the DOCTYPE. Some other parse error, raised after the
            // entities had begun to expand, would not show that the document type itself is
            // refused.
            QVERIFY2(e.message().contains(QStringLiteral("DOCTYPE")), qPrintable(e.message()));
        }
    }
    // Through the client, buffered and streamed.
    FakeHttpServer srv;
    QString why;
    QVERIFY2(srv.start(&why), qPrintable(why));
    // The same answer goes out for whatever the client asks, so both calls below meet this
    // document.
    srv.set_default(FakeAnswer::xml(207, doc));
    CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
    const AddressBookRecord book(QStringLiteral("B"), srv.url(QStringLiteral("/b/")));
    QVERIFY_THROWS_EXCEPTION(XmlError, client.fetch_etags(book));
    QVERIFY_THROWS_EXCEPTION(XmlError, client._fetch_all_via_query(book));
}

void TstStreamedAnswers::tree_is_limited_by_the_answer_limit_data() {
    QTest::addColumn<QByteArray>("inner");
    // 60-100 KB on the wire, well within the 1 MiB limit, but many records once read.
    QTest::newRow("tiny elements") << QByteArray("<d:x/>").repeated(11000);
    QTest::newRow("empty responses") << QByteArray("<d:response/>").repeated(8000);
    // Here the root has a single child, so counting only when a child of the root is complete
    // would come too late; the elements inside it must count while they are read.
    QTest::newRow("properties") << "<d:response><d:propstat><d:prop>" + QByteArray("<d:p/>").repeated(11000) +
                                       "</d:prop></d:propstat></d:response>";
}

void TstStreamedAnswers::tree_is_limited_by_the_answer_limit() {
    QFETCH(QByteArray, inner);
    const QByteArray doc = "<d:multistatus xmlns:d=\"DAV:\">" + inner + "</d:multistatus>";
    FakeHttpServer srv;
    QString why;
    QVERIFY2(srv.start(&why), qPrintable(why));
    srv.set_default(FakeAnswer::xml(207, doc));
    const AddressBookRecord book(QStringLiteral("B"), srv.url(QStringLiteral("/b/")));
    for (const bool streamed : {false, true}) {
        // A new client for each way of reading, so the second round does not start with the limit
        // raised at the end of the first.
        CardDAVClient client(srv.url(QStringLiteral("/")), QStringLiteral("anna"), QStringLiteral("geheim"));
        client.session().set_max_answer_bytes(1024 * 1024);
        try {
            if (streamed) {
                client._fetch_all_via_query(book);
            } else {
                client.fetch_etags(book);
            }
            QFAIL("the tree outgrew the limit");
        } catch (const TransportError& e) {
            // Only a TransportError is caught, so an XmlError for an oversized tree would fail the
            // test. The message must give both the limit and the address.
            QCOMPARE(e.kind(), TransportError::Kind::TooLarge);
            QVERIFY2(e.message().contains(QStringLiteral("größer als 1 MiB")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(srv.url(QStringLiteral("/b/"))), qPrintable(e.message()));
        }
        // With room for it the same answer reads.
        client.session().set_max_answer_bytes(64 * 1024 * 1024);
        if (streamed) {
            QVERIFY(client._fetch_all_via_query(book).isEmpty());
        } else {
            QVERIFY(client.fetch_etags(book).isEmpty());
        }
    }
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstStreamedAnswers)
#include "tst_streamed_answers.moc"
