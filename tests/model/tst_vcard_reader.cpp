/*
 * Feeds vCard text to parse_vcard and compares the fields of the ContactRecord that comes back
 * with literals, fixture files and base64 text made from picture files. Many tests come in pairs:
 * the _data function fills a table, and Qt Test runs the function of the same name once per row.
 * Around each run, init installs numbered uids and cleanup removes them together with the
 * contact_pics folder, so neither a uid count nor a picture reaches the next run. The photo tests
 * also call the raw-text and base64 helpers directly, and the last test reads one card from two
 * threads.
 */
#include <QtTest>

#include <atomic>
#include <memory>

#include "model/address.h"
#include "model/constants.h"
#include "model/photo.h"
#include "model/sources.h"
#include "model/vcard_lines.h"
#include "model/vcard_reader.h"
#include "tests/support/model_test_util.h"

using namespace quillon;

using test::card;
using test::flat;

namespace {

// toBase64 gives one line with its padding, so a photo_b64 equal to this text can hold no fold,
// blank or line break from the card.
QString b64_of_fixture(const char* name) {
    return QString::fromLatin1(test::read_fixture(QString::fromLatin1(name)).toBase64());
}

}  // namespace

class TstVCardReader : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() {
        // Point the pictures folder at an empty temporary program folder.
        QVERIFY(program_dir_.isValid());
        set_script_dir(program_dir_.path());
    }
    // Runs before each table row too, so the count starts again there. That is why refused_cards
    // can expect new-uid-1 in its four rows.
    void init() { uids_.install(); }
    void cleanup() {
        uids_.remove();
        // Just picture_from_export_folder creates this folder. For the other tests there is
        // nothing to delete, which removeRecursively accepts as success. Left in place, its
        // contact.png would give a photo to later cards that have neither name nor photo.
        QDir(program_dir_.filePath(QStringLiteral("contact_pics"))).removeRecursively();
    }

    void apple_card() {
        const QString text = test::fixture_text("reader_apple_item_group_labels.vcf");
        const ContactRecord r = parse_vcard(text);
        // The record keeps the card text exactly as it was given, line ends included.
        QCOMPARE(r.raw_vcard, text);
        QCOMPARE(r.uid, QStringLiteral("4B9C1D2E-0000-4A5B-8C7D-1234567890AB"));
        QCOMPARE(r.display_name, QString::fromUtf8("Jürgen Schröder"));
        QCOMPARE(r.first_name, QString::fromUtf8("Jürgen"));
        QCOMPARE(r.last_name, QString::fromUtf8("Schröder"));
        QCOMPARE(r.organization, QString::fromUtf8("Schröder & Söhne GmbH / Einkauf"));
        // flat turns an entry into "label=value", so one comparison covers label, value and order.
        // The list mixes standard labels in German with a label of the user's own, Ferienhaus.
        QCOMPARE(flat(r.phones),
                 (QStringList{QStringLiteral("Mobiltelefon=+49 30 1234"), QStringLiteral("Privat=030 5678"),
                              QStringLiteral("Ferienhaus=+49 40 999")}));
        QCOMPARE(flat(r.emails), (QStringList{QStringLiteral("Sonstiges=juergen@example.org"),
                                              QStringLiteral("Arbeit=j.schroeder@example.com")}));
        QCOMPARE(flat(r.urls), (QStringList{QStringLiteral("HomePage=https://www.example.de/"),
                                            QStringLiteral("Webseite=https://blog.example.de/")}));
        // An address value has one line per part in the order street, city, region, code, country.
        // The blank line is the empty region between Berlin and 10115.
        QCOMPARE(flat(r.addresses),
                 QStringList{QString::fromUtf8("Privat=Lindenstraße 5\nBerlin\n\n10115\nDeutschland")});
        QCOMPARE(r.birthday, QStringLiteral("1975-04-30"));
        QCOMPARE(r.groups, (QStringList{QStringLiteral("Familie"), QStringLiteral("Freunde")}));
        QCOMPARE(r.rev, QStringLiteral("2024-01-15T10:20:30Z"));
        QVERIFY(!r.is_group);
        QVERIFY(r.photo_b64.isEmpty());
        QVERIFY(r.photo_uri.isEmpty());
        // The text of this card supplies none of these three fields, so parse_vcard must leave
        // them empty.
        QVERIFY(r.etag.isEmpty() && r.href.isEmpty() && r.addressbook_name.isEmpty());
    }

    // A property with an empty value still makes an entry. Its label comes from TYPE where there
    // is one (CELL gives Mobiltelefon, WORK gives Arbeit), otherwise from the kind of property, as
    // in Telefon and Webseite.
    void phones_from_parsed_properties_when_raw_gives_none() {
        const ContactRecord r = parse_vcard(
            card({QStringLiteral("FN:A"), QStringLiteral("TEL;TYPE=CELL:"), QStringLiteral("TEL:"),
                  QStringLiteral("EMAIL;TYPE=WORK:"), QStringLiteral("URL:")}));
        QCOMPARE(flat(r.phones), (QStringList{QStringLiteral("Mobiltelefon="), QStringLiteral("Telefon=")}));
        QCOMPARE(flat(r.emails), QStringList{QStringLiteral("Arbeit=")});
        QCOMPARE(flat(r.urls), QStringList{QStringLiteral("Webseite=")});
    }

    void names_data() {
        // After the card text, the rows give display name, first name, last name and organization,
        // in this order.
        test::add_name_columns();

        // The additional name Paul joins the first name. Dr. is seen just in the display name,
        // which is FN as written, and Jr. is seen nowhere.
        QTest::newRow("prefix and suffix unused")
            << card({QStringLiteral("N:Doe;John;Paul;Dr.;Jr."), QStringLiteral("FN:Dr. John Doe")})
            << "Dr. John Doe"
            << "John Paul"
            << "Doe"
            << "";
        // Without N, the last word of FN becomes the last name and the words before it the first
        // name.
        QTest::newRow("names from FN") << card({QStringLiteral("FN:Anna Maria Meier")}) << "Anna Maria Meier"
                                       << "Anna Maria"
                                       << "Meier"
                                       << "";
        QTest::newRow("FN from N") << card({QStringLiteral("N:Meier;Anna;;;")}) << "Anna Meier"
                                   << "Anna"
                                   << "Meier"
                                   << "";
        // The units of ORG are joined with " / ", and the result also serves as display name when
        // there is neither FN nor N.
        QTest::newRow("only ORG") << card({QStringLiteral("ORG:Beispiel GmbH;Vertrieb")})
                                  << "Beispiel GmbH / Vertrieb"
                                  << ""
                                  << ""
                                  << "Beispiel GmbH / Vertrieb";
        // A comma without a backslash does not cut a component short: "Anna,Lena" and "Acme, Inc."
        // come back whole. The empty unit between the two semicolons of ORG is dropped, so no
        // second " / " appears.
        QTest::newRow("unescaped commas inside components")
            << card({QStringLiteral("N:Meier;Anna,Lena"), QStringLiteral("ORG:Acme, Inc.;;Vertrieb")})
            << "Anna,Lena Meier"
            << "Anna,Lena"
            << "Meier"
            << "Acme, Inc. / Vertrieb";
        // In the card this reads Doe\;Smith;John. Only the second semicolon separates components,
        // and the first loses its backslash and stays in the name.
        QTest::newRow("escaped semicolon stays in the family name")
            << card({QStringLiteral("N:Doe\\;Smith;John")}) << "John Doe;Smith"
            << "John"
            << "Doe;Smith"
            << "";
        // The display name keeps the blanks of FN, while the name taken from it is trimmed. A
        // single word counts as first name and leaves the last name empty.
        QTest::newRow("FN is not trimmed") << card({QStringLiteral("FN: Anna ")}) << " Anna "
                                           << "Anna"
                                           << ""
                                           << "";
        QTest::newRow("nothing") << card({}) << "Unbekannter Kontakt"
                                 << ""
                                 << ""
                                 << "";
    }
    void names() {
        QFETCH(QString, text);
        // Just the text column is fetched here; compare_names gets nothing but the record, so it
        // has to read the expected columns itself.
        test::compare_names(parse_vcard(text));
    }

    void minimal_card_and_new_uids() {
        // The numbered uids count on within one test, so the three cards without a usable UID must
        // get 1, 2 and 3 in the order of the calls.
        const QString text = QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nEND:VCARD\n");
        const ContactRecord a = parse_vcard(text);
        QCOMPARE(a.uid, QStringLiteral("new-uid-1"));
        QCOMPARE(a.display_name, QStringLiteral("Unbekannter Kontakt"));
        QVERIFY(a.phones.isEmpty() && a.emails.isEmpty() && a.urls.isEmpty() && a.addresses.isEmpty());
        QVERIFY(a.groups.isEmpty() && a.member_uids.isEmpty());
        QVERIFY(a.photo_b64.isEmpty());
        QCOMPARE(parse_vcard(text).uid, QStringLiteral("new-uid-2"));
        // An empty UID counts as missing and draws the next number.
        QCOMPARE(parse_vcard(card({QStringLiteral("UID:"), QStringLiteral("FN:x")})).uid,
                 QStringLiteral("new-uid-3"));
        // A UID that has text is taken over with its blanks, neither trimmed nor replaced.
        QCOMPARE(parse_vcard(card({QStringLiteral("UID: keep me ")})).uid, QStringLiteral(" keep me "));
    }

    // Address values keep every part in its place, so the editor and the writer read them back.
    void addresses_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("expected");
        // The columns code and country hold what split_address_text must find again in the joined
        // text.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("country");

        QTest::newRow("all five parts")
            << "ADR;TYPE=HOME:;;Hauptstr. 1;Berlin;Berlin;10115;Deutschland"
            << QStringList{QStringLiteral("Privat=Hauptstr. 1\nBerlin\nBerlin\n10115\nDeutschland")}
            << "10115"
            << "Deutschland";
        // Parts missing at the end leave no blank lines behind: the text stops after Berlin.
        QTest::newRow("trailing parts give no lines")
            << "ADR;TYPE=WORK:;;Hauptstr. 1;Berlin"
            << QStringList{QStringLiteral("Arbeit=Hauptstr. 1\nBerlin")} << ""
            << "";
        // The empty region keeps its line. Without it 20095 would move up to the third line and be
        // read as the region.
        QTest::newRow("without region")
            << "ADR:;;Weg 2;Hamburg;;20095;Deutschland"
            << QStringList{QStringLiteral("Adresse=Weg 2\nHamburg\n\n20095\nDeutschland")} << "20095"
            << "Deutschland";
        // An empty street keeps its place as an empty first line, so Köln stays on the second
        // line. The missing country adds nothing at the end.
        QTest::newRow("without street") << "ADR;TYPE=HOME:;;;Köln;;50667"
                                        << QStringList{QString::fromUtf8("Privat=\nKöln\n\n50667")} << "50667"
                                        << "";
        // An address only in the box or the extended part is shown from those parts.
        QTest::newRow("post-office box only")
            << "ADR:Postfach 12;;;;;;" << QStringList{QStringLiteral("Adresse=Postfach 12")} << ""
            << "";
        // The card text holds "\,", an escaped comma, which is read as a plain comma inside the
        // one component.
        QTest::newRow("extended part only")
            << "ADR;TYPE=HOME:;Musterweg 1\\, 12345 Ort;;;;;"
            << QStringList{QStringLiteral("Privat=Musterweg 1, 12345 Ort")} << ""
            << "";
        QTest::newRow("unescaped comma in the street")
            << "ADR:;;Hof 3, Haus B;Ulm" << QStringList{QStringLiteral("Adresse=Hof 3, Haus B\nUlm")} << ""
            << "";
    }
    void addresses() {
        QFETCH(QString, line);
        QFETCH(QStringList, expected);
        QFETCH(QString, code);
        QFETCH(QString, country);
        const ContactRecord r = parse_vcard(card({QStringLiteral("FN:A"), line}));
        QCOMPARE(flat(r.addresses), expected);
        if (!r.addresses.isEmpty()) {
            // Splitting the text again proves that the lines kept their places: in "Weg
            // 2\nHamburg\n\n20095\nDeutschland" the fourth line must come back as code and the
            // fifth as country.
            const AddressParts parts = split_address_text(r.addresses.first().value);
            QCOMPARE(parts.code, code);
            QCOMPARE(parts.country, country);
        }
    }

    void inline_photo_folded() {
        const ContactRecord r = parse_vcard(test::fixture_text("reader_photo_inline_folded.vcf"));
        // The base64 text runs over folded lines in the card and must come back as one unbroken
        // string.
        QCOMPARE(r.photo_b64, b64_of_fixture("photo_red_4x3.png"));
        QVERIFY(r.photo_uri.isEmpty());
    }

    void data_uri_photo() {
        const QString payload = b64_of_fixture("photo_red_4x3.png");
        const ContactRecord r =
            parse_vcard(QStringLiteral("BEGIN:VCARD\nVERSION:4.0\nFN:A\nPHOTO:data:image/png;base64,") +
                        payload + QStringLiteral("\nEND:VCARD\n"));
        // Just the part after "base64," is kept; the media type in front of it is not part of
        // photo_b64.
        QCOMPARE(r.photo_b64, payload);
        QVERIFY(r.photo_uri.isEmpty());
    }

    // A link is a link even when its letters happen to form whole base64 groups.
    void photo_link_fixture() {
        const ContactRecord r = parse_vcard(test::fixture_text("reader_photo_link.vcf"));
        // Once colon, dots and hyphen are skipped, 36 base64 characters remain, nine whole groups
        // of four. The lenient decoding alone would thus accept this link as picture data, so the
        // decision cannot rest on it.
        QCOMPARE(r.photo_uri, QStringLiteral("https://p42-contacts.icloud.com/ph/abcde"));
        QVERIFY(r.photo_b64.isEmpty());
    }

    void photo_links_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("photo_uri");

        QTest::newRow("scheme in capitals")
            << QStringList{QStringLiteral("PHOTO;VALUE=URI:HTTPS://example.org/p/abcde")}
            << "HTTPS://example.org/p/abcde";
        // The declared encoding does not make the link a picture, although its 24 base64
        // characters would decode as six whole groups.
        QTest::newRow("link with a declared encoding")
            << QStringList{QStringLiteral("PHOTO;ENCODING=b:https://example.org/p/abcd")}
            << "https://example.org/p/abcd";
        // The property name must match in full. If the start were enough, abcd would be read
        // first, and it does decode.
        QTest::newRow("PHOTOX is another property")
            << QStringList{QStringLiteral("PHOTOX:abcd"), QStringLiteral("PHOTO:http://b.example/2.jpg")}
            << "http://b.example/2.jpg";
        // Without the colon, cidx1 has five base64 characters. The fifth leaves an incomplete
        // group, so the value is no picture and is kept as it stands in photo_uri.
        QTest::newRow("other value that fails the decoding")
            << QStringList{QStringLiteral("PHOTO:cid:x1")} << "cid:x1";
        QTest::newRow("non-ascii after the padding fails the decoding")
            << QStringList{QString::fromUtf8("PHOTO:QQ==\u00e9")} << QString::fromUtf8("QQ==\u00e9");
        // The raw search passes over lines with a group such as item1, so it finds the second
        // link, while the parsed property is the first. The two differ here, and the parsed one
        // must win.
        QTest::newRow("parsed link stays when the raw one is another link")
            << QStringList{QStringLiteral("item1.PHOTO:http://a.example/1.jpg"),
                           QStringLiteral("PHOTO:http://b.example/2.jpg")}
            << "http://a.example/1.jpg";
        // Same layout as the row before, but the parsed value contains "REV:", and then the raw
        // link takes its place.
        QTest::newRow("parsed value with REV: is replaced by the raw link")
            << QStringList{QStringLiteral("item1.PHOTO:cid:REV:x"),
                           QStringLiteral("PHOTO:http://b.example/2.jpg")}
            << "http://b.example/2.jpg";
    }
    void photo_links() {
        QFETCH(QStringList, lines);
        QFETCH(QString, photo_uri);
        // FN comes first in each card, so the rows need to give just the lines that matter for the
        // photo.
        const ContactRecord r = parse_vcard(card(QStringList{QStringLiteral("FN:A")} + lines));
        QCOMPARE(r.photo_uri, photo_uri);
        QVERIFY(r.photo_b64.isEmpty());
    }

    // The raw PHOTO value: the first ungrouped PHOTO line decides, trimmed; a data
    // URI gives its payload, or nothing when that does not decode.
    void raw_photo_value_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString payload = b64_of_fixture("photo_red_4x3.png");
        // An empty expected text means that no photo value was found; QString() and an empty
        // string compare equal.
        QTest::newRow("no photo") << card({QStringLiteral("FN:A")}) << QString();
        // The property name is found in lower case as well, and the parameters do not become part
        // of the value.
        QTest::newRow("lower case with parameters")
            << card({QStringLiteral("photo;encoding=b;type=png:") + payload}) << payload;
        QTest::newRow("folded inline") << test::fixture_text("reader_photo_inline_folded.vcf") << payload;
        QTest::newRow("link") << card({QStringLiteral("PHOTO;VALUE=uri:https://example.org/p.jpg")})
                              << QStringLiteral("https://example.org/p.jpg");
        QTest::newRow("data uri") << card({QStringLiteral("PHOTO:data:image/png;base64,") + payload})
                                  << payload;
        // The payload abcde is one character more than a whole group. A data URI that fails gives
        // nothing at all, not its own text as a link would.
        QTest::newRow("data uri failing")
            << card({QStringLiteral("PHOTO:data:image/png;base64,abcde")}) << QString();
        QTest::newRow("data uri non-ascii")
            << card({QString::fromUtf8("PHOTO:data:x;base64,ab\u00e4c")}) << QString();
        // The search ends at the first PHOTO line even though it is empty, so the abcd after it is
        // not used.
        QTest::newRow("empty first photo line")
            << card({QStringLiteral("PHOTO:"), QStringLiteral("PHOTO:abcd")}) << QString();
        // The value starts after the first colon that follows the parameters; the colons in a:b:c
        // belong to it.
        QTest::newRow("grouped and PHOTOX skipped")
            << card({QStringLiteral("item1.PHOTO:x"), QStringLiteral("PHOTOX:y"),
                     QStringLiteral("PHOTO;X=1:a:b:c")})
            << QStringLiteral("a:b:c");
        // A PHOTO line without a colon has no value and does not count as the first one, so the
        // search goes on to zzzz.
        QTest::newRow("parameters over no colon")
            << card({QStringLiteral("PHOTO;TYPE=JPEG"), QStringLiteral("PHOTO:zzzz")})
            << QStringLiteral("zzzz");
        // Written out in full to have a space and a tab before the value, a space after it and no
        // line break at the end of the text.
        QTest::newRow("blanks around")
            << QStringLiteral("BEGIN:VCARD\nPHOTO;ENCODING=b: \t abcd \nEND:VCARD") << QStringLiteral("abcd");
    }
    void raw_photo_value() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // One helper takes lines already unfolded, the other the card text. Both must give the
        // same value for each row.
        QCOMPARE(_raw_photo_value(_unfold_vcard_lines(text)), expected);
        QCOMPARE(_extract_photo_b64_from_raw(text), expected);
    }

    // Whether photo text decodes, by the one lenient rule.
    void lenient_base64_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("four letters") << QStringLiteral("abcd") << true;
        // QQ== is a full group holding one byte.
        QTest::newRow("pads end the data") << QStringLiteral("QQ==") << true;
        // Decoding stops at the padding that completes the group ab==, and the letters after it
        // are not looked at.
        QTest::newRow("pads inside") << QStringLiteral("ab==cd") << true;
        QTest::newRow("single pad after three") << QStringLiteral("abc=x") << true;
        // After a single letter a pad cannot complete a group, so it is passed over and the
        // letters a, b, c and d form one group.
        QTest::newRow("stray pad is skipped") << QStringLiteral("a=bcd") << true;
        // abcd makes a whole group. The e left over carries six bits, too few for a byte.
        QTest::newRow("incomplete group") << QStringLiteral("abcde") << false;
        // Foreign characters are skipped. With nothing left the result is empty, which still
        // counts as decoded.
        QTest::newRow("only foreign characters") << QStringLiteral("-_.!") << true;
        // The ASCII condition holds for the whole value, also for the part after the padding that
        // is otherwise ignored.
        QTest::newRow("non-ascii after the padding") << QString::fromUtf8("QQ==\u00e9") << false;
    }
    void lenient_base64() {
        QFETCH(QString, value);
        QFETCH(bool, decodes);
        QCOMPARE(_is_lenient_b64(value), decodes);
        // has_value separates a failed decoding from an empty result; testing the bytes for
        // emptiness would mix up the two.
        QCOMPARE(_lenient_b64decode(value).has_value(), decodes);
    }

    void picture_from_export_folder() {
        QDir(program_dir_.path()).mkdir(QStringLiteral("contact_pics"));
        const QString pics = program_dir_.filePath(QStringLiteral("contact_pics"));
        const QString blue = test::data_dir() + QStringLiteral("/photo_blue_5x2.jpg");
        const QString red = test::data_dir() + QStringLiteral("/photo_red_4x3.png");
        // QFile::copy does not overwrite, so the folder must not hold these names yet. The two
        // pictures differ, which lets the later comparisons tell which file was picked.
        QVERIFY(QFile::copy(blue, pics + QStringLiteral("/Eva Weber.jpg")));
        QVERIFY(QFile::copy(red, pics + QStringLiteral("/contact.png")));
        QVERIFY(QFile::copy(red, pics + QStringLiteral("/01711234567.png")));

        // The file name without its ending equals the display name.
        QCOMPARE(parse_vcard(card({QStringLiteral("FN:Eva Weber")})).photo_b64,
                 b64_of_fixture("photo_blue_5x2.jpg"));
        // An empty card is titled "contact" when the picture is looked up.
        QCOMPARE(parse_vcard(card({})).photo_b64, b64_of_fixture("photo_red_4x3.png"));
        // No file is called Nobody, so the phone number decides: without blanks, brackets and
        // hyphen, and with 0 in place of +49, it becomes 01711234567.
        QCOMPARE(parse_vcard(card({QStringLiteral("FN:Nobody"), QStringLiteral("TEL:+49 (171) 123-4567")}))
                     .photo_b64,
                 b64_of_fixture("photo_red_4x3.png"));
        // The card's own photo wins over the folder.
        QString own = test::fixture_text("reader_photo_inline_folded.vcf");
        // With the new name the blue Eva Weber.jpg would fit this card, so getting the red picture
        // shows that the card's own photo came first.
        own.replace(QStringLiteral("Clara Roth"), QStringLiteral("Eva Weber"));
        QCOMPARE(parse_vcard(own).photo_b64, b64_of_fixture("photo_red_4x3.png"));
    }

    void group_card() {
        const ContactRecord r = parse_vcard(test::fixture_text("reader_group_card.vcf"));
        QVERIFY(r.is_group);
        QCOMPARE(r.member_uids, (QStringList{QStringLiteral("1234-ABCD"), QStringLiteral("5678-EF01"),
                                             QStringLiteral("9999-0000")}));
        QCOMPARE(r.display_name, QStringLiteral("Laufgruppe"));
        QCOMPARE(r.uid, QStringLiteral("group-uid-1"));
    }

    void group_kind_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("is_group");
        QTest::addColumn<QStringList>("members");

        // The prefix urn:uuid: is cut off, so member_uids holds the bare uid.
        const QString member = QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:1234-ABCD");
        QTest::newRow("KIND:group") << QStringList{QStringLiteral("KIND:group"), member} << true
                                    << QStringList{QStringLiteral("1234-ABCD")};
        // The kind is compared without regard to case. A member listed twice stays twice, unlike a
        // repeated category.
        QTest::newRow("server kind in capitals")
            << QStringList{QStringLiteral("X-ADDRESSBOOKSERVER-KIND:GROUP"), member, member} << true
            << QStringList{QStringLiteral("1234-ABCD"), QStringLiteral("1234-ABCD")};
        QTest::newRow("individual ignores members")
            << QStringList{QStringLiteral("KIND:individual"), member} << false << QStringList{};
        QTest::newRow("no kind ignores members") << QStringList{member} << false << QStringList{};
        // The value of KIND is not trimmed: with a blank after it, the card is an ordinary contact
        // and its member line is ignored.
        QTest::newRow("kind with a trailing blank is no group")
            << QStringList{QStringLiteral("KIND:group "), member} << false << QStringList{};
    }
    void group_kind() {
        QFETCH(QStringList, lines);
        QFETCH(bool, is_group);
        QFETCH(QStringList, members);
        const ContactRecord r = parse_vcard(card(QStringList{QStringLiteral("FN:G")} + lines));
        QCOMPARE(r.is_group, is_group);
        QCOMPARE(r.member_uids, members);
    }

    void categories() {
        // Categories of several lines form one list without repeats, in the order of first
        // appearance. Entries are not trimmed, so " Freunde" differs from "Freunde"; the empty
        // entry after the last comma is dropped.
        const ContactRecord r =
            parse_vcard(card({QStringLiteral("FN:A"), QStringLiteral("CATEGORIES:Familie,Freunde"),
                              QStringLiteral("CATEGORIES:Freunde,Arbeit, Freunde,")}));
        QCOMPARE(r.groups, (QStringList{QStringLiteral("Familie"), QStringLiteral("Freunde"),
                                        QStringLiteral("Arbeit"), QStringLiteral(" Freunde")}));
    }

    // A 2.1 card whose quoted-printable values go on over soft line breaks is read
    // structurally, names and note decoded.
    void quoted_printable_soft_breaks() {
        const ContactRecord r = parse_vcard(test::fixture_text("reader_vcard21_quoted_printable.vcf"));
        // Last name and display name come from different properties: N gives Müller while FN has
        // the spelling Mueller, and neither corrects the other.
        QCOMPARE(r.last_name, QString::fromUtf8("Müller"));
        QCOMPARE(r.first_name, QStringLiteral("Hans"));
        QCOMPARE(r.display_name, QStringLiteral("Hans Mueller"));
        // The encoded line break inside the note is kept as CR LF.
        QCOMPARE(r.notes, QStringLiteral("Erste Zeile\r\nzweite Zeile"));
        QCOMPARE(flat(r.phones), (QStringList{QStringLiteral("Mobiltelefon=+49 171 2345678"),
                                              QStringLiteral("Arbeit=+49 89 123456")}));
        QCOMPARE(r.birthday, QStringLiteral("1980-01-15"));
    }

    void values_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("birthday");

        // The two string pieces are joined by the compiler, so the card holds Gr=C3=BC=C3=9Fe on
        // one line. There is no soft line break in this row.
        QTest::newRow("quoted-printable note of a 2.1 card")
            << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nNOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Gr=C3=BC="
               "C3=9Fe\r\n"
               "END:VCARD\r\n"
            << QString::fromUtf8("Grüße") << "";
        // Eight digits are rewritten with hyphens: 19800115 becomes 1980-01-15.
        QTest::newRow("compact birthday")
            << card({QStringLiteral("FN:A"), QStringLiteral("BDAY:19800115")}) << ""
            << "1980-01-15";
        QTest::newRow("birthday without year stays")
            << card({QStringLiteral("FN:A"), QStringLiteral("BDAY:--0115")}) << ""
            << "--0115";
        QTest::newRow("escaped note")
            << card({QStringLiteral("FN:A"), QStringLiteral("NOTE:Erster\\, zweiter\\nDritter")})
            << "Erster, zweiter\nDritter"
            << "";
    }
    void values() {
        QFETCH(QString, text);
        QFETCH(QString, notes);
        QFETCH(QString, birthday);
        const ContactRecord r = parse_vcard(text);
        QCOMPARE(r.notes, notes);
        QCOMPARE(r.birthday, birthday);
    }

    // Cards the structured reading refuses come back from the fallback: names,
    // phones and note, but no address, category or photo.
    void refused_cards_data() {
        QTest::addColumn<QString>("text");

        // The body has no END line, so each row can add its own ending. It includes ADR and
        // CATEGORIES to show that the fallback leaves them out.
        const QString body = QStringLiteral(
            "BEGIN:VCARD\nVERSION:3.0\nFN:Anna Meier\nTEL;TYPE=CELL:0171 1\n"
            "ADR:;;Weg 1;Ort\nCATEGORIES:Familie\n");
        QTest::newRow("no END") << body;
        QTest::newRow("line without colon") << body + QStringLiteral("kaputt\nEND:VCARD\n");
        // abcde is an incomplete base64 group. Under a declared encoding this makes the structured
        // reading refuse the whole card, not just the photo.
        QTest::newRow("photo that fails the decoding")
            << body + QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:abcde\nEND:VCARD\n");
        QTest::newRow("END of another component") << body + QStringLiteral("END:VCALENDAR\n");
    }
    void refused_cards() {
        QFETCH(QString, text);
        const ContactRecord r = parse_vcard(text);
        QCOMPARE(r.display_name, QStringLiteral("Anna Meier"));
        QCOMPARE(flat(r.phones), QStringList{QStringLiteral("Mobiltelefon=0171 1")});
        // The structured reading would have filled addresses and groups from the body, so empty
        // lists prove that the fallback produced this record.
        QVERIFY(r.addresses.isEmpty());
        QVERIFY(r.groups.isEmpty());
        QVERIFY(r.photo_b64.isEmpty());
        QCOMPARE(r.uid, QStringLiteral("new-uid-1"));
    }

    // The reader runs on the sync thread and the GUI thread at once.
    void concurrent_reading() {
        // Takes the numbered uids out before the threads start. The card has a UID of its own, so
        // the results do not depend on a uid source.
        set_uid_source({});
        const QString text = test::fixture_text("reader_apple_item_group_labels.vcf");
        const ContactRecord expected = parse_vcard(text);
        std::atomic<int> mismatches{0};
        // Both threads run this same lambda and share its captured variables. They just read text
        // and expected; the counter is the one thing both write, hence atomic.
        auto work = [&] {
            for (int i = 0; i < 300; ++i) {
                if (parse_vcard(text) != expected) {
                    ++mismatches;
                }
            }
        };
        // QThread::create returns a thread that is not yet running and belongs to the caller.
        std::unique_ptr<QThread> t1(QThread::create(work));
        std::unique_ptr<QThread> t2(QThread::create(work));
        t1->start();
        t2->start();
        // A reader that hangs fails the test after 60 seconds, as wait then returns false. The
        // counter is checked after both threads have ended.
        QVERIFY(t1->wait(60000));
        QVERIFY(t2->wait(60000));
        QCOMPARE(mismatches.load(), 0);
    }

  private:
    // Lives as long as the test object and deletes its directory when destroyed.
    QTemporaryDir program_dir_;
    test::NumberedUids uids_;
};

// Runs the tests without an application object. The moc file included below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TstVCardReader)
#include "tst_vcard_reader.moc"
