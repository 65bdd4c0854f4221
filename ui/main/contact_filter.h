#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

#include "model/contact_record.h"

// Which contacts the list shows, in which order: the chosen group, then the search
// term ranked in three buckets (title, then organisation and values, then notes and
// groups), each bucket stably sorted by the folded sort key in code-point order.
namespace quillon {

// The search text trimmed and fully case-folded; inner blanks stay.
QString normalize_search_term(const QString& search_text);

// True for every contact when group is the all-contacts text; else when the group
// equals one of the contact's groups or its address-book name (exact text).
bool contact_in_group(const ContactRecord& contact, const QString& group, const QString& all_contacts_text);

// The three searched texts of one contact, folded.
struct SearchTexts {
    QString title;      // display title
    QString primary;    // organisation, phones, e-mails, URLs
    QString secondary;  // notes, groups
};
SearchTexts search_texts(const ContactRecord& contact);

// The filter built from scratch on every call. Returns references to the records of
// contacts (never copies); contacts itself is left as it is.
ContactList filter_contacts(const ContactList& contacts, const QString& search_text, const QString& group,
                            const QString& all_contacts_text);

// The same result as filter_contacts, with each record's folded texts and its place
// in sort order computed once and kept until the record or the list changes. Every
// call checks cheaply, field by field (by shared text buffer), that nothing it keeps
// has gone stale, so no caller needs to tell it about edits or new data.
class ContactSearchIndex final {
  public:
    ContactSearchIndex();
    ~ContactSearchIndex();
    ContactSearchIndex(const ContactSearchIndex&) = delete;
    ContactSearchIndex& operator=(const ContactSearchIndex&) = delete;

    ContactList filter(const ContactList& contacts, const QString& search_text, const QString& group,
                       const QString& all_contacts_text);

    // Drops everything kept.
    void clear();
    // How many records were folded anew by the last update (for tests and benchmarks).
    qsizetype last_refolded() const { return last_refolded_; }

  private:
    struct Entry;
    void update(const ContactList& contacts);

    std::vector<Entry> entries_;  // in list order
    std::vector<int> order_;      // entry positions in stable sort-key order
    qsizetype last_refolded_ = 0;
};

}  // namespace quillon
