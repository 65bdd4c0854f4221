#pragma once

// Paths of the program. Program-side paths (pictures, backup, dialer) depend on
// where the executable lies; the data files depend on the user (APPDATA).
// All results are absolute (except the relative "Quillon" that an empty APPDATA
// gives), in native separators, without a trailing separator except for a root.
//
// init_paths() is the load-time step of start-up: it fixes the paths from the
// environment and creates APP_DATA_DIR. Before it has run, the accessors compute
// their value from the current environment on each call (tests rely on that) and
// create nothing.
#include <QString>

#include "app_core/constants.h"

namespace quillon {

// Fixes SCRIPT_DIR (program_dir: the folder of the executable, found by the entry without a
// QApplication) and APP_DATA_DIR (from APPDATA), then creates APP_DATA_DIR with its parents.
// Throws std::runtime_error with a user-readable text when the folder cannot be created.
void init_paths(const QString& program_dir);

// APPDATA joined with APP_NAME when APPDATA is defined (even empty), else HOME joined with APP_NAME.
QString APP_DATA_DIR();
QString CACHE_FILE();        // APP_DATA_DIR/cache.json
QString CREDS_FILE();        // APP_DATA_DIR/credentials.enc
QString SETTINGS_FILE();     // APP_DATA_DIR/settings.ini
QString LOCK_FILE();         // APP_DATA_DIR/app.lock
QString LOCAL_BACKUP_DIR();  // SCRIPT_DIR/_BACKUP (not created here)
QString RINGMOOR_SCRIPT();   // SCRIPT_DIR/../ringmoor/<RINGMOOR_SCRIPT_NAME>, ".." resolved, stays at a root

// File name of the dialer's start program inside its "ringmoor" folder.
extern const QString RINGMOOR_SCRIPT_NAME;

// The pure rules behind the accessors, for tests.
QString app_data_dir_from(bool appdata_defined, const QString& appdata, const QString& home);
QString ringmoor_script_for(const QString& script_dir);
// Joins a folder and a relative part with one separator (none added after a root such as "/" or "D:\").
QString join_path(const QString& base, const QString& relative);

// Base folder of the files that ship with the program ("lang", "icons"): the
// folder given to set_resource_base_dir() when one was given (a packaged build,
// or a test), else SCRIPT_DIR, else the working folder.
QString resource_base_dir();
void set_resource_base_dir(const QString& dir);  // empty: back to the program folder

// resource_base_dir() joined with relative_path ("lang", "icons/logo.png"); the
// relative part is kept as written ("/" included). Checks nothing on disk.
QString resource_path(const QString& relative_path);

}  // namespace quillon
