/*
 * Splits, resolves and rewrites URLs as plain text. split_uri cuts a reference into UriParts;
 * resolve_reference, origin_of and wire_url first run clean_reference and then work on those
 * parts, and join_uri turns parts back into text. origin_of and wire_url divide the authority
 * further with split_authority and share port_text_ok and ace_host. Percent escapes are not
 * decoded anywhere, and only wire_url adds new ones. No state is kept between calls.
 */
#include "carddav/uri.h"

#include <QUrl>

#include "carddav/client_texts.h"

namespace quillon {

namespace {

// A scheme has to begin with a letter, so in "1a:b" the colon is ordinary text and the whole
// reference becomes a path.
bool is_scheme_text(const QString& s) {
    if (s.isEmpty())
        return false;
    const QChar c0 = s.at(0);
    if (!((c0 >= u'a' && c0 <= u'z') || (c0 >= u'A' && c0 <= u'Z')))
        return false;
    for (const QChar c : s) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'+' || c == u'-' || c == u'.';
        if (!ok)
            return false;
    }
    return true;
}

bool is_hex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Characters that may appear in a URL as they are (RFC 3986 unreserved and reserved), besides "%".
bool is_url_char(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
        case u'-':
        case u'.':
        case u'_':
        case u'~':
        case u':':
        case u'/':
        case u'?':
        case u'#':
        case u'[':
        case u']':
        case u'@':
        case u'!':
        case u'$':
        case u'&':
        case u'\'':
        case u'(':
        case u')':
        case u'*':
        case u'+':
        case u',':
        case u';':
        case u'=':
            return true;
        default:
            return false;
    }
}

// Existing escapes pass through, so encoding a text twice changes nothing more: "%7E" stays, "50%"
// becomes "50%25" and "é" becomes "%C3%A9".
QString percent_encode_illegal(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'%') {
            if (i + 2 < text.size() && is_hex(text.at(i + 1)) && is_hex(text.at(i + 2)))
                out += c;
            else
                out += QStringLiteral("%25");
            continue;
        }
        if (is_url_char(c.unicode())) {
            out += c;
            continue;
        }
        // Encode the whole code point (a surrogate pair together) as UTF-8 bytes.
        qsizetype n = 1;
        // Half of a surrogate pair has no UTF-8 form of its own, so both halves are converted in
        // one step.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            n = 2;
        const QByteArray utf8 = text.mid(i, n).toUtf8();
        // Without the unsigned cast a byte above 0x7F could turn negative and print as more than
        // two digits. The padding gives a byte below 16 its leading zero.
        for (const char b : utf8)
            out +=
                u'%' + QString::number(static_cast<unsigned char>(b), 16).toUpper().rightJustified(2, u'0');
        // The loop adds one itself, so only the second half of a pair is skipped here.
        i += n - 1;
    }
    return out;
}

// has_port with an empty port means that a colon was written without digits, as in "h:".
struct Authority {
    QString userinfo;
    bool has_userinfo = false;
    QString host;
    QString port;  // digits as written, "" when none
    bool has_port = false;
};

Authority split_authority(const QString& authority) {
    Authority a;
    QString rest = authority;
    // The last "@" ends the userinfo, so "a@b@h" gives the userinfo "a@b" and the host "h".
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0) {
        a.has_userinfo = true;
        a.userinfo = rest.left(at);
        rest = rest.mid(at + 1);
    }
    // The colons inside an IPv6 address must not be taken for the port separator, so the closing
    // bracket is found first: "[::1]:8443" gives the host "[::1]" and the port "8443".
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0) {
            a.host = rest;
            return a;
        }
        a.host = rest.left(close + 1);
        rest = rest.mid(close + 1);
        if (rest.startsWith(u':')) {
            a.has_port = true;
            a.port = rest.mid(1);
        } else if (!rest.isEmpty()) {
            a.host += rest;  // junk after the bracket: leave it in the host, which then fails
        }
        return a;
    }
    const qsizetype colon = rest.lastIndexOf(u':');
    if (colon >= 0) {
        a.has_port = true;
        a.host = rest.left(colon);
        a.port = rest.mid(colon + 1);
    } else {
        a.host = rest;
    }
    return a;
}

int default_port(const QString& scheme) {
    if (scheme == u"http")
        return 80;
    if (scheme == u"https")
        return 443;
    return -1;
}

bool is_ascii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

// ASCII-compatible host, "" when it cannot be converted.
QString ace_host(const QString& host) {
    // A bracketed address is not a domain name and skips the conversion.
    if (is_ascii(host) || host.startsWith(u'['))
        return host;
    // toAce returns an empty array for a name it cannot convert; both callers treat the empty host
    // as a failure.
    return QString::fromLatin1(QUrl::toAce(host));
}

