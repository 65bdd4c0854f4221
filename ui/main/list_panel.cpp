/*
 * Sets up the frameless, word-wrapping list widget that two of the main window's panes share.
 */
#include "ui/main/list_panel.h"

namespace quillon {

ListPanel::ListPanel() : QListWidget(nullptr) {
    setFrameShape(QFrame::NoFrame);
    setSpacing(4);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(true);
}

}  // namespace quillon
