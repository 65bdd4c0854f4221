#include "sync/contact_store.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/text_util.h"

namespace quillon {

ContactStore::ContactStore(QObject* parent) : QObject(parent) {}

void ContactStore::sort_contacts(ContactList& contacts) {
    // Each key is folded once, not once per comparison.
    std::vector<std::pair<QString, ContactPtr>> keyed;
    keyed.reserve(static_cast<size_t>(contacts.size()));
    for (ContactPtr& c : contacts) {
        QString key = c->sort_key();
        keyed.emplace_back(std::move(key), std::move(c));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return cp_less(a.first, b.first); });
    for (size_t i = 0; i < keyed.size(); ++i) {
        contacts[static_cast<qsizetype>(i)] = std::move(keyed[i].second);
    }
}

void ContactStore::rebuild_flat_list() {
    all_contacts_.clear();
    for (const AddressBookRecord& book : addressbooks_)
        all_contacts_ += book.contacts;
    sort_contacts(all_contacts_);
}

void ContactStore::set_addressbooks(AddressBookList books) {
    addressbooks_ = std::move(books);
    rebuild_flat_list();
    Q_EMIT changed();
}

CacheLoad::Status ContactStore::load_cache(const PhotoLookup& lookup) {
    CacheLoad loaded;
    if (!cache_file_.isEmpty())
        loaded = read_cache_file(cache_file_, lookup);
    addressbooks_ = std::move(loaded.books);
    rebuild_flat_list();
    Q_EMIT changed();
    return loaded.status;
}

CacheLoad::Status ContactStore::load_cache() {
    return load_cache(exported_photo_lookup());
}

void ContactStore::save() const {
    if (!cache_file_.isEmpty())
        write_cache_file(cache_file_, addressbooks_, language_);
}

void ContactStore::clear() {
    addressbooks_.clear();
    all_contacts_.clear();
    Q_EMIT changed();
}

void ContactStore::insert_new_contact(const ContactPtr& contact) {
    all_contacts_.prepend(contact);
    // Into its book too: the cache is written from the books, and the first save
    // replaces the record there.
    for (AddressBookRecord& book : addressbooks_) {
        if (!contact->addressbook_name.isEmpty() && book.name == contact->addressbook_name) {
            book.contacts.prepend(contact);
            break;
        }
    }
    Q_EMIT changed();
}

void ContactStore::remove_contact(const ContactPtr& contact) {
    all_contacts_.removeAll(contact);
    for (AddressBookRecord& book : addressbooks_)
        book.contacts.removeAll(contact);
    Q_EMIT changed();
}

void ContactStore::replace_contact_in_memory(const ContactPtr& old_contact, const ContactPtr& new_contact) {
    // The record itself first: two books may hold copies of one uid, and only the copy
    // that was edited is replaced. By uid only among the records of its book, when the
    // record itself is gone.
    const auto replace_in = [&old_contact, &new_contact](ContactList& list) {
        ContactList same_book;
        for (const ContactPtr& c : list) {
            if (c == old_contact || c->addressbook_name == old_contact->addressbook_name)
                same_book.append(c);
        }
        const ContactPtr again = find_again(same_book, old_contact);
        if (again)
            list[list.indexOf(again)] = new_contact;
    };
    replace_in(all_contacts_);
    const QString book_name = new_contact->addressbook_name.isEmpty() ? old_contact->addressbook_name
                                                                      : new_contact->addressbook_name;
    for (AddressBookRecord& book : addressbooks_) {
        if (book.name == book_name)
            replace_in(book.contacts);
    }
    sort_contacts(all_contacts_);
    Q_EMIT changed();
}

}  // namespace quillon
