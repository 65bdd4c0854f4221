/*
 * Checks the reduced vCard reading that takes over when the structured one refuses a card. The
 * extract rows call fallback_extract directly and pin how it matches raw lines, while the other
 * tests go through parse_vcard and look at the finished ContactRecord. Those cards have to stay
 * unacceptable to the structured reading, otherwise the wrong path would be tested. A numbered uid
 * source is installed before and removed after each test function and data row, so an expected uid
 * such as new-uid-1 does not depend on the order of the tests.
 */
#include <QtTest>

#include "model/sources.h"
#include "model/vcard_fallback.h"
#include "model/vcard_reader.h"
#include "tests/support/model_test_util.h"

using namespace quillon;

using test::flat;

namespace {

// A card without END:VCARD: the structured reading refuses it, so parse_vcard
// takes the fallback path.
QString broken_card(const QStringList& lines) {
    // Joins with a bare LF and ends the last line with one too, so rows that need CR LF or a lone
    // CR write out their whole text instead.
    return QStringLiteral("BEGIN:VCARD\nVERSION:3.0\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace

class TstVCardFallback : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Qt Test calls this before every data row as well. Numbering has to start again here:
    // uid_note_birthday uses up two uids, and quoted_printable_fixture still expects new-uid-1.
    void init() { uids_.install(); }
    void cleanup() { uids_.remove(); }

    // The values of a row must follow the order of these columns. Qt Test turns a plain literal
    // into a QString, so no wrapping is needed for these three.
    void extract_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << "BEGIN:VCARD\nFN:Anna Meier\nEND:VCARD"
                               << "FN"
                               << "Anna Meier";
        QTest::newRow("small letters with parameter") << "fn;charset=utf-8:Anna\n"
                                                      << "FN"
                                                      << "Anna";
        // The key must stand at the start of a line. The prefix "item1." moves FN away from there,
        // so the result is empty.
        QTest::newRow("grouped property is not found") << "X:1\nitem1.FN:Anna\n"
                                                       << "FN"
                                                       << "";
        // After the key only a colon or the semicolon of a parameter may follow, otherwise "FN"
        // would already match in "FNX:nein".
        QTest::newRow("FN does not find FNX") << "FNX:nein\nFN:ja\n"
                                              << "FN"
                                              << "ja";
        QTest::newRow("N skips NOTE, NICKNAME and NAME")
            << "NOTE:Hallo\nNICKNAME:Anni\nNAME:x\nN:Meier;Anna\n"
            << "N"
            << "Meier;Anna";
        QTest::newRow("only the first physical line") << "FN:Anna\n  Maria\n"
                                                      << "FN"
                                                      << "Anna";
        // The value runs up to the LF and therefore still includes the CR, which the trimming
        // takes off.
        QTest::newRow("CR LF: the CR is trimmed") << "FN:Anna\r\nN:x\r\n"
                                                  << "FN"
                                                  << "Anna";
        // A value needs at least one character before the LF. "FN:" has none, so it is no match
        // and the next FN line supplies the result.
        QTest::newRow("empty LF value: the search goes on") << "FN:\nFN:Anna\n"
                                                            << "FN"
                                                            << "Anna";
        // Unlike the row above, the CR is a character before the LF. The first FN line matches,
        // its value trims to nothing, and "Anna" is not reached.
        QTest::newRow("empty CR LF value counts") << "FN:\r\nFN:Anna\r\n"
                                                  << "FN"
                                                  << "";
        // Only an LF starts a new line here. After a lone CR, "N:" is still in the middle of the
        // FN line.
        QTest::newRow("lone CR: only the first line") << "FN:Anna\rN:Meier;Anna\r"
                                                      << "N"
                                                      << "";
        // The parameter part reaches up to the next colon, even over an LF: ";A=b\nc" is skipped
        // and "Text" remains.
        QTest::newRow("parameters may cross line ends") << "X:1\nNOTE;A=b\nc:Text\n"
                                                        << "NOTE"
                                                        << "Text";
        QTest::newRow("escapes are kept") << "UID:abc\\,def\n"
                                          << "UID"
                                          << "abc\\,def";
        QTest::newRow("key is literal") << "A.B:x\nAxB:y\n"
                                        << "A.B"
                                        << "x";
        // Covers both ends at once: a match at offset zero with no LF before it, and a value
        // closed by the end of the text.
        QTest::newRow("first line of the text") << "UID:42"
                                                << "UID"
                                                << "42";
        QTest::newRow("missing") << "FN:Anna\n"
                                 << "BDAY"
                                 << "";
        QTest::newRow("empty text") << ""
                                    << "FN"
                                    << "";
    }
    void extract() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // QString compares null and empty as equal, so "" stands both for a missing key and for a
        // value that trims to nothing.
        QCOMPARE(fallback_extract(text, key), expected);
    }

