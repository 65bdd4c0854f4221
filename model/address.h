#pragma once

#include <QPair>
#include <QString>

// Address line form: one part per line, separated by LF, in the order
//   street, city, region, postal code, country
// each line trimmed. Lines name their parts by position: an empty part before the
// last filled one is kept as an empty line (an address without region is
// "street\ncity\n\ncode\ncountry", one without street "\ncity..."), and empty parts
// after the last filled one give no line. A value without gaps is therefore the plain
// list of its filled parts, and an address without any part is the empty text.
//
// Callers must not trim the whole value before split_address_text, nor after
// join_address_text: a leading empty line is an empty street. Build the value of an
// ADR with join_address_text and read it back with split_address_text.
namespace quillon {

struct AddressParts {
    QString street;
    QString city;
    QString region;
    QString code;  // postal code
    QString country;

    bool operator==(const AddressParts& o) const {
        return street == o.street && city == o.city && region == o.region && code == o.code &&
               country == o.country;
    }
    bool operator!=(const AddressParts& o) const { return !(*this == o); }
};

// Reads the lines by position (LF, CR, CR LF, VT, FF, U+001C..U+001E, U+0085, U+2028
// and U+2029 break lines); each line is trimmed, lines after the fifth are not used.
AddressParts split_address_text(const QString& value);

// Note the parameter order: the postal code comes before the region, unlike the lines.
// A line break inside one part becomes ", " so that later parts keep their places.
QString join_address_text(const QString& street, const QString& city, const QString& code,
                          const QString& region = {}, const QString& country = {});

// First name(s) and last name from a display name: the last word is the last name.
QPair<QString, QString> split_display_name(const QString& display_name);

}  // namespace quillon
