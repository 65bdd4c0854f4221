#pragma once

#include <QString>
#include <QVariantHash>

#include <functional>

#include "ui/photos/full_backup.h"

// What the window's backup slot does around the core: the messages and the folder.
namespace quillon {

// The window's side of the backup: texts by key (filled as Translator::get does),
// the status bar and the message boxes (parent the window).
struct BackupReporter {
    std::function<QString(const QString& key, const QVariantHash& values)> text;
    std::function<void(const QString& message, int timeout_ms)> status;
    std::function<void(const QString& title, const QString& message)> information;
    std::function<void(const QString& title, const QString& message)> critical;
};

// Opens a folder in the desktop shell; true on success. Tests replace it; an empty
// function restores the platform's (platform::open_folder_in_shell).
using FolderOpener = std::function<bool(const QString& folder)>;
void set_folder_opener(FolderOpener opener);
bool open_folder(const QString& folder);

// The whole user action: runs write_full_backup, then reports. No contacts: the
// "settings_export_none" text for 5000 ms and an information box. Done: the
// "settings_export_done" text for 9000 ms on one line, the folder opened (a failure
// ignored), an information box. Failed: a critical box with the error and its path,
// and a status message; what was written stays. Returns the core's result.
BackupResult export_full_backup(const ContactList& contacts, const BackupPaths& paths,
                                const BackupClock& clock, const BackupReporter& reporter);

}  // namespace quillon
