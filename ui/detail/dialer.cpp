/*
 * Turns a phone number into command lines for an external script and starts the first one that
 * works. The launch entry point collects the script path, launcher list and PATH into an
 * environment value, and the steps after it read only that value. The number is trimmed and
 * checked before any launcher is looked up, so a refused number starts no process. Each launcher
 * found in PATH then gives one command, and these are tried in list order until a process is
 * created.
 */
#include "ui/detail/dialer.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include "app_core/paths.h"
#include "model/text_util.h"

#ifdef Q_OS_WIN
#include "platform/platform.h"
#else
#include <QProcess>
#endif

namespace quillon {

namespace {

#ifdef Q_OS_WIN
// A .bat or .cmd would run through the command interpreter, which reads the arguments anew.
const QString LAUNCHER_SUFFIX = QStringLiteral(".exe");
#else
const QString LAUNCHER_SUFFIX;
#endif

QString unquoted(const QString& entry) {
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one.
    if (entry.size() >= 2 && entry.startsWith(QLatin1Char('"')) && entry.endsWith(QLatin1Char('"'))) {
        return entry.mid(1, entry.size() - 2);
    }
    return entry;
}

// Needs a non-empty command, as element 0 is read unchecked; ringmoor_commands puts the launcher
// path there.
bool start_detached(const QStringList& command, const QString& working_dir) {
#ifdef Q_OS_WIN
    std::vector<std::string> args;
    for (qsizetype i = 1; i < command.size(); ++i) {
        args.push_back(command[i].toStdString());
    }
    return platform::start_detached_hidden(command[0].toStdString(), args,
                                           QDir::toNativeSeparators(working_dir).toStdString());
#else
    return QProcess::startDetached(command[0], command.mid(1), working_dir);
#endif
}

}  // namespace

const QList<RingmoorLauncher>& RINGMOOR_LAUNCHERS() {
    static const QList<RingmoorLauncher> launchers = {
        {QStringLiteral("pythonw"), {}},
        {QStringLiteral("python"), {}},
        {QStringLiteral("py"), {QStringLiteral("-3")}},
    };
    return launchers;
}

DialerEnvironment current_dialer_environment() {
    return {RINGMOOR_SCRIPT(), RINGMOOR_LAUNCHERS(), qEnvironmentVariable("PATH"), {}};
}

bool is_ringmoor_available_at(const QString& script_path) {
    // exists() follows links; a dangling link still stands at the path.
    const QFileInfo info(script_path);
    return !script_path.isEmpty() && (info.exists() || info.isSymLink());
}

bool is_ringmoor_available() {
    return is_ringmoor_available_at(RINGMOOR_SCRIPT());
}

bool is_dialable_number(const QString& number) {
    if (number.isEmpty() || number.startsWith(QLatin1Char('-'))) {
        return false;
    }
    // Only a leading '-' is refused, so "030-123" passes and "-5" does not.
    static const QString refused = QStringLiteral("\"%^&|<>!");
    for (const QChar c : number) {
        if (c.category() == QChar::Other_Control || refused.contains(c)) {
            return false;
        }
    }
    return true;
}

QString find_launcher(const QString& name, const QString& path_value) {
    if (name.isEmpty()) {
        return QString();
    }
    const QString file_name = name + LAUNCHER_SUFFIX;
    const QStringList entries = path_value.split(QDir::listSeparator());
    for (const QString& raw : entries) {
        const QString entry = unquoted(raw);
        if (entry.isEmpty() || QDir::isRelativePath(entry)) {
            continue;
        }
        const QFileInfo candidate(QDir(entry).filePath(file_name));
        // A folder can carry the launcher's name and count as executable, hence the test for a
        // file as well.
        if (candidate.isFile() && candidate.isExecutable()) {
            return QDir::toNativeSeparators(candidate.absoluteFilePath());
        }
    }
    return QString();
}

QList<QStringList> ringmoor_commands(const QString& number, const DialerEnvironment& env) {
    const QString trimmed = trim_ws(number);
    if (trimmed.isEmpty() || !is_ringmoor_available_at(env.script_path) || !is_dialable_number(trimmed)) {
        return {};
    }
    QList<QStringList> commands;
    for (const RingmoorLauncher& launcher : env.launchers) {
        const QString path = find_launcher(launcher.name, env.path_value);
        if (path.isEmpty()) {
            continue;
        }
        // With the launcher "py" and the number "030 123" the arguments are "-3", the script,
        // "--dial" and "030 123"; the number stays one argument despite its space.
        QStringList command{path};
        command += launcher.leading_args;
        command << env.script_path << QStringLiteral("--dial") << trimmed;
        commands.append(command);
    }
    return commands;
}

bool launch_ringmoor_in(const QString& number, const DialerEnvironment& env) {
    const QList<QStringList> commands = ringmoor_commands(number, env);
    if (commands.isEmpty()) {
        return false;
    }
    const QString working_dir = QFileInfo(env.script_path).absolutePath();
    // Calling an empty std::function would throw, so the system start takes its place here.
    const ProcessStarter start = env.start ? env.start : ProcessStarter(start_detached);
    // A created process ends the search, even if the script then fails inside it; later launchers
    // are tried only when creation itself fails.
    for (const QStringList& command : commands) {
        if (start(command, working_dir)) {
            return true;
        }
    }
    return false;
}

bool launch_ringmoor(const QString& number) {
    return launch_ringmoor_in(number, current_dialer_environment());
}

}  // namespace quillon
