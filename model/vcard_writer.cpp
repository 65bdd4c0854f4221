/*
 * Builds a card from a contact record property by property and returns its serialized text.
 * Phones, e-mails and websites go through one shared helper, which asks _item_label_for whether
 * the label needs an item group of its own and then adds one or two properties. Addresses,
 * categories and the photo are filtered and converted inside build_vcard itself. Entries that are
 * blank after trimming are skipped, while FN, N and REV are written for every record.
 */
#include "model/vcard_writer.h"

#include <initializer_list>

#include "model/address.h"
#include "model/birthday.h"
#include "model/labels.h"
#include "model/photo.h"
#include "model/sources.h"
#include "model/text_util.h"
#include "model/vcard_card.h"

namespace quillon {

namespace {

ParamMap type_param(const QStringList& types) {
    ParamMap params;
    params.add(QStringLiteral("TYPE"), types);
    return params;
}

// Matches the whole label, trimmed and folded on both sides, so " PHONE " equals "Phone" but
// "Phone 2" does not.
bool label_is_one_of(const QString& label, std::initializer_list<const char*> words) {
    const QString folded = case_fold(trim_ws(label));
    for (const char* word : words) {
        if (folded == case_fold(QString::fromUtf8(word))) {
            return true;
        }
    }
    return false;
}

// Matches anywhere inside the label, so "Mobiltelefon" counts as "mobil" and "Homepage" as "home".
// Only the label is folded here; the words must be passed in lower case or they never match.
bool has_word(const QString& label, std::initializer_list<const char*> words) {
    const QString folded = case_fold(label);
    for (const char* word : words) {
        if (folded.contains(QString::fromUtf8(word))) {
            return true;
        }
    }
    return false;
}

// The item label for an entry whose label no TYPE word says (a custom label,
// "Hauptnummer", "Sonstiges"), as Apple writes it and the reader reads it back;
// the empty text when TYPE says it or the label is the default one.
}  // namespace

QString _item_label_for(const QString& name, const QString& label) {
    if (trim_ws(label).isEmpty()) {
        return QString();
    }
    // The word lists differ by kind: "Mobil" is covered by TYPE for a TEL, but on an EMAIL it
    // comes back as the custom label "Mobil". Names other than TEL and EMAIL fall into the website
    // branch.
    if (name == u"TEL") {
        if (label_is_one_of(label, {"Telefon", "Phone"}) ||
            has_word(label, {"mobil", "arbeit", "work", "privat", "home", "fax"})) {
            return QString();
        }
    } else if (name == u"EMAIL") {
        if (label_is_one_of(label, {"E-Mail", "Email"}) ||
            has_word(label, {"arbeit", "work", "privat", "home"})) {
            return QString();
        }
    } else if (label_is_one_of(label, {"Webseite", "Website"}) ||
               has_word(label, {"arbeit", "work", "privat", "home"})) {
        return QString();
    }
    // Reached only when no TYPE word matched, so "Main" becomes the Apple token while "Main fax"
    // has already returned empty through "fax".
    if (label_is_one_of(label, {"Hauptnummer", "Main"})) {
        return QStringLiteral("_$!<Main>!$_");
    }
    if (label_is_one_of(label, {"Sonstiges", "Other"})) {
        return QStringLiteral("_$!<Other>!$_");
    }
    return trim_ws(label);
}

namespace {

// The counter is passed by reference so that group numbers stay unique across the three kinds: one
// custom phone and one custom e-mail give item1.TEL and item2.EMAIL. A repeated number would tie a
// label to two entries.
void add_labelled(VCard& card, const QString& name, const LabelValueList& entries,
                  QStringList (*to_types)(const QString&), int& item_count) {
    for (const LabelValue& entry : entries) {
        const QString value = trim_ws(entry.value);
        if (value.isEmpty()) {
            continue;
        }
        VCardProperty property;
        property.name = name;
        property.params = type_param(to_types(entry.label));
        property.value = value;
        const QString label = _item_label_for(name, entry.label);
        if (!label.isEmpty()) {
            // The counter advances only for entries that need a group, so the numbers have no
            // gaps.
            property.group = QStringLiteral("item%1").arg(++item_count);
            VCardProperty label_property;
            label_property.name = QStringLiteral("X-ABLABEL");
            // Copied before property is moved into the card below; after the move its group could
            // no longer be relied on.
            label_property.group = property.group;
            label_property.value = label;
            card.add(std::move(property));
            card.add(std::move(label_property));
        } else {
            card.add(std::move(property));
        }
    }
}

}  // namespace

QString _photo_type_for_bytes(const QByteArray& bytes) {
    // The signature holds no zero byte, so the plain C string compares all eight bytes.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        return QStringLiteral("PNG");
    }
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        return QStringLiteral("GIF");
    }
    return QStringLiteral("JPEG");
}

