/*
 * Gives contact and address book records their titles, comparison, export as a map, copies and
 * lookup. Lists hold shared pointers, so the code keeps two kinds of sameness apart: the same
 * object, and equal field values. Comparing books looks at values, deep_copy cuts the sharing, and
 * find_again looks for the object first and then for its uid. The field list is spelled out
 * separately in the comparison, in field_names and in to_map, so a new field has to be added to
 * each of them.
 */
#include "model/contact_record.h"

#include "model/text_util.h"

namespace quillon {

QString ContactRecord::display_title() const {
    if (!display_name.isEmpty()) {
        return display_name;
    }
    // Trimming removes the blank that is left when only one of the two names is filled, and makes
    // the text empty when both are, so that the organization is used.
    const QString joined = trim_ws(first_name + QLatin1Char(' ') + last_name);
    if (!joined.isEmpty()) {
        return joined;
    }
    return organization;
}

QString ContactRecord::sort_key() const {
    // Built on the displayed title, so a card without any name sorts by its organization, and
    // upper and lower case sort together.
    return case_fold(display_title());
}

QString ContactRecord::primary_phone() const {
    return phones.isEmpty() ? QString() : phones.first().value;
}

bool ContactRecord::operator==(const ContactRecord& o) const {
    // The server data (etag, href, rev, raw_vcard) counts too, so two cards with the same visible
    // content can differ. Lists must agree in order as well.
    return uid == o.uid && etag == o.etag && href == o.href && addressbook_name == o.addressbook_name &&
           display_name == o.display_name && first_name == o.first_name && last_name == o.last_name &&
           organization == o.organization && phones == o.phones && emails == o.emails && urls == o.urls &&
           addresses == o.addresses && notes == o.notes && birthday == o.birthday && groups == o.groups &&
           raw_vcard == o.raw_vcard && photo_b64 == o.photo_b64 && rev == o.rev && is_group == o.is_group &&
           member_uids == o.member_uids && photo_uri == o.photo_uri;
}

const QStringList& ContactRecord::field_names() {
    // Built on the first call and shared afterwards. The names must match the keys in to_map; a
    // QVariantMap is sorted by key, so declaration order can only be had from this list.
    static const QStringList names = {
        QStringLiteral("uid"),          QStringLiteral("etag"),
        QStringLiteral("href"),         QStringLiteral("addressbook_name"),
        QStringLiteral("display_name"), QStringLiteral("first_name"),
        QStringLiteral("last_name"),    QStringLiteral("organization"),
        QStringLiteral("phones"),       QStringLiteral("emails"),
        QStringLiteral("urls"),         QStringLiteral("addresses"),
        QStringLiteral("notes"),        QStringLiteral("birthday"),
        QStringLiteral("groups"),       QStringLiteral("raw_vcard"),
        QStringLiteral("photo_b64"),    QStringLiteral("rev"),
        QStringLiteral("is_group"),     QStringLiteral("member_uids"),
        QStringLiteral("photo_uri"),
    };
    return names;
}

namespace {

QVariantList entries_to(const LabelValueList& list) {
    QVariantList out;
    for (const LabelValue& e : list) {
        out.append(QVariantMap{{QStringLiteral("label"), e.label}, {QStringLiteral("value"), e.value}});
    }
    return out;
}

}  // namespace

QVariantMap ContactRecord::to_map() const {
    return {
        {QStringLiteral("uid"), uid},
        {QStringLiteral("etag"), etag},
        {QStringLiteral("href"), href},
        {QStringLiteral("addressbook_name"), addressbook_name},
        {QStringLiteral("display_name"), display_name},
        {QStringLiteral("first_name"), first_name},
        {QStringLiteral("last_name"), last_name},
        {QStringLiteral("organization"), organization},
        {QStringLiteral("phones"), entries_to(phones)},
        {QStringLiteral("emails"), entries_to(emails)},
        {QStringLiteral("urls"), entries_to(urls)},
        {QStringLiteral("addresses"), entries_to(addresses)},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("birthday"), birthday},
        {QStringLiteral("groups"), groups},
        {QStringLiteral("raw_vcard"), raw_vcard},
        {QStringLiteral("photo_b64"), photo_b64},
        {QStringLiteral("rev"), rev},
        {QStringLiteral("is_group"), is_group},
        {QStringLiteral("member_uids"), member_uids},
        {QStringLiteral("photo_uri"), photo_uri},
    };
}

bool AddressBookRecord::operator==(const AddressBookRecord& o) const {
    // Comparing the sizes first keeps the index into o.contacts in range below.
    if (name != o.name || href != o.href || contacts.size() != o.contacts.size()) {
        return false;
    }
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        const ContactPtr& a = contacts.at(i);
        const ContactPtr& b = o.contacts.at(i);
        // The first test compares pointers: the same object, or null on both sides, is equal
        // without looking at fields. Null on one side only is a difference; otherwise the records
        // are compared by value, position by position.
        if (a != b && (!a || !b || *a != *b)) {
            return false;
        }
    }
    return true;
}

ContactPtr deep_copy(const ContactPtr& contact) {
    // A null pointer stays null. The record's own copy constructor does the work, so new fields
    // are copied without a change here.
    return contact ? std::make_shared<ContactRecord>(*contact) : ContactPtr();
}

ContactList deep_copy(const ContactList& contacts) {
    ContactList out;
    out.reserve(contacts.size());
    for (const ContactPtr& c : contacts) {
        // Positions are kept, null entries included. A record that stands twice in the list
        // becomes two independent copies, so changing one no longer changes the other.
        out.append(deep_copy(c));
    }
    return out;
}

AddressBookList deep_copy(const AddressBookList& books) {
    AddressBookList out;
    out.reserve(books.size());
    for (const AddressBookRecord& b : books) {
        out.append(AddressBookRecord(b.name, b.href, deep_copy(b.contacts)));
    }
    return out;
}

qsizetype find_again_at(const ContactList& list, const ContactPtr& record) {
    if (!record) {
        return -1;
    }
    // indexOf compares pointers, not field values. The object itself therefore wins over an
    // earlier entry that has the same uid.
    const qsizetype same = list.indexOf(record);
    if (same >= 0 || record->uid.isEmpty()) {
        return same;
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Entries must not be null here, as each one reached is dereferenced. With uids a, b, b
        // and a record "b" that is not itself in the list, the result is 1.
        if (list.at(i)->uid == record->uid) {
            return i;
        }
    }
    return -1;
}

ContactPtr find_again(const ContactList& list, const ContactPtr& record) {
    const qsizetype at = find_again_at(list, record);
    // The result is the entry of the list, whose fields may differ from those of the record passed
    // in.
    return at < 0 ? ContactPtr() : list.at(at);
}

}  // namespace quillon
