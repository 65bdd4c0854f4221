#pragma once

#include <functional>
#include <utility>

namespace quillon {

// The window's edit flag. Every assignment tells the listener (the synchronisation holds a
// result back while the editor is open), so no writer of the flag can forget to.
class EditModeFlag {
  public:
    using Listener = std::function<void(bool editing)>;

    EditModeFlag& operator=(bool editing) {
        value_ = editing;
        if (listener_)
            listener_(editing);
        return *this;
    }
    operator bool() const { return value_; }  // NOLINT: reads like the plain flag it replaces

    void set_listener(Listener listener) { listener_ = std::move(listener); }

  private:
    bool value_ = false;
    Listener listener_;
};

}  // namespace quillon