// *value is written only on success, where -1 stands for no port given.
bool port_text_ok(const QString& port, int* value) {
    if (port.isEmpty()) {
        *value = -1;
        return true;
    }
    // toInt alone would also accept a sign, as in "+80", so each character is checked first.
    for (const QChar c : port)
        if (c < u'0' || c > u'9')
            return false;
    bool ok = false;
    const int v = port.toInt(&ok);
    // toInt fails on numbers beyond the int range; the second test catches those that fit an int
    // but exceed the highest port, such as 70000.
    if (!ok || v > 65535)
        return false;
    *value = v;
    return true;
}

}  // namespace

QString clean_reference(const QString& ref) {
    qsizetype start = 0;
    // Only leading blanks go. A space further on stays, and wire_url later writes it as "%20" in a
    // path or query.
    while (start < ref.size() && ref.at(start).unicode() <= 0x20)
        ++start;
    QString out;
    out.reserve(ref.size() - start);
    for (qsizetype i = start; i < ref.size(); ++i) {
        const QChar c = ref.at(i);
        if (c == u'\t' || c == u'\r' || c == u'\n')
            continue;
        out += c;
    }
    return out;
}

UriParts split_uri(const QString& ref) {
    UriParts p;
    qsizetype pos = 0;
    // Whichever of these characters comes first decides whether there can be a scheme. "a/b:c"
    // stops at the slash, so its colon belongs to the path.
    const qsizetype stop = [&] {
        for (qsizetype i = 0; i < ref.size(); ++i) {
            const QChar c = ref.at(i);
            if (c == u':' || c == u'/' || c == u'?' || c == u'#')
                return i;
        }
        return ref.size();
    }();
    if (stop < ref.size() && ref.at(stop) == u':' && is_scheme_text(ref.left(stop))) {
        p.scheme = ref.left(stop);
        pos = stop + 1;
    }
    if (ref.mid(pos, 2) == u"//") {
        qsizetype end = pos + 2;
        while (end < ref.size() && ref.at(end) != u'/' && ref.at(end) != u'?' && ref.at(end) != u'#')
            ++end;
        p.authority = ref.mid(pos + 2, end - pos - 2);
        pos = end;
    }
    qsizetype end = pos;
    while (end < ref.size() && ref.at(end) != u'?' && ref.at(end) != u'#')
        ++end;
    p.path = ref.mid(pos, end - pos);
    pos = end;
    if (pos < ref.size() && ref.at(pos) == u'?') {
        end = pos + 1;
        while (end < ref.size() && ref.at(end) != u'#')
            ++end;
        p.query = ref.mid(pos + 1, end - pos - 1);
        pos = end;
    }
    if (pos < ref.size() && ref.at(pos) == u'#')
        p.fragment = ref.mid(pos + 1);
    return p;
}

QString join_uri(const UriParts& p) {
    QString out;
    if (p.scheme)
        out += *p.scheme + u':';
    if (p.authority)
        out += QStringLiteral("//") + *p.authority;
    out += p.path;
    if (p.query)
        out += u'?' + *p.query;
    if (p.fragment)
        out += u'#' + *p.fragment;
    return out;
}

QString remove_dot_segments(const QString& path) {
    QString in = path;
    QString out;
    // Every pass shortens the input, so the loop ends. For "/a/b/../c" the output grows to "/a/b",
    // the ".." cuts it back to "/a", and "/c" is then added to give "/a/c".
    while (!in.isEmpty()) {
        if (in.startsWith(QStringLiteral("../"))) {
            in.remove(0, 3);
        } else if (in.startsWith(QStringLiteral("./"))) {
            in.remove(0, 2);
        } else if (in.startsWith(QStringLiteral("/./"))) {
            // Only two characters go, because the second slash has to start the next segment.
            in.remove(0, 2);
        } else if (in == u"/.") {
            in = QStringLiteral("/");
        } else if (in.startsWith(QStringLiteral("/../")) || in == u"/..") {
            in = in.size() == 3 ? QStringLiteral("/") : in.mid(3);
            // The last segment leaves the output together with its slash. A ".." with nothing left
            // to remove leaves the output empty, so a path cannot climb above its root.
            const qsizetype last = out.lastIndexOf(u'/');
            out.truncate(last < 0 ? 0 : last);
        } else if (in == u"." || in == u"..") {
            in.clear();
        } else {
            // A segment moves with its leading slash but without the one that follows. The search
            // starts at 1 there, as otherwise it would find the leading slash and move nothing.
            qsizetype next = in.indexOf(u'/', in.startsWith(u'/') ? 1 : 0);
            if (next < 0)
                next = in.size();
            out += in.left(next);
            in.remove(0, next);
        }
    }
    return out;
}

