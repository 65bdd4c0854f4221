#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "model/contact_record.h"

// The names of the group panel: address books and contact groups, compared as exact
// text everywhere (case and blanks count), sorted by their folded form.
namespace quillon {

// Book names first, then the contacts' groups, each name once, in first-seen order.
// Empty names stay.
QStringList collect_all_group_names(const AddressBookList& books, const ContactList& contacts);

// The groups a contact can be put into: non-empty names that are no book name,
// sorted like the panel.
QStringList collect_selectable_groups(const AddressBookList& books, const ContactList& contacts);

// Stable sort by the fully folded text in code-point order (no locale collation).
void sort_names_folded(QStringList& names);

// One row of the group panel.
struct GroupRow {
    QString name;  // the stored name
    int count = 0;

    QString text() const;  // "name (count)"
    bool operator==(const GroupRow& o) const { return name == o.name && count == o.count; }
};

// Row 0 is all contacts (all_contacts_text, every record); then every non-empty name,
// sorted, each once, counting the records that carry it as a group or as their book.
QList<GroupRow> group_rows(const AddressBookList& books, const ContactList& contacts,
                           const QString& all_contacts_text);

// The group a chosen row stands for: its stored name, the all-contacts text when empty.
QString chosen_group_name(const QString& stored_name, const QString& all_contacts_text);

// The current group after a change of language: the all-contacts text of the previous
// language, or either built-in one ("Alle Kontakte", "All Contacts"), becomes the new
// one; any other group stays.
QString retranslated_current_group(const QString& current_group, const QString& previous_all_contacts_text,
                                   const QString& new_all_contacts_text);

}  // namespace quillon
