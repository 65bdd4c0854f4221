#pragma once

#include <QString>

#include "model/contact_record.h"
#include "model/vcard_card.h"

namespace quillon {

// Reads the text of one card into a new record. Never fails on card text: a card
// that the structured reading refuses is completed by the pattern fallback.
// Safe to call from several threads at once.
ContactRecord parse_vcard(const QString& vcard_text);

// The parameters of a parsed property with its bare words (vCard 2.1 ADR;WORK,
// TEL;CELL;VOICE) counted as TYPE values, encoding words left out.
ParamMap _type_params(const VCardProperty& property);

// The address entry the reader makes of one parsed ADR property; the value is
// empty when every part is.
LabelValue _address_entry(const VCardProperty& adr);

}  // namespace quillon
