#pragma once

#include <QStringList>

namespace quillon::bench {

// Each command takes the arguments after its name and returns the exit status.
int parse_command(const QStringList& args);
int generate_command(const QStringList& args);
int resave_command(const QStringList& args);
int sync_command(const QStringList& args);
int cache_command(const QStringList& args);
int backup_command(const QStringList& args);  // needs a QGuiApplication
// Needs a QApplication, so it takes the raw arguments and makes its own.
int list_command(int argc, char** argv);

}  // namespace quillon::bench
