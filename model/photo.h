#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

#include "model/contact_record.h"

// Photo text is base64 of the image bytes; the pictures folder (CONTACT_PICS_DIR)
// holds pictures exported earlier, named by the sanitised display title or a phone.
namespace quillon {

// The one rule for whether photo text decodes: characters outside the base64 alphabet
// are skipped, "=" ends the data only where it completes a group, text ending inside a
// group fails. Non-ASCII text fails, unless skip_non_ascii (the structured reader's
// variant) skips it like other foreign characters. No letters at all give no bytes.
std::optional<QByteArray> _lenient_b64decode(QStringView text, bool skip_non_ascii = false);

// Whether _lenient_b64decode(text) gives bytes, without building them.
bool _is_lenient_b64(QStringView text);

// True when a PHOTO value (trimmed) begins with a URI scheme and ":" (a letter, then
// letters, digits, "+", "-", "."), any scheme but "data". Such a value is a link and
// must never be taken as base64, however it decodes.
bool _is_photo_link(QStringView value);

// The trimmed value of the first PHOTO line (ungrouped, any case); for a data URI with
// ";base64," only its payload, and the empty text when that fails to decode. Links
// and other values come back unchanged.
QString _extract_photo_b64_from_raw(const QString& vcard_text);

// The same for a card already unfolded with _unfold_vcard_lines (the reader unfolds once).
QString _raw_photo_value(const QStringList& unfolded_lines);

// The contact's own photo text, else a picture from the pictures folder as base64
// (title name first, then each distinct phone name; .png, .jpg, .jpeg, .webp), else "".
QString _load_photo_b64_from_export(const ContactRecord& contact);

// A text usable as a file name, at most 120 code points; fallback (unchanged) when
// nothing is left. Reserved Windows device names (CON, NUL, COM1, ...) get a "_".
QString sanitize_filename(const QString& value, const QString& fallback = QStringLiteral("contact"));

// The digits of a phone number that name a picture file (leading "00" pairs dropped,
// then a leading "49" becomes "0").
QString normalize_phone_filename(const QString& value);

}  // namespace quillon
