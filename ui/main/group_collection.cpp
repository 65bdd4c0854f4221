/*
 * Works out the rows of the group panel and the group names a contact can be put into.
 * collect_all_group_names gathers the names of books and contacts; collect_selectable_groups and
 * group_rows build on it and order the result with sort_names_folded. The last two functions deal
 * with the all-contacts row, whose name is translated text and therefore changes with the
 * language. The functions hold no state between calls.
 */
#include "ui/main/group_collection.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

#include "model/text_util.h"

namespace quillon {

QStringList collect_all_group_names(const AddressBookList& books, const ContactList& contacts) {
    QStringList names;
    QSet<QString> seen;
    const auto add = [&](const QString& name) {
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    };
    for (const AddressBookRecord& book : books) {
        add(book.name);
    }
    for (const ContactPtr& contact : contacts) {
        for (const QString& group : contact->groups) {
            add(group);
        }
    }
    return names;
}

QStringList collect_selectable_groups(const AddressBookList& books, const ContactList& contacts) {
    // A group named like a book is left out, since that name already stands for the book.
    QSet<QString> book_names;
    for (const AddressBookRecord& book : books) {
        book_names.insert(book.name);
    }
    QStringList kept;
    for (const QString& name : collect_all_group_names(books, contacts)) {
        if (!name.isEmpty() && !book_names.contains(name)) {
            kept.append(name);
        }
    }
    sort_names_folded(kept);
    return kept;
}

void sort_names_folded(QStringList& names) {
    // The folded keys are computed once per name rather than in each comparison. "Team" and "team"
    // share a key, and the stable sort keeps them in the order they came.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) {
        keyed.emplace_back(case_fold(name), name);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return cp_less(a.first, b.first); });
    for (size_t i = 0; i < keyed.size(); ++i) {
        names[static_cast<qsizetype>(i)] = std::move(keyed[i].second);
    }
}

QString GroupRow::text() const {
    return name + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

QList<GroupRow> group_rows(const AddressBookList& books, const ContactList& contacts,
                           const QString& all_contacts_text) {
    // One pass over the records: each counts once per distinct name it carries,
    // the same test as the group filter.
    QHash<QString, int> counts;
    QStringList carried;
    for (const ContactPtr& contact : contacts) {
        carried.clear();
        // The book goes in first, so a group of the same name is not counted again: book Work with
        // groups Work, Family, Family adds one to Work and one to Family.
        carried.append(contact->addressbook_name);
        for (const QString& group : contact->groups) {
            if (!carried.contains(group)) {
                carried.append(group);
            }
        }
        for (const QString& name : std::as_const(carried)) {
            ++counts[name];
        }
    }
    QList<GroupRow> rows;
    rows.append(GroupRow{all_contacts_text, static_cast<int>(contacts.size())});
    QStringList names = collect_all_group_names(books, contacts);
    sort_names_folded(names);
    QSet<QString> placed;
    for (const QString& name : std::as_const(names)) {
        if (name.isEmpty() || placed.contains(name)) {
            continue;
        }
        placed.insert(name);
        // A book without contacts has no entry in counts; value() then gives 0.
        rows.append(GroupRow{name, counts.value(name)});
    }
    return rows;
}

QString chosen_group_name(const QString& stored_name, const QString& all_contacts_text) {
    return stored_name.isEmpty() ? all_contacts_text : stored_name;
}

QString retranslated_current_group(const QString& current_group, const QString& previous_all_contacts_text,
                                   const QString& new_all_contacts_text) {
    // The previous text is empty before the panel's first build; the check keeps it from matching
    // an empty current group.
    const bool was_all =
        current_group == QStringLiteral("Alle Kontakte") || current_group == QStringLiteral("All Contacts") ||
        (!previous_all_contacts_text.isEmpty() && current_group == previous_all_contacts_text);
    return was_all ? new_all_contacts_text : current_group;
}

}  // namespace quillon
