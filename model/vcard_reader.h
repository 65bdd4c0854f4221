#pragma once

#include <QString>
#include <QStringList>

#include "model/contact_record.h"

namespace quillon {

// Reads the text of one card into a new record. Never fails on card text: a card
// that the structured reading refuses is completed by the pattern fallback.
// Safe to call from several threads at once.
ContactRecord parse_vcard(const QString& vcard_text);

// _extract_photo_b64_from_raw for a card already unfolded with _unfold_vcard_lines.
QString _raw_photo_value(const QStringList& unfolded_lines);

}  // namespace quillon
