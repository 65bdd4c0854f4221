/*
 * Tests reading labelled phones, e-mails and links straight from the text of a vCard. Each table
 * row builds a card from its lines and compares the result as "label=value" strings, so label,
 * value and order are checked together. A label comes from the X-ABLabel line of the same group if
 * there is one, else from the TYPE parameters, else from a default. The last test runs one fixture
 * through the separate calls and through the single pass over unfolded lines, which have to agree.
 */
#include <QtTest>

#include "model/raw_extract.h"
#include "model/vcard_lines.h"
#include "tests/support/model_test_util.h"

using namespace quillon;

using test::card;
using test::flat;

class TstRawExtract : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // The expected labels are German because known types and Apple codes are translated: CELL
    // gives Mobiltelefon, HOME Privat and WORK Arbeit. Free text such as Ferienhaus is kept.
    void phones_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("apple code after the line") << card({QStringLiteral("item1.TEL:+49 30 1234"),
                                                            QStringLiteral("item1.X-ABLabel:_$!<Other>!$_")})
                                                   << QStringList{QStringLiteral("Sonstiges=+49 30 1234")};
        // With the row above, this shows that the order within a group does not matter. All labels
        // have to be known before the first phone gets its own.
        QTest::newRow("apple code before the line") << card({QStringLiteral("item1.X-ABLabel:_$!<Other>!$_"),
                                                             QStringLiteral("item1.TEL:+49 30 1234")})
                                                    << QStringList{QStringLiteral("Sonstiges=+49 30 1234")};
        QTest::newRow("group label wins over TYPE") << card({QStringLiteral("item2.TEL;TYPE=CELL:0171 1"),
                                                             QStringLiteral("item2.X-ABLabel:Ferienhaus")})
                                                    << QStringList{QStringLiteral("Ferienhaus=0171 1")};
        // The group key is compared trimmed and without case, so "ITEM1" and "item1 " are one
        // group.
        QTest::newRow("group names match without case and blanks")
            << card({QStringLiteral("ITEM1.TEL:1"), QStringLiteral("item1 .X-ABLabel:_$!<Fax>!$_")})
            << QStringList{QStringLiteral("Fax=1")};
        // An empty label counts as none. If it won over TYPE, the phone would lose the label
        // Privat.
        QTest::newRow("empty apple label leaves TYPE to decide")
            << card({QStringLiteral("item1.TEL;TYPE=HOME:1"), QStringLiteral("item1.X-ABLabel:")})
            << QStringList{QStringLiteral("Privat=1")};
        // When a group has several labels the last one replaces the earlier ones, even for a phone
        // that stands between them.
        QTest::newRow("later apple label of a group counts")
            << card({QStringLiteral("item1.X-ABLabel:Erst"), QStringLiteral("item1.TEL:1"),
                     QStringLiteral("item1.X-ABLabel:Zweit")})
            << QStringList{QStringLiteral("Zweit=1")};
        QTest::newRow("no parameters gives the default")
            << card({QStringLiteral("TEL:030 1")}) << QStringList{QStringLiteral("Telefon=030 1")};
        // The name has to match as a whole, so TELEX is not taken for TEL. Types are also
        // understood without "TYPE=", as in "TEL;CELL;VOICE".
        QTest::newRow("lower-case line, TELEX is no phone")
            << card({QStringLiteral("tel;type=cell:0171 2"), QStringLiteral("TELEX:12345"),
                     QStringLiteral("TEL;CELL;VOICE:0171 3")})
            << QStringList{QStringLiteral("Mobiltelefon=0171 2"), QStringLiteral("Mobiltelefon=0171 3")};
        // Values are unescaped and trimmed before the test for emptiness, so an escaped line break
        // alone counts as empty too.
        QTest::newRow("empty, blank and escaped-newline values give nothing")
            << card({QStringLiteral("TEL:"), QStringLiteral("TEL;TYPE=HOME:   "), QStringLiteral("TEL:\\n"),
                     QStringLiteral("TEL:5")})
            << QStringList{QStringLiteral("Telefon=5")};
        // Five phone lines give three entries. The grouped one repeats Arbeit=1 in lower case and
        // is dropped, leaving the spelling seen first. "1 " equals "1" after trimming. "0 1" stays
        // because numbers are not normalised, and Privat=1 stays because its label differs from
        // Arbeit.
        QTest::newRow("duplicates by folded label and exact value")
            << card({QStringLiteral("TEL;TYPE=WORK:1"), QStringLiteral("item1.TEL:1"),
                     QStringLiteral("item1.X-ABLabel:arbeit"), QStringLiteral("TEL;TYPE=HOME:1"),
                     QStringLiteral("TEL;TYPE=HOME:1 "), QStringLiteral("TEL;TYPE=HOME:0 1")})
            << QStringList{QStringLiteral("Arbeit=1"), QStringLiteral("Privat=1"),
                           QStringLiteral("Privat=0 1")};
        // A fold removes the line break and exactly one blank or tab. The second line starts with
        // two spaces, so one of them remains before 234, while 567 follows without a gap.
        QTest::newRow("folded line is one value")
            << QStringLiteral("BEGIN:VCARD\r\nTEL;TYPE=CELL:+49 171\r\n  234\r\n\t567\r\nEND:VCARD\r\n")
            << QStringList{QStringLiteral("Mobiltelefon=+49 171 234567")};
        QTest::newRow("colon inside a quoted parameter ends the parameters")
            << card({QStringLiteral("TEL;TYPE=\"x:y\":123")}) << QStringList{QStringLiteral("X=y\":123")};
        // A name with two prefixes is not read as a phone, and a label without a group belongs to
        // no line, so TEL:2 keeps the default.
        QTest::newRow("two group prefixes, label without group")
            << card({QStringLiteral("a.b.TEL:1"), QStringLiteral("X-ABLabel:Ohne"), QStringLiteral("TEL:2")})
            << QStringList{QStringLiteral("Telefon=2")};
        QTest::newRow("lone CR line ends") << QStringLiteral("BEGIN:VCARD\rTEL;TYPE=WORK:9\rEND:VCARD")
                                           << QStringList{QStringLiteral("Arbeit=9")};
        QTest::newRow("no phone lines") << card({QStringLiteral("FN:Anna")}) << QStringList{};
        QTest::newRow("empty text") << QString() << QStringList{};
    }
    void phones() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(flat(_extract_phones_from_raw_vcard(text)), expected);
    }

    // The same label rules for a property chosen by the caller, who also supplies the default
    // label.
    void labeled_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("default_label");
        QTest::addColumn<QStringList>("expected");

        // INTERNET says nothing about the use of an address, so it is treated like a missing type.
        QTest::newRow("INTERNET alone gives the caller's default")
            << card({QStringLiteral("EMAIL;TYPE=INTERNET:a@example.org"),
                     QStringLiteral("email:b@example.org")})
            << "EMAIL"
            << "E-Mail"
            << QStringList{QStringLiteral("E-Mail=a@example.org"), QStringLiteral("E-Mail=b@example.org")};
        QTest::newRow("apple label on an e-mail")
            << card({QStringLiteral("item3.EMAIL;type=INTERNET:x@example.org"),
                     QStringLiteral("item3.X-ABLabel:_$!<Home>!$_")})
            << "EMAIL"
            << "E-Mail" << QStringList{QStringLiteral("Privat=x@example.org")};
        // A code without a translation loses only its markers, and the word inside keeps its
        // capitals.
        QTest::newRow("unknown apple code gives its inner word")
            << card({QStringLiteral("item4.URL:https://example.de/"),
                     QStringLiteral("item4.X-ABLabel:_$!<HomePage>!$_")})
            << "URL"
            << "Webseite" << QStringList{QStringLiteral("HomePage=https://example.de/")};
        // Backslashes before the colon and the comma are both removed; otherwise the link could
        // not be opened.
        QTest::newRow("escaped colon of a link, text escapes undone")
            << card({QStringLiteral("URL:http\\://example.org/a\\,b")}) << "URL"
            << "Webseite" << QStringList{QStringLiteral("Webseite=http://example.org/a,b")};
        // The dot in the property name stands for itself. Used as an unescaped pattern it would
        // match the x in X-SOCIALxPROFILE and return "nope" as well. A type without a translation
        // is capitalised, here to Twitter.
        QTest::newRow("name is matched literally and without case")
            << card({QStringLiteral("X-SOCIALxPROFILE:nope"),
                     QStringLiteral("x-social.profile;type=twitter:@anna")})
            << "X-SOCIAL.PROFILE"
            << "Profil" << QStringList{QStringLiteral("Twitter=@anna")};
        QTest::newRow("other properties are not taken")
            << card({QStringLiteral("URLX:a"), QStringLiteral("TEL:1")}) << "URL"
            << "Webseite" << QStringList{};
    }
    void labeled() {
        QFETCH(QString, text);
        QFETCH(QString, property);
        QFETCH(QString, default_label);
        QFETCH(QStringList, expected);
        QCOMPARE(flat(_extract_labeled_properties_from_raw_vcard(text, property, default_label)), expected);
    }

    // Apple item labels, from the three separate calls and from the reader's one pass.
    void apple_fixture() {
        const QString text =
            QString::fromUtf8(test::read_fixture(QStringLiteral("reader_apple_item_group_labels.vcf")));
        const LabelValueList phones = _extract_phones_from_raw_vcard(text);
        const LabelValueList emails = _extract_labeled_properties_from_raw_vcard(
            text, QStringLiteral("EMAIL"), QStringLiteral("E-Mail"));
        const LabelValueList urls = _extract_labeled_properties_from_raw_vcard(text, QStringLiteral("URL"),
                                                                               QStringLiteral("Webseite"));
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(flat(phones),
                 (QStringList{QStringLiteral("Mobiltelefon=+49 30 1234"), QStringLiteral("Privat=030 5678"),
                              QStringLiteral("Ferienhaus=+49 40 999")}));
        QCOMPARE(flat(emails), (QStringList{QStringLiteral("Sonstiges=juergen@example.org"),
                                            QStringLiteral("Arbeit=j.schroeder@example.com")}));
        QCOMPARE(flat(urls), (QStringList{QStringLiteral("HomePage=https://www.example.de/"),
                                          QStringLiteral("Webseite=https://blog.example.de/")}));

        // This call takes lines, not text, so folds have to be undone first. It is given no
        // default labels and has to arrive at the same ones as the calls above; a change to the
        // label rules must reach both ways.
        const RawEntries all = _extract_raw_entries(_unfold_vcard_lines(text));
        QCOMPARE(flat(all.phones),
                 (QStringList{QStringLiteral("Mobiltelefon=+49 30 1234"), QStringLiteral("Privat=030 5678"),
                              QStringLiteral("Ferienhaus=+49 40 999")}));
        QCOMPARE(flat(all.emails), (QStringList{QStringLiteral("Sonstiges=juergen@example.org"),
                                                QStringLiteral("Arbeit=j.schroeder@example.com")}));
        QCOMPARE(flat(all.urls), (QStringList{QStringLiteral("HomePage=https://www.example.de/"),
                                              QStringLiteral("Webseite=https://blog.example.de/")}));
    }
};

// No application object is created, so the functions tested here have to work without one.
QTEST_APPLESS_MAIN(TstRawExtract)
#include "tst_raw_extract.moc"
