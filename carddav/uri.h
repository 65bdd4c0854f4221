#pragma once

#include <QString>

#include <optional>

// URL text handling done on text, never through QUrl: QUrl rewrites percent escapes (%7E -> ~), which
// would break exact matching of server hrefs and ETag keys.
namespace quillon {

// The five components of a URI reference (RFC 3986, appendix B). An absent component differs from
// an empty one ("http://h/p?" has an empty query).
struct UriParts {
    std::optional<QString> scheme;
    std::optional<QString> authority;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;
};

// Removes leading blanks and control characters (U+0000..U+0020) and every TAB, CR and LF.
QString clean_reference(const QString& ref);

// Splits a reference into its components (no cleaning, no decoding). Never fails.
UriParts split_uri(const QString& ref);

// Joins components again (RFC 3986, 5.3).
QString join_uri(const UriParts& parts);

// RFC 3986, 5.2.4.
QString remove_dot_segments(const QString& path);

// Resolves a reference against an absolute base URL (RFC 3986, 5.2) on text: percent escapes and
// every other character stay exactly as written. Both texts are cleaned first (clean_reference).
// An empty reference gives the base itself (without its fragment); a full URL keeps its own scheme,
// host and port.
QString resolve_reference(const QString& base, const QString& ref);

// Scheme (lower case), host (lower case, brackets kept for IPv6) and port (the scheme's default port
// when none is written: 80 for http, 443 for https, else -1).
struct Origin {
    QString scheme;
    QString host;
    int port = -1;

    bool valid() const { return !scheme.isEmpty() && !host.isEmpty(); }
    bool operator==(const Origin& o) const { return scheme == o.scheme && host == o.host && port == o.port; }
    bool operator!=(const Origin& o) const { return !(*this == o); }
};

// Origin of an absolute URL; invalid (empty scheme or host) when the URL has none.
// A non-ASCII host is given in its ASCII-compatible form.
Origin origin_of(const QString& url);

// Whether "Authorization" survives a redirect: not to another host; on the same host not to another
// scheme or port, except from http on its default port to https on its default port.
bool redirect_keeps_authorization(const Origin& from, const Origin& to);

// Path component of a URL: the text after scheme and authority up to the first "?" or "#".
QString uri_path(const QString& url);

// The URL as sent: userinfo and fragment removed, a non-ASCII host in its ASCII-compatible
// encoding (RFC 5891), an empty path as "/", characters that may not appear in a URL
// percent-encoded as UTF-8 bytes (a "%" that starts no escape becomes "%25"); existing escapes and
// reserved characters stay. Returns std::nullopt when the URL has no http/https scheme or no host;
// then *error (if given) holds the reason.
std::optional<QString> wire_url(const QString& url, QString* error = nullptr);

}  // namespace quillon
