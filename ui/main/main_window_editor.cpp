// The contact editor's workflows of the main window: thin slots over EditorWorkflow.
#include <QStatusBar>

#include "carddav/carddav_client.h"
#include "carddav/carddav_settings.h"
#include "sync/contact_store.h"
#include "ui/common/notifier.h"
#include "ui/main/editor_workflow.h"
#include "ui/main/main_window.h"

namespace quillon {

// Creates the EditorWorkflow on first use and returns the same object afterwards; the edit, save,
// new and delete slots forward to it. The workflow reads the window's state through hooks
// evaluated when called, and sends status texts and the current contact back by signals. The
// store, detail pane and notifier must exist before the first call, because they are dereferenced
// here.
EditorWorkflow& MainWindow::editor() {
    if (editor_ == nullptr) {
        EditorWorkflow::Hooks hooks;
        hooks.text = [this](const QString& key) { return t(key); };
        hooks.current_contact = [this] { return current_contact_; };
        hooks.current_group = [this] { return current_group_; };
        hooks.has_saved_credentials = [this] { return has_saved_credentials(); };
        hooks.client = [this](bool interactive) { return make_client(interactive); };
        hooks.icloud_account = [this] { return is_icloud_account(load_credentials().url); };
        editor_ =
            new EditorWorkflow(this, *store_, *detail_widget_, sync_, *notifier_, std::move(hooks), this);
        connect(editor_, &EditorWorkflow::status_changed, this,
                [this](const QString& text) { statusBar()->showMessage(text); });
        // Keeps current_contact_ in step with the workflow, so the hook above and the next list
        // rebuild start from the same record.
        connect(editor_, &EditorWorkflow::current_contact_changed, this,
                [this](const ContactPtr& contact) { current_contact_ = contact; });
    }
    return *editor_;
}

bool MainWindow::_editor_may_close() {
    // Outside edit mode this is true without calling editor(), so moving between rows neither asks
    // nor creates the workflow.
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
