#include <QtTest>

#include "model/sources.h"
#include "model/vcard_blocks.h"
#include "model/vcard_card.h"
#include "model/vcard_writer.h"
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

// A rebuilt card as the editor makes it: the record's fields only, no photo.
QString rebuilt(const ContactRecord& r) {
    return build_vcard(r, false);
}

qsizetype count_of(const QString& text, const QString& what) {
    return text.count(what);
}

}  // namespace

class TstVCardBlocks : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() {
        set_clock([] { return QDateTime(QDate(2025, 2, 1), QTime(12, 0, 0), Qt::UTC); });
    }
    void cleanup() { set_clock({}); }

    // ---- extraction ----------------------------------------------------------------------

    void folded_blocks_are_taken_byte_for_byte() {
        const QString card = fixture("blocks_two_folded_photos.vcf");
        const QStringList blocks = _extract_vcard_property_blocks(card, QStringLiteral("PHOTO"));
        QCOMPARE(blocks.size(), 2);
        const QStringList physical = lines_of(card);
        QCOMPARE(blocks.at(0),
                 physical.mid(3, 4).join(CRLF));  // name line, space, TAB and two-blank continuations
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
        QTest::newRow("nested component is not the card's")
            << "BEGIN:VCARD\nBEGIN:X-INNER\nPHOTO:inner\nEND:X-INNER\nPHOTO:own\nEND:VCARD\n"
            << "PHOTO" << QStringList{QStringLiteral("PHOTO:own")};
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

    // ---- insertion -----------------------------------------------------------------------

    void carried_photo_lines_reappear_unchanged() {
        const QString stored = fixture("blocks_two_folded_photos.vcf");
        const QStringList blocks = _extract_vcard_property_blocks(stored, QStringLiteral("PHOTO"));
        ContactRecord r;
        r.display_name = QStringLiteral("Foto Zwei");
        const QString built = rebuilt(r);
        const QString out = _insert_vcard_property_blocks(built, blocks);
        QVERIFY(out.contains(blocks.join(CRLF) + CRLF + QStringLiteral("REV:2025-02-01T12:00:00Z") + CRLF));
        QCOMPARE(QString(out).remove(blocks.join(CRLF) + CRLF), built);
        // The result is a card the structured reading accepts, with both photos.
        QCOMPARE(read_vcard_card(out).all(QStringLiteral("PHOTO")).size(), 2);
    }

    void insertion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<QString>("expected");
        const QString card = QStringLiteral("BEGIN:VCARD\r\nFN:A\r\nREV:1\r\nEND:VCARD\r\n");
        QTest::newRow("no blocks: unchanged, own line ends") << "A\nB\n\n" << QStringList{} << "A\nB\n\n";
        QTest::newRow("only white-space blocks: unchanged")
            << "A\nB\n"
            << QStringList{QStringLiteral(" "), QStringLiteral("\r\n")} << "A\nB\n";
        QTest::newRow("before REV") << card << QStringList{QStringLiteral("PHOTO:x\r\n y")}
                                    << "BEGIN:VCARD\r\nFN:A\r\nPHOTO:x\r\n y\r\nREV:1\r\nEND:VCARD\r\n";
        QTest::newRow("white-space blocks left out, order kept")
            << card << QStringList{QStringLiteral("P:1"), QStringLiteral("  "), QStringLiteral("P:2")}
            << "BEGIN:VCARD\r\nFN:A\r\nP:1\r\nP:2\r\nREV:1\r\nEND:VCARD\r\n";
        QTest::newRow("rev in lower case")
            << "BEGIN:VCARD\nrev:1\nEND:VCARD" << QStringList{QStringLiteral("P:1")}
            << "BEGIN:VCARD\r\nP:1\r\nrev:1\r\nEND:VCARD\r\n";
        QTest::newRow("REV with parameters does not count")
            << "BEGIN:VCARD\nREV;VALUE=x:1\nEND:VCARD" << QStringList{QStringLiteral("P:1")}
            << "BEGIN:VCARD\r\nREV;VALUE=x:1\r\nP:1\r\nEND:VCARD\r\n";
        QTest::newRow("no REV: before the last line, LF and CR normalised, outer blanks gone")
            << "\n\n BEGIN:VCARD\rFN:A\nEND:VCARD\n\n  " << QStringList{QStringLiteral("P:1")}
            << "BEGIN:VCARD\r\nFN:A\r\nP:1\r\nEND:VCARD\r\n";
        QTest::newRow("single line") << "END:VCARD" << QStringList{QStringLiteral("P:1")}
                                     << "P:1\r\nEND:VCARD\r\n";
    }
    void insertion() {
        QFETCH(QString, text);
        QFETCH(QStringList, blocks);
        QFETCH(QString, expected);
        QCOMPARE(_insert_vcard_property_blocks(text, blocks), expected);
    }

    // ---- unmodelled properties across a rebuild ------------------------------------------

    void unmodelled_properties_survive_a_rebuild() {
        const QString stored = fixture("unmodelled_properties.vcf");
        ContactRecord r;
        r.display_name = QStringLiteral("Maja Lindqvist");
        r.phones = {{QStringLiteral("Mobiltelefon"), QStringLiteral("+49 170 2222222")}};
        r.emails = {{QStringLiteral("E-Mail"), QStringLiteral("maja@nordlicht.example")}};
        const QString built = rebuilt(r);
        const QString out = _carry_over_unmodelled_properties(built, stored);

        const QStringList stored_lines = lines_of(stored);
        auto stored_line = [&](const char* start) {
            for (const QString& l : stored_lines) {
                if (l.startsWith(QLatin1String(start))) {
                    return l;
                }
            }
            return QStringLiteral("<missing in fixture>");
        };
        // Carried verbatim, each exactly once, before END:VCARD.
        for (const char* start :
             {"NICKNAME:", "TITLE:", "ROLE:", "item3.X-ABDATE", "item3.X-ABLabel", "item4.X-ABRELATEDNAMES",
              "item4.X-ABLabel", "IMPP;", "X-SOCIALPROFILE;", "RELATED;", "ANNIVERSARY:", "X-ABShowAs:"}) {
            const QString line = stored_line(start);
            QVERIFY2(count_of(out, CRLF + line + CRLF) == 1, start);
        }
        // A folded property keeps its physical lines.
        const qsizetype custom = stored_lines.indexOf(stored_line("X-CUSTOM-FIELD"));
        QVERIFY(out.contains(stored_lines.mid(custom, 2).join(CRLF) + CRLF));
        QVERIFY(out.endsWith(QStringLiteral("X-ABShowAs:COMPANY\r\nEND:VCARD\r\n")));

        // Rebuilt or self-made lines are not doubled; labels of rebuilt item groups go.
        for (const char* gone : {"PRODID", "REV:2024", "item1.", "item2.", "Vereinsadresse", "Fjordgatan",
                                 "BDAY", "CATEGORIES", "NOTE", "PHOTO", "ORG"}) {
            QVERIFY2(!out.contains(QLatin1String(gone)), gone);
        }
        QCOMPARE(count_of(out, QStringLiteral("VERSION:")), 1);
        QCOMPARE(count_of(out, QStringLiteral("\r\nFN:")), 1);
        QCOMPARE(count_of(out, QStringLiteral("\r\nN:")), 1);
        QCOMPARE(count_of(out, QStringLiteral("\r\nTEL")), 1);
        QCOMPARE(count_of(out, QStringLiteral("REV:")), 1);
        QVERIFY(out.startsWith(built.left(built.indexOf(QStringLiteral("END:VCARD")))));

        // The structured reading takes the result, with the carried values.
        const VCard c = read_vcard_card(out);
        QCOMPARE(c.first(QStringLiteral("X-CUSTOM-FIELD"))->text(),
                 QString::fromUtf8(
                     "ein langer eigener Wert, der über mehrere Zeilen gefaltet wurde und so erhalten "
                     "bleiben muss"));
        QCOMPARE(c.first(QStringLiteral("X-CUSTOM-FIELD"))->param(QStringLiteral("X-PARAM")),
                 QStringList{QStringLiteral("a:b")});

        // A second pass, or the editor inserting its PHOTO lines afterwards, adds nothing twice.
        QCOMPARE(_carry_over_unmodelled_properties(out, stored), out);
        const QString with_photo = _insert_vcard_property_blocks(
            out, _extract_vcard_property_blocks(stored, QStringLiteral("PHOTO")));
        QCOMPARE(count_of(with_photo, QStringLiteral("PHOTO")), 1);
        QCOMPARE(read_vcard_card(with_photo).first(QStringLiteral("PHOTO"))->bytes(),
                 QByteArray("Hallo Welt"));
    }

    // What one property is, however its lines are cut.
    void property_blocks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("logical");
        QTest::newRow("fold inside the name")
            << QStringLiteral("BEGIN:VCARD\r\nIM\r\n PP;X-SERVICE-TYPE=Jabber:xmpp:a@b\r\nEND:VCARD\r\n")
            << QStringList{QStringLiteral("IMPP")}
            << QStringList{QStringLiteral("IMPP;X-SERVICE-TYPE=Jabber:xmpp:a@b")};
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
        QTest::newRow("blank line before a continuation")
            << QStringLiteral("BEGIN:VCARD\r\nNOTE:ab\r\n\r\n cd\r\nEND:VCARD\r\n")
            << QStringList{QStringLiteral("NOTE")} << QStringList{QStringLiteral("NOTE:abcd")};
        QTest::newRow("lone cr inside a value")
            << QStringLiteral("BEGIN:VCARD\r\nNOTE:eins\rzwei\r\nFN:A\r\nEND:VCARD\r\n")
            << QStringList{QStringLiteral("NOTE"), QStringLiteral("FN")}
            << QStringList{QStringLiteral("NOTE:eins\rzwei"), QStringLiteral("FN:A")};
        QTest::newRow("cr only text")
            << QStringLiteral("BEGIN:VCARD\rNOTE:a\r b\rEND:VCARD\r") << QStringList{QStringLiteral("NOTE")}
            << QStringList{QStringLiteral("NOTE:ab")};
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

    void group_card_keeps_kind_and_members() {
        const QString stored = fixture("unmodelled_group_card.vcf");
        ContactRecord r;
        r.uid = QStringLiteral("99999999-9999-4999-8999-999999999999");
        r.display_name = QStringLiteral("Projektteam");
        r.is_group = true;
        const QString out = _carry_over_unmodelled_properties(rebuilt(r), stored);
        const VCard c = read_vcard_card(out);
        QCOMPARE(c.first(QStringLiteral("X-ADDRESSBOOKSERVER-KIND"))->text(), QStringLiteral("group"));
        QCOMPARE(c.first(QStringLiteral("KIND"))->text(), QStringLiteral("group"));
        QCOMPARE(c.all(QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER")).size(), 2);
        QCOMPARE(c.all(QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER")).at(1)->text(),
                 QStringLiteral("urn:uuid:22222222-2222-4222-8222-222222222222"));
        QCOMPARE(c.first(QStringLiteral("MEMBER"))->text(),
                 QStringLiteral("urn:uuid:33333333-3333-4333-8333-333333333333"));
        QCOMPARE(c.all(QStringLiteral("UID")).size(), 1);
        QVERIFY(!out.contains(QStringLiteral("PRODID")));
    }

    // A card that only the fallback could read gave the record no addresses or
    // categories, so the stored ones must not be lost either.
    void fallback_card_keeps_what_the_fallback_never_read() {
        const QString stored = fixture("unmodelled_fallback_card.vcf");
        QVERIFY_THROWS_EXCEPTION(VCardError, read_vcard_card(stored));
        ContactRecord r;
        r.display_name = QStringLiteral("Ole Berg");
        r.phones = {{QStringLiteral("Mobiltelefon"), QStringLiteral("+47 900 00000")}};
        r.notes = QStringLiteral("Erste Zeile");
        r.addresses = {{QStringLiteral("Arbeit"), QStringLiteral("Neue Straße 1\nOslo")}};
        const QString out = _carry_over_unmodelled_properties(rebuilt(r), stored);
        // The quoted-printable address continues over its soft line break as one block.
        QVERIFY(
            out.contains(QStringLiteral("\r\nADR;HOME;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:;;Storgata "
                                        "1=\r\n0;Oslo;;0150;Norwegen\r\n")));
        QVERIFY(out.contains(QStringLiteral("\r\nADR;WORK:;;Kaigata 5;Bergen;;5003;Norwegen\r\n")));
        QVERIFY(out.contains(QStringLiteral("\r\nADR;TYPE=WORK:;;Neue Straße 1;Oslo;;;\r\n")));
        QVERIFY(out.contains(QStringLiteral("\r\nCATEGORIES:Segeln,Freunde\r\n")));
        QVERIFY(out.contains(QString::fromUtf8("\r\nTITLE:Kapitän\r\n")));
        QVERIFY(out.contains(QStringLiteral("\r\nX-CUSTOM:eins\r\n")));
        // What the fallback did read is rebuilt from the record, not carried.
        for (const char* gone :
             {"TEL;CELL", "Zweite Zeile", "QUOTED-PRINTABLE:Erste", "VERSION:2.1", "N:Berg"}) {
            QVERIFY2(!out.contains(QLatin1String(gone)), gone);
        }
        QVERIFY(out.endsWith(QStringLiteral("X-CUSTOM:eins\r\nEND:VCARD\r\n")));
    }

    // A soft line break on the card's last value must not swallow its END line.
    void soft_break_before_end_keeps_the_card_closed() {
        ContactRecord r;
        r.display_name = QStringLiteral("A");
        const QString built = rebuilt(r);
        const QString stored = QStringLiteral(
            "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nX-NOTIZ;ENCODING=QUOTED-PRINTABLE:abc=\r\nEND:VCARD\r\n"
            "X-AFTER:1\r\n");
        const QString out = _carry_over_unmodelled_properties(built, stored);
        QCOMPARE(out, QString(built).replace(QStringLiteral("END:VCARD\r\n"),
                                             QStringLiteral("X-NOTIZ;ENCODING=QUOTED-PRINTABLE:abc=\r\n"
                                                            "END:VCARD\r\n")));
        QCOMPARE(out.count(QStringLiteral("END:VCARD")), 1);
    }

    void carry_over_edge_cases() {
        ContactRecord r;
        r.display_name = QStringLiteral("A");
        const QString built = rebuilt(r);
        // Nothing stored, or nothing unmodelled: the built card unchanged.
        QCOMPARE(_carry_over_unmodelled_properties(built, QString()), built);
        QCOMPARE(
            _carry_over_unmodelled_properties(built, QStringLiteral("BEGIN:VCARD\nFN:B\nTEL:1\nEND:VCARD\n")),
            built);
        // Only the first card counts; lines outside it, broken lines and stray continuations are no
        // properties.
        const QString stored = QStringLiteral(
            "X-BEFORE:0\nBEGIN:VCARD\nX-A:1\nbroken line\n stray\nx_b.X_C;TYPE=a:2\nAGENT:\nBEGIN:VCARD\n"
            "FN:Inner\nEND:VCARD\nEND:VCARD\nX-AFTER:3\n");
        const QString out = _carry_over_unmodelled_properties(built, stored);
        const QString expected_tail = QStringLiteral(
            "X-A:1\r\nx_b.X_C;TYPE=a:2\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:Inner\r\nEND:VCARD\r\nEND:VCARD\r\n");
        QVERIFY2(out.endsWith(expected_tail), qPrintable(out));
        QCOMPARE(out.left(out.size() - expected_tail.size()) + QStringLiteral("END:VCARD\r\n"), built);
        QVERIFY(!out.contains(QStringLiteral("X-BEFORE")));
        QVERIFY(!out.contains(QStringLiteral("X-AFTER")));
        QVERIFY(!out.contains(QStringLiteral("broken")));
        // The nested card stays inside the outer one.
        const VCard c = read_vcard_card(out);
        QCOMPARE(c.first(QStringLiteral("FN"))->text(), QStringLiteral("A"));
        QVERIFY(c.first(QStringLiteral("X-C")));
    }
};

QTEST_APPLESS_MAIN(TstVCardBlocks)
#include "tst_vcard_blocks.moc"
