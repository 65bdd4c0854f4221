/*
 * Checks that a second start is refused while a lock file names a live process, and that such a
 * start can reach the running window over a local socket. Before every case and data row, init()
 * releases the lock held by this process, points APPDATA at a temporary folder and removes the
 * lock file; the lock path and the channel name both follow that folder. Lock cases put a holder
 * or a hand-written file in place and then call acquire_single_instance(). Activation cases run
 * server and client in this one process, so the window reacts once the event loop runs.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>
#include <stdexcept>

#include <unistd.h>
#include <cstdio>

#include "app/single_instance.h"
#include "app_core/constants.h"
#include "app_core/paths.h"
#include "platform/platform.h"

using namespace quillon;

namespace {

// Collects what the code under test writes to standard error (the Linux notice).
class StderrCapture {
  public:
    // dir_ is declared before file_, so the folder exists when the path is built. It is deleted
    // after the destructor body has put standard error back.
    StderrCapture() : file_(dir_.path() + QStringLiteral("/stderr.txt")) {
        // Text buffered so far belongs to the old target, so it has to leave before the switch.
        std::fflush(stderr);
        saved_ = dup(2);
        QFile f(file_);
        if (f.open(QIODevice::WriteOnly)) {
            // Descriptor 2 becomes a second reference to the open file, so the capture goes on
            // after f closes its own handle at the end of the block.
            dup2(f.handle(), 2);
        }
    }
    ~StderrCapture() { restore(); }
    // Ends the capture before reading, so output written later is not collected. A file that
    // cannot be opened reads as empty text.
    QString text() {
        restore();
        QFile f(file_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

  private:
    // Takes effect once: saved_ becomes -1, so the destructor finds nothing to do after text().
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
    }
    QTemporaryDir dir_;
    QString file_;
    int saved_ = -1;
};

}  // namespace

class TstSingleInstance : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void first_start_takes_the_lock();
    void live_holder_refuses();
    void lock_of_foreign_live_process_refuses();
    void lock_that_cannot_be_created_is_an_error();
    void stale_lock_data();
    void stale_lock();
    void pid_test();
    void server_name_is_per_user();
    void no_listener_gives_false();
    void activation_reaches_the_window_data();
    void activation_reaches_the_window();
    void empty_connection_activates_too();
    void visible_window_data();
    void visible_window();
    void server_is_user_only_and_replaces_stale_socket();

  private:
    // Shared by all cases. init() sets APPDATA to it again each time, because
    // server_name_is_per_user() moves the variable elsewhere.
    QTemporaryDir data_;
    void write_lock(qint64 pid, const QString& app);
};

void TstSingleInstance::init() {
    // Each case starts without a lock: release the one an earlier case took.
    if (APP_INSTANCE_LOCK() != nullptr) {
        APP_INSTANCE_LOCK()->unlock();
    }
    // Has to precede init_paths(), or LOCK_FILE() would not lie below the test folder.
    qputenv("APPDATA", data_.path().toUtf8());
    init_paths(QCoreApplication::applicationDirPath());
    // A file made by write_lock() has no QLockFile object behind it, so the unlock() above does
    // not remove it.
    QFile::remove(LOCK_FILE());
}

// Uses the line order of QLockFile: process id, program, host, for example
// "4711\nsleep\nmyhost\n". The host is the local one because a process id can be checked only on
// its own machine.
void TstSingleInstance::write_lock(qint64 pid, const QString& app) {
    QFile f(LOCK_FILE());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(pid) + '\n' + app.toUtf8() + '\n' + QHostInfo::localHostName().toUtf8() +
            '\n');
}

void TstSingleInstance::first_start_takes_the_lock() {
    QVERIFY(!QFileInfo::exists(LOCK_FILE()));
    QVERIFY(acquire_single_instance());
    QVERIFY(APP_INSTANCE_LOCK() != nullptr);
    QVERIFY(APP_INSTANCE_LOCK()->isLocked());
    QCOMPARE(QFileInfo(LOCK_FILE()).absolutePath(), data_.path() + QStringLiteral("/Quillon"));
}

void TstSingleInstance::live_holder_refuses() {
    QLockFile holder(LOCK_FILE());
    QVERIFY(holder.tryLock(0));
    QVERIFY(!acquire_single_instance());
    // The refused attempt did not take the holder's file away.
    QVERIFY(QFileInfo::exists(LOCK_FILE()));
    QVERIFY(holder.isLocked());
}

void TstSingleInstance::lock_of_foreign_live_process_refuses() {
    // Any live PID refuses the start, whatever program it is.
    QProcess sleeper;
    // Thirty seconds merely have to outlast the attempt; the child is killed right after it.
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(sleeper.waitForStarted());
    write_lock(sleeper.processId(), QStringLiteral("sleep"));
    // Kept in a variable so that the child is killed and reaped before a failing check can leave
    // the function.
    const bool got = acquire_single_instance();
    sleeper.kill();
    sleeper.waitForFinished();
    QVERIFY(!got);
}

void TstSingleInstance::lock_that_cannot_be_created_is_an_error() {
    // The data folder is not a folder any more: no lock file can be written there. That says
    // nothing about another instance, so it must not read as "already running".
    const QString dir = QFileInfo(LOCK_FILE()).absolutePath();
    QVERIFY(QDir(dir).removeRecursively());
    {
        // An empty plain file takes the folder's name. The inner block closes it before the
        // attempt.
        QFile blocker(dir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // Stays empty if nothing is thrown, and then the check for the text below fails.
    QString message;
    try {
        acquire_single_instance();
    } catch (const std::runtime_error& e) {
        message = QString::fromUtf8(e.what());
    }
    // The folder comes back before the message is checked, so a failure there does not spoil later
    // cases that put their lock file in it.
    QVERIFY(QFile::remove(dir));
    QVERIFY(QDir().mkpath(dir));
    QVERIFY2(message.contains(QStringLiteral("Sperrdatei")), qPrintable(message));
    QVERIFY(message.contains(QDir::toNativeSeparators(LOCK_FILE())));
}

void TstSingleInstance::stale_lock_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("dead pid") << 0;
    QTest::newRow("pid 0") << 1;
    QTest::newRow("unreadable content") << 2;
}

void TstSingleInstance::stale_lock() {
    QFETCH(int, kind);
    if (kind == 0) {
        // Waiting for the child also reaps it, so its id no longer names a process, not even a
        // zombie.
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        write_lock(pid, QStringLiteral("quillon"));
    } else if (kind == 1) {
        write_lock(0, QStringLiteral("quillon"));
    } else {
        QFile f(LOCK_FILE());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("garbage");
    }
    QVERIFY(acquire_single_instance());
    QVERIFY(APP_INSTANCE_LOCK()->isLocked());
    // Finding our own id in the file shows that the stale lock was replaced and not just ignored.
    qint64 pid = 0;
    QString host, app;
    QVERIFY(APP_INSTANCE_LOCK()->getLockInfo(&pid, &host, &app));
    QCOMPARE(pid, QCoreApplication::applicationPid());
}

void TstSingleInstance::pid_test() {
    QVERIFY(_pid_is_running(QCoreApplication::applicationPid()));
    // For POSIX kill(), 0 and negative numbers address process groups, so a bare signal probe
    // would not answer for a single process.
    QVERIFY(!_pid_is_running(0));
    QVERIFY(!_pid_is_running(-5));
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    QVERIFY(gone.waitForStarted());
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());
    QVERIFY(!_pid_is_running(pid));
}

void TstSingleInstance::server_name_is_per_user() {
    const QString name = activation_server_name();
    QVERIFY(name.startsWith(APP_SERVER_NAME + QLatin1Char('.')));
    QVERIFY(name.contains(QString::fromStdString(platform::current_user_name())));
    // Another data folder (another user's APPDATA) gives another channel, like the lock.
    const QString other_dir = data_.path() + QStringLiteral("/other");
    qputenv("APPDATA", other_dir.toUtf8());
    init_paths(QCoreApplication::applicationDirPath());
    QVERIFY(activation_server_name() != name);
}

void TstSingleInstance::no_listener_gives_false() {
    QVERIFY(!notify_existing_instance());
}

void TstSingleInstance::activation_reaches_the_window_data() {
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("maximized");
    QTest::newRow("minimised from maximised") << 0 << true;
    QTest::newRow("minimised from normal") << 1 << false;
    // Setup 2 matches no branch in the test, so the window is never shown before the activation.
    QTest::newRow("hidden") << 2 << false;
}

void TstSingleInstance::activation_reaches_the_window() {
    QFETCH(int, setup);
    QFETCH(bool, maximized);
    QWidget window;
    QLocalServer* server = start_activation_server(&window);
    QVERIFY(server->isListening());
    // Being a child of the window, the server is destroyed with it, and the next row can listen on
    // the same name.
    QCOMPARE(server->parent(), &window);
    if (setup == 0) {
        window.showMaximized();
        // Both flags are set, so restoring must clear the minimised one alone; showing the window
        // as normal would lose the maximised state.
        window.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    } else if (setup == 1) {
        window.show();
        window.setWindowState(Qt::WindowMinimized);
    }
    QVERIFY(notify_existing_instance());
    // QTRY_VERIFY runs the event loop while waiting, which lets the server in this thread handle
    // the connection.
    QTRY_VERIFY(window.isVisible() && !window.isMinimized());
    QCOMPARE(window.isMaximized(), maximized);
}

void TstSingleInstance::empty_connection_activates_too() {
    QWidget window;
    start_activation_server(&window);
    QLocalSocket client;
    // No byte is sent; the connection itself is the request.
    client.connectToServer(activation_server_name());
    QVERIFY(client.waitForConnected(1000));
    QTRY_VERIFY(window.isVisible());
}

void TstSingleInstance::visible_window_data() {
    QTest::addColumn<bool>("other_active");
    QTest::addColumn<bool>("maximized");
    QTest::newRow("active: notice only") << false << false;
    QTest::newRow("active and maximised: notice only") << false << true;
    QTest::newRow("another window active: brought to front") << true << false;
    QTest::newRow("another window active, maximised: stays maximised") << true << true;
}

void TstSingleInstance::visible_window() {
    QFETCH(bool, other_active);
    QFETCH(bool, maximized);
    QWidget window;
    if (maximized) {
        window.showMaximized();
    } else {
        window.show();
    }
    // Whether the window is active decides between notice and raising, so the test waits for a
    // settled state.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget other;
    if (other_active) {
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        QVERIFY(!window.isActiveWindow());
    }
    const Qt::WindowStates before = window.windowState();
    StderrCapture err;
    activate_window_or_warn(&window);
    const QString written = err.text();
    // The notice appears exactly when the window was already active. When another window was in
    // front, raising is the answer and nothing is written.
    QCOMPARE(written.contains(ALREADY_RUNNING_TEXT), !other_active);
    if (!other_active) {
        QVERIFY(written.contains(APP_NAME));
    }
    QCOMPARE(window.windowState(), before);
    QTRY_VERIFY(window.isActiveWindow());
    QVERIFY(window.isVisible());
}

void TstSingleInstance::server_is_user_only_and_replaces_stale_socket() {
    const QString name = activation_server_name();
    // A socket left by a crashed instance: a bound server that is gone.
    {
        QLocalServer crashed;
        QVERIFY(crashed.listen(name));
        const QString path = crashed.fullServerName();
        // Closing removes the socket file, so a plain file is then created at that path to keep
        // the name occupied.
        crashed.close();
        QFile leftover(path);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
    }
    QWidget window;
    QLocalServer* server = start_activation_server(&window);
    QVERIFY2(server->isListening(), qPrintable(server->errorString()));
    QCOMPARE(server->socketOptions(), QLocalServer::UserAccessOption);
    const QFile::Permissions perms = QFileInfo(server->fullServerName()).permissions();
    // On Unix the socket is a file, so its permission bits show that group and others can neither
    // read nor write.
    QVERIFY(!(perms & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup)));
    QVERIFY(notify_existing_instance());
}

// With Qt Widgets in use this macro creates a QApplication, which QWidget needs. The moc file is
// included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstSingleInstance)
#include "tst_single_instance.moc"
