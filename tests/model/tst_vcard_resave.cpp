/*
 * Checks that a card can be parsed and written again by resave_vcard without losing data, and that
 * an edit changes just the lines it concerns. The usual path is fixture, parse_vcard, a copy with
 * edits, then resave_vcard with the edited and the stored record; passing one record for both
 * stands for a save without changes. The saved text is searched for exact lines or parsed once
 * more. For whole-card comparisons, name_values flattens the properties and record_fields the
 * record into string lists. One further test covers decode_vcard_bytes, which turns the bytes of a
 * card into text.
 */
#include <QtTest>

#include "model/vcard_blocks.h"
#include "model/vcard_card.h"
#include "model/vcard_lines.h"
#include "model/vcard_reader.h"
#include "model/vcard_resave.h"
#include "model/vcard_writer.h"
#include "tests/support/model_test_util.h"

using namespace quillon;

using test::flat;

namespace {

QString fixture(const QString& name) {
    return QString::fromUtf8(test::read_fixture(QStringLiteral("producers/") + name));
}

// Name and value of every property, the lines the save makes itself left out.
QStringList name_values(const QString& text) {
    QStringList out;
    for (const VCardProperty& p : read_vcard_card(text).properties) {
        // A save turns VERSION 2.1 into 3.0 and sets a new REV, so these lines would differ even
        // for an unchanged card.
        if (p.name == u"VERSION" || p.name == u"PRODID" || p.name == u"REV") {
            continue;
        }
        QString value;
        // A value has one of four forms. Components are what remains after the other three are
        // ruled out, so a new form would need its own branch before the last one.
        if (p.is_text()) {
            value = p.text();
        } else if (p.is_list()) {
            value = p.list().join(QLatin1Char(','));
        } else if (p.is_bytes()) {
            // Comparing the decoded bytes makes the result independent of folding and of how the
            // card names the encoding.
            value = QString::fromLatin1(p.bytes().toBase64());
        } else {
            QStringList parts;
            for (const VCardComponent& c : p.components()) {
                parts.append(component_text(c));
            }
            value = parts.join(QLatin1Char(';'));
        }
        // A property without a group starts with the dot, as in ".NOTE=...". Parameters are left
        // out, so a changed TYPE does not show up in this comparison.
        out.append(p.group + QLatin1Char('.') + p.name + QLatin1Char('=') + value);
    }
    return out;
}

// The record fields a save must give back, as text.
QStringList record_fields(const ContactRecord& r) {
    // raw_vcard and rev are not in the list, since a save writes new text and a new REV.
    return QStringList{r.uid,          r.display_name,
                       r.first_name,   r.last_name,
                       r.organization, r.notes,
                       r.birthday,     r.photo_b64,
                       r.photo_uri,    r.is_group ? QStringLiteral("group") : QStringLiteral("contact")} +
           flat(r.phones) + flat(r.emails) + flat(r.urls) + flat(r.addresses) + r.groups + r.member_uids;
}

bool holds_qp_escape(const QStringList& fields) {
    return std::any_of(fields.cbegin(), fields.cend(), [](const QString& f) {
        // Finds an equals sign followed by two hex digits of which at least one is a capital
        // letter, such as =C3 or =0D. Pairs of plain digits such as =20 are not matched.
        return f.contains(QRegularExpression(QStringLiteral("=(?:[A-F][0-9A-F]|[0-9][A-F])")));
    });
}

}  // namespace

