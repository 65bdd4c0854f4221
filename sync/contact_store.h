#pragma once

#include <QObject>

#include "model/contact_record.h"
#include "sync/cache.h"

namespace quillon {

// The address books of the running program and the flat list of all their
// contacts. Both lists hold the same record objects; `all_contacts` is kept
// sorted by sort_key (stable, code-point order) except that a new contact sits
// at the front until its first save. Every change emits changed() once, after it is
// complete: the list, the group panel and the detail view follow it.
class ContactStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContactStore)

  public:
    explicit ContactStore(QObject* parent = nullptr);

    const AddressBookList& addressbooks() const { return addressbooks_; }
    const ContactList& all_contacts() const { return all_contacts_; }

    // Takes the books over and rebuilds the sorted flat list from them.
    void set_addressbooks(AddressBookList books);
    void clear();

    // A new contact exists only here (at the front of the flat list and of the first book
    // named by its addressbook_name) until its first save.
    void insert_new_contact(const ContactPtr& contact);
    // Removes the record (by identity) from the flat list and from every book.
    void remove_contact(const ContactPtr& contact);

    // Puts `new_contact` in place of `old_contact` itself (else of the first record with
    // its uid and book) in the flat list and in the books named by the new (else the
    // old) book name, then re-sorts the flat list.
    void replace_contact_in_memory(const ContactPtr& old_contact, const ContactPtr& new_contact);

    // The cache file (none: nothing is read or written) and the language recorded in it.
    void set_cache_file(const QString& path) { cache_file_ = path; }
    const QString& cache_file() const { return cache_file_; }
    void set_language(const QString& language) { language_ = language; }
    const QString& language() const { return language_; }

    // Replaces both lists with the cache file's content (empty lists when it is
    // missing or unreadable); records without photo text get `lookup`'s picture
    // (by default the exported pictures). The result tells Missing / Loaded / Failed.
    CacheLoad::Status load_cache(const PhotoLookup& lookup);
    CacheLoad::Status load_cache();
    // Writes the books to the cache file atomically (nothing without one). Throws
    // FileWriteError; the old file then stays.
    void save() const;

    // Stable sort by sort_key in code-point order.
    static void sort_contacts(ContactList& contacts);

  Q_SIGNALS:
    void changed();

  private:
    void rebuild_flat_list();

    AddressBookList addressbooks_;
    ContactList all_contacts_;
    QString cache_file_;
    QString language_ = QStringLiteral("de");
};

}  // namespace quillon
