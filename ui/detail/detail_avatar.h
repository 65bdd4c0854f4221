#pragma once

// The drawn stand-in for a missing photo: a grey disc with the title's initial.
// Kept apart so the shared avatar painter of the window can take its place.
#include <QPixmap>
#include <QString>

#include "ui/common/avatar.h"  // avatar_initial, shared with the list's avatars

namespace quillon {

// A size x size transparent pixmap with a palette::PLACEHOLDER disc and the initial in palette::TEXT,
// bold, in the application font at point_size, centred.
QPixmap paint_initial_disc(const QString& title, int size, int point_size);

}  // namespace quillon
