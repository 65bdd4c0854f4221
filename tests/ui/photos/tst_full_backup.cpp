// The local full backup: names, cards, pictures, manifest, the archive read by
// independent tools, and the reporting around it.
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

#include "app_core/translator.h"
#include "model/contact_record.h"
#include "model/sources.h"
#include "model/text_util.h"
#include "model/vcard_writer.h"
#include "ui/common/photo_decode.h"
#include "ui/photos/backup_action.h"
#include "ui/photos/full_backup.h"
#include "ui/photos/photo_text.h"

using namespace quillon;

namespace {

// Runs the full backup against a temporary folder and checks what it leaves on disk and what it
// reports. init gives a fresh folder to each test and points paths_ into it; contact() and
// png_photo() make the input, and a fixed or stepping clock makes folder names and manifest
// predictable. The tests call write_full_backup directly or go through export_full_backup, whose
// messages a Recorded keeps in order. tree() turns a folder into a map of paths and bytes, which
// check_archive compares with the ZIP as unpacked by Python.
const QDateTime kStart(QDate(2024, 3, 5), QTime(14, 15, 2));
// kStart written as date and time to the second, 2024-03-05 14:15:02; two runs within the same
// second therefore want the same name.
const QString kFolderName = QStringLiteral("quillon_fullbackup_20240305_141502");

QString png_photo(QColor colour, int w = 8, int h = 6) {
    QPixmap pix(w, h);
    pix.fill(colour);
    return encode_pixmap_to_b64(pix, QStringLiteral("PNG"));
}

ContactPtr contact(const QString& uid, const QString& name, const QString& photo = QString(),
                   const QString& raw = QString()) {
    auto c = std::make_shared<ContactRecord>();
    c->uid = uid;
    c->display_name = name;
    c->photo_b64 = photo;
    c->raw_vcard = raw;
    return c;
}

// A file that cannot be opened yields a marker instead of empty bytes, so a comparison does not
// take it for an empty file.
QByteArray read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return QByteArray("<missing>");
    }
    return f.readAll();
}

QPixmap decode_photo_pixmap(const QString& photo_b64) {
    const std::optional<QPixmap> pixmap = decode_photo(photo_b64);
    return pixmap ? *pixmap : QPixmap();
}

// A failed check leaves only this helper: QVERIFY marks the test as failed and returns here, while
// the caller goes on. The file is closed, and so complete, when f goes out of scope.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Relative path -> bytes of every file under a folder.
QMap<QString, QByteArray> tree(const QString& root) {
    // QMap sorts its keys, so two trees compare equal whatever order the file system lists them
    // in.
    QMap<QString, QByteArray> files;
    // Hidden files are included, so a stray one would show up. Folders have no entry, which makes
    // an empty folder invisible here.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), read(path));
    }
    return files;
}

// The archive as Python's zipfile reads it: every entry checked, then extracted.
const char* const kZipCheck = R"PY(
import sys, zipfile, os
zip_path, out_dir = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(zip_path) as z:
    assert z.testzip() is None
    names = []
    for info in z.infolist():
        name = info.filename
        assert not name.endswith('/'), 'folder entry ' + name
        assert not name.startswith('/') and '\\' not in name, name
        assert not name.startswith('quillon_fullbackup_'), name
        assert info.compress_type == 8, (name, info.compress_type)
        ascii = all(ord(c) < 128 for c in name)
        assert bool(info.flag_bits & 0x800) == (not ascii), (name, info.flag_bits)
        names.append(name)
    top = [n for n in names if '/' not in n]
    assert names[:len(top)] == top, 'top-level files must come first'
    assert 'manifest.json' in top and 'all_contacts.vcf' in top, top
    z.extractall(out_dir)
print(len(names))
)PY";