    void names_data() {
        test::add_name_columns();

        // After the text come display name, first name, last name and organisation. The third
        // component of N joins the first name, giving "Anna Lena", while the display name is taken
        // from FN and lacks "Lena".
        QTest::newRow("N with additional names and FN")
            << broken_card({QStringLiteral("N:Meier;Anna;Lena"), QStringLiteral("FN:Anna Meier")})
            << "Anna Meier"
            << "Anna Lena"
            << "Meier"
            << "";
        // Without FN the display name is put together from N, first name before last name.
        QTest::newRow("NOTE before N")
            << broken_card({QStringLiteral("NOTE:Hallo"), QStringLiteral("N:Meier;Anna")}) << "Anna Meier"
            << "Anna"
            << "Meier"
            << "";
        // FN is not split to fill in the first and last name.
        QTest::newRow("no N: names stay empty")
            << broken_card({QStringLiteral("NOTE:Hallo"), QStringLiteral("FN:Anna Meier")}) << "Anna Meier"
            << ""
            << ""
            << "";
        // The fallback does not unfold name lines, so the continuation "  Maria" is lost.
        QTest::newRow("folded FN keeps its first line")
            << broken_card({QStringLiteral("FN:Anna"), QStringLiteral("  Maria")}) << "Anna"
            << ""
            << ""
            << "";
        // The empty middle component is left out instead of giving "Firma /  / Abteilung". With
        // neither FN nor N, the organisation also serves as display name.
        QTest::newRow("ORG without names")
            << broken_card({QStringLiteral("ORG:Firma;;Abteilung")}) << "Firma / Abteilung"
            << ""
            << ""
            << "Firma / Abteilung";
        // An escaped semicolon belongs to its component.
        QTest::newRow("escaped semicolon in N")
            << broken_card({QStringLiteral("N:Doe\\;Smith;John")}) << "John Doe;Smith"
            << "John"
            << "Doe;Smith"
            << "";
        // Splitting has to come before unescaping: "A\;B;C\,D" splits into "A\;B" and "C\,D",
        // which then become "A;B" and "C,D".
        QTest::newRow("escaped semicolon in ORG")
            << broken_card({QStringLiteral("ORG:A\\;B;C\\,D")}) << "A;B / C,D"
            << ""
            << ""
            << "A;B / C,D";
        // The card holds two backslashes before the semicolon. They form one escaped backslash, so
        // the semicolon is a real separator and the last name is "Doe\".
        QTest::newRow("escaped backslash before a semicolon still splits")
            << broken_card({QStringLiteral("N:Doe\\\\;John")}) << "John Doe\\"
            << "John"
            << "Doe\\"
            << "";
        QTest::newRow("escapes undone in FN") << broken_card({QStringLiteral("FN:M\\, A")}) << "M, A"
                                              << ""
                                              << ""
                                              << "";
        QTest::newRow("nothing at all") << QString() << "Unbekannter Kontakt"
                                        << ""
                                        << ""
                                        << "";
        // To the fallback this text is a single line starting with BEGIN, so neither FN nor N is
        // found and the default name remains.
        QTest::newRow("lone CR finds nothing after the first line") << "BEGIN:VCARD\rFN:Anna\rN:Meier;Anna\r"
                                                                    << "Unbekannter Kontakt"
                                                                    << ""
                                                                    << ""
                                                                    << "";
        // The first FN counts as present but empty, so the later "FN:Anna Maria" is ignored and N
        // supplies the name.
        QTest::newRow("empty CR LF FN: name from N")
            << "BEGIN:VCARD\r\nFN:\r\nN:Meier;Anna\r\nFN:Anna Maria\r\n"
            << "Anna Meier"
            << "Anna"
            << "Meier"
            << "";
    }
    void names() {
        QFETCH(QString, text);
        test::compare_names(parse_vcard(text));
    }

