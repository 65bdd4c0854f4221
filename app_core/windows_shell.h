#pragma once

// Windows shell integration; both are harmless no-ops elsewhere.
#include <QtGlobal>

namespace quillon {

// Gives the process its explicit application user model id APP_ID. Failures are ignored.
void set_windows_app_id();

// Switches the blur-behind accent of a top-level window on or off. window_id is
// QWidget::winId(). True when the Windows call reported success; false on failure
// and on every other platform.
bool set_windows_live_transparency(quintptr window_id, bool enabled) noexcept;

}  // namespace quillon
