#pragma once

// The per-OS layer: one header, a Linux and a Windows source chosen by the build.
// Qt-free on purpose, so the Windows source can be syntax-checked with a cross compiler.
// Texts are UTF-8. Nothing here throws.
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::platform {

// Absolute folder of the running executable, UTF-8; works before any Qt object exists.
std::string executable_dir();

// Name of the logged-in user (Windows: GetUserNameW; Linux: the passwd entry of the
// real uid, else the uid as digits). Never empty.
std::string current_user_name();

// Gives the process an explicit application user model id (Windows taskbar).
// No-op elsewhere; failures are ignored.
void set_app_user_model_id(const std::string& app_id);

// Blur-behind accent of a top-level window (window = the native handle, QWidget::winId()).
// True when the Windows call reported success; always false elsewhere.
bool set_blur_behind(std::uintptr_t window, bool enabled);

// A modal information box with one OK button, usable before any GUI toolkit exists.
// Linux: one line "caption: text" on standard error. Failures are ignored.
void show_info_message(const std::string& caption, const std::string& text);

// True when a process with this id exists and has not ended; false on any error.
bool process_is_running(std::int64_t pid);

// The current user's proxy settings as the system holds them: Windows: the Internet settings
// (WinHTTP), proxy "host:port" or "http=h:p;https=h:p;...", bypass "*.example.com;<local>";
// both empty for none, on a failure and elsewhere.
struct ProxySettings {
    std::string proxy;
    std::string bypass;
};
ProxySettings user_proxy_settings();

// Opens a folder in the desktop's file manager, as a double click would (Windows:
// ShellExecuteW "open"; Linux: xdg-open, started without a shell, the path as one
// argument). True when the request was handed over.
bool open_folder_in_shell(const std::string& path);

// Starts a program detached in working_dir (empty: our own), asking for a hidden window and
// no console, inheriting no handles; the process is neither waited for nor tracked.
// True when the process was created.
bool start_detached_hidden(const std::string& program, const std::vector<std::string>& args,
                           const std::string& working_dir);

// Joins arguments into one Windows command line that the C runtime's parser splits back
// into exactly these arguments (an empty one included). Pure, the same on every OS.
std::string windows_command_line(const std::vector<std::string>& args);

}  // namespace quillon::platform
