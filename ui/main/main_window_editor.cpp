// The contact editor's workflows of the main window: thin slots over EditorWorkflow.
#include <QStatusBar>

#include "carddav/carddav_client.h"
#include "carddav/carddav_settings.h"
#include "sync/contact_store.h"
#include "ui/main/editor_workflow.h"
#include "ui/main/main_window.h"
#include "ui/main/notifier.h"

namespace quillon {

EditorWorkflow& MainWindow::editor() {
    if (editor_ == nullptr) {
        EditorWorkflow::Hooks hooks;
        hooks.text = [this](const QString& key) { return t(key); };
        hooks.status = [this](const QString& text) { statusBar()->showMessage(text); };
        hooks.has_saved_credentials = [this] { return has_saved_credentials(); };
        hooks.client = [this](bool interactive) { return interactive ? get_client() : get_saved_client(); };
        hooks.current_group = [this] { return current_group_; };
        hooks.icloud_account = [this] { return is_icloud_account(std::get<0>(load_credentials())); };
        editor_ = new EditorWorkflow(this, *store_, *detail_widget_, current_contact_, sync_,
                                     std::move(hooks), this);
        editor_->set_notifier_source([this]() -> Notifier& { return notifier(); });
    }
    return *editor_;
}

bool MainWindow::_editor_may_close() {
    return !is_edit_mode() || editor().may_close_editor();
}

void MainWindow::toggle_edit_mode() {
    editor().toggle_edit_mode();
}

void MainWindow::save_current_contact() {
    editor().save_current_contact();
}

void MainWindow::new_contact() {
    editor().new_contact();
}

void MainWindow::delete_current_contact() {
    editor().delete_current_contact();
}

}  // namespace quillon
