#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Carrying the physical lines of properties from one card text into another,
// so that the server's own form of those lines (folding, parameters, value
// text) survives a rebuild of the card.
namespace quillon {

// One property of a card as its physical lines: the name line, its continuation
// lines and the lines a quoted-printable soft break carries on.
struct VCardBlock {
    QString group;  // upper case, empty when ungrouped
    QString name;   // upper case, "_" read as "-"
    QStringList lines;
    bool nested = false;  // a whole nested component (BEGIN ... END)
    QString logical;      // the property as one line: unfolded, soft breaks joined
};

// Physical lines of a card text: LF, CR LF and CR CR LF end a line; a lone CR ends
// one only in a text without any LF, otherwise it is part of its line.
QStringList _physical_vcard_lines(const QString& text);

// The property blocks of the first card of a text, up to its END (all of the text
// when it has no BEGIN); lines of no property form are passed over. A fold may fall
// anywhere, also inside the name or the parameters, and blank lines between a line
// and its continuation do not end it.
QList<VCardBlock> _card_property_blocks(const QString& text);

// The blocks (name line plus its continuation lines, joined by CRLF) of every
// occurrence of an ungrouped property, in card order. The name matches in any case.
QStringList _extract_vcard_property_blocks(const QString& vcard_text, const QString& property_name);

}  // namespace quillon
