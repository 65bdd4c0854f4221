/*
 * Selects the contacts of a group that match a search term and returns them ranked by where the
 * term was found. filter_contacts() folds and sorts on each call, while ContactSearchIndex keeps
 * the folded texts and one sorted order between calls. Both use the same helpers for folding,
 * group test and bucket choice, which is what keeps their results equal; a change to the ranking
 * belongs in those helpers. In the index, filter() runs update() first, because the kept positions
 * are valid only for the list they were built from.
 */
#include "ui/main/contact_filter.h"

#include <QHash>

#include <algorithm>
#include <utility>

#include "model/text_util.h"

namespace quillon {

namespace {

// The blank between values stops a match from running across two of them unnoticed: "12" and "34"
// become "12 34", which does not contain "23".
QString values_text(const LabelValueList& entries) {
    QStringList values;
    values.reserve(entries.size());
    for (const LabelValue& entry : entries) {
        values.append(entry.value);
    }
    return values.join(QLatin1Char(' '));
}

// Empty parts are dropped so that no double blanks arise. A term with a blank can still span two
// neighbouring parts, such as the end of the organisation and the start of the first phone number.
QString join_non_empty(std::initializer_list<QString> parts) {
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty()) {
            kept.append(part);
        }
    }
    return kept.join(QLatin1Char(' '));
}

// The bucket of a contact for a non-empty term: 0 title, 1 primary, 2 secondary, -1 none.
int bucket_of(const SearchTexts& texts, const QString& term) {
    // The first hit decides, so a contact with the term in both title and notes lands in bucket 0
    // alone and is listed once.
    if (texts.title.contains(term)) {
        return 0;
    }
    if (texts.primary.contains(term)) {
        return 1;
    }
    if (texts.secondary.contains(term)) {
        return 2;
    }
    return -1;
}

// The key both sorts compare: the folded sort key, code point by code point.
QString order_key(const ContactRecord& contact) {
    return case_fold(contact.sort_key());
}

// Works out each key once up front; inside the comparison it would be folded again many times
// during the sort. Contacts with equal keys keep the order they came in.
void stable_sort_by_key(ContactList& contacts) {
    std::vector<std::pair<QString, ContactPtr>> keyed;
    keyed.reserve(static_cast<size_t>(contacts.size()));
    for (const ContactPtr& contact : contacts) {
        keyed.emplace_back(order_key(*contact), contact);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return cp_less(a.first, b.first); });
    for (size_t i = 0; i < keyed.size(); ++i) {
        contacts[static_cast<qsizetype>(i)] = std::move(keyed[i].second);
    }
}

// Same buffer and length: while one side is held here, the text cannot have changed.
template <typename T>
bool same_buffer(const T& kept, const T& live) {
    // Qt's strings and lists copy on write: changing a shared one moves the changed side to a new
    // buffer, and the held copy keeps the old address from being reused. Equal text in a new
    // buffer counts as different, which costs a needless refold but never a wrong result.
    return kept.constData() == live.constData() && kept.size() == live.size();
}

}  // namespace

QString normalize_search_term(const QString& search_text) {
    // Has to fold in the same way as search_texts(), since the match is a plain contains() on
    // folded text.
    return case_fold(trim_ws(search_text));
}

bool contact_in_group(const ContactRecord& contact, const QString& group, const QString& all_contacts_text) {
    // Tested first, so a real group that bears the same name as the all-contacts text cannot be
    // chosen by itself.
    if (group == all_contacts_text) {
        return true;
    }
    return contact.addressbook_name == group || contact.groups.contains(group);
}

SearchTexts search_texts(const ContactRecord& contact) {
    SearchTexts texts;
    texts.title = case_fold(contact.display_title());
    texts.primary = case_fold(join_non_empty({contact.organization, values_text(contact.phones),
                                              values_text(contact.emails), values_text(contact.urls)}));
    texts.secondary = case_fold(join_non_empty({contact.notes, contact.groups.join(QStringLiteral(", "))}));
    return texts;
}

ContactList filter_contacts(const ContactList& contacts, const QString& search_text, const QString& group,
                            const QString& all_contacts_text) {
    const QString term = normalize_search_term(search_text);
    ContactList buckets[3];
    for (const ContactPtr& contact : contacts) {
        if (!contact_in_group(*contact, group, all_contacts_text)) {
            continue;
        }
        // An empty term puts the whole group in bucket 0 and skips the folding of the texts,
        // leaving one list in sort order.
        const int bucket = term.isEmpty() ? 0 : bucket_of(search_texts(*contact), term);
        if (bucket >= 0) {
            buckets[bucket].append(contact);
        }
    }
    ContactList result;
    // Sorted one by one, so rank comes before name. For the term "ann", a contact titled "Zoe Ann"
    // precedes "Adam" whose notes mention Anna.
    for (ContactList& bucket : buckets) {
        stable_sort_by_key(bucket);
        result.append(bucket);
    }
    return result;
}

