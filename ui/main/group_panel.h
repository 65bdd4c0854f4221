#pragma once

#include <QString>

#include "model/contact_record.h"

class QListWidget;
class QListWidgetItem;

// Fills the group panel's list widget.
namespace quillon {

// Rebuilds the panel whole with its signals blocked (lifted on every way out), one
// row per group_rows entry (text "name (count)", the name under Qt::UserRole), and
// selects the first row whose name is current_group, else row 0. Returns the group
// that is current afterwards: current_group, or row 0's name when it was gone.
QString rebuild_group_panel(QListWidget* list, const AddressBookList& books, const ContactList& contacts,
                            const QString& current_group, const QString& all_contacts_text);

// The stored name of a row (empty for none).
QString group_row_name(const QListWidgetItem* item);

// The stored name of row 0, the all-contacts text the panel was last built with
// (empty before the first build).
QString group_panel_all_text(const QListWidget* list);

}  // namespace quillon
