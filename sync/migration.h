#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Copies the data files of earlier program folders into the data folder, each
// only while it is missing there. Shows nothing and never fails.
namespace quillon {

inline const QStringList LEGACY_APP_FOLDERS = {QStringLiteral("Fennick"), QStringLiteral("Umbrane"),
                                               QStringLiteral("Quillon")};
inline const QStringList MIGRATED_FILES = {QStringLiteral("cache.json"), QStringLiteral("credentials.enc"),
                                           QStringLiteral("settings.ini")};

struct MigrationInputs {
    QString script_dir;              // the program's folder (first candidate)
    std::optional<QString> appdata;  // APPDATA; std::nullopt when not set
    QString home;                    // the home folder (base when APPDATA is unset or empty)
    QString target_dir;              // APP_DATA_DIR: where cache.json, credentials.enc, settings.ini go
};

struct MigrationReport {
    QStringList copied;  // target paths written
    QStringList failed;  // source paths whose copy failed (nothing left behind)
};

// The candidate folders in order: the program folder, then Fennick, Umbrane and
// Quillon under APPDATA, else under the home folder (never the working folder).
QStringList legacy_candidate_dirs(const MigrationInputs& inputs);

// Copies each missing file from the first candidate that has it: content, access and
// modification times; the copy is owner-writable (credentials.enc owner-only). An
// existing target is never replaced, and a failed copy leaves no target.
MigrationReport _migrate_legacy_files(const MigrationInputs& inputs);

}  // namespace quillon
