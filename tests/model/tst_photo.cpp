/*
 * Tests how a contact gets its picture: decoding loose base64, telling a link from picture data,
 * taking the PHOTO value out of raw card text, and finding a picture file by title or phone number
 * in a contact_pics folder. The functions that turn titles and numbers into file names are tested
 * on their own as well. A slot ending in _data fills a table, and Qt runs the slot of the same
 * name once per row. initTestCase points the code at a temporary folder once, and init empties
 * contact_pics before each run, so no test depends on another's files.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "model/constants.h"
#include "model/photo.h"
#include "tests/support/test_env.h"

using namespace quillon;

namespace {

// Must stay equal to the base64 of photo_red_4x3.png and to the photo in
// photo_folded_data_uri.vcf, since tests compare both with it; changing one of the three means
// changing the others.
const QString kPngB64 = QStringLiteral(
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAADAQMAAACOOjyFAAAAA1BMVEX/"
    "AAAZ4gk3AAAAC0lEQVQI12NgAAEAAAYAAWb0yWwAAAAASUVORK5CYII=");

// False if the file cannot be opened or takes fewer bytes than given. The QFile closes on return,
// which flushes it, so the code under test can read the file straight away. Empty bytes still
// create the file, which the test with an empty picture relies on.
bool write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Gives every number the same label, because the picture lookup tests vary only the title and the
// numbers.
ContactRecord contact(const QString& name, const QStringList& phones = {}) {
    ContactRecord c;
    c.display_name = name;
    for (const QString& p : phones) {
        c.phones.append({QStringLiteral("Telefon"), p});
    }
    return c;
}

}  // namespace

// One object serves the whole run, so the folder path is set once and shared, while the contents
// of the folder are not.
class TstPhoto : public QObject {
    Q_OBJECT
  private:
    // Removed from disk together with the test object.
    QTemporaryDir program_dir_;
    QString pics_;

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(program_dir_.isValid());
        // Has to run before any export test: the lookup searches contact_pics below this
        // directory.
        set_script_dir(program_dir_.path());
        pics_ = program_dir_.path() + QStringLiteral("/contact_pics");
    }
    // Qt calls this before every test slot and again before every data row. Without the clean-up,
    // an Anna.png left by one test would beat the Anna.jpg that another one expects.
    void init() {
        QDir(pics_).removeRecursively();
        QVERIFY(QDir().mkpath(pics_));
    }

    // Characters outside the base64 alphabet are skipped, letters are taken in groups of four, and
    // a text that ends inside a group without enough padding fails. The ok column is separate from
    // the bytes because an empty result, as for "-_ .!", is a success and not a failure.
    void lenient_b64_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << "QUJD" << true << QByteArray("ABC");
        QTest::newRow("two pads") << "QQ==" << true << QByteArray("A");
        QTest::newRow("one pad") << "QUI=" << true << QByteArray("AB");
        // The dash and underscore are dropped, not read as the URL-safe forms of plus and slash,
        // which leaves QUJD.
        QTest::newRow("white space and dashes skipped") << " QU\r\nJ-D_ " << true << QByteArray("ABC");
        // Two letters and two pads complete the data, so the QUJD behind them is not decoded.
        QTest::newRow("pads end the data") << "QQ==QUJD" << true << QByteArray("A");
        QTest::newRow("pad with foreign char between") << "QQ= =!!" << true << QByteArray("A");
        // A pad counts only once its group holds two letters. Here the first comes after none and
        // the second after one, so both are ignored and Q, U, J, D form a full group.
        QTest::newRow("early pad skipped") << "=Q=UJD" << true << QByteArray("ABC");
        QTest::newRow("no letters") << "-_ .!" << true << QByteArray();
        QTest::newRow("empty") << "" << true << QByteArray();
        QTest::newRow("one letter left") << "QUJDQ" << false << QByteArray();
        QTest::newRow("three letters, no pad") << "QUI" << false << QByteArray();
        // The same characters as in "QUI=", but the pad comes before the third letter and so does
        // not close the group.
        QTest::newRow("pad then letter") << "QU=I" << false << QByteArray();
        QByteArray all_bytes;
        // 770 bytes. Since 7 and 256 share no factor, i * 7 cut to eight bits runs through all 256
        // values every 256 steps. The two bytes beyond a multiple of three make the base64 end in
        // one pad.
        for (int i = 0; i < 256 * 3 + 2; ++i) {
            all_bytes.append(static_cast<char>(i * 7));
        }
        QString folded = QString::fromLatin1(all_bytes.toBase64());
        // Folds after every 75 base64 characters. The step is 78 because each insertion adds three
        // characters that the next position has to jump over: 75, 153, 231.
        for (qsizetype i = 75; i < folded.size(); i += 78) {
            folded.insert(i, QStringLiteral("\r\n "));
        }
        QTest::newRow("every byte value, folded") << folded << true << all_bytes;
        QTest::newRow("non-ascii fails") << QString::fromUtf8("QUJDé") << false << QByteArray();
        // The padding ends the data but not the check: one non-ASCII character anywhere makes the
        // strict call fail.
        QTest::newRow("non-ascii after the padding fails")
            << QString::fromUtf8("QQ==é") << false << QByteArray();
    }
    void lenient_b64() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QByteArray, bytes);
        const auto result = _lenient_b64decode(text);
        // QCOMPARE leaves the slot on a mismatch, so *result below is read only when there is a
        // value. The bytes column is ignored for failing rows.
        QCOMPARE(result.has_value(), ok);
        QCOMPARE(_is_lenient_b64(text), ok);
        if (ok) {
            QCOMPARE(*result, bytes);
        }
    }

    // With true as second argument, non-ASCII characters are skipped like other foreign ones.
    // Skipping does not excuse an unfinished group: "QUé" leaves two letters without padding and
    // still fails.
    void lenient_b64_skipping_non_ascii() {
        QCOMPARE(_lenient_b64decode(QString::fromUtf8("QU\u00a0JD€"), true),
                 std::optional<QByteArray>("ABC"));
        QVERIFY(!_lenient_b64decode(QString::fromUtf8("QUé"), true));
        QCOMPARE(_lenient_b64decode(QString::fromUtf8("QQ==é"), true), std::optional<QByteArray>("A"));
    }

    // A link starts, after leading blanks, with a scheme: a letter, then letters, plus, dot or
    // dash up to a colon. No slashes are needed, as "hTtPs:x" shows. The scheme "data" is excluded
    // in either case, because such a value carries the picture itself.
    void photo_link_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("link");
        QTest::newRow("https") << "https://p.example/a.jpg" << true;
        QTest::newRow("http upper case, blanks") << "  HTTP://p.example/a" << true;
        QTest::newRow("mixed case") << "hTtPs:x" << true;
        QTest::newRow("base64") << kPngB64 << false;
        QTest::newRow("data uri") << "data:image/png;base64,QUJD" << false;
        QTest::newRow("scheme not at start") << " xhttp://a" << true;
        QTest::newRow("any scheme") << "ftp://pictures.example.com/a.jpg" << true;
        QTest::newRow("scheme with plus, dot and dash") << "web+x.y-z:abc" << true;
        QTest::newRow("scheme starting with a digit") << "1http://a" << false;
        QTest::newRow("no colon") << "QUJD" << false;
        QTest::newRow("data uri in capitals") << "DATA:image/png;base64,QUJD" << false;
        QTest::newRow("empty") << "" << false;
    }
    void photo_link() {
        QFETCH(QString, value);
        QFETCH(bool, link);
        QCOMPARE(_is_photo_link(value), link);
    }

    void link_that_looks_like_base64() {
        // Its alphabet letters form whole groups, so only the link test keeps it a link.
        const QString link = QStringLiteral("https://p.example/abc/d.jpg");
        // The colon and the two dots are skipped and the slashes belong to the alphabet, which
        // leaves 24 characters, or six full groups.
        QVERIFY(_lenient_b64decode(link).has_value());
        QVERIFY(_is_photo_link(link));
        QCOMPARE(_extract_photo_b64_from_raw(QStringLiteral("BEGIN:VCARD\nPHOTO;VALUE=uri:") + link +
                                             QStringLiteral("\nEND:VCARD")),
                 link);
    }

    // Only the payload of a "data:...;base64," value is checked with the lenient decoder, and a
    // bad one gives an empty string. Other values are trimmed and returned as they are, so a
    // caller cannot take a non-empty result for decodable base64.
    void extract_raw_data() {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no photo") << "BEGIN:VCARD\nFN:A\nEND:VCARD"
                                  << "";
        QTest::newRow("lower case with encoding, unchecked") << "photo;ENCODING=b;TYPE=JPEG: QUJDQ \n"
                                                             << "QUJDQ";
        QTest::newRow("link unchanged") << "PHOTO:http://x.example/p.jpg"
                                        << "http://x.example/p.jpg";
        QTest::newRow("data uri payload") << "PHOTO:data:image/png;base64,QUI="
                                          << "QUI=";
        QTest::newRow("data uri five letters") << "PHOTO:data:image/png;base64,QUJDQ"
                                               << "";
        QTest::newRow("data uri three letters") << "PHOTO:data:image/png;base64,QUJ"
                                                << "";
        QTest::newRow("data uri non-ascii") << QString::fromUtf8("PHOTO:data:image/png;base64,QUJDé") << "";
        QTest::newRow("data uri non-ascii after padding")
            << QString::fromUtf8("PHOTO:data:image/png;base64,QUI=é") << "";
        // Without any base64 letters the payload decodes to nothing, which counts as success, so
        // it is returned unchanged.
        QTest::newRow("data uri foreign chars only") << "PHOTO:data:x;base64,-_-"
                                                     << "-_-";
        // The data prefix is matched in lower case only here, so this value is neither split nor
        // checked.
        QTest::newRow("capital DATA returned whole") << "PHOTO:DATA:image/png;base64,QUJD"
                                                     << "DATA:image/png;base64,QUJD";
        QTest::newRow("data uri without base64") << "PHOTO:data:image/png,abc"
                                                 << "data:image/png,abc";
        // The search stops at the first PHOTO line even if its value is blank; the QUJD below it
        // is not used.
        QTest::newRow("first empty decides") << "PHOTO:  \nPHOTO:QUJD"
                                             << "";
        QTest::newRow("grouped not found") << "item1.PHOTO:QUJD"
                                           << "";
        QTest::newRow("value after first colon") << "PHOTO;VALUE=uri;X=1:urn:a:b"
                                                 << "urn:a:b";
        // Each fold loses its line break and one blank, so the three pieces join without gaps.
        QTest::newRow("folded") << "PHOTO;ENCODING=b:QU\r\n JD\r\n QUJD\r\nEND:VCARD"
                                << "QUJDQUJD";
    }
    void extract_raw() {
        QFETCH(QString, card);
        QFETCH(QString, expected);
        QCOMPARE(_extract_photo_b64_from_raw(card), expected);
    }

    void extract_raw_fixture() {
        // A vCard 4.0 data URI folded over two lines; the second PHOTO line is never read.
        const QString card =
            QString::fromUtf8(test::read_fixture(QStringLiteral("photo_folded_data_uri.vcf")));
        QVERIFY(!card.isEmpty());
        QCOMPARE(_extract_photo_b64_from_raw(card), kPngB64);
    }

    // The contact's own photo is returned before any file is looked at, and without a check: "OWN"
    // is three letters without padding, which the lenient decoder would refuse.
    void export_own_photo_wins() {
        QVERIFY(write_file(pics_ + QStringLiteral("/Anna.png"), "png"));
        ContactRecord c = contact(QStringLiteral("Anna"));
        c.photo_b64 = QStringLiteral("OWN");
        QCOMPARE(_load_photo_b64_from_export(c), QStringLiteral("OWN"));
    }

    // Each file contains its own extension as text, so the expected base64 tells which file was
    // picked: jpg goes before webp, and png before jpg. The second lookup finds the new png, so
    // the first answer is not remembered.
    void export_extension_order() {
        QVERIFY(write_file(pics_ + QStringLiteral("/Anna.jpg"), "jpg"));
        QVERIFY(write_file(pics_ + QStringLiteral("/Anna.webp"), "webp"));
        QCOMPARE(_load_photo_b64_from_export(contact(QStringLiteral("Anna"))), QStringLiteral("anBn"));
        QVERIFY(write_file(pics_ + QStringLiteral("/Anna.png"), "png"));
        QCOMPARE(_load_photo_b64_from_export(contact(QStringLiteral("Anna"))), QStringLiteral("cG5n"));
    }

    // A candidate that exists but has no bytes, or is a folder, does not end the search. Anna.png
    // and Anna.jpg are passed over in turn and Anna.jpeg is read.
    void export_passes_over_empty_file_and_folder() {
        QVERIFY(write_file(pics_ + QStringLiteral("/Anna.png"), ""));
        QVERIFY(QDir().mkpath(pics_ + QStringLiteral("/Anna.jpg")));
        QVERIFY(write_file(pics_ + QStringLiteral("/Anna.jpeg"), "jpeg"));
        QCOMPARE(_load_photo_b64_from_export(contact(QStringLiteral("Anna"))), QStringLiteral("anBlZw=="));
    }

    // The title goes through the same replacement as in the sanitize rows, so a file is found only
    // under its sanitised name.
    void export_sanitised_title() {
        QVERIFY(write_file(pics_ + QStringLiteral("/A_B_ C_.png"), "x"));
        QCOMPARE(_load_photo_b64_from_export(contact(QStringLiteral("A/B: C?"))), QStringLiteral("eA=="));
        // No title at all looks for "contact".
        QVERIFY(write_file(pics_ + QStringLiteral("/contact.png"), "c"));
        QCOMPARE(_load_photo_b64_from_export(ContactRecord()), QStringLiteral("Yw=="));
    }

    // Numbers are tried after the title, and "Bob" has no file of his own. "+49 30 1234" becomes
    // 0301234: the digits are kept and the leading 49 turns into 0.
    void export_by_phone() {
        QVERIFY(write_file(pics_ + QStringLiteral("/0301234.jpg"), "tel"));
        // The first phone has no file, the second normalises to the one that has.
        const ContactRecord c =
            contact(QStringLiteral("Bob"), {QStringLiteral(""), QStringLiteral("+1 555"),
                                            QStringLiteral("+49 30 1234"), QStringLiteral("0049301234")});
        QCOMPARE(_load_photo_b64_from_export(c), QStringLiteral("dGVs"));
        // QString() equals an empty string too, so this accepts null and empty alike.
        QCOMPARE(_load_photo_b64_from_export(contact(QStringLiteral("Bob"), {QStringLiteral("+1 555")})),
                 QString());
    }

    void export_real_picture_decodes() {
        QFile src(test::data_dir() + QStringLiteral("/photo_red_4x3.png"));
        // QFile::copy refuses to overwrite, so this depends on init having emptied the folder.
        QVERIFY(src.copy(pics_ + QStringLiteral("/Rot.png")));
        const QString b64 = _load_photo_b64_from_export(contact(QStringLiteral("Rot")));
        // Decoding it to a picture is tested with the photo decoder (ui/common).
        QCOMPARE(b64, kPngB64);
    }

    // Takes away the folder that init has just made. A missing folder has to give an empty result,
    // for the title as well as for the number.
    void export_without_folder() {
        QVERIFY(QDir(pics_).removeRecursively());
        QCOMPARE(_load_photo_b64_from_export(contact(QStringLiteral("Anna"), {QStringLiteral("0301234")})),
                 QString());
    }

    // Forbidden and control characters become underscores, runs of blanks shrink to one space,
    // blanks and dots at the ends go, and the rest is cut to 120 characters. An empty outcome
    // gives "contact".
    void sanitize_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "contact";
        QTest::newRow("spaces and dots") << " . .. "
                                         << "contact";
        QTest::newRow("runs of blanks") << "  Blue   Lake  "
                                        << "Blue Lake";
        QTest::newRow("forbidden characters") << "A/B: C?"
                                              << "A_B_ C_";
        QTest::newRow("all nine") << "<>:\"/\\|?*"
                                  << "_________";
        // Tab and line break are replaced as control characters before blanks are collapsed; the
        // other way round they would end up as spaces.
        QTest::newRow("tab and line break") << "a\tb\nc"
                                            << "a_b_c";
        QTest::newRow("no-break space") << QString::fromUtf8("Blue\u00a0Lake") << "Blue Lake";
        QTest::newRow("ideographic space run") << QString::fromUtf8("a \u3000 b") << "a b";
        QTest::newRow("trailing dot") << "Dr. Bo."
                                      << "Dr. Bo";
        QTest::newRow("200 letters") << QString(200, QLatin1Char('x')) << QString(120, QLatin1Char('x'));
        // The ends are stripped before the cut, so the cut can leave a blank at the end: of 121
        // characters the first 120 remain, the last being the space.
        QTest::newRow("cut after strip") << QString(119, QLatin1Char('x')) + QStringLiteral(" y")
                                         << QString(119, QLatin1Char('x')) + QLatin1Char(' ');
        // The limit counts code points. The result has 120 of them but 121 UTF-16 units, and the
        // emoji's surrogate pair is not torn apart.
        QTest::newRow("emoji counted as one")
            << QString(119, QLatin1Char('x')) + QString::fromUtf8("\U0001F600z")
            << QString(119, QLatin1Char('x')) + QString::fromUtf8("\U0001F600");
        // Windows opens a device for these names, whatever the extension.
        QTest::newRow("CON") << "CON"
                             << "CON_";
        QTest::newRow("nul lower case") << "nul"
                                        << "nul_";
        QTest::newRow("com1") << "Com1"
                              << "Com1_";
        QTest::newRow("lpt9") << "LPT9"
                              << "LPT9_";
        // Only the part before the first dot is compared with the device names, without case and
        // trailing blanks. The underscore goes directly behind the name, so the rest of the title
        // stays as it was.
        QTest::newRow("stem before dot") << "Aux. Dienst"
                                         << "Aux_. Dienst";
        QTest::newRow("stem with blank") << "PRN .x"
                                         << "PRN_ .x";
        QTest::newRow("longer name is fine") << "Conny"
                                             << "Conny";
        QTest::newRow("com10 is fine") << "COM10"
                                       << "COM10";
        QTest::newRow("con in the middle") << "Max CON"
                                           << "Max CON";
    }
    void sanitize() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(sanitize_filename(value), expected);
    }

    // A fallback is returned exactly as passed, neither cut to 120 nor given an underscore for a
    // device name, so the caller has to pass a usable one. It does not matter when the value
    // itself leaves something.
    void sanitize_fallback() {
        const QString long_fallback(130, QLatin1Char('f'));
        QCOMPARE(sanitize_filename(QStringLiteral(" . "), long_fallback), long_fallback);
        QCOMPARE(sanitize_filename(QString(), QStringLiteral("NUL")), QStringLiteral("NUL"));
        QCOMPARE(sanitize_filename(QStringLiteral("x"), QStringLiteral("y")), QStringLiteral("x"));
    }

    // The sync thread and the GUI thread use these at the same time.
    void pattern_users_from_two_threads() {
        // Counts matches because QCOMPARE returns without a value and so cannot stand in a lambda
        // that returns int. The number in each input makes a result mixed up with the other
        // thread's visible.
        auto work = [](int offset) {
            int ok = 0;
            for (int i = 0; i < 2000; ++i) {
                const QString n = QString::number(i + offset);
                ok += _extract_photo_b64_from_raw(QStringLiteral("BEGIN:VCARD\nphoto;VALUE=uri:u") + n +
                                                  QStringLiteral("\nEND:VCARD")) == QStringLiteral("u") + n &&
                      sanitize_filename(QStringLiteral("a/") + n + QStringLiteral("?")) ==
                          QStringLiteral("a_") + n + QStringLiteral("_");
            }
            return ok;
        };
        int other = 0;
        // The offset keeps the two number ranges apart: 5000 to 6999 there, 0 to 1999 here.
        std::unique_ptr<QThread> t(QThread::create([&] { other = work(5000); }));
        t->start();
        const int mine = work(0);
        // Joining the thread comes before reading other, which is why a plain int is enough.
        QVERIFY(t->wait(60000));
        QCOMPARE(mine, 2000);
        QCOMPARE(other, 2000);
    }

    // Keeps the digits, drops leading pairs of zeros, then turns a leading 49 into 0. So "0049 171
    // 1234567", "+49 (171) 123-4567" and "0171 1234567" all lead to the same file name.
    void phone_name_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plus 49") << "+49 (171) 123-4567"
                                 << "01711234567";
        QTest::newRow("0049") << "0049 171 1234567"
                              << "01711234567";
        QTest::newRow("national") << "0171 1234567"
                                  << "01711234567";
        // Zero pairs are dropped repeatedly: 000049171 becomes 49171, and that becomes 0171.
        QTest::newRow("two zero pairs") << "000049171"
                                        << "0171";
        // The country code is replaced only when digits follow it; 4912 below does change, to 012.
        QTest::newRow("49 alone") << "49"
                                  << "49";
        QTest::newRow("4912") << "4912"
                              << "012";
        QTest::newRow("zeros only") << "0000"
                                    << "";
        QTest::newRow("us") << "+1 555 0100"
                            << "15550100";
        QTest::newRow("no digits") << "n/a"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
        // Digits of other scripts are kept as they are, not converted to ASCII.
        QTest::newRow("arabic-indic digits kept")
            << QString::fromUtf8("+\u0661\u0662") << QString::fromUtf8("\u0661\u0662");
        QTest::newRow("superscript kept") << QString::fromUtf8("1\u00b2") << QString::fromUtf8("1\u00b2");
        // This digit takes two UTF-16 units, so the filter has to look at whole code points to
        // recognise it.
        QTest::newRow("non-bmp digit kept")
            << QString::fromUtf8("7\U0001D7D8") << QString::fromUtf8("7\U0001D7D8");
    }
    void phone_name() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(normalize_phone_filename(value), expected);
    }
};

QTEST_MAIN(TstPhoto)
#include "tst_photo.moc"
