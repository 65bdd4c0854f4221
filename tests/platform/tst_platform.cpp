#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "app_core/windows_shell.h"
#include "platform/platform.h"

using namespace quillon;

class TstPlatform : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void linux_stand_ins();
    void executable_dir_is_absolute();
    void detached_start_passes_arguments_unchanged();
    void detached_start_of_missing_program_fails();
};

void TstPlatform::linux_stand_ins() {
    QVERIFY(!platform::current_user_name().empty());
    QVERIFY(!set_windows_live_transparency(0x1234, true));
    QVERIFY(!set_windows_live_transparency(0x1234, false));
    set_windows_app_id();  // no-op, must not crash
    QVERIFY(platform::process_is_running(getpid()));
    QVERIFY(!platform::process_is_running(0));
    QVERIFY(!platform::process_is_running(-1));
    // 2^40 does not fit a 32-bit process id. Cut down to 32 bits it would become 0, so the range
    // must be checked before any conversion.
    QVERIFY(!platform::process_is_running(std::int64_t{1} << 40));
}

void TstPlatform::executable_dir_is_absolute() {
    const std::string dir = platform::executable_dir();
    QVERIFY(!dir.empty() && dir[0] == '/');
    QCOMPARE(QString::fromStdString(dir), QCoreApplication::applicationDirPath());
}

void TstPlatform::detached_start_passes_arguments_unchanged() {
    QTemporaryDir tmp;
    const std::string out = (tmp.path() + QStringLiteral("/out.txt")).toStdString();
    // No shell between us and the program: the argument keeps its blanks and ';'.
    QVERIFY(platform::start_detached_hidden(
        "/bin/sh", {"-c", "printf %s \"$1\" > \"$2\"", "sh", "a b; rm -rf x", out}, std::string()));
    QFile f(QString::fromStdString(out));
    // The program runs detached, so its result has to be polled for. The shell creates the file
    // before printf fills it, hence the wait for a size above 0.
    QTRY_VERIFY(f.exists() && f.size() > 0);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("a b; rm -rf x"));
}

void TstPlatform::detached_start_of_missing_program_fails() {
    // A failed start must show in the return value.
    QVERIFY(
        !platform::start_detached_hidden("/nonexistent/ringmoor", {"--dial", "+49 30 1234"}, std::string()));
}

QTEST_GUILESS_MAIN(TstPlatform)
#include "tst_platform.moc"