    void uid_note_birthday() {
        ContactRecord r = parse_vcard(
            broken_card({QStringLiteral("UID:abc\\,def"), QStringLiteral("NOTE:Zeile 1\\nZeile 2"),
                         QStringLiteral("BDAY:1980-01-15")}));
        // The uid keeps its backslash as written, whereas the escapes in the note are undone.
        QCOMPARE(r.uid, QStringLiteral("abc\\,def"));
        QCOMPARE(r.notes, QStringLiteral("Zeile 1\nZeile 2"));
        QCOMPARE(r.birthday, QStringLiteral("1980-01-15"));

        // A birthday that is no date is kept as free text, only trimmed.
        r = parse_vcard(broken_card({QStringLiteral("FN:Anna"), QStringLiteral("BDAY: im Mai ")}));
        QCOMPARE(r.birthday, QStringLiteral("im Mai"));
        // This is the first number although a card was parsed before: that card had its own UID
        // and did not use the source.
        QCOMPARE(r.uid, QStringLiteral("new-uid-1"));
        // Every parse of a card without UID takes a fresh number, so reading the same card again
        // gives a different uid.
        QCOMPARE(parse_vcard(broken_card({QStringLiteral("FN:Anna")})).uid, QStringLiteral("new-uid-2"));
    }

    // Only the fields the fallback knows are set; the rest keeps its defaults.
    void reduced_record() {
        const QString text = broken_card(
            {QStringLiteral("FN:Anna"), QStringLiteral("item1.TEL:+49 30 1"),
             QStringLiteral("item1.X-ABLabel:_$!<Main>!$_"), QStringLiteral("EMAIL:a@example.org"),
             QStringLiteral("URL:https://example.org"), QStringLiteral("ADR:;;Weg 1;Ort"),
             QStringLiteral("CATEGORIES:Familie"), QStringLiteral("REV:2024-01-01"),
             QStringLiteral("KIND:group"), QStringLiteral("PHOTO:https://example.org/p.jpg")});
        const ContactRecord r = parse_vcard(text);
        // The untouched text stays with the record, so properties the fallback drops, such as ADR
        // or PHOTO, can still be found there.
        QCOMPARE(r.raw_vcard, text);
        // Phones are found in spite of the "item1." prefix that fallback_extract does not accept,
        // and the label of the same group is decoded from "Main".
        QCOMPARE(flat(r.phones), QStringList{QStringLiteral("Hauptnummer=+49 30 1")});
        // Without a type or label the entry gets the default name of its kind, here and for the
        // URL below.
        QCOMPARE(flat(r.emails), QStringList{QStringLiteral("E-Mail=a@example.org")});
        QCOMPARE(flat(r.urls), QStringList{QStringLiteral("Webseite=https://example.org")});
        QVERIFY(r.addresses.isEmpty());
        QVERIFY(r.groups.isEmpty());
        QVERIFY(r.rev.isEmpty());
        QVERIFY(!r.is_group);
        QVERIFY(r.photo_b64.isEmpty());
        QVERIFY(r.photo_uri.isEmpty());
        QVERIFY(r.first_name.isEmpty());
        QVERIFY(r.last_name.isEmpty());
    }

    // A refused 2.1 card shows its quoted-printable values decoded, soft breaks joined.
    void quoted_printable_fixture() {
        QString text = test::fixture_text("reader_vcard21_quoted_printable.vcf");
        // The added line has no colon, which makes the structured reading refuse the card. It ends
        // in an LF, so BDAY still begins a line and can be found.
        text.replace(QStringLiteral("BDAY:"), QStringLiteral("kaputt\nBDAY:"));
        const ContactRecord r = parse_vcard(text);
        // "Mueller" here and "Müller" below show that the display name comes from FN and is not
        // rebuilt from N.
        QCOMPARE(r.display_name, QStringLiteral("Hans Mueller"));
        QCOMPARE(r.last_name, QString::fromUtf8("Müller"));
        QCOMPARE(r.first_name, QStringLiteral("Hans"));
        QCOMPARE(flat(r.phones), (QStringList{QStringLiteral("Mobiltelefon=+49 171 2345678"),
                                              QStringLiteral("Arbeit=+49 89 123456")}));
        QCOMPARE(flat(r.emails), QStringList{QStringLiteral("E-Mail=hans@example.net")});
        // The decoded note keeps its CR LF, while a backslash-n escape becomes a single LF in
        // uid_note_birthday.
        QCOMPARE(r.notes, QStringLiteral("Erste Zeile\r\nzweite Zeile"));
        QCOMPARE(r.birthday, QStringLiteral("1980-01-15"));
        QCOMPARE(r.uid, QStringLiteral("new-uid-1"));
    }

  private:
    test::NumberedUids uids_;
};

// Runs without an application object, so the code under test must not depend on one.
QTEST_APPLESS_MAIN(TstVCardFallback)
#include "tst_vcard_fallback.moc"
