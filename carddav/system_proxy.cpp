#include "carddav/system_proxy.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace quillon {

namespace {

std::string lower(std::string s) {
    // tolower is undefined for negative values, so a non-ASCII byte has to pass through unsigned
    // char.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A variable set to the empty string counts as not set.
bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

std::vector<std::string> split_any(const std::string& s, const std::string& seps) {
    std::vector<std::string> out;
    std::string cur;
    for (const char c : s) {
        if (seps.find(c) != std::string::npos) {
            // Runs of separators, and separators at either end, give no empty entries.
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
    // star is the last "*" seen and mark the text position up to which it has matched. On a
    // mismatch the scan returns there and the star takes one more character: for "*.b" on "a.b.b"
    // it grows from nothing to "a.b".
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

// The first entry for the scheme wins. Only the entry's key is lowered, so scheme must come in
// lower case. "http=a:1;https=b:2" gives "b:2" for https.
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
    // An IPv6 host loses its URL brackets, so that "[::1]" matches the list entry "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    for (const std::string& entry : split_any(bypass_list, "; \t\r\n")) {
        const std::string e = lower(entry);
        if (e == "<local>") {
            // The colon test keeps an IPv6 address, which has no dot either, from passing as a
            // local name.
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

std::string windows_proxy_for(const std::string& scheme, const std::string& host) {
    const platform::ProxySettings settings = platform::user_proxy_settings();
    std::string chosen = proxy_for_scheme(settings.proxy, scheme);
    if (chosen.empty() || proxy_bypassed(settings.bypass, host)) {
        return std::string();
    }
    if (chosen.find("://") == std::string::npos) {
        chosen = "http://" + chosen;
    }
    return chosen;
}

}  // namespace quillon
