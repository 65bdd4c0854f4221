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

// Entries at a file's path that are no regular file: "fifo" (a read would block), "zero" (a link
// to /dev/zero, endless) and "folder". The table column is "kind".
void add_irregular_file_rows();
// Makes such an entry at path; false when that failed.
bool make_irregular_file(const QString& kind, const QString& path);
// The entry at path is still the one make_irregular_file made.
bool irregular_file_kept(const QString& kind, const QString& path);

}  // namespace quillon::test
