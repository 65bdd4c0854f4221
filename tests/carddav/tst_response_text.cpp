/*
 * Checks how the bytes of an HTTP answer become characters, once as a decoded string and once
 * through an XML reader. Both ways get the body together with its Content-Type value, and a
 * charset named there outranks the XML declaration in the body. Without a charset, XML follows its
 * byte order mark or declaration and otherwise counts as UTF-8, while other types fall back to
 * ISO-8859-1 when the bytes are not valid UTF-8. The tables hold the same text in several
 * encodings, so a wrong choice shows up as wrong letters.
 */
#include "carddav/response_text.h"
#include "tests/support/test_env.h"

#include <QXmlStreamReader>
#include <QtTest>

using namespace quillon;

namespace {

// Writes the byte order mark FF FE and then each UTF-16 unit with its low byte first: ü is U+00FC
// and becomes FC 00. The zero bytes are appended one char at a time, because a C string would end
// at the first of them.
QByteArray utf16le_with_bom(const QString& s) {
    QByteArray out("\xFF\xFE");
    for (const QChar c : s) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// The text of the first element with this local name, as an XML reader fed by add_xml_data sees it.
QString xml_element_text(const QByteArray& body, const QString& content_type, const QString& name,
                         QString* error = nullptr) {
    QXmlStreamReader r;
    add_xml_data(r, body, content_type);
    // After an error atEnd() is true, so broken input ends the loop as well. The function returns
    // at the first match and does not read the rest of the document.
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == name)
            return r.readElementText();
    }
    // Reached only when no element matched. The message is empty if the document was well formed
    // but simply lacks the element.
    if (error)
        *error = r.errorString();
    return QString();
}

}  // namespace

// Two of the tables test decoding and header parsing on plain strings, the third goes through a
// real XML reader. The broken documents need no table because the same check applies to all of
// them.
class TstResponseText : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void decoding_data();
    void decoding();
    void charset_parameter_data();
    void charset_parameter();
    void xml_reader_input_data();
    void xml_reader_input();
    void broken_xml_reports_an_error();
};

