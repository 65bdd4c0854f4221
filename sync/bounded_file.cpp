/*
 * Reads a file in two guarded stages: type and size are checked through the path before anything
 * is opened, then the read itself is capped. Each refusal returns early with only the error set,
 * so the bytes are present on success alone.
 */
#include "sync/bounded_file.h"

#include <QFile>
#include <QFileInfo>

namespace quillon {

BoundedRead read_regular_file(const QString& path, qint64 max_bytes) {
    BoundedRead result;
    const QFileInfo info(path);
    if (!info.isFile()) {
        result.error = QStringLiteral("%1 is not a regular file").arg(path);
        return result;
    }
    if (info.size() > max_bytes) {
        result.error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(max_bytes);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return result;
    }
    // The limit holds even when the file was swapped or grew after the check.
    QByteArray bytes = file.read(max_bytes + 1);
    // A failed read also returns an array, possibly empty, so only the error state tells it from
    // an empty file.
    if (file.error() != QFileDevice::NoError) {
        result.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return result;
    }
    // One byte beyond the limit was asked for: with max_bytes 10, a file of 10 bytes gives 10 and
    // passes, a longer one gives 11 and is refused.
    if (bytes.size() > max_bytes) {
        result.error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(max_bytes);
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

}  // namespace quillon
