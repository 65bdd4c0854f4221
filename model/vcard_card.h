#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <variant>

#include "model/vcard_lines.h"

// The structured form of one vCard: properties with parameters and typed values,
// read from card text by fixed rules and written back as exact vCard 3.0 text.
namespace quillon {

// Thrown when card text cannot be read, and when a card cannot be written
// (a double quote inside a parameter value).
class VCardError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Upper-case parameter name to its values in the order written. Bare flags
// (TEL;CELL) and parameters with "=" but no value are not in it.
// The same type as the raw-line parameter map, so extract_param_label takes both.
using VCardParams = ParamMap;

// One component of N, ADR or ORG: a text, or a list of texts where the card
// wrote unescaped commas inside the component.
using VCardComponent = std::variant<QString, QStringList>;
using VCardComponents = QList<VCardComponent>;

// The value of a property, by kind: text, components (N, ADR, ORG),
// list (CATEGORIES) or bytes (PHOTO with an encoding).
using VCardValue = std::variant<QString, VCardComponents, QStringList, QByteArray>;

// A component as one text: the items of a list joined by ",".
QString component_text(const VCardComponent& component);

struct VCardProperty {
    QString name;  // upper case
    QString group;
    VCardParams params;
    QStringList flags;  // bare parameter words, as written
    VCardValue value;

    bool is_text() const { return std::holds_alternative<QString>(value); }
    bool is_components() const { return std::holds_alternative<VCardComponents>(value); }
    bool is_list() const { return std::holds_alternative<QStringList>(value); }
    bool is_bytes() const { return std::holds_alternative<QByteArray>(value); }

    // The value when it is of that kind, otherwise an empty one.
    QString text() const;
    VCardComponents components() const;
    QStringList list() const;
    QByteArray bytes() const;

    // Component i as one text (see component_text); empty when there is none.
    QString component(qsizetype i) const;

    // The values of a parameter (name in any case); empty when it is not there.
    QStringList param(const QString& param_name) const;
};

class VCard {
  public:
    QList<VCardProperty> properties;  // in card order, or in the order added

    // Look-ups by name without regard to letter case; the group plays no part.
    // first() gives nullptr when there is none; the pointers are valid until the card changes.
    const VCardProperty* first(const QString& name) const;
    QList<const VCardProperty*> all(const QString& name) const;

    void add(VCardProperty property) { properties.append(std::move(property)); }
    void add(const QString& name, VCardValue value, VCardParams params = {});

    // The vCard 3.0 text of the card with CRLF line ends. Adds VERSION:3.0
    // when the card has no VERSION. Throws VCardError for a parameter value
    // holding a double quote.
    QString serialize();
};

// Reads the first card of a text. Throws VCardError when the text breaks the
// line, parameter, encoding or BEGIN/END rules. Safe from several threads at once.
VCard read_vcard_card(const QString& text);

// Lines unfolded with _unfold_vcard_lines, with the quoted-printable soft line
// breaks of vCard 2.1 joined: a value whose parameters name QUOTED-PRINTABLE and
// that ends in "=" goes on on the next line (the "=" goes). BEGIN and END lines
// are never taken into a value.
QStringList _join_soft_line_breaks(const QStringList& unfolded_lines);

// Whether a parameter value names quoted-printable (any letter case).
bool _is_quoted_printable_marker(const QString& value);

// A quoted-printable value as text in the given character set. A "=" not followed
// by two hex digits stays; a "=" ending the value goes. Throws VCardError for an
// unknown character set or bytes that are not valid in it.
QString _decode_quoted_printable(QStringView value, const QString& charset);

// read_vcard_card for a text already unfolded with _unfold_vcard_lines and
// joined with _join_soft_line_breaks.
VCard _read_vcard_lines(const QStringList& unfolded_lines);

// One logical line as the writer folds it: physical lines of at most 75 UTF-8
// octets joined by CR LF and a blank, without a line end after the last.
QString _fold_vcard_line(const QString& logical_line);

// vCard 3.0 text escaping of one value (backslash, ";", ",", line breaks).
QString escape_vcard_text(const QString& text);

}  // namespace quillon
