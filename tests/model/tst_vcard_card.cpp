/*
 * Exercises a vCard reader and writer from both ends. Reading tests parse text and compare the
 * typed values, groups, parameters and flags of the resulting properties; output tests build a
 * card with add(), serialise it and compare physical lines. Several output tests feed the written
 * text back to the reader, which ties escaping, folding and parsing together as inverse steps. In
 * serialised output the first two lines are BEGIN and VERSION, so many checks look for the first
 * other property at index 2.
 */
#include <QtTest>

#include "model/vcard_card.h"
#include "tests/support/model_test_util.h"

using namespace quillon;
using test::card;

namespace {

// Reads a card holding the given line and returns the named property by value, since the pointer
// from first() must not outlive the local card. A missing property throws because QVERIFY returns
// without a value and so can't be used in a function that has a result.
VCardProperty only(const QString& line, const QString& name) {
    const VCard c = read_vcard_card(card({line}));
    const VCardProperty* p = c.first(name);
    if (!p) {
        throw std::runtime_error("property missing");
    }
    return *p;
}

// Flattens components to strings, with list items joined by commas. A list of "Anna" and "Lena"
// and a plain text "Anna,Lena" look the same afterwards, so a test that cares about the kind must
// inspect the component itself.
QStringList component_texts(const VCardProperty& p) {
    QStringList out;
    for (const VCardComponent& c : p.components()) {
        out.append(component_text(c));
    }
    return out;
}

// The physical lines of serialised text, checking the CRLF line ends on the way.
QStringList physical(const QString& text) {
    // Bad line ends come back as a marker entry rather than as a failure here. The caller's
    // comparison then fails and shows the marker in its message.
    if (!text.endsWith(QStringLiteral("\r\n"))) {
        return {QStringLiteral("<no final CRLF>")};
    }
    // The final CRLF is cut off before splitting, or split() would add an empty last entry:
    // "A\r\nB\r\n" must give two lines, not three. Any CR or LF still inside an entry is then a
    // stray one.
    QStringList lines = text.left(text.size() - 2).split(QStringLiteral("\r\n"));
    for (const QString& l : lines) {
        if (l.contains(QLatin1Char('\r')) || l.contains(QLatin1Char('\n'))) {
            return {QStringLiteral("<stray line end>")};
        }
    }
    return lines;
}

}  // namespace

