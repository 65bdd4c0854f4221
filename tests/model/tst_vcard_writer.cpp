/*
 * Checks the text that build_vcard() makes from a ContactRecord. Most cases are table rows:
 * record_from() turns a row's field map into a record, build_vcard() writes it, and body() cuts
 * the result down to the property lines that the row lists. REV depends on the time, so the clock
 * is fixed around each test and the REV line is checked apart from the rest. Other tests pass the
 * written text on to read_vcard_card(), or start from parse_vcard(), to see that values come back
 * unchanged. The photo type chosen from the first bytes is tested directly at the end.
 */
#include <QtTest>

#include <stdexcept>

#include "model/sources.h"
#include "model/vcard_card.h"
#include "model/vcard_reader.h"
#include "model/vcard_writer.h"
#include "tests/support/test_env.h"

using namespace quillon;

namespace {

// Hour, minute and second all have one digit, so the expected REV text 09:05:07 also shows that
// each is padded to two.
const QDateTime WRITTEN_AT(QDate(2025, 1, 31), QTime(9, 5, 7), Qt::UTC);

// Builds the list of label and value maps that record_from() unpacks again. Plain variants are
// used so that a whole record fits into one QVariantMap column. Order and duplicates are kept,
// which the phone row relies on.
QVariantList entries(std::initializer_list<std::pair<const char*, const char*>> items) {
    QVariantList out;
    for (const auto& [label, value] : items) {
        out.append(QVariantMap{{QStringLiteral("label"), QString::fromUtf8(label)},
                               {QStringLiteral("value"), QString::fromUtf8(value)}});
    }
    return out;
}

// The record a table row describes. A name that is no field here throws, so a mistyped row
// fails instead of testing an empty field.
ContactRecord record_from(const QVariantMap& fields) {
    // Maps a field name to a pointer to the member, so one assignment below serves every text
    // field. A field that rows are to set must be entered here or in the list table, or get its
    // own branch below, otherwise the row throws.
    static const QHash<QString, QString ContactRecord::*> texts = {
        {QStringLiteral("uid"), &ContactRecord::uid},
        {QStringLiteral("etag"), &ContactRecord::etag},
        {QStringLiteral("href"), &ContactRecord::href},
        {QStringLiteral("raw_vcard"), &ContactRecord::raw_vcard},
        {QStringLiteral("photo_uri"), &ContactRecord::photo_uri},
        {QStringLiteral("addressbook_name"), &ContactRecord::addressbook_name},
        {QStringLiteral("display_name"), &ContactRecord::display_name},
        {QStringLiteral("first_name"), &ContactRecord::first_name},
        {QStringLiteral("last_name"), &ContactRecord::last_name},
        {QStringLiteral("organization"), &ContactRecord::organization},
        {QStringLiteral("notes"), &ContactRecord::notes},
        {QStringLiteral("birthday"), &ContactRecord::birthday},
        {QStringLiteral("photo_b64"), &ContactRecord::photo_b64},
        {QStringLiteral("rev"), &ContactRecord::rev},
    };
    // The same idea for the label and value lists, kept apart because the member type differs.
    static const QHash<QString, LabelValueList ContactRecord::*> lists = {
        {QStringLiteral("phones"), &ContactRecord::phones},
        {QStringLiteral("emails"), &ContactRecord::emails},
        {QStringLiteral("urls"), &ContactRecord::urls},
        {QStringLiteral("addresses"), &ContactRecord::addresses},
    };
    ContactRecord r;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        // The hash iterator yields the member pointer, so the first star reads the iterator and
        // the .* applies the result to r.
        if (const auto text = texts.constFind(it.key()); text != texts.cend()) {
            r.*(*text) = it->toString();
        } else if (const auto list = lists.constFind(it.key()); list != lists.cend()) {
            // Entries are appended in row order. A key missing from an entry gives an empty
            // string, not an error.
            for (const QVariant& item : it->toList()) {
                const QVariantMap entry = item.toMap();
                (r.*(*list))
                    .append({entry.value(QStringLiteral("label")).toString(),
                             entry.value(QStringLiteral("value")).toString()});
            }
        } else if (it.key() == u"groups") {
            r.groups = it->toStringList();
        } else if (it.key() == u"member_uids") {
            r.member_uids = it->toStringList();
        } else if (it.key() == u"is_group") {
            r.is_group = it->toBool();
        } else {
            throw std::invalid_argument("no such field in the table: " + it.key().toStdString());
        }
    }
    return r;
}

