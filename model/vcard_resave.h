#pragma once

#include <QString>

#include "model/contact_record.h"

// Saving an edited contact without losing what the user did not change.
namespace quillon {

// The built card (from build_vcard of `edited`) with the stored card's own lines
// put back for what the edit left as it was: phone, e-mail, website and address
// entries whose value and label are unchanged keep their property lines (item
// group with X-ABLabel, TYPE parameters, every ADR part); N, FN and ORG keep
// theirs while first and last name, display name and organisation are unchanged;
// CATEGORIES, BDAY and NOTE while the groups, birthday and note are. Only new and changed
// values keep the writer's lines. New item groups are renamed clear of the
// stored card's groups, which the carry-over may bring along.
QString _keep_unchanged_stored_properties(const QString& built_card, const ContactRecord& edited,
                                          const ContactRecord& stored);

// The text that saving `edited` sends, `stored` being the record as it was read
// (its raw_vcard the server's card): build_vcard (with the photo only when it
// changed), the stored lines of unchanged values, every unmodelled property of
// the stored card, and, when the photo is unchanged, the stored PHOTO lines before
// REV. REV is always new.
QString resave_vcard(const ContactRecord& edited, const ContactRecord& stored, bool photo_changed);

}  // namespace quillon
