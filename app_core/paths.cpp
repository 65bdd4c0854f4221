/*
 * Works out where the program's files lie, from two roots: the program folder for shipped files,
 * the backup and the dialer script, and a per-user folder for data. init_paths() freezes the
 * per-user folder at start-up; until then each call derives it from the environment. The file
 * accessors append a name to one of these roots and do not check that the file exists. One mutex
 * guards the frozen folder and the resource override.
 */
#include "app_core/paths.h"

#include <QDir>
#include <QMutex>
#include <QtGlobal>

#include <stdexcept>

namespace quillon {

// The dialer is a Python program started through a Python launcher, so its start script is
// a Python script (".pyw" runs without a console window on Windows).
#ifdef Q_OS_WIN
const QString RINGMOOR_SCRIPT_NAME = QStringLiteral("ringmoor.pyw");
#else
const QString RINGMOOR_SCRIPT_NAME = QStringLiteral("ringmoor.py");
#endif

namespace {

QMutex g_mutex;
// Set together with g_app_data_dir under g_mutex, so a reader cannot see the flag without the
// folder.
bool g_fixed = false;
QString g_app_data_dir;
QString g_resource_base;

bool is_separator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// "/", "D:", "D:/" (after fromNativeSeparators).
bool is_root(const QString& p) {
    if (p == QLatin1String("/")) {
        return true;
    }
    // The size test comes first, so p[0] and p[1] exist when they are read.
    return (p.size() == 2 || (p.size() == 3 && p[2] == QLatin1Char('/'))) && p[0].isLetter() &&
           p[1] == QLatin1Char(':');
}

QString app_data_dir_from_env() {
    const bool defined = qEnvironmentVariableIsSet("APPDATA");
    return app_data_dir_from(defined, qEnvironmentVariable("APPDATA"), QDir::homePath());
}

}  // namespace

QString join_path(const QString& base, const QString& relative) {
    if (base.isEmpty()) {
        return relative;
    }
    if (is_separator(base.back())) {
        return base + relative;
    }
    return base + QDir::separator() + relative;
}

QString app_data_dir_from(bool appdata_defined, const QString& appdata, const QString& home) {
    const QString base = appdata_defined ? appdata : home;
    return QDir::toNativeSeparators(join_path(QDir::toNativeSeparators(base), APP_NAME));
}

// Goes one folder up by text alone, without touching the disk: D:/Apps/Quillon gives the parent
// D:/Apps, and D:/Quillon gives the root D:/. A name without a slash has no parent, so the result
// is then relative.
QString ringmoor_script_for(const QString& script_dir) {
    QString p = QDir::fromNativeSeparators(script_dir);
    // Stops at a root: "D:/Apps/" loses its slash, "D:/" keeps it.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')) && !is_root(p)) {
        p.chop(1);
    }
    QString parent = p;
    if (!is_root(p)) {
        const int slash = p.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) {
            parent = QString();
        } else {
            parent = p.left(slash);
            if (parent.isEmpty()) {
                parent = QStringLiteral("/");
            } else if (parent.size() == 2 && parent[1] == QLatin1Char(':')) {
                parent += QLatin1Char('/');
            }
        }
    } else if (p.size() == 2) {
        parent += QLatin1Char('/');
    }
    const QString rel = QStringLiteral("ringmoor/") + RINGMOOR_SCRIPT_NAME;
    return QDir::toNativeSeparators(parent.isEmpty() ? rel : join_path(parent, rel));
}

void init_paths(const QString& program_dir) {
    set_script_dir(program_dir);
    const QString dir = app_data_dir_from_env();
    {
        // The lock covers only the assignment; the disk access below runs without it.
        QMutexLocker lock(&g_mutex);
        g_app_data_dir = dir;
        g_fixed = true;
    }
    // mkpath() also succeeds when the folder exists already, so a repeated start passes here.
    if (!QDir().mkpath(dir)) {
        throw std::runtime_error("Der Datenordner kann nicht angelegt werden: " + dir.toStdString());
    }
}

QString APP_DATA_DIR() {
    QMutexLocker lock(&g_mutex);
    // app_data_dir_from_env() must not lock g_mutex: the mutex is held here and is not recursive.
    return g_fixed ? g_app_data_dir : app_data_dir_from_env();
}

QString CACHE_FILE() {
    return join_path(APP_DATA_DIR(), QStringLiteral("cache.json"));
}
QString CREDS_FILE() {
    return join_path(APP_DATA_DIR(), QStringLiteral("credentials.enc"));
}
QString SETTINGS_FILE() {
    return join_path(APP_DATA_DIR(), QStringLiteral("settings.ini"));
}
QString LOCK_FILE() {
    return join_path(APP_DATA_DIR(), QStringLiteral("app.lock"));
}

QString LOCAL_BACKUP_DIR() {
    return QDir::toNativeSeparators(
        join_path(QDir::toNativeSeparators(SCRIPT_DIR()), QStringLiteral("_BACKUP")));
}

QString RINGMOOR_SCRIPT() {
    return ringmoor_script_for(SCRIPT_DIR());
}

void set_resource_base_dir(const QString& dir) {
    QMutexLocker lock(&g_mutex);
    g_resource_base = dir;
}

QString resource_base_dir() {
    {
        QMutexLocker lock(&g_mutex);
        // A relative override is resolved against the working folder at each call, not when it is
        // set.
        if (!g_resource_base.isEmpty()) {
            return QDir::toNativeSeparators(QDir(g_resource_base).absolutePath());
        }
    }
    const QString dir = SCRIPT_DIR();
    if (!dir.isEmpty()) {
        return QDir::toNativeSeparators(dir);
    }
    return QDir::toNativeSeparators(QDir::currentPath());
}

QString resource_path(const QString& relative_path) {
    return join_path(resource_base_dir(), relative_path);
}

}  // namespace quillon
