#pragma once

#include <QString>

#include "model/contact_record.h"

namespace quillon {

// Reads the text of one card into a new record. Never fails on card text: a card
// that the structured reading refuses is completed by the pattern fallback.
// Safe to call from several threads at once.
ContactRecord parse_vcard(const QString& vcard_text);

}  // namespace quillon
