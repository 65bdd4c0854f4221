// The contact editor's workflows of the main window.
// Placeholder until the editor lands: editing, saving, creating and deleting do nothing yet.
#include "sync/contact_store.h"
#include "ui/main/main_window.h"

namespace quillon {

void MainWindow::toggle_edit_mode() {
    // Placeholder until the editor lands.
}

bool MainWindow::_etag_changed(const QString& /*local_etag*/, const QString& /*server_etag*/) const {
    // Placeholder until the editor lands.
    return false;
}

ContactPtr MainWindow::_reload_contact_from_server(CardDAVClient& /*client*/, const ContactPtr& /*contact*/) {
    // Placeholder until the editor lands.
    return nullptr;
}

bool MainWindow::_reload_current_contact_if_remote_changed() {
    // Placeholder until the editor lands.
    return false;
}

void MainWindow::save_current_contact() {
    // Placeholder until the editor lands.
}

void MainWindow::replace_contact_in_memory(const ContactPtr& old_contact, const ContactPtr& new_contact) {
    store_->replace_contact_in_memory(old_contact, new_contact);
}

AddressBookRecord* MainWindow::find_addressbook_for_contact(const ContactPtr& /*contact*/) {
    // Placeholder until the editor lands.
    return nullptr;
}

void MainWindow::new_contact() {
    // Placeholder until the editor lands.
}

void MainWindow::delete_current_contact() {
    // Placeholder until the editor lands.
}

}  // namespace quillon
