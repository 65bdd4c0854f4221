/*
 * Keeps one instance running per data folder and lets a later start hand over to it.
 * acquire_single_instance() takes the lock file; the winner then opens a local socket server, and
 * a loser connects to it, which makes the winner raise its window. Both sides compute the socket
 * name on their own, so it must depend only on the user and the data folder. The server may be
 * started only while the lock is held, because starting it removes an existing socket of that
 * name.
 */
#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QWidget>

#include <memory>
#include <stdexcept>

#include "app_core/constants.h"
#include "app_core/paths.h"
#include "platform/platform.h"

namespace quillon {

namespace {

constexpr int kStaleLockMs = 30000;
constexpr int kLockWaitMs = 100;
constexpr int kConnectWaitMs = 400;
constexpr int kWriteWaitMs = 400;
constexpr int kReadWaitMs = 200;

// The static owns the lock until the process exits; destroying a QLockFile releases it.
std::unique_ptr<QLockFile>& lock_slot() {
    static std::unique_ptr<QLockFile> slot;
    return slot;
}

// Letters, digits, '.', '-' and '_' stay; every other byte becomes %XX, so distinct
// user names keep distinct server names.
QString socket_safe(const std::string& text) {
    QString out;
    for (const unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '-' || c == '_') {
            out += QLatin1Char(static_cast<char>(c));
        } else {
            // '%' is escaped too, which keeps the mapping unambiguous: a space becomes %20, while
            // a literal %20 becomes %2520.
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0'));
        }
    }
    return out;
}

bool try_again_after_removal(QLockFile* lock) {
    // The result of the removal is not needed: tryLock() decides, also when another start was
    // quicker.
    lock->removeStaleLockFile();
    return lock->tryLock(kLockWaitMs);
}

// A lock that cannot even be written (unwritable or missing data folder) says nothing about
// another instance: it is a start-up error, not "already running".
void throw_if_lock_cannot_be_created(const QLockFile& lock) {
    const QLockFile::LockError error = lock.error();
    if (error == QLockFile::PermissionError || error == QLockFile::UnknownError) {
        throw std::runtime_error("Die Sperrdatei kann nicht angelegt werden: " +
                                 QDir::toNativeSeparators(LOCK_FILE()).toStdString());
    }
}

}  // namespace

QLockFile* APP_INSTANCE_LOCK() {
    return lock_slot().get();
}

QString activation_server_name() {
    // Cleaning the absolute path first gives two spellings of one folder, such as /a/b and /a/./b,
    // the same hash.
    const QByteArray dir = QDir::cleanPath(QDir(APP_DATA_DIR()).absolutePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(dir, QCryptographicHash::Sha256).toHex().left(12);
    return APP_SERVER_NAME + QLatin1Char('.') + socket_safe(platform::current_user_name()) +
           QLatin1Char('.') + QString::fromLatin1(hash);
}

bool _pid_is_running(qint64 pid) {
    return platform::process_is_running(pid);
}

bool acquire_single_instance() {
    lock_slot() = std::make_unique<QLockFile>(LOCK_FILE());
    QLockFile* lock = lock_slot().get();
    lock->setStaleLockTime(kStaleLockMs);
    if (lock->tryLock(kLockWaitMs)) {
        return true;
    }
    // Comes before the holder is looked up, else an unwritable folder would be treated like a lock
    // left behind.
    throw_if_lock_cannot_be_created(*lock);
    qint64 pid = 0;
    QString host;
    QString app;
    if (lock->getLockInfo(&pid, &host, &app) && pid != 0 && _pid_is_running(pid)) {
        return false;
    }
    // The holder is gone (or unreadable): take the lock over.
    if (try_again_after_removal(lock)) {
        return true;
    }
    throw_if_lock_cannot_be_created(*lock);
    return false;
}

bool notify_existing_instance() {
    QLocalSocket socket;
    socket.connectToServer(activation_server_name());
    if (!socket.waitForConnected(kConnectWaitMs)) {
        return false;
    }
    // The connection alone triggers the activation; the receiver drops these bytes. The waits
    // block because start-up calls this before a QApplication or an event loop exists.
    socket.write("activate", 8);
    socket.flush();
    socket.waitForBytesWritten(kWriteWaitMs);
    socket.disconnectFromServer();
    return true;
}

void show_already_running_message() {
    platform::show_info_message(APP_NAME.toStdString(), ALREADY_RUNNING_TEXT.toStdString());
}

void activate_window_or_warn(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    const Qt::WindowStates state = window->windowState();
    const bool minimized = state.testFlag(Qt::WindowMinimized);
    const bool maximized = state.testFlag(Qt::WindowMaximized);
    if (!minimized && window->isVisible() && window->isActiveWindow()) {
        show_already_running_message();
        return;
    }
    window->setWindowState(state & ~Qt::WindowMinimized);
    // A window can be minimised and maximised at once. The flag saved above decides, since
    // showNormal() would drop the maximised state.
    if (maximized) {
        window->showMaximized();
    } else {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
}

QLocalServer* start_activation_server(QWidget* window) {
    const QString name = activation_server_name();
    // We hold the instance lock, so a socket of this name is a leftover of a crash.
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(window);
    // Only the same user may connect (on Linux the socket file gets owner-only rights).
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The server is both the context object and a child of window, so the handler ends with either
    // and its captured pointers stay valid.
    QObject::connect(server, &QLocalServer::newConnection, server, [server, window] {
        QLocalSocket* socket = server->nextPendingConnection();
        if (socket == nullptr) {
            return;
        }
        socket->waitForReadyRead(kReadWaitMs);
        socket->readAll();
        activate_window_or_warn(window);
        socket->disconnectFromServer();
        // The socket is a child of the server and would otherwise stay in memory until the server
        // is destroyed.
        socket->deleteLater();
    });
    server->listen(name);
    return server;
}

}  // namespace quillon
