// The settings dialog of the main window and the window's side of its host interface.
#include <QSettings>
#include <QStatusBar>

#include "ui/common/notifier.h"
#include "ui/main/main_window.h"
#include "ui/settings/settings_dialog.h"

namespace quillon {

void MainWindow::show_settings_dialog() {
    SettingsDialog dialog(*this);
    dialog.exec();
}

QList<QPair<QString, QString>> MainWindow::available_languages() const {
    return Translator::available_languages();
}

void MainWindow::report_error(const QString& message) {
    const QString title = t(QStringLiteral("settings_dialog_title"));
    statusBar()->showMessage(title + QStringLiteral(": ") + message);
    notifier_->critical(this, title, message);
}

void MainWindow::store_setting(const QString& key, const QVariant& value) {
    // The same store that writes gui/language and the [General] language entry: a second
    // writer on the file would put its stale copy of the other keys back.
    settings_->setValue(key, value);
    settings_->sync();
}

}  // namespace quillon
