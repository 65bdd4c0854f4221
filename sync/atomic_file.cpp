/*
 * Writes bytes to a temporary file that replaces the target only on commit, and turns a failed
 * open, permission change, write or commit into a FileWriteError.
 */
#include "sync/atomic_file.h"

#include <QSaveFile>

namespace quillon {

void write_file_atomically(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions,
                           const BeforeCommitHook& before_commit) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileWriteError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    }
    if (permissions != QFileDevice::Permissions() && !file.setPermissions(permissions)) {
        throw FileWriteError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    }
    if (file.write(bytes) != bytes.size()) {
        // Read before cancelWriting changes the file's state, so the message names the write
        // failure.
        const QString why = file.errorString();
        file.cancelWriting();
        throw FileWriteError(QStringLiteral("%1: %2").arg(path, why).toStdString());
    }
    // If the hook throws, commit is never reached and the old file stays.
    if (before_commit) {
        before_commit(file);
    }
    if (!file.commit()) {
        throw FileWriteError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    }
}

}  // namespace quillon
