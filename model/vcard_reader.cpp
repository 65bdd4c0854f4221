#include "model/vcard_reader.h"

#include <QFileInfo>

#include <exception>
#include <new>
#include <optional>

#include "model/address.h"
#include "model/birthday.h"
#include "model/constants.h"
#include "model/labels.h"
#include "model/photo.h"
#include "model/raw_extract.h"
#include "model/sources.h"
#include "model/text_util.h"
#include "model/vcard_card.h"
#include "model/vcard_fallback.h"
#include "model/vcard_lines.h"

namespace quillon {

namespace {

// The properties the reader uses, found in one pass over the card instead of
// one look-up per name.
struct CardIndex {
    const VCardProperty* uid = nullptr;
    const VCardProperty* fn = nullptr;
    const VCardProperty* n = nullptr;
    const VCardProperty* org = nullptr;
    const VCardProperty* note = nullptr;
    const VCardProperty* bday = nullptr;
    const VCardProperty* rev = nullptr;
    const VCardProperty* photo = nullptr;
    const VCardProperty* kind = nullptr;
    const VCardProperty* server_kind = nullptr;
    const VCardProperty* show_as = nullptr;
    QList<const VCardProperty*> tel;
    QList<const VCardProperty*> email;
    QList<const VCardProperty*> url;
    QList<const VCardProperty*> adr;
    QList<const VCardProperty*> members;
    QList<const VCardProperty*> categories;
};

CardIndex index_card(const VCard& card) {
    CardIndex idx;
    auto first = [](const VCardProperty*& slot, const VCardProperty& p) {
        if (!slot) {
            slot = &p;
        }
    };
    for (const VCardProperty& p : card.properties) {
        const QString& name = p.name;
        // The structured reading writes names in upper case, so a plain comparison does.
        auto is = [&name](QLatin1String wanted) { return name == wanted; };
        if (is(QLatin1String("TEL"))) {
            idx.tel.append(&p);
        } else if (is(QLatin1String("EMAIL"))) {
            idx.email.append(&p);
        } else if (is(QLatin1String("URL"))) {
            idx.url.append(&p);
        } else if (is(QLatin1String("ADR"))) {
            idx.adr.append(&p);
        } else if (is(QLatin1String("FN"))) {
            first(idx.fn, p);
        } else if (is(QLatin1String("N"))) {
            first(idx.n, p);
        } else if (is(QLatin1String("ORG"))) {
            first(idx.org, p);
        } else if (is(QLatin1String("UID"))) {
            first(idx.uid, p);
        } else if (is(QLatin1String("NOTE"))) {
            first(idx.note, p);
        } else if (is(QLatin1String("BDAY"))) {
            first(idx.bday, p);
        } else if (is(QLatin1String("REV"))) {
            first(idx.rev, p);
        } else if (is(QLatin1String("PHOTO"))) {
            first(idx.photo, p);
        } else if (is(QLatin1String("KIND"))) {
            first(idx.kind, p);
        } else if (is(QLatin1String("X-ADDRESSBOOKSERVER-KIND"))) {
            first(idx.server_kind, p);
        } else if (is(QLatin1String("X-ABSHOWAS"))) {
            first(idx.show_as, p);
        } else if (is(QLatin1String("X-ADDRESSBOOKSERVER-MEMBER"))) {
            idx.members.append(&p);
        } else if (is(QLatin1String("CATEGORIES"))) {
            idx.categories.append(&p);
        }
    }
    return idx;
}

LabelValueList entries_from_properties(const QList<const VCardProperty*>& properties,
                                       const QString& default_label) {
    LabelValueList out;
    for (const VCardProperty* p : properties) {
        out.append({extract_param_label(_type_params(*p), default_label), p->text()});
    }
    return out;
}

bool is_data_uri(const QString& t) {
    return t.startsWith(QLatin1String("data:")) && t.contains(QLatin1String(";base64,"));
}

QString data_uri_payload(const QString& t) {
    const QLatin1String marker(";base64,");
    return t.mid(t.indexOf(marker) + marker.size());
}

QString without_line_breaks(QString s) {
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

QString compact_base64(const QString& s) {
    // Unfolded photo text rarely holds any of these; then the text is shared, not copied.
    if (!s.contains(QLatin1Char(' ')) && !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r'))) {
        return s;
    }
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            out.append(c);
        }
    }
    return out;
}

bool has_stray_property_marks(const QString& uri) {
    return uri.contains(QLatin1String("X-")) || uri.contains(QLatin1String("REV:")) ||
           uri.contains(QLatin1String("UID:"));
}

// What one PHOTO value gives: photo text, a link, or nothing usable.
struct PhotoValue {
    QString b64;
    QString uri;
};

PhotoValue classify_photo_text(const QString& value) {
    PhotoValue out;
    const QString t = trim_ws(value);
    // A link is never photo data, even when its letters happen to decode as base64.
    if (_is_photo_link(t)) {
        out.uri = t;
    } else if (is_data_uri(t)) {
        const QString payload = data_uri_payload(t);
        if (_is_lenient_b64(payload)) {
            out.b64 = without_line_breaks(payload);
        }
    } else {
        QString c = compact_base64(t);
        if (_is_lenient_b64(c)) {
            out.b64 = std::move(c);
        } else {
            out.uri = t;
        }
    }
    return out;
}

void complete_photo(ContactRecord& record, const VCardProperty* photo, const QStringList& lines) {
    // From the structured reading: the first PHOTO property only.
    const QByteArray* bytes = nullptr;
    if (photo && photo->is_bytes()) {
        bytes = &std::get<QByteArray>(photo->value);
    } else if (photo) {
        const PhotoValue v = classify_photo_text(photo->text());
        record.photo_b64 = v.b64;
        record.photo_uri = v.uri;
    }

    // From the raw text, which wins for the data whenever it decodes.
    QString raw_b64;
    {
        const QString r = _raw_photo_value(lines);
        if (!r.isEmpty()) {
            const QString t = trim_ws(r);
            const bool data_uri = !_is_photo_link(t) && is_data_uri(t);
            const PhotoValue v = classify_photo_text(t);
            raw_b64 = v.b64;
            // The first PHOTO line itself is a link that a declared encoding made
            // into bytes: it stays a link.
            if (bytes && photo->group.isEmpty() && _is_photo_link(t)) {
                bytes = nullptr;
            }
            // A data URI whose payload fails changes nothing; another failing
            // value replaces a link only when that one holds stray property text.
            if (raw_b64.isEmpty() && !data_uri && !v.uri.isEmpty() &&
                (record.photo_uri.isEmpty() || has_stray_property_marks(record.photo_uri))) {
                record.photo_uri = v.uri;
            }
        }
    }
    if (!raw_b64.isEmpty()) {
        record.photo_b64 = raw_b64;
    } else if (bytes) {
        record.photo_b64 = QString::fromLatin1(bytes->toBase64());
    }
}

// The pictures folder is looked at afresh for every card; when it is missing
// there is nothing to find, and one test spares the per-file look-ups.
bool pictures_folder_exists() {
    return QFileInfo(CONTACT_PICS_DIR()).isDir();
}

void read_names(ContactRecord& record, const CardIndex& card) {
    record.uid = card.uid ? card.uid->text() : QString();
    if (record.uid.isEmpty()) {
        record.uid = new_uid();
    }
    if (card.fn) {
        record.display_name = card.fn->text();
    }
    if (card.n) {
        record.first_name = _first_name_from_parts(card.n->component(1), card.n->component(2));
        record.last_name = trim_ws(card.n->component(0));
    }
    if (card.org) {
        QStringList parts;
        for (const VCardComponent& c : card.org->components()) {
            const QString text = component_text(c);
            if (!text.isEmpty()) {
                parts.append(text);
            }
        }
        record.organization = parts.join(QStringLiteral(" / "));
    }
}

void read_texts(ContactRecord& record, const CardIndex& card) {
    if (card.note) {
        record.notes = card.note->text();
    }
    if (card.bday) {
        const QString text = card.bday->text();
        if (!text.isEmpty()) {
            record.birthday = normalize_birthday_value(text);
        }
    }
    if (card.rev) {
        record.rev = card.rev->text();
    }
}

void read_entries(ContactRecord& record, const CardIndex& card, const RawEntries& raw) {
    // The raw lists carry Apple item labels; the parsed properties only stand in
    // when the raw lines gave nothing (for instance TEL lines with empty values).
    record.phones =
        !raw.phones.isEmpty() ? raw.phones : entries_from_properties(card.tel, QStringLiteral("Telefon"));
    record.emails =
        !raw.emails.isEmpty() ? raw.emails : entries_from_properties(card.email, QStringLiteral("E-Mail"));
    record.urls =
        !raw.urls.isEmpty() ? raw.urls : entries_from_properties(card.url, QStringLiteral("Webseite"));
    for (const VCardProperty* adr : card.adr) {
        LabelValue entry = _address_entry(*adr);
        if (!entry.value.isEmpty()) {
            record.addresses.append(std::move(entry));
        }
    }
}

void read_photo(ContactRecord& record, const CardIndex& card, const QStringList& lines) {
    complete_photo(record, card.photo, lines);
    if (record.photo_b64.isEmpty() && pictures_folder_exists()) {
        record.photo_b64 = _load_photo_b64_from_export(record);
    }
}

void read_group(ContactRecord& record, const CardIndex& card) {
    static const QString group = QStringLiteral("group");
    if ((card.kind && case_fold(card.kind->text()) == group) ||
        (card.server_kind && case_fold(card.server_kind->text()) == group)) {
        record.is_group = true;
        for (const VCardProperty* member : card.members) {
            QString id = member->text();
            id.remove(QLatin1String("urn:uuid:"));
            id = trim_ws(id);
            if (!id.isEmpty()) {
                record.member_uids.append(id);
            }
        }
    }
    for (const VCardProperty* categories : card.categories) {
        for (const QString& category : categories->list()) {
            if (!category.isEmpty() && !record.groups.contains(category)) {
                record.groups.append(category);
            }
        }
    }
}

// A company's card names the company in FN (as ORG, or by Apple's X-ABShowAs);
// its FN is no person's name to split.
bool is_company_card(const ContactRecord& record, const CardIndex& card) {
    if (card.show_as && case_fold(trim_ws(card.show_as->text())) == QLatin1String("company")) {
        return true;
    }
    if (!card.org || record.display_name.isEmpty()) {
        return false;
    }
    const QString fn = trim_ws(record.display_name);
    return fn == trim_ws(record.organization) || fn == trim_ws(card.org->component(0));
}

void complete_names(ContactRecord& record, const CardIndex& card) {
    if (record.first_name.isEmpty() && record.last_name.isEmpty() && !record.display_name.isEmpty() &&
        !is_company_card(record, card)) {
        const QPair<QString, QString> names = split_display_name(record.display_name);
        record.first_name = names.first;
        record.last_name = names.second;
    }
    if (record.display_name.isEmpty()) {
        record.display_name = _display_name_without_fn(record);
    }
}

}  // namespace

