#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

#include "model/contact_record.h"

// Phones, e-mails and websites read line by line from the raw card text, so that
// the labels of Apple item groups (item1.TEL with item1.X-ABLabel) survive.
namespace quillon {

LabelValueList _extract_phones_from_raw_vcard(const QString& vcard_text);

LabelValueList _extract_labeled_properties_from_raw_vcard(const QString& vcard_text,
                                                          const QString& property_name,
                                                          const QString& default_label);

// The three lists the reader needs, from lines already unfolded with
// _unfold_vcard_lines; the same results as the three calls above.
struct RawEntries {
    LabelValueList phones;
    LabelValueList emails;
    LabelValueList urls;
};
RawEntries _extract_raw_entries(const QStringList& unfolded_lines);

// The item labels of a card (case-folded group to its decoded X-ABLabel).
QHash<QString, QString> _raw_item_labels(const QStringList& unfolded_lines);

// The entry that one unfolded line gives as `property_name` under the card's item
// labels, as the extraction above reads it; nothing for another line or an empty value.
std::optional<LabelValue> _raw_entry_of_line(const QString& unfolded_line, const QString& property_name,
                                             const QString& default_label,
                                             const QHash<QString, QString>& item_labels);

}  // namespace quillon
