#pragma once

// Toolbar and button icons painted at run time in the palette's colours; no image files.
#include <QIcon>
#include <QString>

namespace quillon {

// One symbol (an emoji) centred in a transparent size x size square.
QIcon make_toolbar_icon(const QString& symbol, int size = 26);

// The settings gear: eight spokes around a light disc with a blue hub.
QIcon make_gear_icon(int size = 26);

}  // namespace quillon
