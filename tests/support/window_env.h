#pragma once

// A fresh data folder per test: APPDATA points at it, so SETTINGS_FILE() and
// CACHE_FILE() of the window under test lie inside, and nothing is shared between cases.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace quillon::test {

class WindowEnv {
  public:
    WindowEnv() : previous_appdata_(qgetenv("APPDATA")) {
        qputenv("APPDATA", QFile::encodeName(dir_.path()));
        QDir(dir_.path()).mkpath(QStringLiteral("Quillon"));
    }
    ~WindowEnv() { qputenv("APPDATA", previous_appdata_); }
    WindowEnv(const WindowEnv&) = delete;
    WindowEnv& operator=(const WindowEnv&) = delete;

    bool valid() const { return dir_.isValid(); }
    QString data_dir() const { return dir_.path() + QStringLiteral("/Quillon"); }
    QString settings_file() const { return data_dir() + QStringLiteral("/settings.ini"); }
    QString cache_file() const { return data_dir() + QStringLiteral("/cache.json"); }

    // Writes settings.ini as text, the way a previous run left it.
    void write_settings(const QByteArray& ini_text) const { write(settings_file(), ini_text); }
    QByteArray read_settings() const { return read(settings_file()); }

    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

  private:
    QByteArray previous_appdata_;
    QTemporaryDir dir_;
};

// The child of parent with this object name; a missing one ends the test run with its name.
template <typename T>
T* find_child(const QObject& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr)
        qFatal("no child named %s", name);
    return child;
}

}  // namespace quillon::test
