#pragma once

#include <QString>

#include "model/contact_record.h"

namespace quillon {

// The trimmed value of the first line of property `key` that opens a line of the
// raw text, or the empty text. Escapes are left for the caller.
QString fallback_extract(const QString& vcard_text, const QString& key);

// Completes a record for a card that the structured reading refused: names,
// organisation, note, UID and birthday from the raw lines, phones, e-mails and
// websites as the raw extraction found them.
// Shared by the structured reading and the fallback:
// the first name from the given and additional names of N, blank-joined.
QString _first_name_from_parts(const QString& given, const QString& additional);
// The display name of a card without FN: first and last name, else the
// organisation, else "Unbekannter Kontakt".
QString _display_name_without_fn(const ContactRecord& record);

void _complete_with_fallback(ContactRecord& record, const QString& vcard_text,
                             const LabelValueList& raw_phones, const LabelValueList& raw_emails,
                             const LabelValueList& raw_urls);

}  // namespace quillon
