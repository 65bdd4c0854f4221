// The local full backup of the main window.
#include <QMessageBox>
#include <QStatusBar>

#include "sync/contact_store.h"
#include "ui/main/main_window.h"
#include "ui/photos/backup_action.h"

namespace quillon {

namespace {

// Contact names and paths come from the server and the disk: never read as rich text.
void show_plain_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void MainWindow::export_contact_pictures() {
    BackupReporter reporter;
    reporter.text = [this](const QString& key, const QVariantHash& values) {
        const QString text = t(key);
        QString filled;
        return !values.isEmpty() && format_named(text, values, &filled) ? filled : text;
    };
    reporter.status = [this](const QString& message, int timeout_ms) {
        statusBar()->showMessage(message, timeout_ms);
    };
    reporter.information = [this](const QString& title, const QString& message) {
        show_plain_box(this, QMessageBox::Information, title, message);
    };
    reporter.critical = [this](const QString& title, const QString& message) {
        show_plain_box(this, QMessageBox::Critical, title, message);
    };
    // The core catches its own failures; anything else must not leave this slot either.
    try {
        export_full_backup(store().all_contacts(), BackupPaths::program_paths(), {}, reporter);
    } catch (const std::exception& error) {
        const QString title = t(QStringLiteral("settings_export_pictures"));
        const QString message = QString::fromUtf8(error.what());
        reporter.status(title + QStringLiteral(": ") + message, 0);
        reporter.critical(title, message);
    }
}

}  // namespace quillon
