#pragma once

// Hands a phone number to the separate dialer program: its start script runs under a
// runtime that one of several launchers on the PATH starts. Widget-free; the environment
// a launch looks at can be given explicitly, so tests run it against fake launchers.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace quillon {

// One program that can run the start script, looked up by name on the PATH.
struct RingmoorLauncher {
    QString name;              // without extension; Windows looks for name + ".exe" only
    QStringList leading_args;  // placed before the script path
};

// The windowless launcher, the console launcher, the version-selecting launcher.
const QList<RingmoorLauncher>& RINGMOOR_LAUNCHERS();

// Creates one detached process (program path first, then its arguments) in working_dir;
// true when it was created.
using ProcessStarter = std::function<bool(const QStringList& command, const QString& working_dir)>;

// What one launch depends on: the start script, the launchers in order, the PATH value and
// what creates the process (empty: the system's detached start).
struct DialerEnvironment {
    QString script_path;
    QList<RingmoorLauncher> launchers;
    QString path_value;
    ProcessStarter start;
};

// RINGMOOR_SCRIPT(), RINGMOOR_LAUNCHERS() and the current PATH, read at each call.
DialerEnvironment current_dialer_environment();

// True when anything (file or folder) exists at the start script path; not cached.
bool is_ringmoor_available();
bool is_ringmoor_available_at(const QString& script_path);

// The number is one argument of another program's command line and comes from server
// cards: refused are control characters, '"', any of "% ^ & | < > !" and a leading '-'
// (it would read as an option). Expects the trimmed number; the empty one is refused too.
bool is_dialable_number(const QString& number);

// Full path of an executable launcher in the absolute entries of path_value, else "".
// Empty and relative entries are skipped, so the working folder is never searched.
QString find_launcher(const QString& name, const QString& path_value);

// The command lines to try, in order: launcher path, its leading arguments, the script,
// "--dial", the trimmed number. Empty for a refused number or a missing script.
QList<QStringList> ringmoor_commands(const QString& number, const DialerEnvironment& env);

// Starts the dialer with the number; true as soon as one process was created. Failures
// give false and are never raised.
bool launch_ringmoor(const QString& number);
bool launch_ringmoor_in(const QString& number, const DialerEnvironment& env);

}  // namespace quillon
