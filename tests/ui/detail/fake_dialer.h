#pragma once

// A temporary program folder with the dialer's start script beside it and fake launchers.
// environment() records each process the hand-over creates instead of starting it (a
// broken launcher's creation fails); real_environment() starts the launchers, which write
// their path, working folder and arguments into a record file, one per line.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "app_core/paths.h"
#include "ui/detail/dialer.h"

namespace quillon::test {

class FakeDialer {
  public:
    FakeDialer() {
        QDir(dir_.path()).mkpath(QStringLiteral("bin"));
        QDir(dir_.path()).mkpath(QStringLiteral("ringmoor"));
        QDir(dir_.path()).mkpath(QStringLiteral("records"));
    }

    bool valid() const { return dir_.isValid(); }
    QString root() const { return dir_.path(); }
    QString bin_dir() const { return dir_.path() + QStringLiteral("/bin"); }
    QString script_dir() const { return dir_.path() + QStringLiteral("/ringmoor"); }
    QString script_path() const { return script_dir() + QLatin1Char('/') + RINGMOOR_SCRIPT_NAME; }

    void create_script() const { write(script_path(), "# the dialer\n", false); }

    // A launcher that records "$0", its working folder and each argument.
    QString add_launcher(const QString& name, const QString& folder = QString()) const {
        const QString path = (folder.isEmpty() ? bin_dir() : folder) + QLatin1Char('/') + name;
        const QString record = record_path(name);
        const QByteArray body =
            "#!/bin/sh\n{ printf '%s\\n' \"$0\"; pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; "
            "done; } > '" +
            QFile::encodeName(record) + ".part' && /bin/mv '" + QFile::encodeName(record) + ".part' '" +
            QFile::encodeName(record) + "'\n";
        write(path, body, true);
        return path;
    }

    // Executable, but its interpreter does not exist, so starting it fails.
    QString add_broken_launcher(const QString& name) const {
        const QString path = bin_dir() + QLatin1Char('/') + name;
        write(path, "#!/nonexistent/interpreter\n", true);
        calls_->broken << QDir::toNativeSeparators(path);
        return path;
    }

    struct Started {
        QStringList command;
        QString working_dir;
    };
    // The processes environment() created, in order (a failed creation is not listed).
    const QList<Started>& started() const { return calls_->started; }

    QString record_path(const QString& name) const {
        return dir_.path() + QStringLiteral("/records/") + name;
    }
    bool has_record(const QString& name) const { return QFileInfo::exists(record_path(name)); }
    QStringList record(const QString& name) const {
        QFile file(record_path(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(file.readAll());
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text.split(QLatin1Char('\n'));
    }

    DialerEnvironment environment(const QString& path_value = QString()) const {
        DialerEnvironment env = real_environment(path_value);
        env.start = [calls = calls_](const QStringList& command, const QString& working_dir) {
            if (calls->broken.contains(command.value(0)))
                return false;
            calls->started.append({command, working_dir});
            return true;
        };
        return env;
    }
    DialerEnvironment real_environment(const QString& path_value = QString()) const {
        return {script_path(), RINGMOOR_LAUNCHERS(), path_value.isNull() ? bin_dir() : path_value, {}};
    }

    static void write(const QString& path, const QByteArray& bytes, bool executable) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(bytes);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }

  private:
    struct Calls {
        QStringList broken;
        QList<Started> started;
    };
    QTemporaryDir dir_;
    std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
};

}  // namespace quillon::test
