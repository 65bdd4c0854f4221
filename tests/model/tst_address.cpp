/*
 * Checks the text form of a postal address, in which each of the five parts has its own line, and
 * the cutting of a display name into first and last name. Each test slot that has a partner ending
 * in _data runs once per row of that partner and fetches the row's columns by name. Splitting and
 * joining are first tested apart against literal text and then against each other, so a line order
 * that both got wrong in the same way would still fail. Line position alone tells the parts apart:
 * street, city, region, code, country.
 */
#include <QtTest>

#include "model/address.h"

using namespace quillon;

// Makes the struct usable inside a QVariant, which is how the data table carries it from addColumn
// to QFETCH. The macro specialises a Qt template, so it has to stand at global scope and ahead of
// the first addColumn<AddressParts>.
Q_DECLARE_METATYPE(quillon::AddressParts)

namespace {

// Fills the struct by position: street, city, region, code, country. All five are strings, so two
// swapped arguments still compile; note that join_address_text takes the code before the region,
// unlike this helper.
AddressParts parts(const QString& street, const QString& city, const QString& region, const QString& code,
                   const QString& country) {
    return AddressParts{street, city, region, code, country};
}

}  // namespace

namespace QTest {
// QCOMPARE uses this to print both sides of a failed comparison. An address without a region
// prints as [Hauptstr. 1|Berlin||10115|Deutschland], so an empty part shows as two bars side by
// side.
template <>
char* toString(const quillon::AddressParts& p) {
    // The test library frees the text with delete[], which matches the allocation in qstrdup. The
    // copy is made before the temporary byte array dies at the end of the statement. The
    // five-argument arg() fills all places in one pass, so a percent sign inside a part is not
    // taken for a place marker.
    return qstrdup(QStringLiteral("[%1|%2|%3|%4|%5]")
                       .arg(p.street, p.city, p.region, p.code, p.country)
                       .toUtf8()
                       .constData());
}
}  // namespace QTest

