#pragma once

#include <QString>

#include <memory>

#include "model/contact_record.h"
#include "ui/common/avatar.h"

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace quillon {

// Fills the contact list and its count line from a filter result and keeps the
// selection on the current contact. The list's signals are blocked for the whole
// rebuild, so no selection slot runs; the caller shows the returned contact.
//
// Rows are light: a row holds its record and text, and paints its avatar (through
// the shared cache) only when the view shows it or someone asks for its icon. A
// rebuild re-points the rows it already has instead of making new ones, so a
// keystroke over ten thousand contacts touches only the rows that come or go.
class ContactListController final {
  public:
    ContactListController(QListWidget* list, QLabel* count_label);
    ~ContactListController();
    ContactListController(const ContactListController&) = delete;
    ContactListController& operator=(const ContactListController&) = delete;

    // Makes the list show one row per record of rows, in that order, sets the
    // count line (count_template with "{count}" replaced) and selects the current
    // contact's row. Returns the record now current, or null when no row is listed
    // (the caller then shows the placeholder and the no-contacts status).
    ContactPtr rebuild(const ContactList& rows, const ContactPtr& current, const QString& no_name_text,
                       const QString& count_template);

    // The row to select: the current record itself, else the first record with its
    // non-empty uid, else row 0; -1 for no rows.
    static int row_to_select(const ContactList& rows, const ContactPtr& current);

    // Selects the row of `record` found again among the listed rows, without the list's
    // signals; the selection stays as it is when it is not listed.
    void select(const ContactPtr& record);

    // The record a row stands for (null for none).
    static ContactPtr contact_of(const QListWidgetItem* item);

    // The pictures shared with other views of the same contacts (any size).
    AvatarCache& avatars() { return *avatars_; }

  private:
    QListWidget* list_;
    QLabel* count_label_;
    // Shared with the rows, which may outlive the controller inside the list.
    std::shared_ptr<AvatarCache> avatars_;
};

}  // namespace quillon
