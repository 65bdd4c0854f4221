/*
 * Tests the Unicode text helpers: trimming white space, comparing without case, and measuring,
 * cutting and ordering strings by code point where QString works in UTF-16 units.
 */
#include <QtTest>

#include "model/text_util.h"

using namespace quillon;

class TstTextUtil : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void trim_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << " a b \t"
                               << "a b";
        // The separators U+001C to U+001F count as white space here and are removed at both ends.
        QTest::newRow("info separators") << QString::fromUtf8(
                                                "\x1c\x1d"
                                                "x\x1e\x1f")
                                         << "x";
        QTest::newRow("nbsp and ideographic") << QString::fromUtf8("\u00a0\u3000x\u2028\u202f") << "x";
        QTest::newRow("nel and ogham") << QString::fromUtf8("\u0085\u1680x\u205f") << "x";
        // U+200B is not white space in Unicode despite its name, so it stays.
        QTest::newRow("zero width space is kept")
            << QString::fromUtf8("\u200bx") << QString::fromUtf8("\u200bx");
        QTest::newRow("only white space") << " \r\n\v\f"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void trim() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(trim_ws(input), expected);
    }

    // These pairs need full case folding, which can change the length: "Straße" has six letters,
    // its folded form seven. Lower-casing alone would leave the sharp s and the ligature unequal
    // to their partners. Both forms of the small sigma have to fold to the same letter.
    void fold_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("sharp s") << QString::fromUtf8("Straße") << "STRASSE";
        QTest::newRow("ligature") << QString::fromUtf8("\ufb01le") << "FILE";
        QTest::newRow("umlaut") << QString::fromUtf8("Ärger") << QString::fromUtf8("äRGER");
        QTest::newRow("final sigma") << QString::fromUtf8("ΣΟΦΟΣ") << QString::fromUtf8("σοφος");
    }
    void fold() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QCOMPARE(case_fold(a), case_fold(b));
        QVERIFY(equals_folded(a, b));
    }
    void fold_result() { QCOMPARE(case_fold(QString::fromUtf8("Straße")), QStringLiteral("strasse")); }

    // The emoji is one code point stored in two units, hence four against three. Cutting to two
    // code points keeps three units, so the pair stays whole. A count beyond the end returns the
    // full string.
    void code_points() {
        const QString emoji = QString::fromUtf8("a\U0001F600b");
        QCOMPARE(emoji.size(), 4);
        QCOMPARE(cp_length(emoji), 3);
        QCOMPARE(cp_left(emoji, 2), QString::fromUtf8("a\U0001F600"));
        QCOMPARE(cp_left(emoji, 1), QStringLiteral("a"));
        QCOMPARE(cp_left(emoji, 10), emoji);
        QCOMPARE(cp_left(emoji, 0), QString());
    }
    void ordering() {
        // UTF-16 puts U+1F600 before U+FFFD; code points put it after.
        const QString high = QString::fromUtf8("\U0001F600");
        const QString bmp = QString::fromUtf8("\ufffd");
        // The emoji's first unit is 0xD83D, below 0xFFFD, while its code point 0x1F600 is above
        // it.
        QVERIFY(high < bmp);
        QVERIFY(cp_less(bmp, high));
        QVERIFY(cp_less(QStringLiteral("ab"), QStringLiteral("abc")));
        QCOMPARE(cp_compare(QStringLiteral("x"), QStringLiteral("x")), 0);
        // Order goes by number without regard to case: B is 66 and a is 97.
        QVERIFY(cp_less(QStringLiteral("B"), QStringLiteral("a")));
    }
};

QTEST_APPLESS_MAIN(TstTextUtil)
#include "tst_text_util.moc"