// Writes status, information and critical calls into one list, so the tests check their order as
// well as their text. The lambdas refer to this object and to the translator; both must outlive
// the reporter.
struct Recorded {
    QStringList calls;
    BackupReporter reporter(const Translator& tr) {
        BackupReporter r;
        r.text = [&tr](const QString& key, const QVariantHash& values) { return tr.get(key, values); };
        r.status = [this](const QString& m, int ms) {
            // The message goes in last, so a percent sign followed by a digit inside it, as a path
            // may contain, is not taken for a placeholder.
            calls << QStringLiteral("status %1: %2").arg(ms).arg(m);
        };
        r.information = [this](const QString& t, const QString& m) {
            calls << QStringLiteral("info %1: %2").arg(t, m);
        };
        r.critical = [this](const QString& t, const QString& m) {
            calls << QStringLiteral("critical %1: %2").arg(t, m);
        };
        return r;
    }
};

}  // namespace

class TstFullBackup : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Filled by init; the folders and files it names do not exist yet when a test starts.
    BackupPaths paths_;
    QStringList opened_;

    QString backup_dir() const { return paths_.local_backup_dir; }

  private Q_SLOTS:
    void initTestCase() {
        set_folder_opener([this](const QString& folder) {
            opened_ << folder;
            return false;  // a failing shell must not matter
        });
    }
    void cleanupTestCase() { set_folder_opener({}); }

    void init() {
        // Replacing the pointer deletes the previous test's folder with its contents.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        paths_.contact_pics_dir = dir_->filePath(QStringLiteral("prog/contact_pics"));
        paths_.local_backup_dir = dir_->filePath(QStringLiteral("prog/_BACKUP"));
        // Only data is created. The picture and backup folders are left to the code under test,
        // and their presence or absence is part of the checks.
        QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("data"))));
        paths_.cache_file = dir_->filePath(QStringLiteral("data/cache.json"));
        paths_.settings_file = dir_->filePath(QStringLiteral("data/settings.ini"));
        opened_.clear();
    }

    void empty_list_creates_nothing() {
        const Translator tr(QStringLiteral("en"));
        Recorded rec;
        const BackupResult result = export_full_backup(
            {}, paths_, [] { return kStart; }, rec.reporter(tr));
        QCOMPARE(result.status, BackupResult::Status::NoContacts);
        QCOMPARE(
            rec.calls,
            QStringList({QStringLiteral("status 5000: No local contact data is available for a full backup."),
                         QStringLiteral("info Create local full backup: No local contact data is available "
                                        "for a full backup.")}));
        QVERIFY(!QFileInfo::exists(paths_.contact_pics_dir));
        QVERIFY(!QFileInfo::exists(paths_.local_backup_dir));
        QVERIFY(opened_.isEmpty());
    }

    void base_names_data() {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        // Names consist of the index padded to four digits, the title and the uid. With no name or
        // phone the title becomes Kontakt plus the padded index, and with no uid the padded index
        // takes its place, hence 0007 three times.
        QTest::newRow("nothing at 7") << ""
                                      << ""
                                      << "" << 7 << "0007_Kontakt_0007_0007";
        // Nothing is left of this name once dots and blanks are trimmed, so it counts as missing.
        QTest::newRow("dots-only title") << "u1"
                                         << " . .. "
                                         << "" << 3 << "0003_Kontakt_0003_u1";
        QTest::newRow("forbidden uid") << "a<b>c:d\"e/f\\g|h?i*j"
                                       << "Anna"
                                       << "" << 1 << "0001_Anna_a_b_c_d_e_f_g_h_i_j";
        QTest::newRow("five digits") << "x"
                                     << "Bo"
                                     << "" << 12345 << "12345_Bo_x";
        // A phone number stands in for the missing name. Plus and space are kept, the slash
        // becomes an underscore.
        QTest::newRow("phone as title") << "p"
                                        << ""
                                        << "+49 170/123" << 21 << "0021_+49 170_123_p";
        QTest::newRow("non-ASCII kept") << "u" << QString::fromUtf8("Jürgen  Müller") << "" << 2
                                        << QString::fromUtf8("0002_Jürgen Müller_u");
    }
    void base_names() {
        QFETCH(QString, uid);
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(int, index);
        QFETCH(QString, expected);
        ContactRecord c;
        c.uid = uid;
        c.display_name = name;
        if (!phone.isEmpty()) {
            c.phones.append(LabelValue{QStringLiteral("Mobil"), phone});
        }
        QCOMPARE(backup_contact_basename(c, index), expected);
    }

    // Long titles: 120 code points of CJK or emoji are far over 255 bytes.
    void long_names_fit_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("uid");
        // 120 characters of three bytes make 360 bytes of UTF-8.
        QTest::newRow("cjk") << QString(120, QChar(0x6F22)) << "9F1C-77AB";
        // Four bytes each, 480 in all, and two UTF-16 units each, so a careless cut could split a
        // surrogate pair.
        QTest::newRow("emoji") << QString::fromUtf8("😀").repeated(120) << "uid-2";
        // The single-byte letter moves the four-byte characters by one byte against the limit, so
        // the cut meets another remainder.
        QTest::newRow("mixed") << (QStringLiteral("a") + QString::fromUtf8("😀").repeated(119)) << "u";
        // Here the length is in the uid, 240 bytes for 120 characters; the checks for short uids
        // do not apply to it.
        QTest::newRow("overlong uid") << QStringLiteral("Anna") << QString::fromUtf8("ü").repeated(120);
    }
    void long_names_fit() {
        QFETCH(QString, title);
        QFETCH(QString, uid);
        ContactRecord c;
        c.display_name = title;
        c.uid = uid;
        const QString base = backup_contact_basename(c, 42);
        // The four bytes are for an extension such as .vcf or .png; together they must stay within
        // 255 bytes, a common limit for file names.
        QVERIFY2(base.toUtf8().size() + 4 <= 255, qPrintable(QString::number(base.toUtf8().size())));
        QVERIFY(base.startsWith(QLatin1String("0042_")));
        // Cut between code points: the text survives a UTF-8 round trip unchanged.
        QCOMPARE(QString::fromUtf8(base.toUtf8()), base);
        QVERIFY(!base.back().isHighSurrogate());
        // A short uid has to survive whole, with the title taking the cut. The last check wants a
        // total above 251: at 252, one more four-byte emoji would give 256.
        if (uid.size() < 20) {
            QVERIFY(base.endsWith(QLatin1Char('_') + uid));
            // Five characters are the prefix "0042_"; behind it at least three code points of the
            // title must remain.
            QVERIFY(base.mid(5).startsWith(cp_left(title, 3)));
            // As long as fits: one more code point would not.
            QVERIFY(base.toUtf8().size() + 4 > 255 - 4);
        }
    }

    void vcard_choice() {
        ContactRecord lower;
        lower.display_name = QStringLiteral("L");
        // Lower-case markers are accepted, and the text between them is kept, mixed line ends
        // included. Only the outer whitespace goes, replaced by a single newline.
        lower.raw_vcard = QStringLiteral("  \r\nbegin:vcard\r\nVERSION:3.0\nFN:L\r\nend:vcard\r\n\r\n ");
        QCOMPARE(backup_vcard_text(lower), QStringLiteral("begin:vcard\r\nVERSION:3.0\nFN:L\r\nend:vcard\n"));

        ContactRecord other;
        other.display_name = QStringLiteral("Otto");
        // A card further down in the text is not enough. Raw text that does not start with
        // BEGIN:VCARD is dropped as a whole, and the card is built from the fields.
        other.raw_vcard = QStringLiteral("X-NOT-A-CARD\r\nBEGIN:VCARD\r\nEND:VCARD");
        const QString built = backup_vcard_text(other);
        QVERIFY(built.startsWith(QLatin1String("BEGIN:VCARD\r\n")));
        // Lines inside a built card end in CR LF, but the last one in a bare newline, as it does
        // for a raw card.
        QVERIFY(built.endsWith(QLatin1String("END:VCARD\n")));
        QVERIFY(built.contains(QLatin1String("FN:Otto\r\n")));
        QVERIFY(!built.contains(QLatin1String("X-NOT-A-CARD")));

        ContactRecord empty;
        empty.display_name = QStringLiteral("Pia");
        empty.photo_b64 = png_photo(Qt::red);
        const QString with_photo = backup_vcard_text(empty);
        QVERIFY(with_photo.startsWith(QLatin1String("BEGIN:VCARD\r\n")));
        QVERIFY(with_photo.contains(QLatin1String("PHOTO")));
        QVERIFY(with_photo.endsWith(QLatin1String("END:VCARD\n")));
    }

    void manifest_bytes() {
        // Compared as bytes, which fixes the key order, the two-space indent and the missing
        // newline at the end. Backslashes and quotes of the path are escaped, while ü stays as its
        // two UTF-8 bytes.
        const QByteArray expected =
            "{\n"
            "  \"created_at\": \"2024-03-05T14:15:09\",\n"
            "  \"app_name\": \"Quillon\",\n"
            "  \"app_version\": \"1.0.14.0\",\n"
            "  \"contacts\": 3,\n"
            "  \"pictures\": 2,\n"
            "  \"fallback_picture_exports\": 1,\n"
            "  \"backup_root\": \"C:\\\\Prog\\\\_BACKUP\\\\J\xc3\xbcrgen \\\"x\\\"\"\n"
            "}";
        QCOMPARE(backup_manifest_json(kStart.addSecs(7), 3, 2, 1,
                                      QString::fromUtf8("C:\\Prog\\_BACKUP\\Jürgen \"x\"")),
                 expected);
    }

    void full_run() {
        // Built cards carry a REV of the writer's clock; a fixed one keeps the expected text equal
        // to what the backup wrote even when a second passes in between.
        set_clock([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()); });
        // A failing QCOMPARE leaves the function early; the guard puts the clock back in that case
        // too, so later tests are not affected.
        const auto restore_clock = qScopeGuard([] { set_clock({}); });
        write(paths_.cache_file, "{\"cache\": true}");
        write(paths_.settings_file, "[General]\nlanguage=en\n");
        // Far from the present, so a copy that took the current time instead of the file's own
        // would be noticed.
        const QDateTime old_time(QDate(2021, 6, 7), QTime(8, 9, 10));
        {
            QFile f(paths_.settings_file);
            QVERIFY(f.open(QIODevice::Append));
            QVERIFY(f.setFileTime(old_time, QFileDevice::FileModificationTime));
        }
        const QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nEND:VCARD\r\n");
        // The cases are chosen to differ: a raw card, a second contact with the same title, one
        // without a photo, a name outside ASCII, and photo text that gives no picture.
        const ContactList contacts = {
            contact(QStringLiteral("a1"), QStringLiteral("Anna"), png_photo(Qt::red), card),
            contact(QStringLiteral("a2"), QStringLiteral("Anna"), png_photo(Qt::blue)),
            contact(QStringLiteral("c3"), QStringLiteral("Carl")),
            contact(QStringLiteral("j4"), QString::fromUtf8("Jürgen Müller"), png_photo(Qt::green)),
            contact(QStringLiteral("e5"), QStringLiteral("Eve"), QStringLiteral("bm90IGFuIGltYWdl")),
        };
        int clock_calls = 0;
        // Each reading is three seconds later than the one before, starting at kStart, so a time
        // in the output tells which reading it came from.
        const BackupClock clock = [&clock_calls] { return kStart.addSecs(clock_calls++ * 3); };

        const Translator tr(QStringLiteral("en"));
        Recorded rec;
        const BackupResult result = export_full_backup(contacts, paths_, clock, rec.reporter(tr));
        QCOMPARE(result.status, BackupResult::Status::Done);
        const QString folder = QDir(backup_dir()).filePath(kFolderName);
        QCOMPARE(result.folder, folder);
        QCOMPARE(result.zip_path, folder + QStringLiteral(".zip"));
        QCOMPARE(result.contacts, 5);
        // a1, a2 and j4 have a usable picture. The flat folder goes by title alone, so both Annas
        // share Anna.png and only two files count there.
        QCOMPARE(result.pictures, 3);
        QCOMPARE(result.fallback_picture_exports, 2);

        // The reporting: one-line status, the folder opened (its failure ignored), the box.
        const QString message =
            QStringLiteral("Local full backup created.\nContacts: 5\nPictures: 3\nFolder: %1\nZIP: %2")
                .arg(folder, result.zip_path);
        QString one_line = message;
        one_line.replace(QLatin1Char('\n'), QStringLiteral(" | "));
        QCOMPARE(rec.calls, QStringList({QStringLiteral("status 9000: ") + one_line,
                                         QStringLiteral("info Create local full backup: ") + message}));
        QCOMPARE(opened_, QStringList{folder});

        const QMap<QString, QByteArray> files = tree(folder);
        // Pictures keep their contact's number, which leaves gaps at 0003 and 0005, and unlike in
        // the flat folder both Annas have their own.
        QStringList expected_names = {
            QStringLiteral("all_contacts.vcf"),
            QStringLiteral("manifest.json"),
            QStringLiteral("app_data/cache.json"),
            QStringLiteral("app_data/settings.ini"),
            QStringLiteral("contacts/0001_Anna_a1.vcf"),
            QStringLiteral("contacts/0002_Anna_a2.vcf"),
            QStringLiteral("contacts/0003_Carl_c3.vcf"),
            QString::fromUtf8("contacts/0004_Jürgen Müller_j4.vcf"),
            QStringLiteral("contacts/0005_Eve_e5.vcf"),
            QStringLiteral("pictures/0001_Anna_a1.png"),
            QStringLiteral("pictures/0002_Anna_a2.png"),
            QString::fromUtf8("pictures/0004_Jürgen Müller_j4.png"),
        };
        expected_names.sort();
        QCOMPARE(files.keys(), expected_names);

        // Cards follow each other in list order with nothing added between them, as each text
        // already ends in a newline.
        QByteArray all;
        for (const ContactPtr& c : contacts) {
            all += backup_vcard_text(*c).toUtf8();
        }
        QCOMPARE(files.value(QStringLiteral("all_contacts.vcf")), all);
        // The raw card is trimmed and given one newline; its own final CR LF is not kept.
        QCOMPARE(files.value(QStringLiteral("contacts/0001_Anna_a1.vcf")),
                 (card.trimmed() + QLatin1Char('\n')).toUtf8());
        QCOMPARE(files.value(QStringLiteral("app_data/cache.json")), QByteArray("{\"cache\": true}"));
        QCOMPARE(QFileInfo(QDir(folder).filePath(QStringLiteral("app_data/settings.ini"))).lastModified(),
                 old_time);

        // The clock is read for the stamp first and for created_at after the pictures.
        const QByteArray manifest = files.value(QStringLiteral("manifest.json"));
        // The second reading, kStart plus 3; a clock read once more or less would show here.
        QCOMPARE(manifest, backup_manifest_json(kStart.addSecs(3), 5, 3, 2, folder));

        QImage png;
        QVERIFY(png.loadFromData(files.value(QStringLiteral("pictures/0002_Anna_a2.png")), "PNG"));
        QCOMPARE(png.pixelColor(1, 1), QColor(Qt::blue));
        // Same title: one flat file, holding the later contact's picture.
        const QStringList flat = QDir(paths_.contact_pics_dir).entryList(QDir::Files, QDir::Name);
        QCOMPARE(flat, QStringList({QStringLiteral("Anna.png"), QString::fromUtf8("Jürgen Müller.png")}));
        QVERIFY(png.load(QDir(paths_.contact_pics_dir).filePath(QStringLiteral("Anna.png"))));
        QCOMPARE(png.pixelColor(1, 1), QColor(Qt::blue));

        check_archive(result.zip_path, files);
    }

    void without_cache_file() {
        write(paths_.settings_file, "[General]\n");
        // The name trims to nothing and there is no uid. The backup then uses the Kontakt form,
        // the flat picture folder the plain name contact.
        const BackupResult result = write_full_backup(
            {contact(QString(), QStringLiteral(". ."), png_photo(Qt::red))}, paths_, [] { return kStart; });
        // A missing cache file is left out of app_data and is no error.
        QCOMPARE(result.status, BackupResult::Status::Done);
        QCOMPARE(QDir(result.folder).entryList({QStringLiteral("*")}, QDir::Files, QDir::Name),
                 QStringList({QStringLiteral("all_contacts.vcf"), QStringLiteral("manifest.json")}));
        QCOMPARE(QDir(result.folder + QStringLiteral("/app_data")).entryList(QDir::Files),
                 QStringList{QStringLiteral("settings.ini")});
        QCOMPARE(QDir(paths_.contact_pics_dir).entryList(QDir::Files),
                 QStringList{QStringLiteral("contact.png")});
        QVERIFY(QFileInfo::exists(result.folder + QStringLiteral("/pictures/0001_Kontakt_0001_0001.png")));
    }

    void no_photos_still_makes_the_folders() {
        const BackupResult result = write_full_backup({contact(QStringLiteral("x"), QStringLiteral("X"))},
                                                      paths_, [] { return kStart; });
        QCOMPARE(result.status, BackupResult::Status::Done);
        QCOMPARE(result.pictures, 0);
        QVERIFY(QFileInfo(paths_.contact_pics_dir).isDir());
        QVERIFY(QDir(result.folder + QStringLiteral("/pictures")).isEmpty());
        QVERIFY(read(result.folder + QStringLiteral("/manifest.json"))
                    .contains("\"fallback_picture_exports\": 0"));
    }

    // A backup root that is a file: the failure is reported with its path; what was
    // written before (the pictures folder) stays.
    void failure_is_reported() {
        QVERIFY(QDir().mkpath(QFileInfo(paths_.local_backup_dir).path()));
        write(paths_.local_backup_dir, "not a folder");
        const Translator tr(QStringLiteral("en"));
        Recorded rec;
        const BackupResult result = export_full_backup(
            {contact(QStringLiteral("x"), QStringLiteral("X"))}, paths_, [] { return kStart; },
            rec.reporter(tr));
        QCOMPARE(result.status, BackupResult::Status::Failed);
        QCOMPARE(result.error_path, paths_.local_backup_dir);
        QCOMPARE(result.error, QStringLiteral("Cannot create folder: ") + paths_.local_backup_dir);
        QCOMPARE(result.error_key, QStringLiteral("backup_error_create_folder"));
        QCOMPARE(rec.calls.size(), 2);
        QVERIFY(rec.calls.at(0).startsWith(QLatin1String("status 0: Create local full backup: ")));
        QVERIFY(rec.calls.at(0).contains(paths_.local_backup_dir));
        QCOMPARE(rec.calls.at(1), QStringLiteral("critical Create local full backup: ") + result.error);
        QVERIFY(opened_.isEmpty());
        QVERIFY(QFileInfo(paths_.contact_pics_dir).isDir());
        QCOMPARE(read(paths_.local_backup_dir), QByteArray("not a folder"));
    }

    void archive_failure_is_reported() {
        // A folder where the archive should go: the name is skipped, never replaced.
        QVERIFY(QDir().mkpath(QDir(backup_dir()).filePath(kFolderName + QStringLiteral(".zip"))));
        const BackupResult result = write_full_backup({contact(QStringLiteral("x"), QStringLiteral("X"))},
                                                      paths_, [] { return kStart; });
        QCOMPARE(result.status, BackupResult::Status::Done);
        // The plain folder name is free, yet the run moves on to _2 because its archive name is
        // taken: folder and ZIP share one suffix.
        QCOMPARE(QFileInfo(result.folder).fileName(), kFolderName + QStringLiteral("_2"));
        QVERIFY(QFileInfo(QDir(backup_dir()).filePath(kFolderName + QStringLiteral(".zip"))).isDir());

        // An archive that cannot be written fails with the archive's path.
        QTemporaryDir other;
        QVERIFY(QDir().mkpath(other.filePath(QStringLiteral("f"))));
        write(other.filePath(QStringLiteral("f/a.txt")), "a");
        QFile::setPermissions(other.filePath(QStringLiteral("f/a.txt")), QFileDevice::Permissions());
        // Tells a thrown error from a call that simply returned, as the check in the handler runs
        // only in the first case.
        bool threw = false;
        try {
            write_backup_archive(other.filePath(QStringLiteral("f")),
                                 other.filePath(QStringLiteral("no/such/x.zip")));
        } catch (const BackupError& e) {
            threw = true;
            QVERIFY(e.text().contains(QLatin1String("x.zip")));
        }
        QVERIFY(threw);
    }

    void same_second_runs_stay_apart() {
        const ContactList first = {contact(QStringLiteral("a"), QStringLiteral("A")),
                                   contact(QStringLiteral("b"), QStringLiteral("B"))};
        const BackupResult one = write_full_backup(first, paths_, [] { return kStart; });
        QCOMPARE(one.status, BackupResult::Status::Done);
        // Taken before the other runs, so that the comparison further down shows whether they
        // touched the first backup.
        const QMap<QString, QByteArray> one_files = tree(one.folder);
        const QByteArray one_zip = read(one.zip_path);

        const BackupResult two = write_full_backup({contact(QStringLiteral("c"), QStringLiteral("C"))},
                                                   paths_, [] { return kStart; });
        const BackupResult three = write_full_backup({contact(QStringLiteral("d"), QStringLiteral("D"))},
                                                     paths_, [] { return kStart; });
        QCOMPARE(two.status, BackupResult::Status::Done);
        QCOMPARE(QFileInfo(one.folder).fileName(), kFolderName);
        QCOMPARE(QFileInfo(two.folder).fileName(), kFolderName + QStringLiteral("_2"));
        QCOMPARE(QFileInfo(three.folder).fileName(), kFolderName + QStringLiteral("_3"));
        QCOMPARE(two.zip_path, two.folder + QStringLiteral(".zip"));
        QCOMPARE(tree(one.folder), one_files);
        QCOMPARE(read(one.zip_path), one_zip);
        QCOMPARE(tree(two.folder).keys().filter(QStringLiteral("contacts/")),
                 QStringList{QStringLiteral("contacts/0001_C_c.vcf")});
    }

    void many_pictures_are_written_as_one_pass_would() {
        // Over several chunks: photos with alpha and without, titles shared across
        // chunk boundaries, undecodable photo text, contacts without a photo.
        set_clock([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()); });
        const auto restore_clock = qScopeGuard([] { set_clock({}); });
        // Mostly translucent with one opaque pixel, so the PNG has to carry real alpha values.
        QImage translucent(7, 5, QImage::Format_ARGB32);
        translucent.fill(QColor(10, 200, 30, 90));
        translucent.setPixelColor(2, 2, QColor(250, 0, 0, 255));
        const QString alpha_photo =
            encode_pixmap_to_b64(QPixmap::fromImage(translucent), QStringLiteral("PNG"));
        QImage photo(9, 9, QImage::Format_RGB32);
        photo.fill(QColor(40, 80, 120));
        const QString jpeg_photo = encode_pixmap_to_b64(QPixmap::fromImage(photo), QStringLiteral("JPEG"));
        ContactList contacts;
        // Later contacts overwrite earlier ones with the same title, which is what the flat folder
        // should hold in the end.
        QMap<QString, QString> last_photo_of_title;
        for (int i = 0; i < 600; ++i) {
            // 97 titles come round again and again: contacts 5, 102 and 199 are all Name 5, far
            // apart in the list.
            const QString title = QStringLiteral("Name %1").arg(i % 97);
            QString photo_text;
            // Tested first, so i = 14 gets undecodable text although 14 % 5 is 4, the rule for no
            // photo.
            if (i % 11 == 3) {
                photo_text = QStringLiteral("bm90IGFuIGltYWdl");  // not a picture
            } else if (i % 5 != 4) {
                // Odd numbers get the translucent PNG. Even ones get the JPEG unless they divide
                // by 3: 2 is a JPEG, 6 a plain PNG in its own shade of red.
                photo_text = i % 2 ? alpha_photo : i % 3 ? jpeg_photo : png_photo(QColor(i % 256, 0, 0));
            }
            contacts.append(contact(QStringLiteral("u%1").arg(i), title, photo_text));
            // Only photos that decode may replace an earlier one; undecodable text leaves the flat
            // file as it was.
            if (!photo_text.isEmpty() && i % 11 != 3) {
                last_photo_of_title[title] = photo_text;
            }
        }
        // What one pass with QPixmap::save wrote.
        const auto png_of = [](const QString& photo_b64) {
            const QPixmap pixmap = decode_photo_pixmap(photo_b64);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            pixmap.save(&buffer, "PNG");
            return bytes;
        };
        const BackupResult result = write_full_backup(contacts, paths_, [] { return kStart; });
        QCOMPARE(result.status, BackupResult::Status::Done);
        int pictures = 0;
        for (int i = 0; i < contacts.size(); ++i) {
            const ContactRecord& c = *contacts.at(i);
            const QString base = backup_contact_basename(c, i + 1);
            const QString picture =
                QDir(result.folder).filePath(QStringLiteral("pictures/") + base + QStringLiteral(".png"));
            QCOMPARE(read(QDir(result.folder)
                              .filePath(QStringLiteral("contacts/") + base + QStringLiteral(".vcf"))),
                     backup_vcard_text(c).toUtf8());
            const bool decodes = !c.photo_b64.isEmpty() && i % 11 != 3;
            // Checked both ways: a missing picture fails, and so does one for a contact whose
            // photo does not decode.
            QCOMPARE(QFileInfo::exists(picture), decodes);
            if (decodes) {
                QCOMPARE(read(picture), png_of(c.photo_b64));
                ++pictures;
            }
        }
        QCOMPARE(result.pictures, pictures);
        // Counts flat files, not attempts: one for each title that has a decodable photo.
        QCOMPARE(result.fallback_picture_exports, last_photo_of_title.size());
        QCOMPARE(QDir(paths_.contact_pics_dir).entryList(QDir::Files).size(), last_photo_of_title.size());
        for (auto it = last_photo_of_title.cbegin(); it != last_photo_of_title.cend(); ++it) {
            QCOMPARE(read(QDir(paths_.contact_pics_dir).filePath(it.key() + QStringLiteral(".png"))),
                     png_of(it.value()));
        }
    }

    void long_non_ascii_title_is_written() {
        // One repeat is 16 bytes of UTF-8, two for Ä and four for the emoji, so twenty make 320.
        const QString title = QString::fromUtf8("Ärztehaus 😀 ").repeated(20);
        const BackupResult result = write_full_backup(
            {contact(QStringLiteral("u-1"), title, png_photo(Qt::red))}, paths_, [] { return kStart; });
        QCOMPARE(result.status, BackupResult::Status::Done);
        QCOMPARE(result.pictures, 1);
        const QStringList vcf = QDir(result.folder + QStringLiteral("/contacts")).entryList(QDir::Files);
        QCOMPARE(vcf.size(), 1);
        QVERIFY(vcf.at(0).toUtf8().size() <= 255);
        QVERIFY(vcf.at(0).endsWith(QLatin1String("_u-1.vcf")));
        check_archive(result.zip_path, tree(result.folder));
    }

  private:
    // Reads the archive with two separate programs and compares it with files, the tree of the
    // backup folder. Both programs must be installed. A failed check returns from here only, not
    // from the calling test.
    void check_archive(const QString& zip_path, const QMap<QString, QByteArray>& files) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), QStringLiteral("-q"), zip_path});
        QVERIFY2(unzip.waitForFinished(60000), "unzip did not run (Debian package unzip)");
        QVERIFY2(unzip.exitCode() == 0, unzip.readAllStandardOutput().constData());

        QTemporaryDir out;
        const QString script = out.filePath(QStringLiteral("check.py"));
        write(script, kZipCheck);
        // Not created beforehand; extractall makes it. Being a folder of its own, it keeps the
        // script out of the comparison.
        const QString extracted = out.filePath(QStringLiteral("x"));
        QProcess python;
        python.start(QStringLiteral("python3"), {script, zip_path, extracted});
        QVERIFY(python.waitForFinished(60000));
        // A failed assert ends the script with a non-zero code and its reason on stderr.
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        // The script prints its number of entries. A doubled name would unpack to a single file
        // and escape the tree comparison, but not this count.
        QCOMPARE(python.readAllStandardOutput().trimmed().toInt(), static_cast<int>(files.size()));
        QCOMPARE(tree(extracted), files);
    }
};

QTEST_MAIN(TstFullBackup)
#include "tst_full_backup.moc"
