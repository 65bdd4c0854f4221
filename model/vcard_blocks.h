#pragma once

#include <QString>
#include <QStringList>

// Carrying the physical lines of properties from one card text into another,
// so that the server's own form of those lines (folding, parameters, value
// text) survives a rebuild of the card.
namespace quillon {

// The blocks (name line plus its continuation lines, joined by CRLF) of every
// occurrence of an ungrouped property, in card order. The name matches in any case.
QStringList _extract_vcard_property_blocks(const QString& vcard_text, const QString& property_name);

// The card text with CRLF line ends and the blocks inserted before the first
// "REV:" line (else before the last line). No usable block: the text unchanged.
QString _insert_vcard_property_blocks(const QString& vcard_text, const QStringList& blocks);

// The built card with every property of the stored card that the writer does
// not produce (TITLE, NICKNAME, IMPP, RELATED, X- properties, KIND and members,
// ...) inserted verbatim before END:VCARD. When the structured reading refuses
// the stored card, the properties its fallback does not read (ADR, CATEGORIES,
// ...) are carried too. PHOTO is never carried: the editor handles it.
QString _carry_over_unmodelled_properties(const QString& built_card, const QString& stored_card);

}  // namespace quillon
