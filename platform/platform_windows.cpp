/*
 * Carries out the platform functions with Win32 calls, converting between the UTF-8 of the
 * interface and the UTF-16 of Windows at each call. Some exports are looked up by name at run time
 * through resolve_as; when one is missing, its caller does nothing or returns false or empty
 * settings. The remaining calls are linked directly. Failures reach the caller as return values or
 * fallback texts, or are dropped where the function returns nothing.
 */
#include "platform/platform.h"

#include <windows.h>

#include <vector>

namespace quillon::platform {

namespace {

// Converts in two passes: the first call, with no buffer, returns the byte count, the second fills
// a string of exactly that size. As the length is passed explicitly, no terminator is counted.
// Empty input returns early because the API treats a zero length as an error.
std::string to_utf8(const std::wstring& w) {
    if (w.empty()) {
        return std::string();
    }
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return std::string();
    }
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The same two passes in the other direction; here n counts UTF-16 units, so the three bytes of
// "€" become one unit. Invalid UTF-8 is replaced rather than refused, since no error flag is
// passed.
std::wstring to_wide(const std::string& s) {
    if (s.empty()) {
        return std::wstring();
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) {
        return std::wstring();
    }
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// Resolves an export by name; the DLL stays loaded for the life of the process.
FARPROC resolve(const wchar_t* dll, const char* name) {
    // A module already in the process is used as it is; LoadLibraryW runs only when there is none,
    // and nothing frees it, so resolved pointers stay valid.
    HMODULE module = GetModuleHandleW(dll);
    if (module == nullptr) {
        module = LoadLibraryW(dll);
    }
    return module == nullptr ? nullptr : GetProcAddress(module, name);
}

// Fn must match the export's real signature, WINAPI included, because the cast checks nothing. A
// null result stays null, and callers test for it before calling.
template <typename Fn>
Fn resolve_as(const wchar_t* dll, const char* name) {
    // FARPROC to a concrete function type goes through void(*)() to keep -Wcast-function-type quiet.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(resolve(dll, name)));
}

// Undocumented user32 records of SetWindowCompositionAttribute.
struct AccentPolicy {
    std::int32_t accent_state;
    std::int32_t accent_flags;
    std::uint32_t gradient_color;
    std::int32_t animation_id;
};
static_assert(sizeof(AccentPolicy) == 16, "user32 expects a 16-byte accent policy");

// WINHTTP_CURRENT_USER_IE_PROXY_CONFIG, declared here: winhttp.dll is loaded at run time, so no
// import library is needed and a system without it just goes direct.
struct IeProxyConfig {
    // Field order and types must match the Windows structure, as the call fills it by layout. The
    // first two fields are received but not passed on, since ProxySettings holds only a proxy and
    // a bypass list.
    BOOL auto_detect;
    LPWSTR auto_config_url;
    LPWSTR proxy;
    LPWSTR proxy_bypass;
};

struct WindowCompositionAttributeData {
    std::int32_t attribute;
    void* data;
    std::size_t size;
};

constexpr std::int32_t kAccentDisabled = 0;
constexpr std::int32_t kAccentBlurBehind = 3;
constexpr std::int32_t kAttributeAccentPolicy = 19;

}  // namespace

std::string executable_dir() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            return ".";
        }
        // A truncated path is reported as n equal to the buffer size, so only a smaller n means
        // the whole path fitted. Otherwise the buffer doubles and the call is repeated.
        if (n < buf.size()) {
            std::wstring path(buf.data(), n);
            const auto slash = path.find_last_of(L"\\/");
            if (slash == std::wstring::npos) {
                return ".";
            }
            // Keep the separator of a drive root ("D:\").
            if (slash == 2 && path[1] == L':') {
                // For "D:\q.exe" the separator is at index 2 and "D:\" is returned; a bare "D:"
                // would mean the current folder of that drive. "D:\apps\q.exe" gives "D:\apps"
                // below.
                return to_utf8(path.substr(0, 3));
            }
            return to_utf8(path.substr(0, slash));
        }
        buf.resize(buf.size() * 2);
    }
}

std::string current_user_name() {
    wchar_t buf[257];
    DWORD size = sizeof(buf) / sizeof(buf[0]);
    // On success size includes the terminator: "anna" gives 5, so size - 1 is the name's length
    // and a size of 1 is an empty name.
    if (GetUserNameW(buf, &size) && size > 1) {
        return to_utf8(std::wstring(buf, size - 1));
    }
    const DWORD session = WTSGetActiveConsoleSessionId();
    return "session" + std::to_string(static_cast<unsigned long>(session));
}

