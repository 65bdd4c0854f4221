/*
 * Builds small folder trees under a temporary directory and checks which legacy files
 * _migrate_legacy_files() copies into the data folder, from which source, and with what times and
 * permissions. init() gives each test a new root, path() names places below it, and inputs()
 * points the migration's four folders at that tree. Tests write their sources with put(), run the
 * migration, then check its report or read the targets back with read_all().
 */
#include <QtTest>

#include <QTemporaryDir>

#include "sync/migration.h"

using namespace quillon;

namespace {

// Creates the parent folders as needed and replaces old content. A QVERIFY that fails here leaves
// only this helper: the failure is recorded, but the calling test goes on. The bytes are flushed
// when f is destroyed, so the file is complete once put() returns.
void put(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The marker keeps a missing file apart from an empty one. existing_targets_stay_untouched() needs
// this, since it expects an empty cache file to be still there.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

class TstMigration : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void nothing_to_copy();
    void program_folder_first_then_mixed_sources();
    void existing_targets_stay_untouched();
    void times_are_copied_and_copies_are_writable();
    void unset_or_empty_appdata_uses_the_home_folder();
    void failed_copy_leaves_no_target();

  private:
    QString path(const QString& relative) const { return root_->filePath(relative); }
    // Built anew from root_ on each call, so a test may change its copy freely. The target lies
    // inside appdata, beside the places of the Fennick and Umbrane folders.
    MigrationInputs inputs() const {
        return MigrationInputs{path(QStringLiteral("program")), path(QStringLiteral("appdata")),
                               path(QStringLiteral("home")), path(QStringLiteral("appdata/Quillon"))};
    }
    // Set by init() before each test; the assignment deletes the previous directory with its
    // content.
    std::unique_ptr<QTemporaryDir> root_;
};

// Qt Test runs this before each test. The Fennick and Umbrane folders are left out on purpose: a
// test that needs them creates them, and the others show that their absence is no failure.
void TstMigration::init() {
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    QVERIFY(QDir().mkpath(path(QStringLiteral("program"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("appdata/Quillon"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("home"))));
}

void TstMigration::nothing_to_copy() {
    const MigrationReport report = _migrate_legacy_files(inputs());
    QVERIFY(report.copied.isEmpty() && report.failed.isEmpty());
    QVERIFY(QDir(inputs().target_dir).isEmpty());
    // The data folder itself is the last candidate and is never its own source.
    put(path(QStringLiteral("appdata/Quillon/cache.json")), "own");
    QVERIFY(_migrate_legacy_files(inputs()).copied.isEmpty());
    // The order of this list is the order of preference, which the next test checks with real
    // files.
    QCOMPARE(legacy_candidate_dirs(inputs()),
             (QStringList{path(QStringLiteral("program")), path(QStringLiteral("appdata/Fennick")),
                          path(QStringLiteral("appdata/Umbrane")), path(QStringLiteral("appdata/Quillon"))}));
}

// Each file name is looked up on its own, so one run can draw on several folders. cache.json lies
// in program and Fennick and the program's wins; credentials.enc lies in Fennick and Umbrane and
// Fennick's wins; settings.ini exists in Umbrane only. Five sources thus give three copies.
void TstMigration::program_folder_first_then_mixed_sources() {
    put(path(QStringLiteral("program/cache.json")), "program cache");
    put(path(QStringLiteral("appdata/Fennick/cache.json")), "fennick cache");
    put(path(QStringLiteral("appdata/Fennick/credentials.enc")), "fennick creds");
    put(path(QStringLiteral("appdata/Umbrane/credentials.enc")), "umbrane creds");
    put(path(QStringLiteral("appdata/Umbrane/settings.ini")), "umbrane settings");
    const MigrationReport report = _migrate_legacy_files(inputs());
    QCOMPARE(report.copied.size(), 3);
    QCOMPARE(read_all(path(QStringLiteral("appdata/Quillon/cache.json"))), QByteArray("program cache"));
    QCOMPARE(read_all(path(QStringLiteral("appdata/Quillon/credentials.enc"))), QByteArray("fennick creds"));
    QCOMPARE(read_all(path(QStringLiteral("appdata/Quillon/settings.ini"))), QByteArray("umbrane settings"));
    // Only the three files arrive, no temporary leftovers.
    QCOMPARE(QDir(inputs().target_dir).entryList(QDir::Files | QDir::Hidden).size(), 3);
    // A second start copies nothing.
    QVERIFY(_migrate_legacy_files(inputs()).copied.isEmpty());
}

void TstMigration::existing_targets_stay_untouched() {
    // An empty target still counts as present: its existence decides, not its size, so the program
    // folder's cache must not replace it.
    put(path(QStringLiteral("appdata/Quillon/cache.json")), "");
    put(path(QStringLiteral("appdata/Quillon/credentials.enc")), "mine");
    put(path(QStringLiteral("appdata/Quillon/settings.ini")), "mine too");
    put(path(QStringLiteral("program/cache.json")), "newer");
    put(path(QStringLiteral("appdata/Fennick/credentials.enc")), "newer");
    put(path(QStringLiteral("appdata/Umbrane/settings.ini")), "newer");
    QVERIFY(_migrate_legacy_files(inputs()).copied.isEmpty());
    QCOMPARE(read_all(path(QStringLiteral("appdata/Quillon/cache.json"))), QByteArray());
    QCOMPARE(read_all(path(QStringLiteral("appdata/Quillon/credentials.enc"))), QByteArray("mine"));
    QCOMPARE(read_all(path(QStringLiteral("appdata/Quillon/settings.ini"))), QByteArray("mine too"));
}

void TstMigration::times_are_copied_and_copies_are_writable() {
    const QString cache = path(QStringLiteral("appdata/Umbrane/cache.json"));
    const QString creds = path(QStringLiteral("appdata/Umbrane/credentials.enc"));
    put(cache, "cache");
    put(creds, "creds");
    // The two times differ by 123 seconds, so a copy that mixed them up would fail the comparisons
    // below.
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1500000000);
    const QDateTime accessed = QDateTime::fromSecsSinceEpoch(1500000123);
    // setFileTime() needs an open file, and this loop opens for writing, so it has to run before
    // the sources are made read-only.
    for (const QString& source : {cache, creds}) {
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
        QVERIFY(f.setFileTime(accessed, QFileDevice::FileAccessTime));
    }
    QVERIFY(QFile::setPermissions(cache,
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(QFile::setPermissions(creds,
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QCOMPARE(_migrate_legacy_files(inputs()).copied.size(), 2);
    const QFileInfo cache_copy(path(QStringLiteral("appdata/Quillon/cache.json")));
    const QFileInfo creds_copy(path(QStringLiteral("appdata/Quillon/credentials.enc")));
    QCOMPARE(cache_copy.fileTime(QFileDevice::FileModificationTime), modified);
    QCOMPARE(creds_copy.fileTime(QFileDevice::FileModificationTime), modified);
    // Reading a file can move its own access time on many file systems. The copy must carry the
    // value the source had before it was read.
    QCOMPARE(cache_copy.fileTime(QFileDevice::FileAccessTime), accessed);
    // The expected sets name Owner and User because Qt reports the rights of the current user
    // separately, and that user owns the copies here.
    const auto bits = [](const QFileInfo& i) { return i.permissions() & QFileDevice::Permissions(0x7777); };
    // A read-only legacy file gives a copy the program can replace later.
    QCOMPARE(bits(cache_copy), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                   QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // The account stays with its owner.
    QCOMPARE(bits(creds_copy), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                   QFileDevice::WriteUser);
}

void TstMigration::unset_or_empty_appdata_uses_the_home_folder() {
    // Folders in the working directory are never candidates.
    const QString cwd = QDir::currentPath();
    // An empty base joined with Fennick would give a relative path, which now leads to
    // program/Fennick. The file placed there would then be copied and its text would give the
    // mistake away.
    QVERIFY(QDir::setCurrent(path(QStringLiteral("program"))));
    put(path(QStringLiteral("program/Fennick/cache.json")), "from the working folder");
    put(path(QStringLiteral("home/Umbrane/cache.json")), "from home");
    for (const std::optional<QString>& appdata :
         {std::optional<QString>(), std::optional<QString>(QString())}) {
        MigrationInputs in = inputs();
        in.appdata = appdata;
        in.target_dir = path(QStringLiteral("home/Quillon"));
        QVERIFY(QDir().mkpath(in.target_dir));
        // Existing targets are never replaced, so without this the second round would merely find
        // the copy of the first.
        QFile::remove(QDir(in.target_dir).filePath(QStringLiteral("cache.json")));
        QCOMPARE(legacy_candidate_dirs(in).at(1), path(QStringLiteral("home/Fennick")));
        _migrate_legacy_files(in);
        QCOMPARE(read_all(QDir(in.target_dir).filePath(QStringLiteral("cache.json"))),
                 QByteArray("from home"));
    }
    // With neither appdata nor home there is no base folder, and each place in the list stays as
    // an empty string instead of a relative path. The last one is empty although target_dir is
    // set, so it does not come from target_dir.
    MigrationInputs nothing{QString(), std::nullopt, QString(), path(QStringLiteral("home/Quillon"))};
    QCOMPARE(legacy_candidate_dirs(nothing), (QStringList{QString(), QString(), QString(), QString()}));
    QDir::setCurrent(cwd);
}

void TstMigration::failed_copy_leaves_no_target() {
    // A source that opens but cannot be read (EIO at offset 0).
    QVERIFY(QDir().mkpath(path(QStringLiteral("appdata/Fennick"))));
    // The link opens like a regular file, so the error comes while reading, after the copy has
    // begun. This relies on the proc file system of Linux.
    QVERIFY(
        QFile::link(QStringLiteral("/proc/self/mem"), path(QStringLiteral("appdata/Fennick/cache.json"))));
    put(path(QStringLiteral("appdata/Fennick/settings.ini")), "settings");
    const MigrationReport report = _migrate_legacy_files(inputs());
    // A failure is reported by its source path, a success by its target path. The settings file
    // still arrives, so one failed file does not end the run.
    QCOMPARE(report.failed, QStringList{path(QStringLiteral("appdata/Fennick/cache.json"))});
    QCOMPARE(report.copied, QStringList{path(QStringLiteral("appdata/Quillon/settings.ini"))});
    // Hidden and System widen the listing to dot-files and broken links, so a partial or temporary
    // file under such a name would show up too.
    QCOMPARE(QDir(inputs().target_dir).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("settings.ini")});
}

QTEST_GUILESS_MAIN(TstMigration)
#include "tst_migration.moc"