class TstVCardResave : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() { uids_.install(); }
    void cleanup() { uids_.remove(); }

    // Cards of real producers' styles, opened and saved unchanged.
    void unchanged_card_keeps_everything_data() {
        QTest::addColumn<QString>("file");
        const QStringList files = QDir(test::data_dir() + QStringLiteral("/producers"))
                                      .entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
        // Guards against a wrong or empty folder, which would leave the table without rows and the
        // test with nothing to check.
        QVERIFY(files.size() >= 9);
        for (const QString& f : files) {
            QTest::newRow(f.toUtf8().constData()) << f;
        }
    }
    void unchanged_card_keeps_everything() {
        QFETCH(QString, file);
        const QString original = fixture(file);
        const ContactRecord stored = parse_vcard(original);
        const QString saved = resave_vcard(stored, stored, false);

        // The structured reading takes both (the fallback would lose addresses and groups).
        QStringList before;
        QStringList after;
        // A card that the structured reading refuses throws VCardError; caught here, it fails this
        // row with the reader's message.
        try {
            before = name_values(original);
            after = name_values(saved);
        } catch (const VCardError& e) {
            QFAIL(e.what());
        }
        // A 2.1 value's CR LF is a 3.0 line break (\n): the one change a 2.1 card sees.
        for (QString property : before) {
            property.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            // Asks that each old property is present, wherever it stands and whatever was added.
            // The comparison after the second save is stricter and covers order and number too.
            QVERIFY2(after.contains(property), qPrintable(property + QStringLiteral("\n") + saved));
        }
        const ContactRecord again = parse_vcard(saved);
        QStringList expected = record_fields(stored);
        expected.replaceInStrings(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(record_fields(again), expected);
        // An escape left in a field would mean that a quoted-printable value was stored without
        // being decoded.
        QVERIFY2(!holds_qp_escape(record_fields(stored)), qPrintable(record_fields(stored).join(u'|')));
        // A second save changes nothing but REV.
        const QString twice = resave_vcard(again, again, false);
        QCOMPARE(name_values(twice), name_values(saved));
    }

    void quoted_printable_card_is_read_structurally() {
        const ContactRecord r = parse_vcard(fixture(QStringLiteral("phone_21_quoted_printable.vcf")));
        QCOMPARE(r.display_name, QString::fromUtf8("Dr. Jürgen Müller"));
        QCOMPARE(r.last_name, QString::fromUtf8("Müller"));
        // The additional name Karl joins the first name, while the title Dr. is part of the
        // display name alone.
        QCOMPARE(r.first_name, QString::fromUtf8("Jürgen Karl"));
        QCOMPARE(r.notes,
                 QString::fromUtf8("Erste Zeile\r\nzweite Zeile mit einem langen Text, der weitergeht und "
                                   "über zwei Umbrüche geht"));
        // Several types form one label, as in "Arbeit, Fax".
        QCOMPARE(flat(r.phones), (QStringList{QStringLiteral("Mobiltelefon=+49 171 2345678"),
                                              QStringLiteral("Arbeit, Fax=+49 89 123457"),
                                              QStringLiteral("Privat=089 765432")}));
        // The card also has a post-office box and an extended part. With a street present they are
        // not shown, yet the next test finds both in the saved line.
        QCOMPARE(flat(r.addresses),
                 QStringList{QString::fromUtf8("Arbeit=Hauptstraße 5\nMünchen\nBayern\n80331\nDeutschland")});
        const ContactRecord latin1 = parse_vcard(fixture(QStringLiteral("phone_21_charset_latin1.vcf")));
        QCOMPARE(latin1.display_name, QString::fromUtf8("Björn Schröder"));
        QCOMPARE(latin1.notes, QString::fromUtf8("Grüße aus Köln"));
    }

    // A 2.1 card's lines take their 3.0 form; group, other parameters and values stay.
    void lines_of_a_21_card_become_30() {
        const QString original = fixture(QStringLiteral("phone_21_quoted_printable.vcf"));
        const ContactRecord stored = parse_vcard(original);
        const QString saved = resave_vcard(stored, stored, false);
        // Long lines are folded in the saved text, so the folds are undone before whole lines are
        // compared.
        const QStringList logical = _unfold_vcard_lines(saved);
        // Lines must match completely, parameters included. BDAY stays 19800115 because the line
        // is carried over from the card, although the reader gives such a date with hyphens.
        for (const char* line :
             {"TEL;TYPE=CELL,VOICE:+49 171 2345678", "TEL;TYPE=WORK,FAX:+49 89 123457",
              "N:Müller;Jürgen;Karl;Dr.;",
              "ADR;TYPE=WORK:Postfach 12;Gebäude B;Hauptstraße 5;München;Bayern;80331;Deutschland",
              // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one long line
              "NOTE:Erste Zeile\\nzweite Zeile mit einem langen Text\\, der weitergeht und über zwei "
              "Umbrüche geht",
              "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;J=C3=BCrgi;1;;;;;;;;;;;;;",
              "BDAY:19800115"}) {
            QVERIFY2(logical.contains(QString::fromUtf8(line)),
                     qPrintable(QString::fromUtf8(line) + u'\n' + saved));
        }
        // The values are written decoded in the saved card, so neither the encoding nor the
        // charset parameter may remain.
        QVERIFY(!saved.contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive));
        QVERIFY(!saved.contains(QLatin1String("CHARSET"), Qt::CaseInsensitive));
        QVERIFY(saved.startsWith(QLatin1String("BEGIN:VCARD\r\nVERSION:3.0\r\n")));
        QVERIFY(saved.endsWith(QLatin1String("END:VCARD\r\n")));
    }

    // A changed entry changes inside its stored line only; new entries are the writer's.
    void changed_entries_keep_their_lines() {
        const QString original = fixture(QStringLiteral("apple_item_groups.vcf"));
        const ContactRecord stored = parse_vcard(original);
        // The stored record stays as it was read. The save compares the edited copy with it to
        // find out which lines to touch.
        ContactRecord edited = stored;
        edited.phones[1].value = QStringLiteral("+49 30 8888");  // Hauptnummer, changed
        // Ferienhaus is no standard type, so this entry needs a group with a label line. "Privat,
        // Fax" can be expressed by types alone.
        edited.phones.append({QStringLiteral("Ferienhaus"), QStringLiteral("040 1")});
        edited.phones.append({QStringLiteral("Privat, Fax"), QStringLiteral("040 2")});
        // Just the label changes here; the address text stays the same.
        edited.addresses[0].label = QStringLiteral("Arbeit");
        const QString saved = resave_vcard(edited, stored, false);

        // The first phone was not edited and keeps its exact spelling, even the lower-case
        // type=pref.
        QVERIFY(saved.contains(
            QLatin1String("item1.TEL;type=pref:+49 30 1234\r\nitem1.X-ABLabel:_$!<Mobile>!$_")));
        // The new number stands in the old line. Its group item2 still ties it to the label line
        // below.
        QVERIFY(saved.contains(QLatin1String("item2.TEL:+49 30 8888\r\nitem2.X-ABLabel:_$!<Main>!$_")));
        QVERIFY(!saved.contains(QLatin1String("+49 30 9999")));
        QVERIFY(saved.contains(QLatin1String("TEL;TYPE=HOME,FAX:040 2")));
        // The preference and the group's other lines stay with the relabelled address.
        QVERIFY(saved.contains(QLatin1String(
            "item4.ADR;TYPE=WORK,PREF:;;Am Markt 3;Berlin;;10115;Deutschland\r\nitem4.X-ABADR:de")));
        QVERIFY(saved.contains(QLatin1String("item5.X-ABLabel:_$!<Spouse>!$_")));
        // The card uses groups up to item5, so the new one gets item6. Reusing a number would
        // attach the label to another entry.
        QVERIFY(saved.contains(QLatin1String("item6.TEL;TYPE=VOICE:040 1\r\nitem6.X-ABLABEL:Ferienhaus")));

        const ContactRecord again = parse_vcard(saved);
        // New phones follow the stored ones in the order in which they were appended.
        QCOMPARE(flat(again.phones),
                 (QStringList{QStringLiteral("Mobiltelefon=+49 30 1234"),
                              QStringLiteral("Hauptnummer=+49 30 8888"), QStringLiteral("Ferienhaus=040 1"),
                              QStringLiteral("Privat, Fax=040 2")}));
        QCOMPARE(again.addresses.value(0).label, QStringLiteral("Arbeit"));
    }

    // Changed names keep the other components and parameters of N; FN follows the names.
    void changed_names_keep_the_other_components() {
        const ContactRecord stored = parse_vcard(fixture(QStringLiteral("outlook_qp_label.vcf")));
        ContactRecord edited = stored;
        // Saves first without an edit, to show the lines as they are before the names change.
        QString saved = resave_vcard(edited, stored, false);
        QVERIFY(saved.contains(QLatin1String("N;LANGUAGE=de:Weber;Eva;;Frau;")));
        // The record holds the organization as one string, but while it is unchanged the separate
        // units stay in the line.
        QVERIFY(saved.contains(QLatin1String("ORG:Beispiel AG;Vertrieb;Innendienst")));
        edited.last_name = QStringLiteral("Wagner");
        edited.organization = QStringLiteral("Neu GmbH");
        saved = resave_vcard(edited, stored, false);
        // Just the first component is replaced. The title Frau and the LANGUAGE parameter have no
        // field of their own in the edit and survive.
        QVERIFY(saved.contains(QLatin1String("N;LANGUAGE=de:Wagner;Eva;;Frau;")));
        // display_name was not edited, yet FN is formed anew from first and last name, without the
        // title.
        QVERIFY(saved.contains(QLatin1String("FN:Eva Wagner\r\n")));
        QVERIFY(saved.contains(QLatin1String("ORG:Neu GmbH\r\n")));
        // A changed organization replaces the whole ORG line; the old units do not stay behind the
        // new name.
        QVERIFY(!saved.contains(QLatin1String("Innendienst")));
        // The QP label of the address, decoded into its 3.0 form.
        QVERIFY(saved.contains(
            QLatin1String("LABEL;TYPE=WORK,PREF:Unter den Linden 1\\nBerlin 10117\\nDeutschland\r\n")));
    }

    void company_cards_keep_empty_names_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("FN equals ORG") << QStringLiteral("company_fn_equals_org.vcf");
        QTest::newRow("X-ABShowAs") << QStringLiteral("company_show_as.vcf");
    }
    void company_cards_keep_empty_names() {
        QFETCH(QString, file);
        const ContactRecord r = parse_vcard(fixture(file));
        // FN of a company must not be split into names: the usual rule would take its last word as
        // last name, for example GmbH.
        QVERIFY(r.first_name.isEmpty());
        QVERIFY(r.last_name.isEmpty());
        QVERIFY(!r.organization.isEmpty());
        QCOMPARE(r.display_name, r.organization);
        const QString saved = resave_vcard(r, r, false);
        // If the names were filled from FN, the save would write them into N and the company would
        // become a person.
        QVERIFY(!saved.contains(QLatin1String("N:GmbH")));
        QVERIFY(parse_vcard(saved).first_name.isEmpty());
        // build_vcard gets the record alone, with no stored record to compare, and must leave the
        // names empty as well.
        QVERIFY(parse_vcard(build_vcard(r)).last_name.isEmpty());
    }

    void second_occurrences_are_carried() {
        const ContactRecord r = parse_vcard(fixture(QStringLiteral("company_fn_equals_org.vcf")));
        // The record has room for one note and takes the first. The second exists just in the card
        // text.
        QCOMPARE(r.notes, QStringLiteral("Erste Notiz"));
        const QString saved = resave_vcard(r, r, false);
        QCOMPARE(saved.count(QLatin1String("NOTE:")), 2);
        QVERIFY(saved.contains(QLatin1String("NOTE:Zweite Notiz\r\n")));
        // The order of the two notes matters: if they were swapped, the next reading would show
        // the second.
        QCOMPARE(parse_vcard(saved).notes, QStringLiteral("Erste Notiz"));
    }

    void bare_parameters_are_types_for_addresses() {
        // The type stands without "TYPE=", as 2.1 allows, and still has to give the label Arbeit.
        const ContactRecord r = parse_vcard(test::card({QStringLiteral("VERSION:2.1"), QStringLiteral("FN:A"),
                                                        QStringLiteral("ADR;WORK:;;Weg 1;Ort;;;")}));
        QCOMPARE(flat(r.addresses), QStringList{QStringLiteral("Arbeit=Weg 1\nOrt")});
        ContactRecord edited = r;
        edited.addresses[0].value = QStringLiteral("Weg 2\nOrt");
        // The bare WORK is written as TYPE=WORK, and the empty components at both ends stay, so
        // street and city keep their positions.
        QVERIFY(resave_vcard(edited, r, false).contains(QLatin1String("ADR;TYPE=WORK:;;Weg 2;Ort;;;")));
    }

    void photo_blocks_come_back_when_unchanged() {
        const QString original = test::fixture_text("reader_photo_inline_folded.vcf");
        const ContactRecord stored = parse_vcard(original);
        // The block is the PHOTO line with its folded continuation lines, without the final line
        // break. Finding it in the saved text shows that even the places of the folds are
        // unchanged.
        const QStringList blocks = _extract_vcard_property_blocks(original, QStringLiteral("PHOTO"));
        QCOMPARE(blocks.size(), 1);
        const QString saved = resave_vcard(stored, stored, false);
        QVERIFY(saved.contains(blocks.front() + QStringLiteral("\r\n")));
        QCOMPARE(parse_vcard(saved).photo_b64, stored.photo_b64);
    }

    void card_bytes_data() {
        QTest::addColumn<QByteArray>("bytes");
        // An empty charset means that none is named, so the bytes themselves have to decide.
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("text");
        // The two bytes of ü, C3 and BC, are separated by the fold. They must be joined before
        // decoding, or neither half is a valid character. The e is written \x65 because a plain e
        // after \x9F would be read as another hex digit.
        QTest::newRow("fold inside ü") << QByteArray("NOTE:Gr\xC3\r\n \xBC\xC3\x9F\x65\r\n") << QString()
                                       << QStringLiteral("NOTE:Grüße\r\n");
        // U+1F600 consists of F0 9F 98 80 and is cut in the middle. The fold here is a lone line
        // feed followed by a tab.
        QTest::newRow("fold inside a four-byte character, LF and tab")
            << QByteArray("NOTE:\xF0\x9F\n\t\x98\x80!\n") << QString()
            << QStringLiteral("NOTE:\U0001F600!\n");
        // A fold that cuts no character is left in the text for the later unfolding.
        QTest::newRow("fold between characters stays")
            << QByteArray("NOTE:\xC3\xBC\r\n x\r\n") << QString() << QStringLiteral("NOTE:ü\r\n x\r\n");
        QTest::newRow("named charset") << QByteArray("NOTE:Gr\xC3\r\n \xBC\x65") << QStringLiteral("UTF-8")
                                       << QStringLiteral("NOTE:Grüe");
        // FC and DF do not form valid UTF-8. Read as ISO-8859-1 they are ü and ß.
        QTest::newRow("not UTF-8: ISO-8859-1")
            << QByteArray("NOTE:Gr\xFC\xDF\x65") << QString() << QStringLiteral("NOTE:Grüße");
    }
    void card_bytes() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, charset);
        QFETCH(QString, text);
        QCOMPARE(decode_vcard_bytes(bytes, charset), text);
    }

    // A 2.1 photo: base64 under ENCODING=b, folded as 3.0 folds, the same bytes.
    void photo_of_a_21_card() {
        const QString original = fixture(QStringLiteral("phone_21_photo.vcf"));
        const ContactRecord stored = parse_vcard(original);
        // Without this check, the last comparison would also pass if both readings had found no
        // photo.
        QVERIFY(!stored.photo_b64.isEmpty());
        const QString saved = resave_vcard(stored, stored, false);
        // The leading line break makes sure that PHOTO starts a line and is not part of a longer
        // name or a group.
        QVERIFY2(saved.contains(QLatin1String("\r\nPHOTO;ENCODING=b;TYPE=JPEG:")), qPrintable(saved));
        QVERIFY(!saved.contains(QLatin1String("BASE64")));
        for (const QString& line : saved.split(QStringLiteral("\r\n"))) {
            // The limit counts UTF-8 bytes, not characters, and leaves out the line break.
            QVERIFY(line.toUtf8().size() <= 75);
        }
        QCOMPARE(parse_vcard(saved).photo_b64, stored.photo_b64);
    }

  private:
    // Gives a card without a UID the same number in each run, which keeps the compared uid fields
    // repeatable.
    test::NumberedUids uids_;
};

QTEST_APPLESS_MAIN(TstVCardResave)
#include "tst_vcard_resave.moc"
