#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>
#include <stdexcept>

class QSaveFile;

namespace quillon {

// A data file that could not be written; the text is user-readable.
class FileWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Runs after the bytes are written and before the commit; tests use it to make the
// commit fail (cancelWriting) or to abort the write midway (throw).
using BeforeCommitHook = std::function<void(QSaveFile& file)>;

// Writes `bytes` whole through QSaveFile: the old file stays as it was unless the
// new content is complete. `permissions` (when not 0) are set on the new file.
// Throws FileWriteError.
void write_file_atomically(const QString& path, const QByteArray& bytes,
                           QFileDevice::Permissions permissions = {},
                           const BeforeCommitHook& before_commit = {});

}  // namespace quillon