// There are no init or cleanup slots: each test builds its own card, so a test can be run alone or
// moved without affecting another.
class TstVCardCard : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // ---- reading -------------------------------------------------------------------------

    void unfolding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fn");
        // Unfolding removes the line end and exactly one blank or tab. Here two blanks follow the
        // line end, so the second survives as the space between the names; the LF row has just one
        // and gives "AnnaMaria".
        QTest::newRow("blank fold keeps the second blank") << "BEGIN:VCARD\r\nFN:Anna\r\n  Maria\r\nEND:VCARD"
                                                           << "Anna Maria";
        QTest::newRow("tab fold") << "BEGIN:VCARD\r\nFN:Anna\r\n\t Maria\r\nEND:VCARD"
                                  << "Anna Maria";
        QTest::newRow("LF line ends") << "BEGIN:VCARD\nFN:Anna\n Maria\nEND:VCARD\n"
                                      << "AnnaMaria";
        QTest::newRow("lone CR line ends") << "BEGIN:VCARD\rFN:Anna\r\tLena\rEND:VCARD"
                                           << "AnnaLena";
        QTest::newRow("empty lines ignored") << "\r\n\r\nBEGIN:VCARD\r\n\r\nFN:Anna\r\n\r\nEND:VCARD"
                                             << "Anna";
        QTest::newRow("no final line end") << "BEGIN:VCARD\nFN:A\nEND:VCARD"
                                           << "A";
        // The literal is split after \xbf because a hex escape takes as many hex digits as follow,
        // and the B and E of BEGIN are hex digits.
        QTest::newRow("byte-order mark") << "\xef\xbb\xbf"
                                            "BEGIN:VCARD\nFN:A\nEND:VCARD"
                                         << "A";
    }
    void unfolding() {
        QFETCH(QString, text);
        QFETCH(QString, fn);
        const VCard c = read_vcard_card(text);
        // Looking the property up as "fn" and then as "FN" checks that names match without case.
        // This check also guards the pointer that the next line dereferences.
        QVERIFY(c.first(QStringLiteral("fn")));
        QCOMPARE(c.first(QStringLiteral("FN"))->text(), fn);
    }

    void text_values_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("escaped comma") << "NOTE:Erster\\, zweiter"
                                       << "Erster, zweiter";
        QTest::newRow("escaped newline lower") << "NOTE:a\\nb"
                                               << "a\nb";
        QTest::newRow("escaped newline upper") << "NOTE:a\\Nb"
                                               << "a\nb";
        QTest::newRow("escaped semicolon, backslash, quote") << "NOTE:a\\;b\\\\c\\\"d"
                                                             << "a;b\\c\"d";
        QTest::newRow("escaped colon") << "NOTE:http\\://x"
                                       << "http://x";
        // The C++ literal stands for a, two backslashes, n, b. Unescaping must go from left to
        // right and use up the pair as one backslash, which leaves the n as a plain letter.
        // Replacing backslash-n first would find a line break that isn't there.
        QTest::newRow("doubled backslash then n") << "NOTE:a\\\\nb"
                                                  << "a\\nb";
        QTest::newRow("not trimmed") << "NOTE:  a  "
                                     << "  a  ";
        QTest::newRow("colons in the value") << "NOTE:a:b:c"
                                             << "a:b:c";
        // A text value keeps all of itself even where a comma was left unescaped.
        QTest::newRow("unescaped comma in a name") << "NOTE:Meier, Anna"
                                                   << "Meier, Anna";
        QTest::newRow("unescaped comma in a link") << "NOTE:https://x.example/a,b?c=1,2"
                                                   << "https://x.example/a,b?c=1,2";
        // A final backslash has no character to escape, so it is kept instead of being dropped or
        // reported.
        QTest::newRow("trailing lone backslash stays") << "NOTE:abc\\"
                                                       << "abc\\";
        QTest::newRow("only a backslash") << "NOTE:\\"
                                          << "\\";
        QTest::newRow("empty value") << "NOTE:"
                                     << "";
        // The literal is split before the "e" because it would otherwise be read as a further hex
        // digit of \x9f.
        QTest::newRow("8BIT keeps the text") << "NOTE;ENCODING=8BIT:Gr\xc3\xbc\xc3\x9f"
                                                "e"
                                             << "Grüße";
        QTest::newRow("lower-case quoted-printable is decoded too")
            << "NOTE;ENCODING=quoted-printable;CHARSET=UTF-8:Gr=C3=BC=C3=9Fe" << QString::fromUtf8("Grüße");
        // The two "=" at the line ends are soft breaks and vanish with the line end, although the
        // next lines don't start with a blank. The encoded =0D=0A is part of the value and stays,
        // giving "Zeile", CR LF, "zwei".
        QTest::newRow("quoted-printable soft breaks joined")
            << "NOTE;ENCODING=QUOTED-PRINTABLE:Zeile=0D=0A=\nzw=\nei"
            << "Zeile\r\nzwei";
        // Base64 is decoded for PHOTO, but a NOTE keeps its letters as text even under the same
        // parameter.
        QTest::newRow("base64 encoding on a non-photo property") << "NOTE;ENCODING=b:SGFsbG8="
                                                                 << "SGFsbG8=";
        QTest::newRow("quoted-printable, utf-8")
            << "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Gr=C3=BC=C3=9Fe"
            << "Grüße";
        QTest::newRow("quoted-printable, default utf-8") << "NOTE;ENCODING=QUOTED-PRINTABLE:=C3=A4"
                                                         << "ä";
        // The encoding may also be given as a bare word. The charset decides what the bytes mean:
        // in ISO-8859-1, FC is ü and DF is ß, while the same bytes would be invalid as UTF-8.
        QTest::newRow("quoted-printable flag") << "NOTE;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Gr=FC=DFe"
                                               << "Grüße";
        // Decoding comes before unescaping: =5C becomes a backslash, which then forms an escape
        // with the n and yields a line break. In the opposite order the value would keep a
        // backslash and an n.
        QTest::newRow("quoted-printable then escapes") << "NOTE;ENCODING=QUOTED-PRINTABLE:a=5Cnb"
                                                       << "a\nb";
        // An encoded CR LF stays two characters; it isn't reduced to a single line feed as the
        // escape form would give.
        QTest::newRow("quoted-printable line break") << "NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab"
                                                     << "a\r\nb";
        QTest::newRow("quoted-printable final soft break") << "NOTE;ENCODING=QUOTED-PRINTABLE:ab="
                                                           << "ab";
    }
    void text_values() {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        const VCardProperty p = only(line, QStringLiteral("NOTE"));
        QVERIFY(p.is_text());
        QCOMPARE(p.text(), expected);
    }

    // The stored value is already decoded, so a remaining marker would describe it wrongly. The
    // parameter disappears when quoted-printable was its one value; with "QUOTED-PRINTABLE,8BIT"
    // just that value is taken out and 8BIT stays. CHARSET is left in place.
    void quoted_printable_drops_its_marker() {
        const VCardProperty p =
            only(QStringLiteral("NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:x"), QStringLiteral("NOTE"));
        QVERIFY(!p.params.contains(QStringLiteral("ENCODING")));
        QCOMPARE(p.param(QStringLiteral("charset")), QStringList{QStringLiteral("UTF-8")});
        const VCardProperty q =
            only(QStringLiteral("NOTE;ENCODING=QUOTED-PRINTABLE,8BIT:x"), QStringLiteral("NOTE"));
        QCOMPARE(q.param(QStringLiteral("ENCODING")), QStringList{QStringLiteral("8BIT")});
    }

    void parameters_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("names");
        // Runs parallel to the names column: entry i holds the values of name i. Flags have their
        // own column because a word without a value is kept apart from the parameters.
        QTest::addColumn<QList<QStringList>>("values");
        QTest::addColumn<QStringList>("flags");
        QTest::newRow("repeated name collects")
            << "TEL;TYPE=CELL;TYPE=VOICE:1" << QStringList{QStringLiteral("TYPE")}
            << QList<QStringList>{{QStringLiteral("CELL"), QStringLiteral("VOICE")}} << QStringList{};
        QTest::newRow("lower case: name upper, values as written")
            << "TEL;type=cell,voice:1" << QStringList{QStringLiteral("TYPE")}
            << QList<QStringList>{{QStringLiteral("cell"), QStringLiteral("voice")}} << QStringList{};
        QTest::newRow("bare word is a flag")
            << "TEL;CELL:1" << QStringList{} << QList<QStringList>{} << QStringList{QStringLiteral("CELL")};
        // An equals sign with nothing after it counts as no value, so TYPE lands among the flags
        // and the parameter map stays empty.
        QTest::newRow("= without value is a flag")
            << "TEL;TYPE=:1" << QStringList{} << QList<QStringList>{} << QStringList{QStringLiteral("TYPE")};
        // Inside quotes a colon doesn't end the parameters and a comma doesn't separate values.
        // The quotes themselves are removed, leaving the single value "a:b,c".
        QTest::newRow("quoted value with colon and comma")
            << "TEL;X-A=\"a:b,c\";TYPE=HOME:1" << QStringList{QStringLiteral("X-A"), QStringLiteral("TYPE")}
            << QList<QStringList>{{QStringLiteral("a:b,c")}, {QStringLiteral("HOME")}} << QStringList{};
        QTest::newRow("quoted and plain values mixed")
            << "TEL;TYPE=\"x;y\",WORK:1" << QStringList{QStringLiteral("TYPE")}
            << QList<QStringList>{{QStringLiteral("x;y"), QStringLiteral("WORK")}} << QStringList{};
        QTest::newRow("non-ASCII value") << "TEL;X-LABEL=Büro:1" << QStringList{QStringLiteral("X-LABEL")}
                                         << QList<QStringList>{{QStringLiteral("Büro")}} << QStringList{};
    }
    void parameters() {
        QFETCH(QString, line);
        QFETCH(QStringList, names);
        QFETCH(QList<QStringList>, values);
        QFETCH(QStringList, flags);
        const VCardProperty p = only(line, QStringLiteral("TEL"));
        // The names are compared in order of first appearance: the row with X-A before TYPE
        // expects just that, not an alphabetical order.
        QCOMPARE(p.params.names(), names);
        for (qsizetype i = 0; i < names.size(); ++i) {
            QCOMPARE(p.params.value(names.at(i)), values.at(i));
        }
        QCOMPARE(p.flags, flags);
        // The value check shows that the parameters ended at the right colon. Splitting the quoted
        // row at its first colon would leave a value starting with b,c instead of 1.
        QCOMPARE(p.text(), QStringLiteral("1"));
    }

    void names_and_groups() {
        // One card covers several naming rules: a group prefix is split off, a lower-case name is
        // stored in upper case, and X_CUSTOM_A is found as X-CUSTOM-A, with hyphens for the
        // underscores.
        const VCard c = read_vcard_card(card({QStringLiteral("item1.TEL;TYPE=CELL:+49 1"),
                                              QStringLiteral("item1.X-ABLabel:_$!<Mobile>!$_"),
                                              QStringLiteral("tel:2"), QStringLiteral("X_CUSTOM_A:z")}));
        const QList<const VCardProperty*> tels = c.all(QStringLiteral("Tel"));
        QCOMPARE(tels.size(), 2);
        QCOMPARE(tels[0]->group, QStringLiteral("item1"));
        QCOMPARE(tels[0]->text(), QStringLiteral("+49 1"));
        QCOMPARE(tels[1]->name, QStringLiteral("TEL"));
        QCOMPARE(tels[1]->text(), QStringLiteral("2"));
        QVERIFY(c.first(QStringLiteral("X-CUSTOM-A")));
        QCOMPARE(c.first(QStringLiteral("X-ABLABEL"))->text(), QStringLiteral("_$!<Mobile>!$_"));
        // An absent property gives a null pointer from first() and an empty list from all(), so
        // callers must test the pointer before using it.
        QVERIFY(!c.first(QStringLiteral("EMAIL")));
        QVERIFY(c.all(QStringLiteral("EMAIL")).isEmpty());
        // BEGIN and END are structure, not properties.
        QVERIFY(!c.first(QStringLiteral("BEGIN")));
        QVERIFY(!c.first(QStringLiteral("END")));
    }

    // The rows all expect the same result: neither the version number, a meaningless one nor a
    // missing line changes how values are split and unescaped. The empty string stands for a card
    // with no VERSION line at all.
    void versions_data() {
        QTest::addColumn<QString>("version_line");
        QTest::newRow("4.0") << "VERSION:4.0";
        QTest::newRow("2.1") << "VERSION:2.1";
        QTest::newRow("none") << "";
        QTest::newRow("nonsense") << "VERSION:x";
    }
    void versions() {
        QFETCH(QString, version_line);
        QString text = QStringLiteral("BEGIN:VCARD\n");
        if (!version_line.isEmpty()) {
            text += version_line + QLatin1Char('\n');
        }
        text += QStringLiteral("N:Meier;Anna\nNOTE:a\\, b\nEND:VCARD\n");
        const VCard c = read_vcard_card(text);
        QCOMPARE(component_texts(*c.first(QStringLiteral("N"))),
                 (QStringList{QStringLiteral("Meier"), QStringLiteral("Anna"), QStringLiteral(""),
                              QStringLiteral(""), QStringLiteral("")}));
        QCOMPARE(c.first(QStringLiteral("NOTE"))->text(), QStringLiteral("a, b"));
    }

    void components_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("expected");  // component texts (lists joined by ",")
        // Needed next to the texts because joined lists look like plain text. At most one
        // component per row is a list, and its index goes here.
        QTest::addColumn<int>("list_index");        // component read as a list, -1 for none
        QTest::newRow("N full") << "N:Doe;John;Paul;Dr.;Jr."
                                << QStringList{QStringLiteral("Doe"), QStringLiteral("John"),
                                               QStringLiteral("Paul"), QStringLiteral("Dr."),
                                               QStringLiteral("Jr.")}
                                << -1;
        QTest::newRow("N short") << "N:Doe;John"
                                 << QStringList{QStringLiteral("Doe"), QStringLiteral("John"),
                                                QStringLiteral(""), QStringLiteral(""), QStringLiteral("")}
                                 << -1;
        // N has a fixed size of five components: shorter values are padded with empty texts, and
        // here the surplus f and g are dropped. ADR is padded to seven in the same way, while ORG
        // keeps as many components as were written.
        QTest::newRow("N too many") << "N:a;b;c;d;e;f;g"
                                    << QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                                   QStringLiteral("c"), QStringLiteral("d"),
                                                   QStringLiteral("e")}
                                    << -1;
        QTest::newRow("N empty") << "N:"
                                 << QStringList{QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
                                                QStringLiteral(""), QStringLiteral("")}
                                 << -1;
        // An unescaped comma makes the component a list. The next row has the comma escaped and
        // gives the same joined text, but as one plain string, so its list index is -1.
        QTest::newRow("N list") << "N:Meier;Anna,Lena"
                                << QStringList{QStringLiteral("Meier"), QStringLiteral("Anna,Lena"),
                                               QStringLiteral(""), QStringLiteral(""), QStringLiteral("")}
                                << 1;
        QTest::newRow("N escaped comma")
            << "N:Meier;Anna\\,Lena"
            << QStringList{QStringLiteral("Meier"), QStringLiteral("Anna,Lena"), QStringLiteral(""),
                           QStringLiteral(""), QStringLiteral("")}
            << -1;
        QTest::newRow("N escaped semicolon")
            << "N:Doe\\;Smith;John"
            << QStringList{QStringLiteral("Doe;Smith"), QStringLiteral("John"), QStringLiteral(""),
                           QStringLiteral(""), QStringLiteral("")}
            << -1;
        QTest::newRow("ADR")
            << "ADR;TYPE=HOME:;;Hauptstr. 1;Berlin;;10115;Deutschland"
            << QStringList{QStringLiteral(""),           QStringLiteral(""), QStringLiteral("Hauptstr. 1"),
                           QStringLiteral("Berlin"),     QStringLiteral(""), QStringLiteral("10115"),
                           QStringLiteral("Deutschland")}
            << -1;
        QTest::newRow("ADR short")
            << "ADR:;;Hauptstr. 1;Berlin"
            << QStringList{QStringLiteral(""),       QStringLiteral(""), QStringLiteral("Hauptstr. 1"),
                           QStringLiteral("Berlin"), QStringLiteral(""), QStringLiteral(""),
                           QStringLiteral("")}
            << -1;
        QTest::newRow("ADR comma in street")
            << "ADR:;;Hauptstr. 1, Hof;Berlin"
            << QStringList{QStringLiteral(""),       QStringLiteral(""), QStringLiteral("Hauptstr. 1, Hof"),
                           QStringLiteral("Berlin"), QStringLiteral(""), QStringLiteral(""),
                           QStringLiteral("")}
            << 2;
        QTest::newRow("ADR newline in street")
            << "ADR:;;a\\nb;c" << QStringList{QStringLiteral(""),  QStringLiteral(""), QStringLiteral("a\nb"),
                                              QStringLiteral("c"), QStringLiteral(""), QStringLiteral(""),
                                              QStringLiteral("")}
            << -1;
        QTest::newRow("ORG") << "ORG:Beispiel GmbH;Vertrieb"
                             << QStringList{QStringLiteral("Beispiel GmbH"), QStringLiteral("Vertrieb")}
                             << -1;
        QTest::newRow("ORG one") << "ORG:Acme\\; Co" << QStringList{QStringLiteral("Acme; Co")} << -1;
        // The comma splits the name into "Acme" and " Inc.". The blank isn't trimmed, so joining
        // with a bare comma restores "Acme, Inc." exactly.
        QTest::newRow("ORG list") << "ORG:Acme, Inc.;Vertrieb"
                                  << QStringList{QStringLiteral("Acme, Inc."), QStringLiteral("Vertrieb")}
                                  << 0;
        QTest::newRow("ORG trailing backslash") << "ORG:a\\" << QStringList{QStringLiteral("a\\")} << -1;
    }
    void components() {
        QFETCH(QString, line);
        QFETCH(QStringList, expected);
        QFETCH(int, list_index);
        // Cuts at the first colon and then at the first semicolon, so "ADR;TYPE=HOME:;;Hauptstr.
        // 1" gives ADR. The colon goes first because semicolons also occur in the value.
        const QString name = line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(';'), 0, 0);
        const VCardProperty p = only(line, name);
        QVERIFY(p.is_components());
        QCOMPARE(component_texts(p), expected);
        for (qsizetype i = 0; i < p.components().size(); ++i) {
            // Each component must be a list exactly when its index is the expected one. With -1
            // the right side is false for each i, so no component may be a list.
            QCOMPARE(std::holds_alternative<QStringList>(p.components().at(i)), i == list_index);
        }
        // value(1) gives an empty string when the row expects just one component, as for an ORG
        // without a unit. component() must likewise return an empty string past the end, which
        // index 99 checks for every row.
        QCOMPARE(p.component(1), expected.value(1));
        QCOMPARE(p.component(99), QString());
    }

    void categories_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("expected");
        // The blank after the comma belongs to the second item. Trimming it would change the value
        // when the card is written again.
        QTest::newRow("not trimmed") << "CATEGORIES:Familie, Freunde"
                                     << QStringList{QStringLiteral("Familie"), QStringLiteral(" Freunde")};
        QTest::newRow("escaped comma")
            << "CATEGORIES:a\\,b,c" << QStringList{QStringLiteral("a,b"), QStringLiteral("c")};
        QTest::newRow("empty items stay")
            << "CATEGORIES:a,,b" << QStringList{QStringLiteral("a"), QStringLiteral(""), QStringLiteral("b")};
        QTest::newRow("one") << "CATEGORIES:Arbeit" << QStringList{QStringLiteral("Arbeit")};
    }
    void categories() {
        QFETCH(QString, line);
        QFETCH(QStringList, expected);
        const VCardProperty p = only(line, QStringLiteral("CATEGORIES"));
        // CATEGORIES is a list even with a single item, so callers don't have to handle a plain
        // text form as well.
        QVERIFY(p.is_list());
        QCOMPARE(p.list(), expected);
    }

    void photo_data() {
        QTest::addColumn<QString>("text");
        // The kind has its own column because bytes() alone can't tell the cases apart: it is
        // empty for a link and also for an embedded photo with no data.
        QTest::addColumn<bool>("is_bytes");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text_value");
        // Unfolding must come before decoding: the four pieces join to SGFsbG8gV2VsdA==, which
        // decodes to the ten bytes of "Hallo Welt".
        QTest::newRow("folded base64")
            << card({QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:SGFs"), QStringLiteral(" bG8g"),
                     QStringLiteral(" V2Vs"), QStringLiteral(" dA==")})
            << true << QByteArray("Hallo Welt") << "";
        QTest::newRow("any encoding value")
            << card({QStringLiteral("PHOTO;ENCODING=BASE64:SGk=")}) << true << QByteArray("Hi") << "";
        QTest::newRow("bare BASE64 flag")
            << card({QStringLiteral("PHOTO;JPEG;BASE64:SGk=")}) << true << QByteArray("Hi") << "";
        // The two bytes of ä sit between the letters of the base64 text. They are skipped, so SGk=
        // remains and decodes to "Hi".
        QTest::newRow("non-ASCII skipped")
            << card({QString::fromUtf8("PHOTO;ENCODING=b:SG\xc3\xa4k=")}) << true << QByteArray("Hi") << "";
        QTest::newRow("no letters") << card({QStringLiteral("PHOTO;ENCODING=b:")}) << true << QByteArray()
                                    << "";
        QTest::newRow("grouped photo")
            << card({QStringLiteral("x.PHOTO;ENCODING=b:SGk=")}) << true << QByteArray("Hi") << "";
        QTest::newRow("link") << card({QStringLiteral("PHOTO;VALUE=uri:https://x.example/p.jpg")}) << false
                              << QByteArray() << "https://x.example/p.jpg";
        // A link is no base64, even under an encoding parameter and whether or not its letters
        // would decode (21 of them here: a lone letter left over would fail the whole card).
        QTest::newRow("link under an encoding parameter")
            << card({QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:https://x.example/ab.jpg")}) << false
            << QByteArray() << "https://x.example/ab.jpg";
        // The scheme of a link is recognised without regard to case, so HTTP: is enough to keep
        // the value as text.
        QTest::newRow("upper-case link under the BASE64 flag")
            << card({QStringLiteral("PHOTO;BASE64:HTTP://x.example/p.jpg")}) << false << QByteArray()
            << "HTTP://x.example/p.jpg";
        // The bare flag has to be written in upper case to mean base64. In lower case it is an
        // ordinary flag, and the value stays undecoded text.
        QTest::newRow("lower-case base64 flag is text")
            << card({QStringLiteral("PHOTO;base64:SGk=")}) << false << QByteArray() << "SGk=";
        QTest::newRow("data uri without encoding")
            << card({QStringLiteral("PHOTO:data:image/png;base64,SGk=")}) << false << QByteArray()
            << "data:image/png;base64,SGk=";
    }
    void photo() {
        QFETCH(QString, text);
        QFETCH(bool, is_bytes);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text_value);
        const VCard c = read_vcard_card(text);
        const VCardProperty* p = c.first(QStringLiteral("PHOTO"));
        QVERIFY(p);
        QCOMPARE(p->is_bytes(), is_bytes);
        // Both accessors are checked in every row, so asking for the wrong kind must give an empty
        // result: bytes() for a link and text() for decoded data.
        QCOMPARE(p->bytes(), bytes);
        QCOMPARE(p->text(), text_value);
    }

    void failures_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("only empty lines") << "\r\n\n\r";
        QTest::newRow("no END") << "BEGIN:VCARD\nFN:Anna\n";
        QTest::newRow("END without BEGIN") << "FN:Anna\nEND:VCARD\n";
        QTest::newRow("no BEGIN and no END") << "FN:Anna\nTEL:1\n";
        QTest::newRow("END names another component") << "BEGIN:VCARD\nFN:A\nEND:VCALENDAR\n";
        // END:VCARD arrives while X is still the innermost open component, so the names don't
        // match. An inner component can't be closed by the END of the outer one.
        QTest::newRow("nested not closed") << "BEGIN:VCARD\nBEGIN:X\nFN:A\nEND:VCARD\n";
        QTest::newRow("line without colon") << "BEGIN:VCARD\nFN:A\nhello\nEND:VCARD\n";
        QTest::newRow("space in the name") << "BEGIN:VCARD\nFN X:A\nEND:VCARD\n";
        // A leading blank marks a continuation, and the first line has nothing before it to
        // continue.
        QTest::newRow("leading blank on the first line") << " BEGIN:VCARD\nFN:A\nEND:VCARD\n";
        QTest::newRow("two group prefixes") << "BEGIN:VCARD\na.b.FN:A\nEND:VCARD\n";
        QTest::newRow("empty parameter name") << "BEGIN:VCARD\nTEL;;TYPE=x:1\nEND:VCARD\n";
        QTest::newRow("unclosed quote") << "BEGIN:VCARD\nTEL;TYPE=\"x:1\nEND:VCARD\n";
        QTest::newRow("quote inside a plain value") << "BEGIN:VCARD\nTEL;TYPE=a\"b\":1\nEND:VCARD\n";
        QTest::newRow("blank after parameter name") << "BEGIN:VCARD\nTEL;TYPE =x:1\nEND:VCARD\n";
        // C3 opens a two-byte UTF-8 sequence, but 28 can't be its second byte. The whole card is
        // refused instead of getting a replacement character in the text.
        QTest::newRow("quoted-printable bad utf-8")
            << "BEGIN:VCARD\nNOTE;ENCODING=QUOTED-PRINTABLE:=C3=28\nEND:VCARD\n";
        // The value is a plain "a", which most charsets would read alike, yet the unknown charset
        // name is an error by itself.
        QTest::newRow("quoted-printable unknown charset")
            << "BEGIN:VCARD\nNOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=X-NOPE:a\nEND:VCARD\n";
        // Five letters make one full group of four and one left over. A single letter carries six
        // bits, too few for a byte, so the data can't be complete. The next row has the same
        // shape.
        QTest::newRow("photo base64 ends inside a group")
            << "BEGIN:VCARD\nPHOTO;ENCODING=b:SGVsb\nEND:VCARD\n";
        QTest::newRow("photo base64 lone letter") << "BEGIN:VCARD\nPHOTO;ENCODING=b:SGkxS\nEND:VCARD\n";
    }
    void failures() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(VCardError, read_vcard_card(text));
        // Callers that treat any failure alike may catch the standard base.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, read_vcard_card(text));
    }

    void first_card_only() {
        // The last line has no colon and would be an error inside a card, as the failures table
        // shows. Reading must therefore stop at the first card's END and not look at the rest.
        const QString text = QStringLiteral(
            "BEGIN:VCARD\r\nFN:Erste\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Zweite\r\nEND:VCARD\r\nbroken "
            "line\r\n");
        const VCard c = read_vcard_card(text);
        QCOMPARE(c.all(QStringLiteral("FN")).size(), 1);
        QCOMPARE(c.first(QStringLiteral("FN"))->text(), QStringLiteral("Erste"));
    }

    void component_names_match_without_case() {
        const VCard c = read_vcard_card(QStringLiteral("begin:vcard\nFN:A\nEnd:VCard\n"));
        QCOMPARE(c.first(QStringLiteral("FN"))->text(), QStringLiteral("A"));
    }

    void nested_component_is_not_the_card() {
        // The inner component is a VCARD too, so its END has the same name as the outer one. Only
        // by keeping track of the depth does the reader know that TEL still belongs to the outer
        // card and that the agent's FN doesn't.
        const VCard c = read_vcard_card(QStringLiteral(
            "BEGIN:VCARD\nFN:Chef\nAGENT:\nBEGIN:VCARD\nFN:Agent\nEND:VCARD\nTEL:1\nEND:VCARD\n"));
        QCOMPARE(c.all(QStringLiteral("FN")).size(), 1);
        QCOMPARE(c.first(QStringLiteral("FN"))->text(), QStringLiteral("Chef"));
        QCOMPARE(c.first(QStringLiteral("TEL"))->text(), QStringLiteral("1"));
    }

    // Lines in front of the card are no part of it; the card is still read.
    void lines_before_begin_are_passed_over() {
        const VCard c = read_vcard_card(QStringLiteral("X-JUNK:1\nBEGIN:VCARD\nFN:Anna\nEND:VCARD\n"));
        QCOMPARE(c.first(QStringLiteral("FN"))->text(), QStringLiteral("Anna"));
        QVERIFY(!c.first(QStringLiteral("X-JUNK")));
    }

    void apple_fixture() {
        const QString text =
            QString::fromUtf8(test::read_fixture(QStringLiteral("card_apple_folded_photo.vcf")));
        QVERIFY(!text.isEmpty());
        const VCard c = read_vcard_card(text);
        QCOMPARE(c.first(QStringLiteral("FN"))->text(), QStringLiteral("Jörg Müller-Lüdenscheidt"));
        QCOMPARE(c.all(QStringLiteral("TEL")).size(), 2);
        QCOMPARE(c.first(QStringLiteral("TEL"))->group, QStringLiteral("item1"));
        QCOMPARE(
            c.first(QStringLiteral("NOTE"))->text(),
            QStringLiteral("Eine lange Notiz, die über mehrere physische Zeilen gefaltet ist; mit Umlauten.\n"
                           "Zweite Zeile."));
        const VCardProperty* photo = c.first(QStringLiteral("PHOTO"));
        QVERIFY(photo && photo->is_bytes());
        // These eight bytes are the PNG signature. Finding them at the start shows that the folded
        // base64 was joined and decoded from its first letter on.
        QVERIFY(photo->bytes().startsWith("\x89PNG\r\n\x1a\n"));
        // Index 3 is the fourth ADR component, the locality.
        QCOMPARE(c.first(QStringLiteral("ADR"))->component(3), QStringLiteral("Berlin"));
    }

    // ---- output --------------------------------------------------------------------------

    void minimal_card() {
        VCard c;
        c.add(QStringLiteral("FN"), QStringLiteral("Anna"));
        c.add(QStringLiteral("N"), VCardComponents{QStringLiteral("Meier"), QStringLiteral("Anna"), QString(),
                                                   QString(), QString()});
        // A card without a version is written as 3.0. The five N components need four separators
        // even when the last three are empty, hence the trailing semicolons.
        QCOMPARE(c.serialize(), QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nN:Meier;Anna;;;\r\n"
                                               "END:VCARD\r\n"));
        // serialize() added the VERSION property; a second call writes the same text.
        QCOMPARE(c.all(QStringLiteral("VERSION")).size(), 1);
        QCOMPARE(c.serialize().count(QStringLiteral("VERSION")), 1);
    }

    void existing_version_is_kept() {
        VCard c;
        // FN is added before VERSION on purpose: the version must still come out directly after
        // BEGIN, with its own value instead of the default.
        c.add(QStringLiteral("FN"), QStringLiteral("A"));
        c.add(QStringLiteral("VERSION"), QStringLiteral("4.0"));
        QCOMPARE(c.serialize(), QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nEND:VCARD\r\n"));
    }

    void property_order() {
        VCard c;
        for (const char* name : {"TEL", "ADR", "NOTE", "X-B", "BDAY", "N", "URL", "UID", "TEL", "X-A",
                                 "EMAIL", "CATEGORIES", "FN", "REV", "ORG", "PHOTO", "TEL", "NICKNAME"}) {
            // The value is the number of properties already present, that is, the position at
            // which this one was added. The three TEL entries thus get 0, 8 and 16, which makes
            // their order visible in the check at the end.
            c.add(QLatin1String(name), QStringLiteral("%1").arg(c.properties.size()));
        }
        QStringList names;
        for (const QString& line : physical(c.serialize())) {
            names.append(line.section(QLatin1Char(':'), 0, 0));
        }
        // VERSION and UID lead, and the other names follow in alphabetical order whatever order
        // they were added in. The sort must be stable for properties that share a name.
        QCOMPARE(
            names,
            (QStringList{QStringLiteral("BEGIN"),    QStringLiteral("VERSION"), QStringLiteral("UID"),
                         QStringLiteral("ADR"),      QStringLiteral("BDAY"),    QStringLiteral("CATEGORIES"),
                         QStringLiteral("EMAIL"),    QStringLiteral("FN"),      QStringLiteral("N"),
                         QStringLiteral("NICKNAME"), QStringLiteral("NOTE"),    QStringLiteral("ORG"),
                         QStringLiteral("PHOTO"),    QStringLiteral("REV"),     QStringLiteral("TEL"),
                         QStringLiteral("TEL"),      QStringLiteral("TEL"),     QStringLiteral("URL"),
                         QStringLiteral("X-A"),      QStringLiteral("X-B"),     QStringLiteral("END")}));
        // Properties of one name keep the order in which they were added.
        const QString text = c.serialize();
        QVERIFY(text.contains(QStringLiteral("TEL:0\r\nTEL:8\r\nTEL:16\r\n")));
    }

    void text_escaping_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("all escapes") << "a\\b;c,d\ne"
                                     << "a\\\\b\\;c\\,d\\ne";
        // CR LF counts as one line break and becomes a single escape. The pair is recognised in
        // that order alone, so LF CR further down gives two.
        QTest::newRow("CR LF gives one \\n") << "a\r\nb"
                                             << "a\\nb";
        QTest::newRow("lone CR") << "a\rb"
                                 << "a\\nb";
        QTest::newRow("LF CR gives two") << "a\n\rb"
                                         << "a\\n\\nb";
        QTest::newRow("colon, quote, tab unchanged") << "a:b\"c\td"
                                                     << "a:b\"c\td";
    }
    void text_escaping() {
        QFETCH(QString, value);
        QFETCH(QString, written);
        VCard c;
        c.add(QStringLiteral("NOTE"), value);
        // Index 2 is the line after BEGIN and VERSION. The values are short enough not to fold.
        // The next check holds escape_vcard_text() to the same result, so the function and the
        // writer can't drift apart.
        QCOMPARE(physical(c.serialize()).at(2), QStringLiteral("NOTE:") + written);
        QCOMPARE(escape_vcard_text(value), written);
    }

    void value_kinds() {
        VCard c;
        c.add(QStringLiteral("CATEGORIES"),
              QStringList{QStringLiteral("Familie"), QStringLiteral("Freunde, alt")});
        c.add(QStringLiteral("N"), VCardComponents{QString(), QString(), QString(), QString(), QString()});
        c.add(QStringLiteral("ADR"),
              VCardComponents{QString(), QString(), QString(), QStringLiteral("Berlin"), QString(), QString(),
                              QString()});
        // The semicolon is inside a single component, so it is escaped. Written bare, it would
        // come back as two components.
        c.add(QStringLiteral("ORG"), VCardComponents{QStringLiteral("Beispiel AG; Vertrieb")});
        c.add(QStringLiteral("X-LIST"),
              VCardComponents{QStringList{QStringLiteral("a,1"), QStringLiteral("b")}, QStringLiteral("c;")});
        // Bytes are written as base64 with padding: three bytes fill one group (YWJj), and four
        // need a second one ending in "==". No ENCODING parameter is added, so a caller has to
        // supply it for the reader to decode the value.
        c.add(QStringLiteral("X-BIN3"), QByteArray("abc"));
        c.add(QStringLiteral("X-BIN4"), QByteArray("abcd"));
        c.add(QStringLiteral("X-BIN0"), QByteArray());
        const QStringList lines = physical(c.serialize());
        QCOMPARE(lines,
                 (QStringList{QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                              QStringLiteral("ADR:;;;Berlin;;;"),
                              QStringLiteral("CATEGORIES:Familie,Freunde\\, alt"), QStringLiteral("N:;;;;"),
                              QStringLiteral("ORG:Beispiel AG\\; Vertrieb"), QStringLiteral("X-BIN0:"),
                              QStringLiteral("X-BIN3:YWJj"), QStringLiteral("X-BIN4:YWJjZA=="),
                              QStringLiteral("X-LIST:a\\,1,b;c\\;"), QStringLiteral("END:VCARD")}));
    }

    void parameter_form() {
        VCard c;
        ParamMap params;
        // TYPE is added before ENCODING, but the output lists parameters by name, so ENCODING
        // comes first.
        params.add(QStringLiteral("TYPE"), {QStringLiteral("JPEG")});
        params.add(QStringLiteral("ENCODING"), {QStringLiteral("b")});
        c.add(QStringLiteral("PHOTO"), QByteArray("abc"), params);
        ParamMap tel;
        tel.add(QStringLiteral("TYPE"), {QStringLiteral("WORK"), QStringLiteral("VOICE")});
        // Each of these values holds a character that would otherwise end the value, so each is
        // quoted separately. The WORK and VOICE values need no quotes and are written without
        // them.
        tel.add(QStringLiteral("X-NOTE"),
                {QStringLiteral("a:b"), QStringLiteral("c,d"), QStringLiteral("e;f")});
        c.add(QStringLiteral("tel"), QStringLiteral("+49 30 1234567"), tel);
        const QStringList lines = physical(c.serialize());
        QCOMPARE(lines.at(2), QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:YWJj"));
        QCOMPARE(lines.at(3),
                 QStringLiteral("TEL;TYPE=WORK,VOICE;X-NOTE=\"a:b\",\"c,d\",\"e;f\":+49 30 1234567"));
    }

    void double_quote_in_parameter_fails() {
        VCard c;
        ParamMap params;
        params.add(QStringLiteral("X-A"), {QStringLiteral("say \"hi\"")});
        c.add(QStringLiteral("NOTE"), QStringLiteral("x"), params);
        // The value is accepted by add(); the error comes when the card is written. A quoted
        // parameter value has no way to hold a double quote, so it is refused rather than changed.
        try {
            c.serialize();
            QFAIL("no error");
        } catch (const VCardError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Double quotes aren't allowed in parameter values."));
        }
    }

    void folding_data() {
        QTest::addColumn<QString>("value");      // NOTE value; the logical line is "NOTE:" + value
        QTest::addColumn<QStringList>("lines");  // the physical lines expected
        const QString u2 = QString::fromUtf8("ü");
        const QString a70 = QString(70, QLatin1Char('a'));
        // The name and colon take 5 characters, so 69 more make 74 code points. A line below 75
        // code points is left whole even when its octets go past 75, here 5 + 138 = 143.
        QTest::newRow("74 code points, 143 octets, not folded")
            << u2.repeated(69) << QStringList{QStringLiteral("NOTE:") + u2.repeated(69)};
        QTest::newRow("75 one-octet characters not folded")
            << a70 << QStringList{QStringLiteral("NOTE:") + a70};
        QTest::newRow("76 one-octet characters")
            << a70 + QLatin1Char('b') << QStringList{QStringLiteral("NOTE:") + a70, QStringLiteral(" b")};
        // One more character brings the line to 75 code points, and now octets decide: 5 + 35 × 2
        // fills the first line to exactly 75. The rest follows after a blank.
        QTest::newRow("75 code points, 145 octets")
            << u2.repeated(70)
            << QStringList{QStringLiteral("NOTE:") + u2.repeated(35), QLatin1Char(' ') + u2.repeated(35)};
        const QString euro = QString::fromUtf8("€");  // three octets
        // The first line stands at 74 octets before the euro sign, whose three octets would take
        // it to 77. The character moves to the next line whole.
        QTest::newRow("three-octet character crossing octet 75")
            << QString(69, QLatin1Char('a')) + euro + QStringLiteral("bcdef")
            << QStringList{QStringLiteral("NOTE:") + QString(69, QLatin1Char('a')),
                           QLatin1Char(' ') + euro + QStringLiteral("bcdef")};
        const QString emoji = QString::fromUtf8("\U0001F600");  // four octets, a surrogate pair
        // The line is 75 code points long, just enough to be folded. It holds 73 octets before the
        // emoji, and the four more don't fit, so both halves of the surrogate pair move together.
        QTest::newRow("four-octet character crossing octet 75")
            << QString(68, QLatin1Char('a')) + emoji + QStringLiteral("b")
            << QStringList{QStringLiteral("NOTE:") + QString(68, QLatin1Char('a')),
                           QLatin1Char(' ') + emoji + QStringLiteral("b")};
        // The leading blank counts towards the 75 octets, leaving 74 for the value. The 147
        // letters are therefore cut into 70, 74 and 3.
        QTest::newRow("continuation lines hold 74 octets")
            << QString(70 + 74 + 3, QLatin1Char('a'))
            << QStringList{QStringLiteral("NOTE:") + a70, QLatin1Char(' ') + QString(74, QLatin1Char('a')),
                           QStringLiteral(" aaa")};
    }
    void folding() {
        QFETCH(QString, value);
        QFETCH(QStringList, lines);
        VCard c;
        c.add(QStringLiteral("NOTE"), value);
        const QStringList out = physical(c.serialize());
        // Drops BEGIN and VERSION at the front and END at the back, three lines in all, leaving
        // those of the NOTE.
        QCOMPARE(out.mid(2, out.size() - 3), lines);
        // The octet limit is checked only for folded values, because a short line of multi-octet
        // characters may exceed it, as in the first row.
        if (lines.size() > 1) {
            for (const QString& l : out) {
                QVERIFY(l.toUtf8().size() <= 75);
            }
        }
        // Folded text reads back to the same value.
        QCOMPARE(read_vcard_card(c.serialize()).first(QStringLiteral("NOTE"))->text(), value);
    }

    void long_emoji_line_never_splits_a_character() {
        VCard c;
        // Each pair takes five octets, so the cuts fall in different places. The first line holds
        // 14 pairs after "NOTE:", exactly 75 octets. The second holds a blank, 14 pairs and an x,
        // 72 octets, because the next emoji would make it 76.
        c.add(QStringLiteral("NOTE"), QString::fromUtf8("x\U0001F600").repeated(120));
        const QString text = c.serialize();
        for (const QString& l : physical(text)) {
            QVERIFY(l.toUtf8().size() <= 75);
            QVERIFY(!l.isEmpty() && !l.back().isHighSurrogate() && !l.front().isLowSurrogate());
            // A continuation starts with the fold's blank, so half a character would show up at
            // index 1, where the check on the front can't see it.
            QVERIFY(l.size() < 2 || !l.at(1).isLowSurrogate() || l.front() != u' ');
        }
        QCOMPARE(read_vcard_card(text).first(QStringLiteral("NOTE"))->text(),
                 QString::fromUtf8("x\U0001F600").repeated(120));
    }

    void begin_and_long_names_fold_too() {
        VCard c;
        // The name has 82 characters and is longer than a line by itself. Folding works on the
        // complete logical line, so the cut falls inside the name, and the remaining seven letters
        // stand in front of the colon on the next line.
        const QString name = QStringLiteral("X-") + QString(80, QLatin1Char('A'));
        c.add(name, QStringLiteral("v"));
        const QStringList out = physical(c.serialize());
        QCOMPARE(out.at(2), name.left(75));
        QCOMPARE(out.at(3), QLatin1Char(' ') + name.mid(75) + QStringLiteral(":v"));
    }

    void photo_line_is_never_folded() {
        VCard c;
        ParamMap params;
        params.add(QStringLiteral("ENCODING"), {QStringLiteral("b")});
        c.add(QStringLiteral("PHOTO"), QByteArray(6000, '\x7f'), params);
        const QStringList out = physical(c.serialize());
        QCOMPARE(out.size(), 4);
        // 6000 bytes divide evenly into groups of three, giving 8000 letters without padding;
        // "PHOTO;ENCODING=b:" adds 17. The four lines in all are BEGIN, VERSION, this one and END.
        QCOMPARE(out.at(2).size(), 6000 / 3 * 4 + 17);
        QCOMPARE(read_vcard_card(c.serialize()).first(QStringLiteral("PHOTO"))->bytes(),
                 QByteArray(6000, '\x7f'));
    }

    // What is written reads back to the same values.
    void round_trip() {
        VCard c;
        // Twelve characters repeated ten times make the line long enough to fold, with escapes
        // spread along it. The line breaks are plain LF because CR LF is written as a single
        // escape and would not come back unchanged.
        c.add(QStringLiteral("FN"), QString::fromUtf8("Ä, \\ ; :\n\"x\"").repeated(10));
        c.add(QStringLiteral("N"), VCardComponents{QStringLiteral("a;b"), QStringLiteral("c,d"),
                                                   QStringLiteral("\\"), QString(), QStringLiteral("e\nf")});
        c.add(QStringLiteral("CATEGORIES"), QStringList{QStringLiteral("x,y"), QStringLiteral(" z ")});
        ParamMap params;
        // The colon forces quotes when the parameter is written, and the reader has to take them
        // off again for the values to match.
        params.add(QStringLiteral("TYPE"), {QStringLiteral("a:b")});
        c.add(QStringLiteral("TEL"), QStringLiteral("1"), params);
        const VCard back = read_vcard_card(c.serialize());
        QCOMPARE(back.first(QStringLiteral("FN"))->text(), c.first(QStringLiteral("FN"))->text());
        QCOMPARE(component_texts(*back.first(QStringLiteral("N"))),
                 (QStringList{QStringLiteral("a;b"), QStringLiteral("c,d"), QStringLiteral("\\"),
                              QStringLiteral(""), QStringLiteral("e\nf")}));
        QCOMPARE(back.first(QStringLiteral("CATEGORIES"))->list(),
                 (QStringList{QStringLiteral("x,y"), QStringLiteral(" z ")}));
        QCOMPARE(back.first(QStringLiteral("TEL"))->param(QStringLiteral("TYPE")),
                 QStringList{QStringLiteral("a:b")});
    }

    // Cards are read on the sync thread and the GUI thread at once.
    void reading_from_two_threads() {
        const QString text =
            QString::fromUtf8(test::read_fixture(QStringLiteral("card_apple_folded_photo.vcf")));
        // Read once before the threads start, so both compare with a fixed value and share just
        // constant strings.
        const QString expected = read_vcard_card(text).first(QStringLiteral("NOTE"))->text();
        std::atomic<int> bad{0};
        auto work = [&]() {
            for (int i = 0; i < 300; ++i) {
                if (read_vcard_card(text).first(QStringLiteral("NOTE"))->text() != expected) {
                    // The threads count mismatches in an atomic and leave the verdict to the
                    // test's own thread, since a failing QCOMPARE in here would merely return from
                    // the lambda.
                    ++bad;
                }
            }
        };
        std::thread a(work);
        std::thread b(work);
        // Both threads must end before the count is read and before the locals they hold by
        // reference go out of scope.
        a.join();
        b.join();
        QCOMPARE(bad.load(), 0);
    }
};

QTEST_APPLESS_MAIN(TstVCardCard)
#include "tst_vcard_card.moc"
