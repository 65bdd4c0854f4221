#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace quillon {

// One phone number, e-mail address, website or postal address.
struct LabelValue {
    QString label;
    QString value;

    bool operator==(const LabelValue& o) const { return label == o.label && value == o.value; }
    bool operator!=(const LabelValue& o) const { return !(*this == o); }
};
using LabelValueList = QList<LabelValue>;

// One contact or group card. A plain value type: copying copies every field.
struct ContactRecord {
    QString uid;
    QString etag;
    QString href;
    QString addressbook_name;
    QString display_name;
    QString first_name;
    QString last_name;
    QString organization;
    LabelValueList phones;
    LabelValueList emails;
    LabelValueList urls;
    LabelValueList addresses;
    QString notes;
    QString birthday;
    QStringList groups;
    QString raw_vcard;
    QString photo_b64;
    QString rev;
    bool is_group = false;
    QStringList member_uids;
    QString photo_uri;

    QString display_title() const;
    QString sort_key() const;
    QString primary_phone() const;

    bool operator==(const ContactRecord& o) const;
    bool operator!=(const ContactRecord& o) const { return !(*this == o); }

    // The 21 field names in declaration order.
    static const QStringList& field_names();

    // Field name -> value for every field; label/value lists as lists of maps with
    // "label" and "value".
    QVariantMap to_map() const;
};

// Lists of records hold shared references: the same record seen through several lists.
using ContactPtr = std::shared_ptr<ContactRecord>;
using ContactList = QList<ContactPtr>;

inline ContactPtr make_contact(ContactRecord record = {}) {
    return std::make_shared<ContactRecord>(std::move(record));
}

// One address book on the server with its contacts.
struct AddressBookRecord {
    QString name;
    QString href;
    ContactList contacts;

    AddressBookRecord(QString name_, QString href_, ContactList contacts_ = {})
        : name(std::move(name_)), href(std::move(href_)), contacts(std::move(contacts_)) {}

    // Equal when the fields are equal; contacts compare by value.
    bool operator==(const AddressBookRecord& o) const;
    bool operator!=(const AddressBookRecord& o) const { return !(*this == o); }
};
using AddressBookList = QList<AddressBookRecord>;

// Explicit deep copies: nothing of the result is shared with the input.
ContactPtr deep_copy(const ContactPtr& contact);
ContactList deep_copy(const ContactList& contacts);
AddressBookList deep_copy(const AddressBookList& books);

// Finding a record again after its list was rebuilt: the record itself, else the first
// entry with its uid when that is non-empty (an empty uid identifies nothing).
// find_again_at gives the index, -1 when there is none (also for a null record).
qsizetype find_again_at(const ContactList& list, const ContactPtr& record);
ContactPtr find_again(const ContactList& list, const ContactPtr& record);

}  // namespace quillon
