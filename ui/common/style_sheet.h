#pragma once

#include <QString>

namespace quillon {

// The main style sheet of the whole application (the window and every dialog opened on it).
const QString& main_style_sheet();

}  // namespace quillon