// The lines between VERSION and END, without REV, checking CRLF line ends and the frame.
QStringList body(const QString& text) {
    // A wrong frame is returned as a marker list with the full text. It equals no expected row, so
    // the comparison in cards() fails and its output shows what went wrong.
    if (!text.startsWith(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n")) ||
        !text.endsWith(QStringLiteral("\r\nEND:VCARD\r\n"))) {
        return {QStringLiteral("<bad frame>"), text};
    }
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Two lines go at the front (BEGIN, VERSION) and two at the back (END and the empty piece
    // after the last CRLF). A card with one property splits into 5 pieces, and mid(2, 1) leaves
    // just that property.
    lines = lines.mid(2, lines.size() - 4);
    QStringList out;
    for (const QString& l : lines) {
        // The split has used up all CRLF pairs, so a CR or LF still found here stood alone.
        if (l.contains(QLatin1Char('\r')) || l.contains(QLatin1Char('\n'))) {
            return {QStringLiteral("<stray line end>")};
        }
        // Lines are not unfolded here. A row whose value is long enough to be folded would have to
        // list the continuation lines too.
        if (!l.startsWith(QStringLiteral("REV:"))) {
            out.append(l);
        }
    }
    return out;
}

// One record that meets many writing rules at once: a semicolon in the organisation, a line break
// and a comma in the notes, blanks around a phone number, a second phone of blanks only, and
// umlauts. The fixture file holds its exact output, so a change here needs a matching change
// there.
ContactRecord worked_example() {
    ContactRecord r;
    r.display_name = QStringLiteral("Anna Müller");
    r.first_name = QStringLiteral("Anna");
    r.last_name = QStringLiteral("Müller");
    r.uid = QStringLiteral("5f0c1d2e-3b4a-4c5d-8e9f-0a1b2c3d4e5f");
    r.organization = QStringLiteral("Beispiel AG; Vertrieb");
    r.notes = QStringLiteral("Zeile eins\nZeile zwei, mit Komma");
    r.birthday = QStringLiteral("1980-05-17");
    r.phones = {{QStringLiteral("Mobiltelefon"), QStringLiteral(" +49 170 1234567 ")},
                {QStringLiteral("Arbeit"), QStringLiteral("  ")}};
    // The five text lines stand for street, city, region, postal code and country, in that order.
    // City and region are equal on purpose of the format: each keeps its own place.
    r.addresses = {
        {QStringLiteral("Privat"), QStringLiteral("Hauptstraße 1\nBerlin\nBerlin\n10115\nDeutschland")}};
    // The first group equals the address book name set below, two are padded with blanks and the
    // last is empty, so the filtering and trimming of categories both take part.
    r.groups = {QStringLiteral("Kontakte"), QStringLiteral(" Familie "), QStringLiteral(" Freunde "),
                QString()};
    r.addressbook_name = QStringLiteral("Kontakte");
    return r;
}

QString b64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// The length is given because the data holds NUL bytes. Without it the array would end at the
// first NUL, after the 8 signature bytes, instead of holding all 16.
const QByteArray PNG_BYTES("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name without that ending, which then runs once per row.
class TstVCardWriter : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Runs before every test and every table row, so a test that sets its own clock, as
    // rev_from_the_clock() does, cannot affect the next one.
    void init() {
        set_clock([] { return WRITTEN_AT; });
    }
    void cleanup() { set_clock({}); }

    void worked_example_is_byte_exact() {
        const ContactRecord r = worked_example();
        // The copy is compared after the call, as building a card must leave the record as it was.
        const ContactRecord before = r;
        const QString text = build_vcard(r);
        // The comparison is on UTF-8 bytes, so the encoding of umlauts, the CRLF line ends and the
        // place of each fold all count.
        QCOMPARE(text.toUtf8(), test::read_fixture(QStringLiteral("writer_worked_example.vcf")));
        QCOMPARE(r, before);
    }

    // Each row gives the fields to set, the photo switch and the exact lines in the order written.
    // Properties are expected in alphabetical order by name, for example ADR, FN, N or FN, N,
    // PHOTO, so a new row must list them that way.
    void cards_data() {
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<bool>("include_photo");
        QTest::addColumn<QStringList>("lines");  // between VERSION and END, REV left out

        // FN and N are written even for an empty record. FN falls back to a fixed text, and N
        // keeps its four semicolons for five empty components.
        QTest::newRow("nothing set") << QVariantMap{} << true
                                     << QStringList{QStringLiteral("FN:Ohne Namen"),
                                                    QStringLiteral("N:;;;;")};
        // Without any name the organisation serves as FN, and it still gets its own ORG line.
        QTest::newRow("only an organisation")
            << QVariantMap{{QStringLiteral("organization"), QStringLiteral("Beispiel GmbH")}} << true
            << QStringList{QStringLiteral("FN:Beispiel GmbH"), QStringLiteral("N:;;;;"),
                           QStringLiteral("ORG:Beispiel GmbH")};
        // Two blanks count as a name that is set. If the writer trimmed before testing for empty,
        // the fallback text would appear instead.
        QTest::newRow("display name of blanks stays")
            << QVariantMap{{QStringLiteral("display_name"), QStringLiteral("  ")}} << true
            << QStringList{QStringLiteral("FN:  "), QStringLiteral("N:;;;;")};
        // "Anna " and " Meier" are joined with one more blank, which makes three in FN. N puts the
        // last name first and keeps the blanks of both parts.
        QTest::newRow("names not trimmed")
            << QVariantMap{{QStringLiteral("first_name"), QStringLiteral("Anna ")},
                           {QStringLiteral("last_name"), QStringLiteral(" Meier")}}
            << true << QStringList{QStringLiteral("FN:Anna   Meier"), QStringLiteral("N: Meier;Anna ;;;")};
        // Six entries give five lines, as the first number is blank. Only the outer blanks of "
        // 030  123 " go, the two inside stay. Labels are known in German and English: "Arbeit"
        // gives WORK,VOICE and "Mobile" gives CELL.
        QTest::newRow("phones: blank skipped, trimmed, empty label VOICE, duplicates kept")
            << QVariantMap{{QStringLiteral("phones"), entries({{"Mobiltelefon", "  "},
                                                               {"", " 030  123 "},
                                                               {"Arbeit", "1"},
                                                               {"Arbeit", "1"},
                                                               {"Mobile", "2"},
                                                               {"Fax", "3"}})}}
            << true
            << QStringList{QStringLiteral("FN:Ohne Namen"),           QStringLiteral("N:;;;;"),
                           QStringLiteral("TEL;TYPE=VOICE:030  123"), QStringLiteral("TEL;TYPE=WORK,VOICE:1"),
                           QStringLiteral("TEL;TYPE=WORK,VOICE:1"),   QStringLiteral("TEL;TYPE=CELL:2"),
                           QStringLiteral("TEL;TYPE=FAX:3")};
        // An empty label means different things here: an e-mail then has INTERNET alone, while a
        // website gets HOME. The comma in the first address of a website is escaped with a
        // backslash.
        QTest::newRow("e-mails and websites")
            << QVariantMap{{QStringLiteral("emails"),
                            entries({{"", "a@x.example"}, {"Privat", " b@x.example "}, {"Work", " "}})},
                           {QStringLiteral("urls"),
                            entries({{"", "https://x.example/a,b"}, {"Arbeit", "https://w.example"}})}}
            << true
            << QStringList{QStringLiteral("EMAIL;TYPE=INTERNET:a@x.example"),
                           QStringLiteral("EMAIL;TYPE=HOME,INTERNET:b@x.example"),
                           QStringLiteral("FN:Ohne Namen"),
                           QStringLiteral("N:;;;;"),
                           QStringLiteral("URL;TYPE=HOME:https://x.example/a\\,b"),
                           QStringLiteral("URL;TYPE=WORK:https://w.example")};
        // An ADR value has seven components. The first two stay empty, the text lines fill the
        // places from the third on, and the missing ones are still written as empty, hence the
        // three semicolons at the end.
        QTest::newRow("address of two lines")
            << QVariantMap{{QStringLiteral("addresses"), entries({{"Arbeit", "Hauptstraße 1\nBerlin"}})}}
            << true
            << QStringList{QStringLiteral("ADR;TYPE=WORK:;;Hauptstraße 1;Berlin;;;"),
                           QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;")};
        // The five places after the two empty ones take a to e, and f has none left. CR LF must
        // count as one break: taken as two, it would put an empty line between a and b and move
        // all that follows.
        QTest::newRow("address: sixth line dropped, CR LF, CR and U+2028 split, lines trimmed")
            << QVariantMap{{QStringLiteral("addresses"), entries({{"", " a \r\nb\rc\u2028d\ne\nf"}})}} << true
            << QStringList{QStringLiteral("ADR;TYPE=HOME:;;a;b;c;d;e"), QStringLiteral("FN:Ohne Namen"),
                           QStringLiteral("N:;;;;")};
        // The empty third line holds the place of the region. If empty lines were skipped, 10115
        // would land in the region and the country in the postal code.
        QTest::newRow("address without region keeps its places")
            << QVariantMap{{QStringLiteral("addresses"),
                            entries({{"Privat", "Hauptstr. 1\nBerlin\n\n10115\nDeutschland"}})}}
            << true
            << QStringList{QStringLiteral("ADR;TYPE=HOME:;;Hauptstr. 1;Berlin;;10115;Deutschland"),
                           QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;")};
        // The text starts with a line break, so the street is empty and Berlin stays in the city.
        // The fifth line is missing, which leaves an empty country after the last semicolon.
        QTest::newRow("address without street keeps its places")
            << QVariantMap{{QStringLiteral("addresses"), entries({{"Privat", "\nBerlin\n\n10115"}})}} << true
            << QStringList{QStringLiteral("ADR;TYPE=HOME:;;;Berlin;;10115;"), QStringLiteral("FN:Ohne Namen"),
                           QStringLiteral("N:;;;;")};
        // All lines are blank after trimming, so no ADR line is written, rather than one of bare
        // semicolons.
        QTest::newRow("address of blanks skipped")
            << QVariantMap{{QStringLiteral("addresses"), entries({{"Privat", " \n \t"}})}} << true
            << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;")};
        // " Kontakte " is trimmed first and then equals the book name, so it goes too. "kontakte"
        // differs in case and stays, both times. The comma inside "A,B" is escaped, as a bare
        // comma separates two categories.
        QTest::newRow("categories: book name and empty groups dropped, case counts")
            << QVariantMap{{QStringLiteral("groups"),
                            QStringList{QStringLiteral("Kontakte"), QStringLiteral(" Kontakte "),
                                        QStringLiteral(""), QStringLiteral("kontakte"), QStringLiteral("A,B"),
                                        QStringLiteral("kontakte")}},
                           {QStringLiteral("addressbook_name"), QStringLiteral("Kontakte")}}
            << true
            << QStringList{QStringLiteral("CATEGORIES:kontakte,A\\,B,kontakte"),
                           QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;")};
        // When the filter leaves nothing, the whole CATEGORIES line is left out.
        QTest::newRow("no group left, no categories")
            << QVariantMap{{QStringLiteral("groups"),
                            QStringList{QStringLiteral("Kontakte"), QStringLiteral("  ")}},
                           {QStringLiteral("addressbook_name"), QStringLiteral("Kontakte")}}
            << true << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;")};
        // A date with one-digit month and day is padded, so 1990-1-5 becomes 1990-01-05.
        QTest::newRow("birthday storage form")
            << QVariantMap{{QStringLiteral("birthday"), QStringLiteral(" 1990-1-5 ")}} << true
            << QStringList{QStringLiteral("BDAY:1990-01-05"), QStringLiteral("FN:Ohne Namen"),
                           QStringLiteral("N:;;;;")};
        // Text that is no such date is not lost: it is written as it stands, with the outer blanks
        // removed.
        QTest::newRow("birthday free text")
            << QVariantMap{{QStringLiteral("birthday"), QStringLiteral(" 5. Mai ")}} << true
            << QStringList{QStringLiteral("BDAY:5. Mai"), QStringLiteral("FN:Ohne Namen"),
                           QStringLiteral("N:;;;;")};
        QTest::newRow("blank birthday")
            << QVariantMap{{QStringLiteral("birthday"), QStringLiteral("  ")}} << true
            << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;")};
        // The group flag, the member list and the stored raw card leave no trace in the output.
        // The record's own rev of 2020 is not used either: cards() looks for the clock's time in
        // this row as well.
        QTest::newRow("group card loses kind and members")
            << QVariantMap{{QStringLiteral("display_name"), QStringLiteral("Team")},
                           {QStringLiteral("is_group"), true},
                           {QStringLiteral("member_uids"),
                            QStringList{QStringLiteral("a"), QStringLiteral("b")}},
                           {QStringLiteral("rev"), QStringLiteral("2020-01-01T00:00:00Z")},
                           {QStringLiteral("raw_vcard"),
                            QStringLiteral("BEGIN:VCARD\r\nKIND:group\r\nEND:VCARD")}}
            << true << QStringList{QStringLiteral("FN:Team"), QStringLiteral("N:;;;;")};

        // Photo cases.
        const QString jpeg = b64(QByteArray("\xff\xd8\xff\xe0 jpeg data"));
        // The same picture as in the JPEG row, so only the switch can be the reason for the
        // missing line.
        QTest::newRow("include_photo false")
            << QVariantMap{{QStringLiteral("photo_b64"), jpeg}} << false
            << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;")};
        // An empty text gives no PHOTO line, in contrast to the rows of blanks and of = signs,
        // which give one with an empty value.
        QTest::newRow("empty photo text")
            << QVariantMap{{QStringLiteral("photo_b64"), QStringLiteral("")}} << true
            << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;")};
        QTest::newRow("jpeg photo") << QVariantMap{{QStringLiteral("photo_b64"), jpeg}} << true
                                    << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;"),
                                                   QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + jpeg};
        // White space inside the Base64 text is removed before writing, so no line break from the
        // record can split the card. The bytes match no known signature, which gives JPEG.
        QTest::newRow("photo text with breaks and blanks becomes one canonical line")
            << QVariantMap{{QStringLiteral("photo_b64"), QStringLiteral("SGFs\r\nbG8g V2Vs\ndA==")}} << true
            << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;"),
                           QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:SGFsbG8gV2VsdA==")};
        // Seven characters are one short of two groups of four. The picture is left out instead of
        // being padded or cut.
        QTest::newRow("photo ending inside a group")
            << QVariantMap{{QStringLiteral("photo_b64"), QStringLiteral("SGFsbG8")}} << true
            << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;")};
        // One foreign character rejects the whole picture. Skipping just that character would
        // leave valid Base64 and so a PHOTO line.
        QTest::newRow("photo with non-ASCII")
            << QVariantMap{{QStringLiteral("photo_b64"), QStringLiteral("SGFs\u00e4bG8=")}} << true
            << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;")};
        // The text is not empty, but nothing remains once the blanks are gone. The line is written
        // all the same, with no value.
        QTest::newRow("photo of blanks")
            << QVariantMap{{QStringLiteral("photo_b64"), QStringLiteral("   ")}} << true
            << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;"),
                           QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:")};
        QTest::newRow("photo of = signs")
            << QVariantMap{{QStringLiteral("photo_b64"), QStringLiteral("====")}} << true
            << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;"),
                           QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:")};
        // The colon and the dots are not in the Base64 alphabet, so the text is rejected and the
        // link is not written as a picture.
        QTest::newRow("link in the photo text is no picture")
            << QVariantMap{{QStringLiteral("photo_b64"), QStringLiteral("https://p.example/abc/d.jpg")}}
            << true << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;")};
        // The type is taken from the decoded bytes, as the record has no field for it.
        QTest::newRow("png photo says PNG")
            << QVariantMap{{QStringLiteral("photo_b64"), b64(PNG_BYTES)}} << true
            << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;"),
                           QStringLiteral("PHOTO;ENCODING=b;TYPE=PNG:") + b64(PNG_BYTES)};
        QTest::newRow("gif photo says GIF")
            << QVariantMap{{QStringLiteral("photo_b64"), b64("GIF89a\x01\x00\x01\x00")}} << true
            << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;"),
                           QStringLiteral("PHOTO;ENCODING=b;TYPE=GIF:") + b64("GIF89a\x01\x00\x01\x00")};
        // Four of the eight signature bytes are not enough for PNG, so the fallback type applies.
        QTest::newRow("truncated png signature is JPEG")
            << QVariantMap{{QStringLiteral("photo_b64"), b64("\x89PNG")}} << true
            << QStringList{QStringLiteral("FN:Ohne Namen"), QStringLiteral("N:;;;;"),
                           QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + b64("\x89PNG")};
    }
    void cards() {
        QFETCH(QVariantMap, fields);
        QFETCH(bool, include_photo);
        QFETCH(QStringList, lines);
        const ContactRecord r = record_from(fields);
        const QString text = build_vcard(r, include_photo);
        QCOMPARE(body(text), lines);
        // body() drops REV, so it is checked here for every row. The CRLF on both sides makes sure
        // that it is a line of its own.
        QVERIFY(text.contains(QStringLiteral("\r\nREV:2025-01-31T09:05:07Z\r\n")));
    }

    // The program's own cards are read back with the same components by the structured reading.
    void written_address_reads_back_in_place() {
        ContactRecord r;
        // City and region are empty, so the postal code is the fourth text line. The components
        // below count from 0, and since 0 and 1 are not filled from the text, the street is 2 and
        // the postal code 5.
        r.addresses = {{QStringLiteral("Privat"), QStringLiteral("Hauptstr. 1\n\n\n10115\nDeutschland")}};
        const VCard c = read_vcard_card(build_vcard(r));
        const VCardProperty* adr = c.first(QStringLiteral("ADR"));
        // QVERIFY leaves the test when the property is missing, so the lines below never use a
        // null pointer.
        QVERIFY(adr);
        QCOMPARE(adr->component(2), QStringLiteral("Hauptstr. 1"));
        QCOMPARE(adr->component(3), QString());
        QCOMPARE(adr->component(4), QString());
        QCOMPARE(adr->component(5), QStringLiteral("10115"));
        QCOMPARE(adr->component(6), QStringLiteral("Deutschland"));
    }

    // Reading a card and writing it again keeps every address component in its place.
    void addresses_survive_read_and_write_data() {
        // The column holds the line both as input and as expected output. A row must therefore use
        // the writer's own form: its TYPE spelling and all seven components, with the empty ones
        // at the end.
        QTest::addColumn<QString>("adr");
        QTest::newRow("full") << "ADR;TYPE=HOME:;;Hauptstr. 1;Berlin;Berlin;10115;Deutschland";
        QTest::newRow("without region") << "ADR;TYPE=HOME:;;Hauptstr. 1;Berlin;;10115;Deutschland";
        QTest::newRow("without street") << "ADR;TYPE=WORK:;;;Berlin;;10115;";
        // Four empty places come before the country. They must survive as empty lines in the
        // record's address text, or the country would come back as the street.
        QTest::newRow("only a country") << "ADR;TYPE=HOME:;;;;;;Deutschland";
        QTest::newRow("street and city") << "ADR;TYPE=HOME:;;Hauptstr. 1;Berlin;;;";
    }
    void addresses_survive_read_and_write() {
        QFETCH(QString, adr);
        const ContactRecord r = parse_vcard(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\n") + adr +
                                            QStringLiteral("\r\nEND:VCARD\r\n"));
        QCOMPARE(r.addresses.size(), 1);
        // The line is searched for whole, so a row must be short enough not to be folded, which
        // means at most 75 bytes.
        QVERIFY(build_vcard(r).contains(QStringLiteral("\r\n") + adr + QStringLiteral("\r\n")));
    }

    void long_values_fold_and_photo_stays_whole() {
        ContactRecord r;
        // "Grüße " has 6 characters but 8 bytes in UTF-8, so the note is 320 bytes long. A writer
        // that counted characters would make lines that break the byte limit checked below.
        r.notes = QString::fromUtf8("Grüße ").repeated(40);
        // 3000 bytes give 4000 Base64 characters without padding, far beyond the length at which
        // other lines are folded.
        r.photo_b64 = b64(QByteArray(3000, 'x'));
        const QString text = build_vcard(r);
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        for (const QString& l : lines) {
            if (!l.startsWith(QStringLiteral("PHOTO"))) {
                // The size is in bytes without the CRLF. Continuation lines are checked as well,
                // with their leading blank counted.
                QVERIFY2(l.toUtf8().size() <= 75, qPrintable(l));
            }
        }
        // The CRLF right after the value shows that the picture was written in one piece.
        QVERIFY(text.contains(QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:") + r.photo_b64 +
                              QStringLiteral("\r\n")));
        // Reading back must join the folded pieces without loss. The note ends in a blank, so
        // trimming on either side would show up, as would a fold that damaged a two-byte letter.
        QCOMPARE(read_vcard_card(text).first(QStringLiteral("NOTE"))->text(), r.notes);
    }

    // REV comes from the clock, once per call, and the rest of the text stays the same.
    void rev_from_the_clock() {
        const ContactRecord r = worked_example();
        const QString first = build_vcard(r);
        set_clock([] { return WRITTEN_AT.addSecs(1); });
        const QString second = build_vcard(r);
        QVERIFY(second.contains(QStringLiteral("\r\nREV:2025-01-31T09:05:08Z\r\n")));
        QVERIFY(first != second);
        // replace() changes the string it is called on, so it works on a copy. Once the one time
        // is set back, the texts must be equal, which shows that nothing but REV depends on the
        // clock.
        QCOMPARE(QString(second).replace(QStringLiteral("09:05:08Z"), QStringLiteral("09:05:07Z")), first);
        // A clock in another zone is written in UTC.
        set_clock([] { return QDateTime(QDate(2025, 1, 31), QTime(10, 5, 7), QTimeZone(3600)); });
        // 10:05:07 in a zone 3600 seconds ahead is 09:05:07 in UTC.
        QVERIFY(build_vcard(r).contains(QStringLiteral("\r\nREV:2025-01-31T09:05:07Z\r\n")));
    }

    // REV stands before TEL and URL and after PHOTO: the editor inserts carried PHOTO lines before it.
    void rev_position() {
        ContactRecord r;
        r.phones = {{QString(), QStringLiteral("1")}};
        r.urls = {{QString(), QStringLiteral("u")}};
        r.photo_b64 = b64("abc");
        const QString text = build_vcard(r);
        // Searching with the CRLF in front finds a name only at the start of a line, never inside
        // a value.
        const qsizetype photo = text.indexOf(QStringLiteral("\r\nPHOTO"));
        const qsizetype rev = text.indexOf(QStringLiteral("\r\nREV:"));
        const qsizetype tel = text.indexOf(QStringLiteral("\r\nTEL"));
        // indexOf() gives -1 for a missing line. The chain of comparisons fails in that case too,
        // whichever of the three is absent.
        QVERIFY(photo > 0 && photo < rev && rev < tel);
    }

    // PNG and GIF are recognised by their first bytes, and whatever else comes in, even nothing at
    // all, is called JPEG.
    void photo_type_by_signature_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("type");
        QTest::newRow("png") << PNG_BYTES << "PNG";
        QTest::newRow("gif87a") << QByteArray("GIF87a..") << "GIF";
        QTest::newRow("gif89a") << QByteArray("GIF89a") << "GIF";
        QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff") << "JPEG";
        QTest::newRow("empty") << QByteArray() << "JPEG";
        // The length is needed for the four NUL bytes in the middle. WebP has no type of its own
        // here and falls back to JPEG.
        QTest::newRow("webp") << QByteArray("RIFF\0\0\0\0WEBP", 12) << "JPEG";
        // The signature is compared byte by byte, so case matters.
        QTest::newRow("gif lower case") << QByteArray("gif89a") << "JPEG";
    }
    void photo_type_by_signature() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, type);
        QCOMPARE(_photo_type_for_bytes(bytes), type);
    }
};

// No application object is created, so tests in this class cannot rely on one.
QTEST_APPLESS_MAIN(TstVCardWriter)
#include "tst_vcard_writer.moc"
