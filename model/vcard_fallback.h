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
void _complete_with_fallback(ContactRecord& record, const QString& vcard_text,
                             const LabelValueList& raw_phones, const LabelValueList& raw_emails,
                             const LabelValueList& raw_urls);

}  // namespace quillon
