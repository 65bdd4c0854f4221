#include "carddav/system_proxy.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quillon {

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

std::vector<std::string> split_any(const std::string& s, const std::string& seps) {
    std::vector<std::string> out;
    std::string cur;
    for (const char c : s) {
        if (seps.find(c) != std::string::npos) {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// "*" matches any run of characters; everything else compares as is.
bool wildcard_match(const std::string& pattern, const std::string& text) {
    size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == text[t] || pattern[p] == '?')) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool proxy_env_set_for(const std::string& scheme) {
    if (env_set("all_proxy") || env_set("ALL_PROXY"))
        return true;
    // libcurl ignores upper-case HTTP_PROXY (it may come from a CGI request header).
    if (scheme == "http")
        return env_set("http_proxy");
    if (scheme == "https")
        return env_set("https_proxy") || env_set("HTTPS_PROXY");
    return false;
}

std::string proxy_for_scheme(const std::string& setting, const std::string& scheme) {
    const std::vector<std::string> entries = split_any(setting, "; \t");
    if (entries.empty())
        return std::string();
    bool per_scheme = false;
    for (const std::string& e : entries) {
        const size_t eq = e.find('=');
        if (eq == std::string::npos)
            continue;
        per_scheme = true;
        if (lower(e.substr(0, eq)) == scheme)
            return e.substr(eq + 1);
    }
    return per_scheme ? std::string() : entries.front();
}

bool proxy_bypassed(const std::string& bypass_list, const std::string& host_in) {
    std::string host = lower(host_in);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    for (const std::string& entry : split_any(bypass_list, "; \t\r\n")) {
        const std::string e = lower(entry);
        if (e == "<local>") {
            if (host.find('.') == std::string::npos && host.find(':') == std::string::npos)
                return true;
            continue;
        }
        // An entry may carry a scheme ("http://h"); the host part decides.
        const size_t sep = e.find("://");
        const std::string pattern = sep == std::string::npos ? e : e.substr(sep + 3);
        if (wildcard_match(pattern, host))
            return true;
    }
    return false;
}

#ifdef _WIN32

namespace {

struct IeProxyConfig {
    BOOL fAutoDetect;
    LPWSTR lpszAutoConfigUrl;
    LPWSTR lpszProxy;
    LPWSTR lpszProxyBypass;
};

using GetIeProxyConfig = BOOL(WINAPI*)(IeProxyConfig*);

std::string narrow(LPCWSTR w) {
    if (!w)
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace

std::string windows_proxy_for(const std::string& scheme, const std::string& host) {
    // Loaded at run time: no import library needed, and a system without it just goes direct.
    HMODULE lib = LoadLibraryW(L"winhttp.dll");
    if (!lib)
        return std::string();
    auto get = reinterpret_cast<GetIeProxyConfig>(
        reinterpret_cast<void*>(GetProcAddress(lib, "WinHttpGetIEProxyConfigForCurrentUser")));
    std::string proxy, bypass;
    IeProxyConfig cfg = {};
    if (get && get(&cfg)) {
        proxy = narrow(cfg.lpszProxy);
        bypass = narrow(cfg.lpszProxyBypass);
        for (LPWSTR s : {cfg.lpszAutoConfigUrl, cfg.lpszProxy, cfg.lpszProxyBypass})
            if (s)
                GlobalFree(s);
    }
    FreeLibrary(lib);
    std::string chosen = proxy_for_scheme(proxy, scheme);
    if (chosen.empty() || proxy_bypassed(bypass, host))
        return std::string();
    if (chosen.find("://") == std::string::npos)
        chosen = "http://" + chosen;
    return chosen;
}

#else

std::string windows_proxy_for(const std::string&, const std::string&) {
    return std::string();
}

#endif

}  // namespace quillon
