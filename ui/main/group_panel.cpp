#include "ui/main/group_panel.h"

#include <QListWidget>
#include <QSignalBlocker>

#include "ui/main/group_collection.h"

namespace quillon {

QString rebuild_group_panel(QListWidget* list, const AddressBookList& books, const ContactList& contacts,
                            const QString& current_group, const QString& all_contacts_text) {
    const QList<GroupRow> rows = group_rows(books, contacts, all_contacts_text);
    const QSignalBlocker blocker(list);
    list->clear();
    int selected = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const GroupRow& row = rows.at(i);
        auto* item = new QListWidgetItem(row.text());
        item->setData(Qt::UserRole, row.name);
        list->addItem(item);
        if (selected < 0 && row.name == current_group) {
            selected = i;
        }
    }
    if (selected >= 0) {
        list->setCurrentRow(selected);
        return current_group;
    }
    list->setCurrentRow(0);
    return group_row_name(list->item(0));
}

QString group_row_name(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).toString() : QString();
}

QString group_panel_all_text(const QListWidget* list) {
    return list->count() > 0 ? group_row_name(list->item(0)) : QString();
}

}  // namespace quillon
