#pragma once

#include <QString>

namespace quillon::test {

// Folder of the checked-in fixtures (tests/data).
QString data_dir();

// Reads a fixture file as bytes.
QByteArray read_fixture(const QString& name);

}  // namespace quillon::test
