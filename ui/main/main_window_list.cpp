// Contact list, search and groups of the main window. The work is done by the units
// beside it (contact filter and search index, group panel, list controller, search
// box); the window's slots stay short and forward to them.
#include <QLabel>
#include <QListWidgetItem>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>

#include "sync/contact_store.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/contact_filter.h"
#include "ui/main/contact_list_controller.h"
#include "ui/main/editor_workflow.h"
#include "ui/main/group_collection.h"
#include "ui/main/group_panel.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"
#include "ui/main/search_box.h"

namespace quillon {

// --- groups

QStringList MainWindow::_collect_selectable_groups() const {
    return collect_selectable_groups(store_->addressbooks(), store_->all_contacts());
}

void MainWindow::populate_groups() {
    detail_widget_->set_available_groups(_collect_selectable_groups());
    current_group_ = rebuild_group_panel(group_list_, store_->addressbooks(), store_->all_contacts(),
                                         current_group_, t(QStringLiteral("all_contacts")));
}

void MainWindow::on_group_item_changed(QListWidgetItem* current, QListWidgetItem* /*_previous*/) {
    if (!current)
        return;
    const QString chosen = chosen_group_name(group_row_name(current), t(QStringLiteral("all_contacts")));
    if (!_editor_may_close()) {
        const auto back = [this] {
            const QSignalBlocker blocker(group_list_);
            for (int row = 0; row < group_list_->count(); ++row) {
                if (group_row_name(group_list_->item(row)) == current_group_) {
                    group_list_->setCurrentRow(row);
                    break;
                }
            }
        };
        back();
        // A mouse press goes on selecting the pressed row once this handler returns.
        QTimer::singleShot(0, this, back);
        return;
    }
    current_group_ = chosen;
    search_box_->clear_or_refresh();
}

// --- contact list

ContactList MainWindow::filter_contacts() const {
    return search_index_->filter(store_->all_contacts(), search_box_->text(), current_group_,
                                 t(QStringLiteral("all_contacts")));
}

void MainWindow::refresh_contact_list() {
    _rebuild_contact_list(false);
}

void MainWindow::on_filter_changed() {
    _rebuild_contact_list(true);
}

void MainWindow::_rebuild_contact_list(bool pane_may_stay) {
    const bool pane_idle = pane_may_stay && !detail_widget_->is_edit_mode();
    const ContactPtr shown = detail_widget_->current_contact();
    current_contact_ =
        contact_rows_->rebuild(filter_contacts(), current_contact_, t(QStringLiteral("no_name")),
                               t(QStringLiteral("contacts_count")));
    // Records are never changed in place: when the pane already shows what the list
    // selects, a new filter leaves it (and its paint) alone.
    const bool pane_current = pane_idle && current_contact_ == shown;
    if (current_contact_) {
        if (!pane_current) {
            detail_widget_->show_contact(current_contact_, false);
        }
        return;
    }
    if (!pane_current) {
        detail_widget_->show_placeholder();
    }
    statusBar()->showMessage(t(QStringLiteral("no_contacts_found")));
}

void MainWindow::on_contacts_changed() {
    const ContactPtr shown = current_contact_;
    populate_groups();
    refresh_contact_list();
    const ContactPtr again = find_again(store_->all_contacts(), shown);
    if (again && again != current_contact_) {
        current_contact_ = again;
        contact_rows_->select(again);
        detail_widget_->show_contact(again, false);
    }
}

void MainWindow::on_contact_item_changed(QListWidgetItem* current, QListWidgetItem* previous) {
    kept_from_item_ = nullptr;
    if (!current)
        return;
    const ContactPtr chosen = ContactListController::contact_of(current);
    const ContactPtr before = previous ? ContactListController::contact_of(previous) : nullptr;
    if (!_editor_may_close()) {
        // The row goes back to the one shown before (by record: the question ran a loop).
        kept_from_item_ = current;
        const auto back = [this, before] {
            const QSignalBlocker blocker(contact_list_);
            int row_back = -1;
            for (int row = 0; before && row < contact_list_->count(); ++row) {
                if (ContactListController::contact_of(contact_list_->item(row)) == before) {
                    row_back = row;
                    break;
                }
            }
            contact_list_->setCurrentRow(row_back);
        };
        back();
        // A mouse press goes on selecting the pressed row once this handler returns.
        QTimer::singleShot(0, this, back);
        return;
    }
    current_contact_ = chosen;
    detail_widget_->show_contact(current_contact_, false);
}

void MainWindow::on_contact_item_clicked(QListWidgetItem* item) {
    // A click on another row raises currentItemChanged first; when the user kept editing
    // there, the click is the same request and already answered.
    const bool answered = item != nullptr && item == kept_from_item_;
    kept_from_item_ = nullptr;
    if (answered)
        return;
    // A click on the row that is already current raises only this signal: it closes an open editor.
    on_contact_item_changed(item, contact_list_->currentItem());
}

}  // namespace quillon