class TstAddress : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void split_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<AddressParts>("expected");
        QTest::newRow("five lines") << "Hauptstr. 1\nBerlin\nBerlin\n10115\nDeutschland"
                                    << parts(QStringLiteral("Hauptstr. 1"), QStringLiteral("Berlin"),
                                             QStringLiteral("Berlin"), QStringLiteral("10115"),
                                             QStringLiteral("Deutschland"));
        // Lines that are absent leave their parts empty.
        QTest::newRow("two lines") << "Hauptstr. 1\nBerlin"
                                   << parts(QStringLiteral("Hauptstr. 1"), QStringLiteral("Berlin"),
                                            QStringLiteral(""), QStringLiteral(""), QStringLiteral(""));
        // Five lines are the limit: f and g are dropped and not appended to the country.
        QTest::newRow("seven lines") << "a\nb\nc\nd\ne\nf\ng"
                                     << parts(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                              QStringLiteral("d"), QStringLiteral("e"));
        // CRLF must count as one break. Counted as two, the text would split into a, empty, b,
        // empty, c.
        QTest::newRow("blanks trimmed, crlf")
            << "  a \r\n\tb\r\n c "
            << parts(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral(""),
                     QStringLiteral(""));
        // A lone CR, U+2028, U+0085 and the control character 0x1e each end a line too. The
        // literal is cut before the last e because a hex escape swallows every hex digit that
        // follows, so the e would become part of the character's number.
        QTest::newRow("other line breaks")
            << QString::fromUtf8(
                   "a\rb\u2028c\u0085d\x1e"
                   "e")
            << parts(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                     QStringLiteral("e"));
        QTest::newRow("empty") << ""
                               << parts(QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
                                        QStringLiteral(""), QStringLiteral(""));
        // Blank lines hold the places of empty parts.
        QTest::newRow("no region") << "Hauptstr. 1\nBerlin\n\n10115\nDeutschland"
                                   << parts(QStringLiteral("Hauptstr. 1"), QStringLiteral("Berlin"),
                                            QStringLiteral(""), QStringLiteral("10115"),
                                            QStringLiteral("Deutschland"));
        QTest::newRow("only country") << "\n\n\n\nDeutschland"
                                      << parts(QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
                                               QStringLiteral(""), QStringLiteral("Deutschland"));
        // A line of blanks still holds its place: it trims to an empty city, and c stays the
        // region.
        QTest::newRow("blank line with spaces")
            << "a\n   \nc"
            << parts(QStringLiteral("a"), QStringLiteral(""), QStringLiteral("c"), QStringLiteral(""),
                     QStringLiteral(""));
        QTest::newRow("trailing break") << "a\nb\n"
                                        << parts(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(""),
                                                 QStringLiteral(""), QStringLiteral(""));
    }
    void split() {
        QFETCH(QString, value);
        QFETCH(AddressParts, expected);
        QCOMPARE(split_address_text(value), expected);
    }

    void join_data() {
        QTest::addColumn<AddressParts>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all five") << parts(QString::fromUtf8("Hauptstraße 1"), QStringLiteral("Berlin"),
                                           QStringLiteral("Berlin"), QStringLiteral("10115"),
                                           QStringLiteral("Deutschland"))
                                  << QString::fromUtf8("Hauptstraße 1\nBerlin\nBerlin\n10115\nDeutschland");
        // Empty parts after the last filled one leave no breaks behind.
        QTest::newRow("street and city") << parts(QStringLiteral("Hauptstr. 1"), QStringLiteral("Berlin"),
                                                  QStringLiteral(""), QStringLiteral(""), QStringLiteral(""))
                                         << "Hauptstr. 1\nBerlin";
        // Parts are judged empty after trimming, so this gives an empty text and not four breaks.
        QTest::newRow("all blank") << parts(QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral(""),
                                            QStringLiteral(" "), QStringLiteral(""))
                                   << "";
        QTest::newRow("parts trimmed") << parts(QStringLiteral(" a "), QStringLiteral(" b"),
                                                QStringLiteral(""), QStringLiteral(""), QStringLiteral(""))
                                       << "a\nb";
        QTest::newRow("no region keeps places")
            << parts(QStringLiteral("Hauptstr. 1"), QStringLiteral("Berlin"), QStringLiteral(""),
                     QStringLiteral("10115"), QStringLiteral("Deutschland"))
            << "Hauptstr. 1\nBerlin\n\n10115\nDeutschland";
        QTest::newRow("no street") << parts(QStringLiteral(""), QStringLiteral("Berlin"), QStringLiteral(""),
                                            QStringLiteral(""), QStringLiteral(""))
                                   << "\nBerlin";
        // Four breaks stand in for street, city, region and code. With fewer, splitting would put
        // AT into another part.
        QTest::newRow("only country") << parts(QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
                                               QStringLiteral(""), QStringLiteral("AT"))
                                      << "\n\n\n\nAT";
        QTest::newRow("no country") << parts(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                             QStringLiteral("d"), QStringLiteral(""))
                                    << "a\nb\nc\nd";
        // A break inside a part would push the later parts down by one line, so it becomes a comma
        // and one blank, without doubling the blank that followed the CRLF. The street stays on
        // line one and 10115 on line four.
        QTest::newRow("break inside a part")
            << parts(QStringLiteral("c/o Firma\r\n Hauptstr. 1"), QStringLiteral("Berlin"),
                     QStringLiteral(""), QStringLiteral("10115"), QStringLiteral(""))
            << "c/o Firma, Hauptstr. 1\nBerlin\n\n10115";
    }
    void join() {
        QFETCH(AddressParts, input);
        QFETCH(QString, expected);
        // Here the code is passed before the region, while in the text the region is line three
        // and the code line four.
        const QString value =
            join_address_text(input.street, input.city, input.code, input.region, input.country);
        QCOMPARE(value, expected);
    }

    void round_trip_data() {
        QTest::addColumn<AddressParts>("input");
        QTest::newRow("full") << parts(QStringLiteral("Hauptstr. 1"), QStringLiteral("Berlin"),
                                       QStringLiteral("Berlin"), QStringLiteral("10115"),
                                       QStringLiteral("Deutschland"));
        QTest::newRow("no region") << parts(QStringLiteral("Ring 2"), QStringLiteral("Wien"),
                                            QStringLiteral(""), QStringLiteral("1010"),
                                            QStringLiteral("Österreich"));
        QTest::newRow("no street, no code")
            << parts(QStringLiteral(""), QStringLiteral("Zürich"), QStringLiteral("ZH"), QStringLiteral(""),
                     QStringLiteral("Schweiz"));
        // Becomes three breaks and 8001, which must split back into line four, the code.
        QTest::newRow("code only") << parts(QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
                                            QStringLiteral("8001"), QStringLiteral(""));
    }
    void round_trip() {
        // Every part must come back in its own field, whatever is empty before it.
        QFETCH(AddressParts, input);
        const QString value =
            join_address_text(input.street, input.city, input.code, input.region, input.country);
        QCOMPARE(split_address_text(value), input);
    }

    // The last two arguments may be left out. The third is the code, so c lands on line four
    // behind an empty region line.
    void join_defaults() {
        QCOMPARE(join_address_text(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")),
                 QStringLiteral("a\nb\n\nc"));
    }

    void display_name_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // The last word alone becomes the last name; the words before it form the first name.
        QTest::newRow("three words") << "Anna Maria Meier"
                                     << "Anna Maria"
                                     << "Meier";
        // A single word counts as the first name, not the last.
        QTest::newRow("one word") << "Anna"
                                  << "Anna"
                                  << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("blank") << " \t "
                               << ""
                               << "";
        QTest::newRow("runs collapse") << " Anna   Meier\t"
                                       << "Anna"
                                       << "Meier";
        // Tabs and no-break spaces part words just as blanks do, and the first name is put
        // together again with single blanks.
        QTest::newRow("tabs and nbsp between") << QString::fromUtf8("Anna\t\u00a0Lena  Meier") << "Anna Lena"
                                               << "Meier";
    }
    void display_name() {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const auto result = split_display_name(name);
        QCOMPARE(result.first, first);
        QCOMPARE(result.second, last);
    }
};

// The generated main creates no application object, so the functions tested here must work without
// one. The .moc include has to follow the class, because the Q_OBJECT class is defined in this
// .cpp file.
QTEST_APPLESS_MAIN(TstAddress)
#include "tst_address.moc"
