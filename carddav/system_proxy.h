#pragma once

#include <string>

// The proxy that the system configuration names for a URL, beyond the standard environment
// variables (which libcurl reads itself): on Windows the Internet settings of the current user.
// Qt-free; the Windows look-up itself is platform::user_proxy_settings (platform/platform.h).
namespace quillon {

// True when one of the proxy environment variables that libcurl reads for this scheme is set
// (http: "http_proxy"; https: "https_proxy"/"HTTPS_PROXY"; both: "all_proxy"/"ALL_PROXY").
bool proxy_env_set_for(const std::string& scheme);

// The proxy of a Windows proxy setting ("host:port", or "http=h:p;https=h:p;...") for a scheme,
// "" when the setting names none for it. A per-scheme list without an entry for the scheme gives "".
std::string proxy_for_scheme(const std::string& setting, const std::string& scheme);

// Whether a host is on a Windows bypass list ("*.example.com;<local>;10.*", separated by ";" or
// blanks, "*" as wildcard, "<local>" for host names without a dot). Compares without regard to case.
bool proxy_bypassed(const std::string& bypass_list, const std::string& host);

// The proxy URL ("http://host:port") that the current user's Windows Internet settings give for
// this scheme and host, "" for a direct connection. Always "" outside Windows.
std::string windows_proxy_for(const std::string& scheme, const std::string& host);

}  // namespace quillon
