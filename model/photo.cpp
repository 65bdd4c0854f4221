#include "model/photo.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <array>

#include "model/constants.h"
#include "model/text_util.h"
#include "model/vcard_lines.h"

namespace quillon {

namespace {

// Base64 letter values; kSkip for the other ASCII characters, kPad for "=".
constexpr unsigned char kSkip = 0xFF;
constexpr unsigned char kPad = 0xFE;

constexpr std::array<unsigned char, 128> make_b64_table() {
    std::array<unsigned char, 128> t{};
    for (auto& v : t) {
        v = kSkip;
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        t[static_cast<size_t>(c)] = static_cast<unsigned char>(c - 'A');
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        t[static_cast<size_t>(c)] = static_cast<unsigned char>(c - 'a' + 26);
    }
    for (int c = '0'; c <= '9'; ++c) {
        t[static_cast<size_t>(c)] = static_cast<unsigned char>(c - '0' + 52);
    }
    t['+'] = 62;
    t['/'] = 63;
    t['='] = kPad;
    return t;
}
constexpr std::array<unsigned char, 128> kB64Table = make_b64_table();

bool has_non_ascii(const char16_t* p, const char16_t* end) {
    for (; p != end; ++p) {
        if (*p > 0x7F) {
            return true;
        }
    }
    return false;
}

// The lenient base64 rule, in one place for the decoder and the validity check.
// Writes the bytes to out (room for size * 3 / 4 + 3) when it is not null, and
// gives the number written, or -1 when the text does not decode.
qsizetype lenient_b64_scan(QStringView text, bool skip_non_ascii, char* out) {
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    char* dst = out;
    int quad_pos = 0;
    int pads = 0;
    unsigned acc = 0;  // the letters of the current group, 6 bits each
    for (; p != end; ++p) {
        // Whole groups of four letters, the bulk of any photo, go in one step.
        if (quad_pos == 0) {
            while (end - p >= 4) {
                if ((p[0] | p[1] | p[2] | p[3]) > 0x7F) {
                    break;
                }
                const unsigned v0 = kB64Table[p[0]];
                const unsigned v1 = kB64Table[p[1]];
                const unsigned v2 = kB64Table[p[2]];
                const unsigned v3 = kB64Table[p[3]];
                if ((v0 | v1 | v2 | v3) > 63) {
                    break;
                }
                if (out) {
                    const unsigned group = (v0 << 18) | (v1 << 12) | (v2 << 6) | v3;
                    dst[0] = static_cast<char>(group >> 16);
                    dst[1] = static_cast<char>(group >> 8);
                    dst[2] = static_cast<char>(group);
                    dst += 3;
                }
                p += 4;
            }
            if (p == end) {
                break;
            }
        }
        const char16_t c = *p;
        if (c > 0x7F) {
            if (!skip_non_ascii) {
                return -1;
            }
            continue;
        }
        const unsigned char v = kB64Table[c];
        if (v == kSkip) {
            continue;
        }
        if (v == kPad) {
            // "=" only counts after the second or third letter of a group.
            if (quad_pos >= 2 && quad_pos + ++pads >= 4) {
                // Non-ASCII text fails as a whole, also where it stands after the padding.
                if (!skip_non_ascii && has_non_ascii(p + 1, end)) {
                    return -1;
                }
                if (out) {
                    if (quad_pos == 2) {
                        *dst++ = static_cast<char>(acc >> 4);
                    } else {
                        *dst++ = static_cast<char>(acc >> 10);
                        *dst++ = static_cast<char>(acc >> 2);
                    }
                }
                return dst - out;
            }
            continue;
        }
        pads = 0;
        acc = (acc << 6) | v;
        if (++quad_pos == 4) {
            if (out) {
                dst[0] = static_cast<char>(acc >> 16);
                dst[1] = static_cast<char>(acc >> 8);
                dst[2] = static_cast<char>(acc);
                dst += 3;
            }
            acc = 0;
            quad_pos = 0;
        }
    }
    return quad_pos == 0 ? dst - out : -1;
}

bool is_reserved_device_name(const QString& stem) {
    static const QStringList names = {
        QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
        QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"),
    };
    const QString upper = stem.toUpper();
    if (names.contains(upper)) {
        return true;
    }
    // COM0..COM9 and LPT0..LPT9, also with the superscript digits Windows accepts.
    if (upper.size() == 4 &&
        (upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT")))) {
        const char16_t d = upper.at(3).unicode();
        return (d >= '0' && d <= '9') || d == 0x00B9 || d == 0x00B2 || d == 0x00B3;
    }
    return false;
}

}  // namespace

std::optional<QByteArray> _lenient_b64decode(QStringView text, bool skip_non_ascii) {
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    const qsizetype n = lenient_b64_scan(text, skip_non_ascii, out.data());
    if (n < 0) {
        return std::nullopt;
    }
    out.truncate(n);
    return out;
}

bool _is_lenient_b64(QStringView text) {
    return lenient_b64_scan(text, false, nullptr) >= 0;
}

bool _is_photo_link(QStringView value) {
    // Leading white space only: a trailing one can never be part of the scheme.
    qsizetype begin = 0;
    while (begin < value.size() && is_ws(value[begin].unicode())) {
        ++begin;
    }
    const QStringView t = value.mid(begin);
    auto is_alpha = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (t.isEmpty() || !is_alpha(t.front().unicode())) {
        return false;
    }
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":". Base64 text holds
    // no ":", so it never looks like this.
    qsizetype i = 1;
    while (i < t.size()) {
        const char16_t c = t[i].unicode();
        if (!is_alpha(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') {
            break;
        }
        ++i;
    }
    if (i >= t.size() || t[i] != u':') {
        return false;
    }
    // A data URI carries the picture itself.
    return t.left(i).compare(QLatin1String("data"), Qt::CaseInsensitive) != 0;
}

// The first line that matches ^PHOTO(?:;[^:]*)?:(?P<value>.*)$ without regard to case
// decides, its value trimmed; a data URI gives its payload when that decodes. Matched by
// hand: photo values are long, and a regex over them costs more than the rest of the card.
QString _raw_photo_value(const QStringList& lines) {
    for (const QString& line : lines) {
        if (line.size() < 6 || !line.startsWith(QLatin1String("PHOTO"), Qt::CaseInsensitive)) {
            continue;
        }
        qsizetype colon = -1;
        const QChar next = line.at(5);
        if (next == QLatin1Char(':')) {
            colon = 5;
        } else if (next == QLatin1Char(';')) {
            colon = line.indexOf(QLatin1Char(':'), 6);
        }
        if (colon < 0) {
            continue;
        }
        const QString value = trim_ws(line.mid(colon + 1));
        const QLatin1String marker(";base64,");
        if (value.startsWith(QLatin1String("data:")) && value.contains(marker)) {
            const QString payload = value.mid(value.indexOf(marker) + marker.size());
            return _is_lenient_b64(payload) ? payload : QString();
        }
        return value;
    }
    return QString();
}

QString _extract_photo_b64_from_raw(const QString& vcard_text) {
    return _raw_photo_value(_unfold_vcard_lines(vcard_text));
}

QString _load_photo_b64_from_export(const ContactRecord& contact) {
    if (!contact.photo_b64.isEmpty()) {
        return contact.photo_b64;
    }
    const QString dir = CONTACT_PICS_DIR();
    static const char* const extensions[] = {".png", ".jpg", ".jpeg", ".webp"};
    auto try_name = [&dir](const QString& name) -> QString {
        for (const char* ext : extensions) {
            const QString path = dir + QLatin1Char('/') + name + QLatin1String(ext);
            const QFileInfo info(path);
            if (!info.exists() || info.isDir()) {
                continue;
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError || bytes.isEmpty()) {
                continue;
            }
            return QString::fromLatin1(bytes.toBase64());
        }
        return QString();
    };
    QString found = try_name(sanitize_filename(contact.display_title()));
    if (!found.isEmpty()) {
        return found;
    }
    QSet<QString> seen;
    for (const LabelValue& phone : contact.phones) {
        const QString name = normalize_phone_filename(phone.value);
        if (name.isEmpty() || seen.contains(name)) {
            continue;
        }
        seen.insert(name);
        found = try_name(name);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return QString();
}

QString sanitize_filename(const QString& value, const QString& fallback) {
    thread_local const QRegularExpression forbidden(QStringLiteral("[<>:\"/\\\\|?*\\x00-\\x1F]"));
    QString text = trim_ws(value);
    text.replace(forbidden, QStringLiteral("_"));
    // Runs of white space (the program's set, no-break space included) become one space.
    QString collapsed;
    collapsed.reserve(text.size());
    bool in_ws = false;
    for (const QChar c : text) {
        if (is_ws(c.unicode())) {
            if (!in_ws) {
                collapsed.append(QLatin1Char(' '));
            }
            in_ws = true;
        } else {
            collapsed.append(c);
            in_ws = false;
        }
    }
    qsizetype begin = 0;
    qsizetype end = collapsed.size();
    auto strip = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); };
    while (begin < end && strip(collapsed.at(begin))) {
        ++begin;
    }
    while (end > begin && strip(collapsed.at(end - 1))) {
        --end;
    }
    if (begin == end) {
        return fallback;
    }
    QString result = cp_left(collapsed.mid(begin, end - begin), 120);
    // Windows opens a device for CON, NUL, COM1 ... whatever extension follows, and
    // ignores trailing blanks of the stem, so the stem itself must change.
    qsizetype stem_end = result.indexOf(QLatin1Char('.'));
    if (stem_end < 0) {
        stem_end = result.size();
    }
    qsizetype stem_trim = stem_end;
    while (stem_trim > 0 && result.at(stem_trim - 1) == QLatin1Char(' ')) {
        --stem_trim;
    }
    if (is_reserved_device_name(result.left(stem_trim))) {
        result.insert(stem_trim, QLatin1Char('_'));
        result = cp_left(result, 120);
    }
    return result;
}

QString normalize_phone_filename(const QString& value) {
    if (value.isEmpty()) {
        return QString();
    }
    QString digits;
    for (const char32_t cp : value.toUcs4()) {
        if (QChar::digitValue(cp) >= 0) {
            digits.append(QString::fromUcs4(&cp, 1));
        }
    }
    while (digits.startsWith(QLatin1String("00"))) {
        digits.remove(0, 2);
    }
    if (digits.startsWith(QLatin1String("49")) && digits.size() > 2) {
        digits.replace(0, 2, QStringLiteral("0"));
    }
    return digits;
}

}  // namespace quillon
