#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include "model/contact_record.h"

// Saving an edited contact: the user's changes merged into the stored card, so that
// everything the user left alone keeps its stored lines.
namespace quillon {

// One phone, e-mail, website or address entry as the editor leaves it.
struct EntryEdit {
    int stored = -1;  // its place among the stored card's entries of its kind; -1 when new
    bool value_changed = false;
    bool label_changed = false;
    LabelValue entry;  // label and value now (an address: its lines)
};

// What the user changed. Entry lists hold every entry that stays, in form order;
// a stored entry none of them names is removed.
struct CardEdit {
    bool names_changed = false;  // first or last name
    bool organization_changed = false;
    bool notes_changed = false;
    bool birthday_changed = false;
    bool photo_changed = false;
    QList<EntryEdit> phones;
    QList<EntryEdit> emails;
    QList<EntryEdit> urls;
    QList<EntryEdit> addresses;
    QStringList groups_added;
    QStringList groups_removed;
};

// The entries of one kind (TEL, EMAIL, URL, ADR) of a stored card, as the reader
// makes them, in card order: their positions are what EntryEdit::stored counts.
LabelValueList _stored_card_entries(const QString& card, const QString& property_name);

// Whether the stored card names a company rather than a person (empty N beside an
// ORG, X-ABShowAs:COMPANY, or FN equal to ORG): its name fields stay empty.
bool _is_company_card(const QString& card);

// The card to send: the stored card's blocks, each kept as stored unless the edit
// changes it; a changed entry changes only its value or its label's TYPE words and
// keeps group, other parameters and components; new entries as the writer writes
// them; removed ones dropped. `edited` gives the new values. Lines of a vCard 2.1
// card are given their 3.0 form. REV is always new. Without a stored card: the
// writer's card of `edited`.
QString merge_card_edit(const ContactRecord& edited, const QString& stored_card, const CardEdit& edit);

// The edit that turns `stored` into `edited`, found by comparing the two records
// (entries matched by value and label first, then by place).
CardEdit _edit_between(const ContactRecord& edited, const ContactRecord& stored, bool photo_changed);

// merge_card_edit of the edit between the two records.
QString resave_vcard(const ContactRecord& edited, const ContactRecord& stored, bool photo_changed);

// Joins every fold (a line end and one blank) that splits a multi-byte UTF-8
// character, as unfolding would, but on the bytes, so the character decodes whole.
// Fed piece by piece, it holds back the line end a continuation byte may still follow.
class Utf8FoldJoiner {
  public:
    QByteArray feed(QByteArrayView piece);
    QByteArray finish();

  private:
    QByteArray held_;  // a line end (and blank) after a byte of a multi-byte character
    bool last_high_ = false;
};
QByteArray _join_folds_inside_utf8(const QByteArray& bytes);

// Card bytes as text: a fold that splits a multi-byte UTF-8 character is joined
// first; without a charset, UTF-8 when the bytes are valid UTF-8, else ISO-8859-1.
QString decode_vcard_bytes(const QByteArray& bytes, const QString& charset = QString());

}  // namespace quillon
