/*
 * Hands both calls on to the platform layer, converting Qt types to standard ones and keeping no
 * state.
 */
#include "app_core/windows_shell.h"

#include "app_core/constants.h"
#include "platform/platform.h"

namespace quillon {

void set_windows_app_id() {
    platform::set_app_user_model_id(APP_ID.toStdString());
}

bool set_windows_live_transparency(quintptr window_id, bool enabled) noexcept {
    return platform::set_blur_behind(static_cast<std::uintptr_t>(window_id), enabled);
}

}  // namespace quillon