ParamMap _type_params(const VCardProperty& property) {
    // Words that name an encoding are no TYPE, even where written bare.
    static const QStringList not_types = {QStringLiteral("QUOTED-PRINTABLE"), QStringLiteral("BASE64"),
                                          QStringLiteral("8BIT"), QStringLiteral("7BIT"),
                                          QStringLiteral("B")};
    if (property.flags.isEmpty()) {
        return property.params;
    }
    ParamMap params = property.params;
    for (const QString& flag : property.flags) {
        if (!not_types.contains(flag.toUpper())) {
            params.add(QStringLiteral("TYPE"), {flag});
        }
    }
    return params;
}

LabelValue _address_entry(const VCardProperty& adr) {
    // Empty parts before a filled one stay as empty lines, so every part keeps its place.
    QString value = join_address_text(adr.component(2), adr.component(3), adr.component(5), adr.component(4),
                                      adr.component(6));
    if (value.isEmpty()) {
        // Some exports put the whole address into the extended part (or the box): its lines come first.
        QStringList extra;
        for (const qsizetype i : {0, 1}) {
            const QString part = trim_ws(adr.component(i));
            if (!part.isEmpty()) {
                extra.append(part);
            }
        }
        value = extra.join(QLatin1Char('\n'));
    }
    return {extract_param_label(_type_params(adr), QStringLiteral("Adresse")), value};
}

ContactRecord parse_vcard(const QString& vcard_text) {
    ContactRecord record;
    record.raw_vcard = vcard_text;

    const QStringList lines = _join_soft_line_breaks(_unfold_vcard_lines(vcard_text));
    const RawEntries raw = _extract_raw_entries(lines);

    std::optional<VCard> parsed;
    try {
        parsed = _read_vcard_lines(lines);
    } catch (const std::bad_alloc&) {
        throw;  // out of memory says nothing about the card; the caller must fail
    } catch (const std::exception&) {
        _complete_with_fallback(record, vcard_text, raw.phones, raw.emails, raw.urls);
        return record;
    }
    const CardIndex card = index_card(*parsed);
    read_names(record, card);
    read_texts(record, card);
    read_entries(record, card, raw);
    read_photo(record, card, lines);
    read_group(record, card);
    complete_names(record, card);
    return record;
}

}  // namespace quillon