QString build_vcard(const ContactRecord& contact, bool include_photo) {
    VCard card;

    const QString title = contact.display_title();
    // vCard 3.0 requires FN, so a record without a title gets a placeholder instead of no line.
    card.add(QStringLiteral("FN"), title.isEmpty() ? QStringLiteral("Ohne Namen") : title);
    // N has five ordered parts, family name first; the last three (additional names, prefixes,
    // suffixes) are left empty because this function fills only the first two.
    card.add(QStringLiteral("N"),
             VCardComponents{contact.last_name, contact.first_name, QString(), QString(), QString()});
    if (!contact.uid.isEmpty()) {
        card.add(QStringLiteral("UID"), contact.uid);
    }
    if (!contact.organization.isEmpty()) {
        card.add(QStringLiteral("ORG"), VCardComponents{contact.organization});
    }
    if (!contact.notes.isEmpty()) {
        card.add(QStringLiteral("NOTE"), contact.notes);
    }
    const QString bday = birthday_to_storage(contact.birthday);
    if (!bday.isEmpty()) {
        card.add(QStringLiteral("BDAY"), bday);
    }

    int item_count = 0;
    add_labelled(card, QStringLiteral("TEL"), contact.phones, &phone_label_to_types, item_count);
    add_labelled(card, QStringLiteral("EMAIL"), contact.emails, &email_label_to_types, item_count);
    add_labelled(card, QStringLiteral("URL"), contact.urls, &url_label_to_types, item_count);

    for (const LabelValue& entry : contact.addresses) {
        if (trim_ws(entry.value).isEmpty()) {
            continue;
        }
        // Read by the same rule as the editor, so its fields are the components
        // sent (the untrimmed value: a leading empty line is an empty street).
        const AddressParts parts = split_address_text(entry.value);
        // The two leading empty components are the post office box and the extended address;
        // without them the street would land in the wrong field. The label is expressed through
        // TYPE alone, with no item group.
        card.add(QStringLiteral("ADR"),
                 VCardComponents{QString(), QString(), parts.street, parts.city, parts.region, parts.code,
                                 parts.country},
                 type_param(address_label_to_types(entry.label)));
    }

    QStringList categories;
    for (const QString& group : contact.groups) {
        const QString g = trim_ws(group);
        // The group carrying the address book's own name is left out. The comparison is exact,
        // case included, after trimming only the group's side.
        if (!g.isEmpty() && g != contact.addressbook_name) {
            categories.append(g);
        }
    }
    if (!categories.isEmpty()) {
        card.add(QStringLiteral("CATEGORIES"), categories);
    }

    // Photo text that is a link (as older caches may hold) is no picture to write.
    if (include_photo && !contact.photo_b64.isEmpty() && !_is_photo_link(contact.photo_b64)) {
        // A photo that fails to decode is left out and the rest of the card is still written. TYPE
        // is taken from the decoded bytes, so it follows the actual content.
        if (const std::optional<QByteArray> bytes = _lenient_b64decode(contact.photo_b64)) {
            ParamMap params;
            params.add(QStringLiteral("ENCODING"), {QStringLiteral("b")});
            params.add(QStringLiteral("TYPE"), {_photo_type_for_bytes(*bytes)});
            card.add(QStringLiteral("PHOTO"), *bytes, params);
        }
    }

    // The closing Z is a quoted literal, so the time has to be in UTC before it is formatted.
    card.add(QStringLiteral("REV"), utc_now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    return card.serialize();
}

}  // namespace quillon
