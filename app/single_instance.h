#pragma once

// One running instance per user: a lock file in the user's data folder and a
// local socket through which a second start asks the first to show its window.
#include <QString>

class QLocalServer;
class QLockFile;
class QWidget;

namespace quillon {

// Holder of the single-instance lock; empty until acquire_single_instance() runs,
// then kept (locked) for the life of the process.
QLockFile* APP_INSTANCE_LOCK();

// Name the activation server listens on: APP_SERVER_NAME plus the user's name and
// a short hash of APP_DATA_DIR, so it has the same scope as the lock file and a
// second user never reaches (or blocks) the first user's window.
QString activation_server_name();

// Takes app.lock in APP_DATA_DIR. True when this process now holds it; a lock left
// by a process that is gone is removed and taken. Throws std::runtime_error with a
// user-readable text when the lock file cannot be created at all.
bool acquire_single_instance();
// True when a process with this PID exists and has not ended.
bool _pid_is_running(qint64 pid);
// Sends "activate" to the running instance; true when the connection was made.
bool notify_existing_instance();
// The native notice "Die Kontakte-App läuft bereits." (Linux: one line on stderr).
void show_already_running_message();

// Removes a stale server of the same name (we hold the lock) and listens with
// user-only access. The server is a child of window; returned whether it listens or not.
QLocalServer* start_activation_server(QWidget* window);
// Brings window to the front (keeping maximised), or shows the notice when it is
// visible and active already.
void activate_window_or_warn(QWidget* window);

}  // namespace quillon
