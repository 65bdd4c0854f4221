/*
 * Checks how the program's folders and files are derived from APPDATA, HOME and the executable's
 * folder. init_paths() reads the environment once, creates the data folder and fixes values that
 * the path functions return from then on for the whole process. The init tests therefore set up
 * the environment first, call init_paths() and then compare. The table tests call functions that
 * take their inputs as arguments and need none of this set-up.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

#include "app_core/constants.h"
#include "app_core/paths.h"

using namespace quillon;

class TstPaths : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void app_data_dir_rule_data();
    void app_data_dir_rule();
    void init_creates_data_folder_and_files_follow();
    void init_with_unset_appdata_uses_home();
    void init_with_empty_appdata_is_relative();
    void init_keeps_existing_folder();
    void init_fails_when_a_file_is_in_the_way();
    void program_side_paths_follow_the_executable();
    void ringmoor_script_data();
    void ringmoor_script();
    void resource_path_joins_as_written();
    void resource_base_override();

  private:
    void restore_env();
    // Both values are read when the test object is made, before a test function changes the
    // environment.
    QByteArray saved_appdata_ = qgetenv("APPDATA");
    QByteArray saved_home_ = qgetenv("HOME");
};

void TstPaths::restore_env() {
    qputenv("APPDATA", saved_appdata_);
    qputenv("HOME", saved_home_);
}

void TstPaths::app_data_dir_rule_data() {
    // Kept apart from the text because an unset and an empty APPDATA lead to different folders:
    // one under home, the other relative.
    QTest::addColumn<bool>("defined");
    QTest::addColumn<QString>("appdata");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("appdata set") << true << "/r/AppData/Roaming"
                                 << "/home/u"
                                 << "/r/AppData/Roaming/Quillon";
    // The separator already there is used for the join, so no double one appears before Quillon.
    QTest::newRow("appdata with trailing separator") << true << "/r/Roaming/"
                                                     << "/home/u"
                                                     << "/r/Roaming/Quillon";
    QTest::newRow("appdata unset: home") << false << ""
                                         << "/home/u"
                                         << "/home/u/Quillon";
    // Set but empty does not fall back to home; joining nothing with the name leaves just Quillon.
    QTest::newRow("appdata empty: relative") << true << ""
                                             << "/home/u"
                                             << "Quillon";
    // The root keeps its one separator: "/" gives "/Quillon", neither "//Quillon" nor "Quillon".
    QTest::newRow("appdata root") << true << "/"
                                  << "/home/u"
                                  << "/Quillon";
}

void TstPaths::app_data_dir_rule() {
    QFETCH(bool, defined);
    QFETCH(QString, appdata);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QCOMPARE(app_data_dir_from(defined, appdata, home), QDir::toNativeSeparators(expected));
}

void TstPaths::init_creates_data_folder_and_files_follow() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Neither deep nor Roaming exists yet, so init_paths() has to create the whole chain of
    // folders, not just the last one.
    const QString appdata = tmp.path() + QStringLiteral("/deep/Roaming");
    qputenv("APPDATA", appdata.toUtf8());
    init_paths(QCoreApplication::applicationDirPath());
    // Put back before the comparisons, because a failing QCOMPARE leaves the function at once and
    // would skip this call.
    restore_env();
    const QString dir = appdata + QStringLiteral("/Quillon");
    QCOMPARE(APP_DATA_DIR(), dir);
    QVERIFY(QFileInfo(dir).isDir());
    QCOMPARE(CACHE_FILE(), dir + QStringLiteral("/cache.json"));
    QCOMPARE(CREDS_FILE(), dir + QStringLiteral("/credentials.enc"));
    QCOMPARE(SETTINGS_FILE(), dir + QStringLiteral("/settings.ini"));
    QCOMPARE(LOCK_FILE(), dir + QStringLiteral("/app.lock"));
    // Fixed at start-up: a later change of the environment does not move the files.
    qputenv("APPDATA", "/elsewhere");
    QCOMPARE(APP_DATA_DIR(), dir);
    restore_env();
}

void TstPaths::init_with_unset_appdata_uses_home() {
    QTemporaryDir tmp;
    // Removed, not emptied: an empty value takes the relative path tested in the next function.
    qunsetenv("APPDATA");
    // Home points to the temporary folder, so the data folder is created there and not in the
    // user's real home.
    qputenv("HOME", tmp.path().toUtf8());
    init_paths(QCoreApplication::applicationDirPath());
    restore_env();
    QCOMPARE(APP_DATA_DIR(), tmp.path() + QStringLiteral("/Quillon"));
    QVERIFY(QFileInfo(tmp.path() + QStringLiteral("/Quillon")).isDir());
}

void TstPaths::init_with_empty_appdata_is_relative() {
    QTemporaryDir tmp;
    const QString cwd = QDir::currentPath();
    // A relative data folder is created under the current folder, so the temporary folder has to
    // become the current one before init_paths() runs.
    QVERIFY(QDir::setCurrent(tmp.path()));
    qputenv("APPDATA", "");
    init_paths(QCoreApplication::applicationDirPath());
    restore_env();
    QDir::setCurrent(cwd);
    QCOMPARE(APP_DATA_DIR(), QStringLiteral("Quillon"));
    // The current folder is back to the old one by now, so the relative APP_DATA_DIR() would point
    // elsewhere; the check uses the absolute path.
    QVERIFY(QFileInfo(tmp.path() + QStringLiteral("/Quillon")).isDir());
}

void TstPaths::init_keeps_existing_folder() {
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("Quillon")));
    QFile f(tmp.path() + QStringLiteral("/Quillon/settings.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[gui]\nlanguage=en\n");
    f.close();
    qputenv("APPDATA", tmp.path().toUtf8());
    init_paths(QCoreApplication::applicationDirPath());
    restore_env();
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Compared byte for byte: start-up must accept an existing folder and leave the files in it
    // unchanged.
    QCOMPARE(f.readAll(), QByteArray("[gui]\nlanguage=en\n"));
}

void TstPaths::init_fails_when_a_file_is_in_the_way() {
    QTemporaryDir tmp;
    QFile f(tmp.path() + QStringLiteral("/Quillon"));
    // Opening for writing creates an empty plain file under the very name the data folder needs,
    // so the folder cannot be made.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("APPDATA", tmp.path().toUtf8());
    // Without this flag a call that returns normally would skip the catch block and the test would
    // pass.
    bool threw = false;
    try {
        init_paths(QCoreApplication::applicationDirPath());
    } catch (const std::runtime_error& e) {
        threw = true;
        // The error text has to contain the path, so that the reader can tell which folder could
        // not be created.
        QVERIFY(QString::fromUtf8(e.what()).contains(tmp.path()));
    }
    restore_env();
    QVERIFY(threw);
}

void TstPaths::program_side_paths_follow_the_executable() {
    init_paths(QCoreApplication::applicationDirPath());
    const QString exe_dir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    QCOMPARE(SCRIPT_DIR(), exe_dir);
    QCOMPARE(CONTACT_PICS_DIR(), exe_dir + QStringLiteral("/contact_pics"));
    QCOMPARE(LOCAL_BACKUP_DIR(), exe_dir + QStringLiteral("/_BACKUP"));
    // The script is expected beside the executable's folder, not in it: one level up, then
    // ringmoor.
    QCOMPARE(RINGMOOR_SCRIPT(),
             QFileInfo(exe_dir).absolutePath() + QStringLiteral("/ringmoor/") + RINGMOOR_SCRIPT_NAME);
    // Not created by start-up.
    QVERIFY(!QFileInfo::exists(LOCAL_BACKUP_DIR()));
}

void TstPaths::ringmoor_script_data() {
    QTest::addColumn<QString>("script_dir");
    QTest::addColumn<QString>("expected_dir");
    QTest::newRow("plain") << "/opt/quillon/bin"
                           << "/opt/quillon/ringmoor";
    // The trailing separator must not count as a level; cutting at the last separator alone would
    // give /opt/quillon/bin/ringmoor.
    QTest::newRow("trailing separator") << "/opt/quillon/bin/"
                                        << "/opt/quillon/ringmoor";
    QTest::newRow("one level") << "/bin"
                               << "/ringmoor";
    // A root has no parent, so going one level up leaves it as it is.
    QTest::newRow("file-system root stays") << "/"
                                            << "/ringmoor";
    QTest::newRow("drive root stays") << "D:/"
                                      << "D:/ringmoor";
    // On Windows "D:ringmoor" would be relative to the current folder of that drive, so the
    // separator has to be added.
    QTest::newRow("drive root without separator") << "D:"
                                                  << "D:/ringmoor";
    QTest::newRow("folder on a drive root") << "D:/Quillon"
                                            << "D:/ringmoor";
}

void TstPaths::ringmoor_script() {
    QFETCH(QString, script_dir);
    QFETCH(QString, expected_dir);
    QCOMPARE(ringmoor_script_for(script_dir),
             QDir::toNativeSeparators(expected_dir + QLatin1Char('/') + RINGMOOR_SCRIPT_NAME));
}

void TstPaths::resource_path_joins_as_written() {
    // An override left in place would win over the program folder that the next lines expect.
    set_resource_base_dir(QString());
    const QString base = QDir::toNativeSeparators(SCRIPT_DIR());
    QCOMPARE(resource_path(QStringLiteral("lang")), base + QDir::separator() + QStringLiteral("lang"));
    // Only the joint gets the native separator; the slash inside the given name stays as written,
    // on Windows too.
    QCOMPARE(resource_path(QStringLiteral("icons/logo.png")),
             base + QDir::separator() + QStringLiteral("icons/logo.png"));
    QCOMPARE(join_path(QStringLiteral("/"), QStringLiteral("lang")), QStringLiteral("/lang"));
    // A backslash at the end of the base counts as a separator on every platform, so nothing is
    // inserted after it.
    QCOMPARE(join_path(QStringLiteral("D:\\"), QStringLiteral("lang")), QStringLiteral("D:\\lang"));
}

void TstPaths::resource_base_override() {
    QTemporaryDir tmp;
    set_resource_base_dir(tmp.path());
    QCOMPARE(resource_path(QStringLiteral("lang/de.json")), tmp.path() + QStringLiteral("/lang/de.json"));
    // Takes the override back; the base must then be the program folder again, not the last folder
    // set.
    set_resource_base_dir(QString());
    QCOMPARE(resource_base_dir(), QDir::toNativeSeparators(SCRIPT_DIR()));
}

// Nothing here draws, so a core application is enough; it has to exist because the tests ask it
// for the executable's path.
QTEST_GUILESS_MAIN(TstPaths)
#include "tst_paths.moc"
