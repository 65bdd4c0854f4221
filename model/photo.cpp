#include "model/photo.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include "model/constants.h"
#include "model/text_util.h"
#include "model/vcard_lines.h"

namespace quillon {

namespace {

int b64_value(char16_t c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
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

std::optional<QByteArray> _lenient_b64decode(const QString& text, bool skip_non_ascii) {
    // Non-ASCII text fails as a whole, also where it stands after the padding that ends the data.
    if (!skip_non_ascii) {
        for (const QChar qc : text) {
            if (qc.unicode() > 0x7F) {
                return std::nullopt;
            }
        }
    }
    QByteArray out;
    out.reserve(text.size() * 3 / 4 + 3);
    int quad_pos = 0;
    int pads = 0;
    unsigned left = 0;  // bits carried over from the previous letter
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c > 0x7F) {
            continue;  // only reached when skip_non_ascii
        }
        if (c == '=') {
            // "=" only counts after the second or third letter of a group.
            if (quad_pos >= 2 && quad_pos + ++pads >= 4) {
                return out;
            }
            continue;
        }
        const int v = b64_value(c);
        if (v < 0) {
            continue;
        }
        pads = 0;
        switch (quad_pos) {
            case 0:
                left = static_cast<unsigned>(v);
                quad_pos = 1;
                break;
            case 1:
                out.append(static_cast<char>((left << 2) | (static_cast<unsigned>(v) >> 4)));
                left = static_cast<unsigned>(v) & 0x0F;
                quad_pos = 2;
                break;
            case 2:
                out.append(static_cast<char>((left << 4) | (static_cast<unsigned>(v) >> 2)));
                left = static_cast<unsigned>(v) & 0x03;
                quad_pos = 3;
                break;
            default:
                out.append(static_cast<char>((left << 6) | static_cast<unsigned>(v)));
                left = 0;
                quad_pos = 0;
                break;
        }
    }
    if (quad_pos != 0) {
        return std::nullopt;
    }
    return out;
}

bool _is_photo_link(const QString& value) {
    const QString t = trim_ws(value);
    return t.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

QString _extract_photo_b64_from_raw(const QString& vcard_text) {
    thread_local const QRegularExpression photo_line(QStringLiteral("^PHOTO(?:;[^:]*)?:(?P<value>.*)$"),
                                                     QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = _unfold_vcard_lines(vcard_text);
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = photo_line.match(line);
        if (!m.hasMatch()) {
            continue;
        }
        const QString value = trim_ws(m.captured(QStringLiteral("value")));
        // A link is handed back as it is; the reader tells it apart with _is_photo_link.
        if (value.isEmpty() || _is_photo_link(value)) {
            return value;
        }
        const QLatin1String marker(";base64,");
        if (value.startsWith(QLatin1String("data:")) && value.contains(marker)) {
            const QString payload = value.mid(value.indexOf(marker) + marker.size());
            return _lenient_b64decode(payload) ? payload : QString();
        }
        return value;
    }
    return QString();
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

std::optional<QPixmap> decode_photo(const QString& photo_b64) {
    if (photo_b64.isEmpty() || _is_photo_link(photo_b64)) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = _lenient_b64decode(photo_b64);
    if (!bytes || bytes->isEmpty()) {
        return std::nullopt;
    }
    QPixmap pixmap;
    if (!pixmap.loadFromData(*bytes)) {
        return std::nullopt;
    }
    return pixmap;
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
