#pragma once

#include <QString>
#include <QStringList>

#include "model/vcard_lines.h"

// Stored labels of phones, e-mails, websites and addresses, and their vCard TYPE lists.
// Labels read from cards are German; labels from the editor are in the UI language,
// so every interpretation accepts both.
namespace quillon {

// Stored label from the TYPE values of a property ("Mobiltelefon", "Privat", "Arbeit",
// "Fax", other values title-cased, several joined by ", "); default_label when the
// map has no TYPE value that gives a label.
QString extract_param_label(const ParamMap& params, const QString& default_label);

// The phone label as shown in the UI; language "de" gives German, any other English.
QString translate_phone_label(const QString& label, const QString& language);

// TYPE lists written for a stored label (upper-case words, never empty).
QStringList phone_label_to_types(const QString& label);
QStringList email_label_to_types(const QString& label);
QStringList url_label_to_types(const QString& label);
QStringList address_label_to_types(const QString& label);

}  // namespace quillon