// One record with its folded texts and the evidence that they are still current. A field that
// search_texts() newly reads must be added to the members, the constructor and still_matches(), or
// edits to it go unnoticed. The address-book name is not kept, as the group test reads it from the
// live record.
struct ContactSearchIndex::Entry {
    ContactPtr contact;
    // Shared copies of the fields the texts come from: a changed field has another buffer.
    QString display_name;
    QString first_name;
    QString last_name;
    QString organization;
    LabelValueList phones;
    LabelValueList emails;
    LabelValueList urls;
    QString notes;
    QStringList groups;
    // Must stay declared before order_key: members are initialised in order of declaration, and
    // the initialiser of order_key reads texts.title.
    SearchTexts texts;
    QString order_key;

    explicit Entry(const ContactPtr& record)
        : contact(record),
          display_name(record->display_name),
          first_name(record->first_name),
          last_name(record->last_name),
          organization(record->organization),
          phones(record->phones),
          emails(record->emails),
          urls(record->urls),
          notes(record->notes),
          groups(record->groups),
          texts(search_texts(*record)),
          order_key(shared_if_equal(quillon::order_key(*record), texts.title)) {}

    // The sort key is mostly the folded title itself: one buffer for both.
    static QString shared_if_equal(const QString& text, const QString& other) {
        // Returning other shares its buffer, and the equal copy in text is released.
        return text == other ? other : text;
    }

    // Comparing the pointers first also means that a record replaced by a new object is folded
    // again, even if its content is the same.
    bool still_matches(const ContactPtr& record) const {
        return contact == record && same_buffer(display_name, record->display_name) &&
               same_buffer(first_name, record->first_name) && same_buffer(last_name, record->last_name) &&
               same_buffer(organization, record->organization) && same_buffer(phones, record->phones) &&
               same_buffer(emails, record->emails) && same_buffer(urls, record->urls) &&
               same_buffer(notes, record->notes) && same_buffer(groups, record->groups);
    }
};

// Constructor and destructor are defined here because the vector of entries needs the complete
// Entry, which the header only declares.
ContactSearchIndex::ContactSearchIndex() = default;
ContactSearchIndex::~ContactSearchIndex() = default;

// Both go together, as order_ holds positions in entries_. last_refolded_ keeps its value until
// the next update.
void ContactSearchIndex::clear() {
    entries_.clear();
    order_.clear();
}

void ContactSearchIndex::update(const ContactList& contacts) {
    last_refolded_ = 0;
    const size_t count = static_cast<size_t>(contacts.size());
    // Compares position by position, so a mere reordering also leaves the quick path, though its
    // entries are then reused without folding.
    bool unchanged = entries_.size() == count;
    for (size_t i = 0; unchanged && i < count; ++i) {
        unchanged = entries_[i].still_matches(contacts[static_cast<qsizetype>(i)]);
    }
    if (unchanged) {
        return;
    }
    // Raw pointers serve as keys because the old entries own their records: no address can pass to
    // another record while they are held. Going from A, B, C to A, C finds both remaining records
    // here, and last_refolded_ stays 0.
    QHash<const ContactRecord*, size_t> previous;
    previous.reserve(static_cast<qsizetype>(entries_.size()));
    for (size_t i = 0; i < entries_.size(); ++i) {
        previous.insert(entries_[i].contact.get(), i);
    }
    std::vector<Entry> fresh;
    fresh.reserve(count);
    for (const ContactPtr& contact : contacts) {
        const auto it = previous.constFind(contact.get());
        if (it != previous.constEnd() && entries_[*it].still_matches(contact)) {
            // Copied, not moved, since a record listed twice needs the same old entry again. The
            // copy shares its text buffers.
            fresh.push_back(entries_[*it]);
        } else {
            fresh.emplace_back(contact);
            ++last_refolded_;
        }
    }
    // Replaced only after the loop, which still looks up old entries by their old positions.
    entries_ = std::move(fresh);
    order_.resize(count);
    // The positions start in list order, which is what makes the stable sort leave equal keys in
    // that order.
    for (size_t i = 0; i < count; ++i) {
        order_[i] = static_cast<int>(i);
    }
    // Stable by key, ties in list order: walking this order fills every bucket
    // already sorted, so no keystroke sorts anything.
    std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) {
        return cp_less(entries_[static_cast<size_t>(a)].order_key,
                       entries_[static_cast<size_t>(b)].order_key);
    });
}

ContactList ContactSearchIndex::filter(const ContactList& contacts, const QString& search_text,
                                       const QString& group, const QString& all_contacts_text) {
    // Must come before order_ is walked; it brings the entries in line with this list and returns
    // early if nothing has changed.
    update(contacts);
    const QString term = normalize_search_term(search_text);
    const bool every_group = group == all_contacts_text;
    ContactList buckets[3];
    for (const int position : order_) {
        const Entry& entry = entries_[static_cast<size_t>(position)];
        if (!every_group && !contact_in_group(*entry.contact, group, all_contacts_text)) {
            continue;
        }
        // Uses the kept texts, so a keystroke costs a search through them and no folding of
        // contacts.
        const int bucket = term.isEmpty() ? 0 : bucket_of(entry.texts, term);
        if (bucket >= 0) {
            buckets[bucket].append(entry.contact);
        }
    }
    // The buckets are joined in rank order; the first is moved and the others are appended to it.
    ContactList result = std::move(buckets[0]);
    result.reserve(result.size() + buckets[1].size() + buckets[2].size());
    result.append(buckets[1]);
    result.append(buckets[2]);
    return result;
}

}  // namespace quillon
