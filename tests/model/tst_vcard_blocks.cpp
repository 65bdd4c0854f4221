/*
 * Checks two ways of cutting vCard text into properties. The first returns the raw physical lines
 * of one named property, rejoined with CRLF; the second walks the card and gives a name and an
 * unfolded logical line per property. Table slots ending in _data supply rows, and Qt Test runs
 * the slot of the same name once per row, so the column names must match the QFETCH names. The
 * tests share no state and can run in any order.
 */
#include <QtTest>

#include "model/vcard_blocks.h"
#include "tests/support/test_env.h"

using namespace quillon;

namespace {

QString fixture(const char* name) {
    return QString::fromUtf8(test::read_fixture(QString::fromLatin1(name)));
}

const QString CRLF = QStringLiteral("\r\n");

// The physical lines of a text with CRLF line ends.
QStringList lines_of(const QString& text) {
    return text.split(CRLF);
}

}  // namespace

class TstVCardBlocks : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // ---- extraction ----------------------------------------------------------------------

    void folded_blocks_are_taken_byte_for_byte() {
        // The slice mid(3, 4) below ties this test to the fixture's layout: the first PHOTO must
        // start on the fourth physical line and span four lines. A line added above it in the
        // fixture breaks the comparison.
        const QString card = fixture("blocks_two_folded_photos.vcf");
        const QStringList blocks = _extract_vcard_property_blocks(card, QStringLiteral("PHOTO"));
        QCOMPARE(blocks.size(), 2);
        const QStringList physical = lines_of(card);
        QCOMPARE(blocks.at(0),
                 physical.mid(3, 4).join(CRLF));  // name line, space, TAB and two-blank continuations
        // The block keeps the card's lower-case spelling although PHOTO was asked for.
        QCOMPARE(blocks.at(1), QStringLiteral("photo;value=uri:https://x.example/p.jpg"));
        // Grouped PHOTO and "PHOTO :" are not the property.
        QCOMPARE(_extract_vcard_property_blocks(card, QStringLiteral("photo")), blocks);
    }

    void extraction_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("blocks");
        QTest::newRow("empty text") << ""
                                    << "PHOTO" << QStringList{};
        QTest::newRow("no such property") << "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n"
                                          << "PHOTO" << QStringList{};
        QTest::newRow("stops at the card's END")
            << "BEGIN:VCARD\r\nPHOTO:a\r\nEND:VCARD\r\nPHOTO:later\r\nBEGIN:VCARD\r\nPHOTO:b\r\nEND:VCARD\r\n"
            << "PHOTO" << QStringList{QStringLiteral("PHOTO:a")};
        // Nesting has to be tracked: END:X-INNER closes only the inner component, so the later
        // PHOTO still belongs to the card.
        QTest::newRow("nested component is not the card's")
            << "BEGIN:VCARD\nBEGIN:X-INNER\nPHOTO:inner\nEND:X-INNER\nPHOTO:own\nEND:VCARD\n"
            << "PHOTO" << QStringList{QStringLiteral("PHOTO:own")};
        // Input with LF line ends comes back joined with CRLF. The text also shows that no BEGIN
        // line is needed here.
        QTest::newRow("adjacent blocks")
            << "PHOTO:a\n b\nPHOTO:c\nFN:x"
            << "PHOTO" << QStringList{QStringLiteral("PHOTO:a\r\n b"), QStringLiteral("PHOTO:c")};
        QTest::newRow("empty line ends a block, stray continuation skipped")
            << "PHOTO:a\n\n b\nFN:x\n c"
            << "PHOTO" << QStringList{QStringLiteral("PHOTO:a")};
        QTest::newRow("CR line ends") << "X-A:1\r 2\rX-B:3"
                                      << "x-a" << QStringList{QStringLiteral("X-A:1\r\n 2")};
        QTest::newRow("block at the very end") << "FN:x\r\nNOTE:a\r\n\tb"
                                               << "NOTE" << QStringList{QStringLiteral("NOTE:a\r\n\tb")};
        // The name ends at a semicolon or colon, so a plain prefix test would wrongly take TELX as
        // well.
        QTest::newRow("parameters before the name end")
            << "TEL;TYPE=a:1\nTELX:2"
            << "TEL" << QStringList{QStringLiteral("TEL;TYPE=a:1")};
        QTest::newRow("line without colon") << "NOTE\n x"
                                            << "NOTE" << QStringList{QStringLiteral("NOTE\r\n x")};
    }
    void extraction() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QStringList, blocks);
        QCOMPARE(_extract_vcard_property_blocks(text, name), blocks);
    }

    // What one property is, however its lines are cut.
    void property_blocks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("logical");
        // The first physical line holds just "IM", so the name can be read only after unfolding.
        QTest::newRow("fold inside the name")
            << QStringLiteral("BEGIN:VCARD\r\nIM\r\n PP;X-SERVICE-TYPE=Jabber:xmpp:a@b\r\nEND:VCARD\r\n")
            << QStringList{QStringLiteral("IMPP")}
            << QStringList{QStringLiteral("IMPP;X-SERVICE-TYPE=Jabber:xmpp:a@b")};
        // The group stays in the logical line but is left out of the name, which is also put in
        // upper case: item1.X-ABLabel gives X-ABLABEL.
        QTest::newRow("fold inside a parameter")
            << QStringLiteral(
                   "BEGIN:VCARD\r\nitem1.X-ABRELATEDNAMES;TY\r\n PE=pref:Ayla\r\nitem1.X-ABLabel:x\r\n"
                   "END:VCARD\r\n")
            << QStringList{QStringLiteral("X-ABRELATEDNAMES"), QStringLiteral("X-ABLABEL")}
            << QStringList{QStringLiteral("item1.X-ABRELATEDNAMES;TYPE=pref:Ayla"),
                           QStringLiteral("item1.X-ABLabel:x")};
        QTest::newRow("cr cr lf line ends")
            << QStringLiteral(
                   "BEGIN:VCARD\r\r\nPHOTO;ENCODING=b:AAAA\r\r\n BBBB\r\r\n "
                   "CC==\r\r\nFN:A\r\r\nEND:VCARD\r\r\n")
            << QStringList{QStringLiteral("PHOTO"), QStringLiteral("FN")}
            << QStringList{QStringLiteral("PHOTO;ENCODING=b:AAAABBBBCC=="), QStringLiteral("FN:A")};
        // Unlike in the extraction table, a blank line doesn't end the property here: "ab" and
        // "cd" still join.
        QTest::newRow("blank line before a continuation")
            << QStringLiteral("BEGIN:VCARD\r\nNOTE:ab\r\n\r\n cd\r\nEND:VCARD\r\n")
            << QStringList{QStringLiteral("NOTE")} << QStringList{QStringLiteral("NOTE:abcd")};
        // A lone CR is data when the text has CRLF line ends. In the next row CR is the sole line
        // end, so there it separates lines.
        QTest::newRow("lone cr inside a value")
            << QStringLiteral("BEGIN:VCARD\r\nNOTE:eins\rzwei\r\nFN:A\r\nEND:VCARD\r\n")
            << QStringList{QStringLiteral("NOTE"), QStringLiteral("FN")}
            << QStringList{QStringLiteral("NOTE:eins\rzwei"), QStringLiteral("FN:A")};
        QTest::newRow("cr only text")
            << QStringLiteral("BEGIN:VCARD\rNOTE:a\r b\rEND:VCARD\r") << QStringList{QStringLiteral("NOTE")}
            << QStringList{QStringLiteral("NOTE:ab")};
        // These continuations have no leading blank; the trailing "=" joins them and is dropped,
        // so "a=", "b=" and "c" give "abc".
        QTest::newRow("soft breaks of a 2.1 value")
            << QStringLiteral("BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\r\nb=\r\nc\r\nEND:VCARD\r\n")
            << QStringList{QStringLiteral("NOTE")}
            << QStringList{QStringLiteral("NOTE;ENCODING=QUOTED-PRINTABLE:abc")};
    }
    void property_blocks() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QStringList, logical);
        QStringList got_names;
        QStringList got_logical;
        for (const VCardBlock& b : _card_property_blocks(text)) {
            got_names.append(b.name);
            got_logical.append(b.logical);
        }
        QCOMPARE(got_names, names);
        QCOMPARE(got_logical, logical);
    }
};

// Runs the tests without creating an application object. The moc include is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TstVCardBlocks)
#include "tst_vcard_blocks.moc"
