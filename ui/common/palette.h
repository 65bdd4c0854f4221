#pragma once

// The colours of the dark look, named once for every painter. The main style sheet
// (style_sheet.cpp) spells the same values in its text.
#include <QColor>

namespace quillon::palette {

inline const QColor TEXT{0xF5, 0xF5, 0xF7};                // #F5F5F7: text and light icon parts
inline const QColor TEXT_MUTED{0xA1, 0xA1, 0xAA};          // #A1A1AA: counts, status bar
inline const QColor ACCENT{0x0A, 0x84, 0xFF};              // #0A84FF: selection, primary action
inline const QColor AVATAR_PLACEHOLDER{0x3A, 0x3A, 0x3C};  // #3A3A3C: disc behind an initial

}  // namespace quillon::palette
