/*
 * Holds the application's dark look as one literal Qt style sheet, built on first use and handed
 * out by reference. Rules match by widget class, object name, state and the window's contactBlur
 * property, so other code steers the look through names and properties. Where two matching
 * selectors are equally specific the later one wins, so the order of the blocks is part of the
 * result. Colours are written out as numbers instead of `@token` names, so a change to the palette
 * constants does not reach this sheet.
 */
#include "ui/common/style_sheet.h"

namespace quillon {

// The names after `#` must match what setObjectName was given: the detail pane names its buttons
// ContactActionButton, ContactPrimaryActionButton and ContactDangerActionButton, and a rename on
// one side only drops the rules without a message. Qt evaluates property selectors when a widget
// is polished, so after a change of contactBlur the style has to be applied again before the glass
// rules show or go.
const QString& main_style_sheet() {
    // An object name outweighs any number of states. A disabled action button therefore keeps its
    // #1A1A1D fill although the plain `QToolButton:disabled` rule with its transparent background
    // stands later, and the focus rules must repeat the object names, or the buttons' own borders
    // would hide the focus colour. The primary button gets a light focus border because its fill
    // is already the accent. The first rule paints plain widgets opaque, so the glass block has to
    // override the panels, list and bars one by one; its last number is an alpha out of 255, so 55
    // is about 22 % and 180 about 71 %.
    static const QString sheet = QStringLiteral(
        // Base, tool bar and tool buttons
        "QMainWindow, QWidget { background: #111113; color: #F5F5F7; }\n"
        "QToolBar { background: #151518; border-bottom: 1px solid #232326; spacing: 8px; padding: 6px 10px; "
        "}\n"
        "QToolButton { background: transparent; color: #F5F5F7; border: 1px solid #2A2A2D; border-radius: "
        "8px;"
        " padding: 6px 10px; font-size: 13px; }\n"
        "QToolButton:hover { background: #1D1D21; }\n"
        // Search box in the tool bar
        "QWidget#SearchWrap { background: transparent; }\n"
        "QToolButton#SearchClearButton { background: #581A1A; color: white; border: 1px solid #7E3535;"
        " border-radius: 9px; font-weight: 700; font-size: 10px; padding: 0px; }\n"
        "QToolButton#SearchClearButton:hover { background: #C83232; }\n"
        // Action buttons of the contact detail view
        "QToolButton#ContactActionButton, QToolButton#ContactPrimaryActionButton,"
        " QToolButton#ContactDangerActionButton { border-radius: 8px; padding: 7px 12px; font-size: 14px;"
        " min-height: 28px; }\n"
        "QToolButton#ContactActionButton { background: #242428; border: 1px solid #3A3A40; color: #F5F5F7; "
        "}\n"
        "QToolButton#ContactActionButton:hover { background: #303036; }\n"
        "QToolButton#ContactPrimaryActionButton { background: #0A84FF; border: 1px solid #59ADFF; color: "
        "#FFFFFF;"
        " font-weight: 700; }\n"
        "QToolButton#ContactPrimaryActionButton:hover { background: #2292FF; }\n"
        "QToolButton#ContactDangerActionButton { background: #3A1C1C; border: 1px solid #7E2D2D; color: "
        "#FF6B6B;"
        " font-weight: 600; }\n"
        "QToolButton#ContactDangerActionButton:hover { background: #502222; border-color: #A03838;"
        " color: #FF8585; }\n"
        "QToolButton#ContactActionButton:disabled, QToolButton#ContactPrimaryActionButton:disabled,"
        " QToolButton#ContactDangerActionButton:disabled { background: #1A1A1D; border: 1px solid #29292D;"
        " color: #696970; }\n"
        // Input fields and lists
        "QLineEdit, QComboBox { background: #1D1D21; border: 1px solid #2C2C31; border-radius: 10px;"
        " padding: 8px 12px; color: #F5F5F7; selection-background-color: #0A84FF; font-size: 14px; }\n"
        "QComboBox QAbstractItemView { background: #1D1D21; color: #F5F5F7;"
        " selection-background-color: #0A84FF; }\n"
        // A transparent border that focus colours, so a focused list does not shift its rows.
        "QListWidget { background: #141417; border: 1px solid transparent; outline: none; font-size: 18px; "
        "}\n"
        "QListWidget::item { padding: 12px 14px; border-radius: 10px; margin: 1px 0px; }\n"
        "QListWidget::item:selected { background: #0A84FF; color: white; }\n"
        "QListWidget::item:hover:!selected { background: #1D1D21; }\n"
        // Status bar, dialogs, multi-line text, splitter and scrolling
        "QStatusBar { background: #151518; color: #A1A1AA; }\n"
        "QDialog { background: #111113; }\n"
        "QPlainTextEdit { background: #1D1D21; border: 1px solid #2C2C31; border-radius: 10px; color: "
        "#F5F5F7;"
        " padding: 8px 10px; font-size: 15px; }\n"
        "QSplitter::handle { background: #2C2C31; }\n"
        "QSplitter::handle:hover { background: #3E3E45; }\n"
        "QScrollArea { border: none; background: transparent; }\n"
        "QScrollBar:vertical { background: #111113; width: 8px; border-radius: 4px; }\n"
        "QScrollBar::handle:vertical { background: #3A3A3C; border-radius: 4px; min-height: 30px; }\n"
        "QScrollBar::handle:vertical:hover { background: #5A5A5E; }\n"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }\n"
        // Keyboard focus, disabled controls and pop-ups
        "QListWidget:focus { border-color: #0A84FF; }\n"
        "QToolButton:focus, QToolButton#ContactActionButton:focus,"
        " QToolButton#ContactDangerActionButton:focus { border: 1px solid #0A84FF; }\n"
        "QToolButton#ContactPrimaryActionButton:focus, QToolButton#SearchClearButton:focus {"
        " border: 1px solid #F5F5F7; }\n"
        "QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus { border: 1px solid #0A84FF; }\n"
        "QToolButton:disabled { color: #696970; border-color: #1F1F22; background: transparent; }\n"
        "QComboBox::drop-down { border: none; background: transparent; width: 26px; }\n"
        "QComboBox::down-arrow { image: url(:/quillon/common/combo_arrow.png); width: 10px; height: 6px; }\n"
        "QComboBox QAbstractItemView { border: 1px solid #3A3A40; padding: 4px; outline: none; }\n"
        "QComboBox QAbstractItemView::item { padding: 4px 8px; min-height: 22px; }\n"
        // A plain list pop-up: the menu-like one pads the list with bands of the light palette.
        "QComboBox { combobox-popup: 0; }\n"
        "QComboBoxPrivateContainer { background: #1D1D21; border: none; }\n"
        "QMenu { background: #1D1D21; color: #F5F5F7; border: 1px solid #3A3A40; padding: 4px; }\n"
        "QMenu::item { padding: 6px 18px; border-radius: 6px; background: transparent; }\n"
        "QMenu::item:selected { background: #0A84FF; color: white; }\n"
        "QMenu::item:disabled { color: #696970; }\n"
        "QMenu::separator { height: 1px; background: #2C2C31; margin: 4px 8px; }\n"
        "QToolTip { background: #1D1D21; color: #F5F5F7; border: 1px solid #3A3A40; padding: 4px; }\n"
        // Glass variants, only while the window's contactBlur is true
        "QMainWindow[contactBlur=\"true\"], QMainWindow[contactBlur=\"true\"] QWidget#BlurRoot {"
        " background: rgba(17, 17, 19, 55); }\n"
        "QMainWindow[contactBlur=\"true\"] QToolBar { background: rgba(21, 21, 24, 165); }\n"
        "QMainWindow[contactBlur=\"true\"] QWidget#ContactsSidePanel,"
        " QMainWindow[contactBlur=\"true\"] QWidget#ContactsMidPanel,"
        " QMainWindow[contactBlur=\"true\"] QWidget#ContactsDetail,"
        " QMainWindow[contactBlur=\"true\"] QScrollArea#ContactsDetailScroll {"
        " background: rgba(17, 17, 19, 180); }\n"
        "QMainWindow[contactBlur=\"true\"] QListWidget { background: rgba(20, 20, 23, 165); }\n"
        "QMainWindow[contactBlur=\"true\"] QStatusBar { background: rgba(21, 21, 24, 165); }\n");
    // The reference stays valid until the program ends, since the string is a function-local
    // static; C++ also guarantees that it is initialised once, even if several threads make the
    // first call.
    return sheet;
}

}  // namespace quillon