QString resolve_reference(const QString& base_text, const QString& ref_text) {
    const UriParts b = split_uri(clean_reference(base_text));
    const UriParts r = split_uri(clean_reference(ref_text));
    UriParts t;
    if (r.scheme) {
        t.scheme = r.scheme;
        t.authority = r.authority;
        t.path = remove_dot_segments(r.path);
        t.query = r.query;
    } else {
        if (r.authority) {
            t.authority = r.authority;
            t.path = remove_dot_segments(r.path);
            t.query = r.query;
        } else {
            if (r.path.isEmpty()) {
                t.path = b.path;
                // A query that is present but empty still replaces that of the base, so the
                // reference "?" drops the base's query while "" keeps it.
                t.query = r.query ? r.query : b.query;
            } else {
                if (r.path.startsWith(u'/')) {
                    t.path = remove_dot_segments(r.path);
                } else {
                    QString merged;
                    if (b.authority && b.path.isEmpty()) {
                        merged = u'/' + r.path;
                    } else {
                        // The reference replaces what follows the last slash of the base: "/a/b"
                        // with "c" gives "/a/c", and "/a/b/" with "c" gives "/a/b/c".
                        const qsizetype last = b.path.lastIndexOf(u'/');
                        merged = (last < 0 ? QString() : b.path.left(last + 1)) + r.path;
                    }
                    t.path = remove_dot_segments(merged);
                }
                t.query = r.query;
            }
            t.authority = b.authority;
        }
        t.scheme = b.scheme;
    }
    t.fragment = r.fragment;
    return join_uri(t);
}

Origin origin_of(const QString& url) {
    const UriParts p = split_uri(clean_reference(url));
    Origin o;
    // Each early return leaves the origin empty, so valid() is false for it.
    if (!p.scheme || !p.authority)
        return o;
    const Authority a = split_authority(*p.authority);
    const QString scheme = p.scheme->toLower();
    int port = -1;
    if (!port_text_ok(a.port, &port))
        return o;
    const QString host = ace_host(a.host).toLower();
    if (host.isEmpty())
        return o;
    o.scheme = scheme;
    o.host = host;
    o.port = port < 0 ? default_port(scheme) : port;
    return o;
}

bool redirect_keeps_authorization(const Origin& from, const Origin& to) {
    if (from.host != to.host)
        return false;
    // This upgrade changes both scheme and port, so the comparison below would refuse it.
    if (from.scheme == u"http" && from.port == 80 && to.scheme == u"https" && to.port == 443)
        return true;
    return from.scheme == to.scheme && from.port == to.port;
}

// The text is not cleaned first, unlike in origin_of and wire_url.
QString uri_path(const QString& url) {
    return split_uri(url).path;
}

std::optional<QString> wire_url(const QString& url, QString* error) {
    // The reason is stored only if the caller passed a pointer, and *error stays untouched on
    // success.
    auto fail = [&](const QString& why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const UriParts p = split_uri(clean_reference(url));
    if (!p.scheme)
        return fail(client_text(QStringLiteral("Ungültige URL (kein Schema): %1"),
                                QStringLiteral("Invalid URL (no scheme): %1"))
                        .arg(url));
    const QString scheme = p.scheme->toLower();
    if (scheme != u"http" && scheme != u"https")
        return fail(client_text(QStringLiteral("Nicht unterstütztes URL-Schema \"%1\": %2"),
                                QStringLiteral("Unsupported URL scheme \"%1\": %2"))
                        .arg(*p.scheme, url));
    if (!p.authority)
        return fail(client_text(QStringLiteral("Ungültige URL (kein Host): %1"),
                                QStringLiteral("Invalid URL (no host): %1"))
                        .arg(url));
    const Authority a = split_authority(*p.authority);
    if (a.host.isEmpty())
        return fail(client_text(QStringLiteral("Ungültige URL (kein Host): %1"),
                                QStringLiteral("Invalid URL (no host): %1"))
                        .arg(url));
    int port = -1;
    if (!port_text_ok(a.port, &port))
        return fail(
            client_text(QStringLiteral("Ungültige URL (Port): %1"), QStringLiteral("Invalid URL (port): %1"))
                .arg(url));
    const QString host = ace_host(a.host);
    if (host.isEmpty())
        return fail(
            client_text(QStringLiteral("Ungültiger Hostname: %1"), QStringLiteral("Invalid host name: %1"))
                .arg(a.host));
    // ace_host returns an ASCII host unchecked, so characters that have no place in a host name
    // are refused here.
    for (const QChar c : host) {
        if (c.unicode() <= 0x20 || c == u'%' || c == u'\\' || c == u'/')
            return fail(client_text(QStringLiteral("Ungültiger Hostname: %1"),
                                    QStringLiteral("Invalid host name: %1"))
                            .arg(a.host));
    }
    QString out = scheme + QStringLiteral("://") + host;
    if (a.has_port && !a.port.isEmpty())
        out += u':' + a.port;
    out += p.path.isEmpty() ? QStringLiteral("/") : percent_encode_illegal(p.path);
    if (p.query)
        out += u'?' + percent_encode_illegal(*p.query);
    return out;
}

}  // namespace quillon
