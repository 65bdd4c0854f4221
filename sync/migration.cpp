#include "sync/migration.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace quillon {

namespace {

QString joined(const QString& base, const QString& name) {
    return QDir(base).filePath(name);
}

bool same_folder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Copies into a temporary file beside the target and renames it into place only when
// the target is still missing, so neither a partial nor a replaced target can result.
bool copy_with_times(const QString& source, const QString& target, bool owner_only) {
    const QFileInfo info(source);
    const QDateTime accessed = info.fileTime(QFileDevice::FileAccessTime);
    const QDateTime modified = info.fileTime(QFileDevice::FileModificationTime);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    QTemporaryFile out(target + QStringLiteral(".XXXXXX.part"));
    if (!out.open()) {
        return false;
    }
    // Read to the end whatever size the entry reports (a read error fails the copy).
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(chunk.data(), chunk.size());
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        if (out.write(chunk.constData(), got) != got) {
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError || !out.flush()) {
        return false;
    }
    // The source's bits, but always writable by the owner: a read-only legacy file must
    // not leave the program a cache or account it cannot replace.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!owner_only) {
        permissions |= info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteGroup | QFileDevice::WriteOther);
    }
    if (!out.setPermissions(permissions)) {
        return false;
    }
    if (accessed.isValid()) {
        out.setFileTime(accessed, QFileDevice::FileAccessTime);
    }
    if (modified.isValid()) {
        out.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    out.close();
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        return false;
    }
    // QFile::rename never overwrites an existing file.
    if (!out.rename(target)) {
        return false;
    }
    out.setAutoRemove(false);
    return true;
}

}  // namespace

QStringList legacy_candidate_dirs(const MigrationInputs& inputs) {
    QStringList dirs;
    dirs.append(inputs.script_dir);
    const QString base =
        inputs.appdata.has_value() && !inputs.appdata->isEmpty() ? *inputs.appdata : inputs.home;
    for (const QString& name : LEGACY_APP_FOLDERS) {
        // Without a base there is no candidate: a bare name would mean the working folder.
        dirs.append(base.isEmpty() ? QString() : joined(base, name));
    }
    return dirs;
}

MigrationReport _migrate_legacy_files(const MigrationInputs& inputs) {
    MigrationReport report;
    if (inputs.target_dir.isEmpty()) {
        return report;
    }
    for (const QString& dir : legacy_candidate_dirs(inputs)) {
        if (dir.isEmpty() || !QFileInfo(dir).isDir() || same_folder(dir, inputs.target_dir)) {
            continue;
        }
        for (const QString& name : MIGRATED_FILES) {
            const QString source = joined(dir, name);
            const QString target = joined(inputs.target_dir, name);
            const QFileInfo source_info(source);
            if (!source_info.exists() || !source_info.isFile() || QFileInfo::exists(target) ||
                QFileInfo(target).isSymLink()) {
                continue;
            }
            if (copy_with_times(source, target, name == QLatin1String("credentials.enc"))) {
                report.copied.append(target);
            } else {
                report.failed.append(source);
            }
        }
    }
    return report;
}

}  // namespace quillon
