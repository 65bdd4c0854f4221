// The local full backup of the main window.
#include <QStatusBar>

#include "sync/contact_store.h"
#include "ui/common/notifier.h"
#include "ui/main/main_window.h"
#include "ui/photos/backup_action.h"

namespace quillon {

// Runs the full backup over the store's contacts and the program's paths, handing the core
// callbacks so that translation, status line and message boxes stay with the window. An exception
// that still escapes is reported through those same callbacks.
void MainWindow::export_contact_pictures() {
    BackupReporter reporter;
    reporter.text = [this](const QString& key, const QVariantHash& values) {
        const QString text = t(key);
        QString filled;
        // Without values, or when format_named returns false, the translated text is shown
        // unfilled, so the user still gets a message.
        return !values.isEmpty() && format_named(text, values, &filled) ? filled : text;
    };
    reporter.status = [this](const QString& message, int timeout_ms) {
        statusBar()->showMessage(message, timeout_ms);
    };
    reporter.information = [this](const QString& title, const QString& message) {
        notifier_->information(this, title, message);
    };
    reporter.critical = [this](const QString& title, const QString& message) {
        notifier_->critical(this, title, message);
    };
    // The core catches its own failures; anything else must not leave this slot either.
    try {
        export_full_backup(store().all_contacts(), BackupPaths::program_paths(), {}, reporter);
    } catch (const std::exception& error) {
        const QString title = t(QStringLiteral("settings_export_pictures"));
        const QString message = QString::fromUtf8(error.what());
        // A timeout of 0 keeps the message in the status bar until another replaces it or it is
        // cleared.
        reporter.status(title + QStringLiteral(": ") + message, 0);
        reporter.critical(title, message);
    }
}

}  // namespace quillon
