#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reading a data file that anything may have put in place: only a regular file (a
// FIFO would block the start, a device could be endless) and only up to a limit.
namespace quillon {

struct BoundedRead {
    std::optional<QByteArray> bytes;  // the whole content, or none
    QString error;                    // why not (not user-facing)
};

// The content of the regular file at path (a link to one counts), when it holds at
// most max_bytes; otherwise no bytes and the reason. The file is left as it is.
BoundedRead read_regular_file(const QString& path, qint64 max_bytes);

}  // namespace quillon
