#pragma once

// Memberships that Apple-style group cards give: such a group lists its members on its own
// card (X-ADDRESSBOOKSERVER-MEMBER lines), so ticking or unticking it in the editor changes
// that card, not the contact's CATEGORIES.
#include <QString>
#include <QStringList>

#include "model/contact_record.h"

namespace quillon {

class CardDAVClient;

// The card text with the uid listed as a member (member) or not listed; every other byte,
// line end and folding stays as it was. A new member line goes just before END:VCARD, with
// the card's own line end. Throws std::runtime_error for a text without END:VCARD.
QString with_group_member(const QString& card, const QString& uid, bool member);

struct GroupCardUpdate {
    QStringList member_of;  // group-card groups that list the contact afterwards, as far as known
    QStringList failures;   // one "group: error" text per group card that could not be changed
};

// The group cards of a book as read once for a save: the form leaves their groups out of
// CATEGORIES, and the membership update below changes them.
struct BookGroupCards {
    bool read = false;  // false: `error` says why they could not be read
    ContactList cards;
    QString error;
    QStringList names() const;
};
BookGroupCards read_book_group_cards(CardDAVClient& client, const AddressBookRecord* book);

// After the contact's own save: the group cards of `book` follow the groups the user left
// ticked (`wanted`, as the form gives them). `before` is the record the user began with; its
// groups that its own card does not name came from group cards. Each group card is read
// again and written back with If-Match on its ETag. Errors are collected, never thrown.
// `known`: the book's group cards when the caller has read them already (a failed read too).
GroupCardUpdate update_group_card_memberships(CardDAVClient& client, const AddressBookRecord* book,
                                              const ContactRecord& before, const QStringList& wanted,
                                              const BookGroupCards* known = nullptr);

}  // namespace quillon
