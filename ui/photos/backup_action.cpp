/*
 * Runs the full backup, then reports its outcome through the reporter's callbacks and opens the
 * folder of a finished one. The function that opens folders sits in one static, which
 * set_folder_opener replaces and open_folder consults.
 */
#include "ui/photos/backup_action.h"

#include <QDir>

#include "platform/platform.h"

namespace quillon {

namespace {

// Created on first use, so an opener can be set at any point of the program's start.
FolderOpener& folder_opener() {
    static FolderOpener opener;
    return opener;
}

}  // namespace

void set_folder_opener(FolderOpener opener) {
    folder_opener() = std::move(opener);
}

bool open_folder(const QString& folder) {
    if (folder_opener()) {
        return folder_opener()(folder);
    }
    // The shell gets the platform's own separators, on Windows C:\a for C:/a, as UTF-8.
    return platform::open_folder_in_shell(QDir::toNativeSeparators(folder).toStdString());
}

// The reporter's callbacks are called without a check, so they must be set: an empty std::function
// throws.
BackupResult export_full_backup(const ContactList& contacts, const BackupPaths& paths,
                                const BackupClock& clock, const BackupReporter& reporter) {
    const QString title = reporter.text(QStringLiteral("settings_export_pictures"), {});
    const BackupResult result = write_full_backup(contacts, paths, clock);
    switch (result.status) {
        case BackupResult::Status::NoContacts: {
            const QString message = reporter.text(QStringLiteral("settings_export_none"), {});
            reporter.status(message, 5000);
            reporter.information(title, message);
            break;
        }
        case BackupResult::Status::Failed: {
            // The reason in the window's language; the system's detail and the path as they are.
            const QString message = result.error_key.isEmpty()
                                        ? result.error
                                        : backup_error_text(reporter.text(result.error_key, {}),
                                                            result.error_detail, result.error_path);
            // In a QStatusBar a timeout of 0 keeps the text until another message replaces it, so
            // the error outlasts the box.
            reporter.status(title + QStringLiteral(": ") + message, 0);
            reporter.critical(title, message);
            break;
        }
        case BackupResult::Status::Done: {
            const QVariantHash values = {
                {QStringLiteral("contacts"), result.contacts},
                {QStringLiteral("pictures"), result.pictures},
                {QStringLiteral("folder"), result.folder},
                {QStringLiteral("zip_path"), result.zip_path},
            };
            const QString message = reporter.text(QStringLiteral("settings_export_done"), values);
            QString one_line = message;
            // The status bar has one line: "a\nb" becomes "a | b" there, while the box keeps the
            // line breaks.
            one_line.replace(QLatin1Char('\n'), QStringLiteral(" | "));
            reporter.status(one_line, 9000);
            // Opened before the box, which may block until the user closes it.
            open_folder(result.folder);
            reporter.information(title, message);
            break;
        }
    }
    return result;
}

}  // namespace quillon
