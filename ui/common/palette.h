#pragma once

// The colours of the dark look, named once. Painters use the constants; style sheets are
// written as templates that name a colour as `@token` and are filled by `palette::sheet`.
#include <QColor>
#include <QString>

namespace quillon::palette {

// Backgrounds, darkest first
inline const QColor WINDOW{0x11, 0x11, 0x13};         // window, dialogs, scroll bar groove
inline const QColor LIST{0x14, 0x14, 0x17};           // the contact list
inline const QColor BAR{0x15, 0x15, 0x18};            // tool bar, status bar, calendar navigation
inline const QColor CARD{0x18, 0x18, 0x1B};           // cards of the settings dialog
inline const QColor FIELD{0x1D, 0x1D, 0x21};          // input fields, menus, pop-ups, hovered rows
inline const QColor CONTROL{0x2C, 0x2C, 0x31};        // push buttons; the edge of fields and cards
inline const QColor CONTROL_LIGHT{0x3A, 0x3A, 0x40};  // hovered push buttons; the edge of buttons and menus
inline const QColor SEPARATOR{0x2C, 0x2C, 0x2E};      // the line between detail sections
inline const QColor PLACEHOLDER{0x3A, 0x3A, 0x3C};  // disc behind an initial, scroll handle, idle call button

// Tool bar and action buttons
inline const QColor BAR_EDGE{0x23, 0x23, 0x26};
inline const QColor TOOL_EDGE{0x2A, 0x2A, 0x2D};
inline const QColor TOOL_EDGE_DISABLED{0x1F, 0x1F, 0x22};
inline const QColor ACTION{0x24, 0x24, 0x28};
inline const QColor ACTION_HOVER{0x30, 0x30, 0x36};
inline const QColor ACTION_DISABLED{0x1A, 0x1A, 0x1D};
inline const QColor ACTION_EDGE_DISABLED{0x29, 0x29, 0x2D};
inline const QColor SPLITTER_HOVER{0x3E, 0x3E, 0x45};
inline const QColor SCROLL_HANDLE_HOVER{0x5A, 0x5A, 0x5E};

// Text
inline const QColor TEXT{0xF5, 0xF5, 0xF7};           // text and light icon parts
inline const QColor TEXT_MUTED{0xA1, 0xA1, 0xAA};     // titles, counts, status bar
inline const QColor TEXT_DISABLED{0x69, 0x69, 0x70};  // disabled buttons and menu items
inline const QColor CALENDAR_DISABLED{0x6E, 0x6E, 0x76};
inline const QColor WHITE{0xFF, 0xFF, 0xFF};  // text on the accent, the call button's glyph

// Accent
inline const QColor ACCENT{0x0A, 0x84, 0xFF};  // selection, focus, primary action
inline const QColor ACCENT_HOVER{0x22, 0x92, 0xFF};
inline const QColor ACCENT_EDGE{0x59, 0xAD, 0xFF};
inline const QColor OPTION_EDGE{0x5A, 0x5A, 0x62};  // check option buttons of the settings dialog
inline const QColor OPTION_HOVER{0x24, 0x24, 0x2A};
inline const QColor OPTION_CHECKED_EDGE{0x58, 0xAF, 0xFF};

// Danger (delete buttons, the weekend in the calendar)
inline const QColor DANGER{0x3A, 0x1C, 0x1C};
inline const QColor DANGER_EDGE{0x7E, 0x2D, 0x2D};
inline const QColor DANGER_TEXT{0xFF, 0x6B, 0x6B};
inline const QColor DANGER_HOVER{0x50, 0x22, 0x22};
inline const QColor DANGER_HOVER_EDGE{0xA0, 0x38, 0x38};
inline const QColor DANGER_HOVER_TEXT{0xFF, 0x85, 0x85};
inline const QColor DANGER_LINK{0xFF, 0x4A, 0x4A};  // the settings dialog's text-only danger button
inline const QColor DANGER_LINK_HOVER{0xFF, 0x77, 0x77};

// Group tick boxes of the edit form
inline const QColor TICK_CHECKED{0x2A, 0x17, 0x17};
inline const QColor TICK_CHECKED_EDGE{0xFF, 0x5A, 0x52};
inline const QColor TICK_MARK{0xFF, 0x3B, 0x30};
inline const QColor TICK_MARK_EDGE{0xFF, 0x8A, 0x84};
inline const QColor TICK_EDGE{0x6A, 0x6A, 0x72};
inline const QColor TICK_EDGE_HOVER{0xB0, 0xB0, 0xB8};

// The search box while a filter is on, and its clear button
inline const QColor FILTER_EDGE{0xB8, 0x48, 0x48};
inline const QColor FILTER_EDGE_NOTICE{0xE8, 0x50, 0x50};
inline const QColor CLEAR{0x58, 0x1A, 0x1A};
inline const QColor CLEAR_EDGE{0x7E, 0x35, 0x35};
inline const QColor CLEAR_HOVER{0xC8, 0x32, 0x32};
inline const QColor CLEAR_PULSE_HOVER{0xE0, 0x40, 0x40};
inline const QColor CLEAR_PULSE_HOVER_EDGE{0xFF, 0x70, 0x70};

// The call button
inline const QColor CALL_IDLE_EDGE{0x55, 0x55, 0x55};
inline const QColor CALL_RING{0x5E, 0xDB, 0x6A};

// `templ` with every `@token` (a colour's name above in lower case, e.g. `@text_muted`)
// replaced by the colour as `#RRGGBB`, and every `@token.rgb` by its channels as
// `R, G, B` (for `rgba(@window.rgb, 55)`). An unknown token is left as it is.
QString sheet(QStringView templ);

}  // namespace quillon::palette