void TstResponseText::decoding_data() {
    QTest::addColumn<QString>("content_type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    const QString name = QStringLiteral("Jörg Müller");
    const QByteArray utf8 = name.toUtf8();
    const QByteArray latin1 = name.toLatin1();
    // What the UTF-8 bytes look like when read as ISO-8859-1: ö is C3 B6, and these two bytes read
    // singly are Ã and ¶.
    const QByteArray utf8_as_latin1_text = QStringLiteral("JÃ¶rg MÃ¼ller").toUtf8();

    QTest::newRow("charset named: utf-8") << "text/xml; charset=utf-8" << utf8 << name;
    QTest::newRow("charset named in quotes") << "text/xml; charset=\"utf-8\"" << utf8 << name;
    QTest::newRow("names compare without case") << "TEXT/XML; CHARSET=UTF-8" << utf8 << name;
    // The body is valid UTF-8, yet the named charset is obeyed. The bytes are examined only when
    // no charset is given.
    QTest::newRow("charset named wins over the bytes")
        << "text/vcard; charset=iso-8859-1" << utf8 << QString::fromUtf8(utf8_as_latin1_text);
    // Byte 80 is the euro sign in windows-1252 but a control character in ISO-8859-1, so the two
    // must not be treated as one.
    QTest::newRow("windows-1252 named")
        << "text/plain; charset=windows-1252" << QByteArray("\x80 5") << "€ 5";
    // The literals are split because a hex escape takes in all hex digits that follow, and b is
    // one of them. The invalid byte is replaced and the text around it survives.
    QTest::newRow("named utf-8, invalid byte becomes U+FFFD") << "text/vcard; charset=utf-8"
                                                              << QByteArray(
                                                                     "a\xFF"
                                                                     "b")
                                                              << QString::fromUtf8(
                                                                     "a\xEF\xBF\xBD"
                                                                     "b");
    // Without a charset, XML goes by XML's own rules: UTF-8 unless BOM or declaration say otherwise.
    QTest::newRow("text/xml without charset is UTF-8") << "text/xml" << utf8 << name;
    QTest::newRow("application/xml without charset") << "application/xml" << utf8 << name;
    // The declaration stays in the decoded text although it no longer describes it. A reader given
    // this string must not apply the declaration a second time.
    QTest::newRow("xml declaration ISO-8859-1")
        << "text/xml" << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>") + latin1 + "</a>"
        << QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>") + name +
               QStringLiteral("</a>");
    QTest::newRow("xml UTF-8 byte order mark dropped")
        << "text/xml" << QByteArray("\xEF\xBB\xBF<a/>") << "<a/>";
    QTest::newRow("xml UTF-16 with byte order mark")
        << "application/xml" << utf16le_with_bom(QStringLiteral("<a>ü</a>")) << "<a>ü</a>";
    // A named charset that the decoder does not know: UTF-8, whatever the declaration says.
    QTest::newRow("unknown charset: UTF-8") << "text/xml; charset=no-such-charset" << utf8 << name;
    // The fallback to ISO-8859-1 belongs to answers that name no charset. Here one is named, so
    // the bytes F6 and FC are each replaced instead of being read as ö and ü.
    QTest::newRow("unknown charset: UTF-8, invalid bytes become U+FFFD")
        << "text/vcard; charset=no-such-charset" << latin1 << QStringLiteral("J\uFFFDrg M\uFFFDller");
    QTest::newRow("unknown charset: declaration not consulted")
        << "text/xml; charset=no-such-charset"
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>") + latin1 + "</a>"
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>J\uFFFDrg M\uFFFDller</a>";
    QTest::newRow("+xml type") << "application/vnd.example+xml" << utf8 << name;
    // Cards and other types without charset: UTF-8 when valid, else ISO-8859-1.
    QTest::newRow("text/vcard without charset, UTF-8") << "text/vcard" << utf8 << name;
    // The byte F6 before an r is not valid UTF-8, so the whole body is read as ISO-8859-1, not
    // just the offending bytes.
    QTest::newRow("text/vcard without charset, ISO-8859-1") << "text/vcard" << latin1 << name;
    // A fold that splits "ü" in two is joined before decoding, with or without a charset.
    QTest::newRow("text/vcard folded inside a character")
        << "text/vcard" << QByteArray("NOTE:Gr\xC3\r\n \xBC\xC3\x9F\x65") << QStringLiteral("NOTE:Grüße");
    // This fold is a bare LF with a tab, so both line ends and both kinds of white space are
    // covered. The final e is written as \x65 because a plain e would be taken as another digit of
    // the escape before it.
    QTest::newRow("text/vcard with charset folded inside a character")
        << "text/vcard; charset=utf-8" << QByteArray("NOTE:Gr\xC3\n\t\xBC\xC3\x9F\x65")
        << QStringLiteral("NOTE:Grüße");
    // Both halves of the fold are complete characters, so decoding leaves the fold in place for
    // whoever reads the card. Only a fold that would spoil a character is removed at this stage.
    QTest::newRow("text/vcard fold between characters stays")
        << "text/vcard" << QByteArray("NOTE:Gr\xC3\xBC\r\n \xC3\x9F\x65")
        << QStringLiteral("NOTE:Grü\r\n ße");
    QTest::newRow("text/html without charset, UTF-8") << "text/html" << utf8 << name;
    QTest::newRow("no Content-Type, UTF-8") << "" << utf8 << name;
    QTest::newRow("no Content-Type, ISO-8859-1") << "" << latin1 << name;
    QTest::newRow("application/octet-stream, ISO-8859-1") << "application/octet-stream" << latin1 << name;
    QTest::newRow("ASCII") << "text/plain" << QByteArray("plain") << "plain";
    QTest::newRow("empty body") << "text/xml; charset=utf-8" << QByteArray() << "";
    QTest::newRow("empty body, no type") << "" << QByteArray() << "";
}

void TstResponseText::decoding() {
    QFETCH(QString, content_type);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(decode_response_text(body, content_type), expected);
}

// The charset keeps its letter case, so UTF-8 stays in capitals, while the media type is lowered:
// Text/XML becomes text/xml. Code comparing charset names has to ignore case itself.
void TstResponseText::charset_parameter_data() {
    QTest::addColumn<QString>("content_type");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("media");
    QTest::newRow("plain") << "text/xml; charset=utf-8"
                           << "utf-8"
                           << "text/xml";
    QTest::newRow("quoted, other parameters") << "text/vcard; version=3.0; charset=\"UTF-8\""
                                              << "UTF-8"
                                              << "text/vcard";
    // Blanks are dropped around the media type, around the parameter name and around its value.
    QTest::newRow("blanks") << " Text/XML ;  charset = iso-8859-1 "
                            << "iso-8859-1"
                            << "text/xml";
    QTest::newRow("none") << "application/xml"
                          << ""
                          << "application/xml";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TstResponseText::charset_parameter() {
    QFETCH(QString, content_type);
    QFETCH(QString, charset);
    QFETCH(QString, media);
    QCOMPARE(content_type_charset(content_type), charset);
    QCOMPARE(content_media_type(content_type), media);
}

void TstResponseText::xml_reader_input_data() {
    QTest::addColumn<QString>("content_type");
    QTest::addColumn<QByteArray>("body");
    const QByteArray latin1_declared =
        test::read_fixture(QStringLiteral("http_multistatus_latin1_declared.xml"));
    // Stops here if the fixture has no content, before rows are built from an empty body.
    QVERIFY(!latin1_declared.isEmpty());
    QByteArray utf8_plain = latin1_declared;
    // The search text must match the fixture's first line exactly, including the line break. If it
    // did not, replace() would change nothing and the rows meant to have no declaration would
    // still carry one.
    utf8_plain.replace("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", "");
    utf8_plain = QString::fromLatin1(utf8_plain).toUtf8();
    // Declares ISO-8859-1 over UTF-8 bytes. If the declaration won over the named charset, the
    // reader would return BÃ¼ro KÃ¶ln.
    QByteArray utf8_lying = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + utf8_plain;

    QTest::newRow("no charset: declaration honoured") << "text/xml" << latin1_declared;
    QTest::newRow("no charset, no declaration: UTF-8") << "application/xml" << utf8_plain;
    QTest::newRow("no charset, UTF-8 BOM") << "text/xml" << QByteArray("\xEF\xBB\xBF") + utf8_plain;
    QTest::newRow("named charset wins over the declaration") << "text/xml; charset=\"utf-8\"" << utf8_lying;
    QTest::newRow("named ISO-8859-1") << "text/xml; charset=ISO-8859-1" << latin1_declared;
}

void TstResponseText::xml_reader_input() {
    QFETCH(QString, content_type);
    QFETCH(QByteArray, body);
    QString error;
    // All five rows hold the same document in different encodings, so one expected name serves
    // them all.
    QCOMPARE(xml_element_text(body, content_type, QStringLiteral("displayname"), &error),
             QStringLiteral("Büro Köln"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TstResponseText::broken_xml_reports_an_error() {
    // One document that breaks off, one empty body and one without any markup. None may pass as a
    // document that merely has no elements.
    for (const QByteArray& body : {QByteArray("<d:multistatus xmlns:d=\"DAV:\"><d:response>"), QByteArray(),
                                   QByteArray("not xml at all")}) {
        QXmlStreamReader r;
        add_xml_data(r, body, QStringLiteral("application/xml; charset=utf-8"));
        while (!r.atEnd())
            r.readNext();
        // The loop above also ends for a good document, so only hasError() tells a finished
        // document from a broken one.
        QVERIFY(r.hasError());
    }
}

QTEST_APPLESS_MAIN(TstResponseText)
#include "tst_response_text.moc"
