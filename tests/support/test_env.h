#pragma once

#include <QByteArray>
#include <QString>

namespace quillon::test {

// Folder of the checked-in fixtures (tests/data).
QString data_dir();

// Reads a fixture file as bytes.
QByteArray read_fixture(const QString& name);

// The bytes of a file, empty when it cannot be read.
QByteArray read_all(const QString& path);
// Writes a file whole (a failure fails the calling test).
void write_all(const QString& path, const QByteArray& bytes);

}  // namespace quillon::test