void set_app_user_model_id(const std::string& app_id) {
    using Fn = HRESULT(WINAPI*)(PCWSTR);
    const Fn fn = resolve_as<Fn>(L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID");
    if (fn != nullptr) {
        const std::wstring id = to_wide(app_id);
        fn(id.c_str());
    }
}

bool set_blur_behind(std::uintptr_t window, bool enabled) {
    // data only points at policy, so policy has to outlive the call below.
    AccentPolicy policy{enabled ? kAccentBlurBehind : kAccentDisabled, 0, 0, 0};
    WindowCompositionAttributeData data{kAttributeAccentPolicy, &policy, sizeof(policy)};
    using Fn = BOOL(WINAPI*)(HWND, WindowCompositionAttributeData*);
    const Fn fn = resolve_as<Fn>(L"user32.dll", "SetWindowCompositionAttribute");
    if (fn == nullptr) {
        return false;
    }
    return fn(reinterpret_cast<HWND>(window), &data) != 0;
}

void show_info_message(const std::string& caption, const std::string& text) {
    using Fn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    const Fn fn = resolve_as<Fn>(L"user32.dll", "MessageBoxW");
    if (fn != nullptr) {
        const std::wstring wtext = to_wide(text);
        const std::wstring wcaption = to_wide(caption);
        // MessageBoxW takes the text before the caption, the reverse of this function's
        // parameters, and returns only once the box is closed.
        fn(nullptr, wtext.c_str(), wcaption.c_str(), MB_OK | MB_ICONINFORMATION);
    }
}

bool process_is_running(std::int64_t pid) {
    // Checked before the cast to DWORD, which would otherwise turn 4294967297 into process id 1.
    if (pid <= 0 || pid > 0xFFFFFFFFLL) {
        return false;
    }
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        return false;
    }
    // A process handle becomes signalled when the process ends, and an ended process can still be
    // opened while someone holds a handle to it. A zero wait therefore tells them apart: a timeout
    // means it is still running.
    const DWORD wait = WaitForSingleObject(process, 0);
    CloseHandle(process);
    return wait == WAIT_TIMEOUT;
}

ProxySettings user_proxy_settings() {
    using GetIeProxyConfig = BOOL(WINAPI*)(IeProxyConfig*);
    const auto get = resolve_as<GetIeProxyConfig>(L"winhttp.dll", "WinHttpGetIEProxyConfigForCurrentUser");
    ProxySettings out;
    // Zeroed so that strings the call leaves unset are null, which the checks below rely on.
    IeProxyConfig cfg = {};
    if (get == nullptr || !get(&cfg)) {
        return out;
    }
    if (cfg.proxy != nullptr) {
        out.proxy = to_utf8(cfg.proxy);
    }
    if (cfg.proxy_bypass != nullptr) {
        out.bypass = to_utf8(cfg.proxy_bypass);
    }
    // The caller owns these strings and must release them with GlobalFree, including the
    // configuration URL that is never read here.
    for (LPWSTR text : {cfg.auto_config_url, cfg.proxy, cfg.proxy_bypass}) {
        if (text != nullptr) {
            GlobalFree(text);
        }
    }
    return out;
}

bool open_folder_in_shell(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const std::wstring wpath = to_wide(path);
    // The path is the file argument, never part of a command line.
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", wpath.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW returns a number rather than a real handle: values above 32 mean success,
    // lower ones are error codes.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool start_detached_hidden(const std::string& program, const std::vector<std::string>& args,
                           const std::string& working_dir) {
    const std::wstring wprogram = to_wide(program);
    const std::wstring wdir = to_wide(working_dir);
    // The program's path goes first because the started program expects its own name as argument
    // zero.
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    const std::wstring cmd = to_wide(windows_command_line(all));
    // CreateProcessW may write into the command line, so it gets its own buffer.
    std::vector<wchar_t> cmdline(cmd.begin(), cmd.end());
    cmdline.push_back(L'\0');
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // Without this flag wShowWindow is ignored and the hidden state would not be requested.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    // The full program path is given, so no search order (current folder first) decides what runs.
    if (!CreateProcessW(wprogram.c_str(), cmdline.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        wdir.empty() ? nullptr : wdir.c_str(), &si, &pi)) {
        return false;
    }
    // Closing both handles does not end the process; keeping them open would leak two handles per
    // start.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

}  // namespace quillon::platform
