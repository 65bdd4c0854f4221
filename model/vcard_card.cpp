#include "model/vcard_card.h"

#include <QStringDecoder>

#include <algorithm>

#include "model/photo.h"
#include "model/text_util.h"

namespace quillon {

// ---------------------------------------------------------------------------
// Values

QString component_text(const VCardComponent& component) {
    if (const auto* text = std::get_if<QString>(&component)) {
        return *text;
    }
    return std::get<QStringList>(component).join(QLatin1Char(','));
}

QString VCardProperty::text() const {
    const auto* v = std::get_if<QString>(&value);
    return v ? *v : QString();
}

VCardComponents VCardProperty::components() const {
    const auto* v = std::get_if<VCardComponents>(&value);
    return v ? *v : VCardComponents();
}

QStringList VCardProperty::list() const {
    const auto* v = std::get_if<QStringList>(&value);
    return v ? *v : QStringList();
}

QByteArray VCardProperty::bytes() const {
    const auto* v = std::get_if<QByteArray>(&value);
    return v ? *v : QByteArray();
}

QString VCardProperty::component(qsizetype i) const {
    const auto* v = std::get_if<VCardComponents>(&value);
    if (!v || i < 0 || i >= v->size()) {
        return QString();
    }
    return component_text(v->at(i));
}

QStringList VCardProperty::param(const QString& name) const {
    return params.value(name.toUpper());
}

// ---------------------------------------------------------------------------
// Card look-ups

namespace {
bool same_name(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
}  // namespace

const VCardProperty* VCard::first(const QString& name) const {
    for (const VCardProperty& p : properties) {
        if (same_name(p.name, name)) {
            return &p;
        }
    }
    return nullptr;
}

QList<const VCardProperty*> VCard::all(const QString& name) const {
    QList<const VCardProperty*> out;
    for (const VCardProperty& p : properties) {
        if (same_name(p.name, name)) {
            out.append(&p);
        }
    }
    return out;
}

void VCard::add(const QString& name, VCardValue value, VCardParams params) {
    VCardProperty p;
    p.name = name.toUpper();
    p.params = std::move(params);
    p.value = std::move(value);
    properties.append(std::move(p));
}

// ---------------------------------------------------------------------------
// Reading

namespace {

bool is_name_char(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
}

[[noreturn]] void fail(const QString& message) {
    throw VCardError(message.toStdString());
}

// Enough of a line to recognise it in an error, without carrying a whole photo along.
QString excerpt(const QString& line) {
    return cp_length(line) > 60 ? cp_left(line, 60) + QStringLiteral("...") : line;
}

// Physical lines joined at folds: a line end followed by one blank or TAB.
QStringList logical_lines(const QString& text) {
    QStringList lines;
    QString current;
    bool have_line = false;
    const qsizetype n = text.size();
    qsizetype i = 0;
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        const QStringView piece = QStringView(text).mid(start, end - start);
        if (have_line && !piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t')) {
            current += piece.mid(1);
        } else {
            if (have_line) {
                lines.append(current);
            }
            current = piece.toString();
            have_line = true;
        }
    };
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            take(i);
            i += (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    take(n);
    lines.append(current);
    return lines;
}

struct RawLine {
    QString group;
    QString name;
    VCardParams params;
    QStringList flags;
    QString value;
};

QString read_token(const QString& line, qsizetype& pos) {
    const qsizetype begin = pos;
    while (pos < line.size() && is_name_char(line.at(pos))) {
        ++pos;
    }
    return line.mid(begin, pos - begin);
}

RawLine parse_line(const QString& line) {
    RawLine out;
    qsizetype pos = 0;
    const QString first = read_token(line, pos);
    if (first.isEmpty()) {
        fail(QStringLiteral("Invalid vCard line: %1").arg(excerpt(line)));
    }
    QString name = first;
    if (pos < line.size() && line.at(pos) == u'.') {
        ++pos;
        out.group = first;
        name = read_token(line, pos);
        if (name.isEmpty()) {
            fail(QStringLiteral("Invalid vCard line: %1").arg(excerpt(line)));
        }
    }
    out.name = name.replace(QLatin1Char('_'), QLatin1Char('-')).toUpper();

    while (pos < line.size() && line.at(pos) == u';') {
        ++pos;
        const QString pname = read_token(line, pos);
        if (pname.isEmpty()) {
            fail(QStringLiteral("Invalid vCard parameter: %1").arg(excerpt(line)));
        }
        if (pos < line.size() && line.at(pos) == u'=') {
            ++pos;
            QStringList values;
            while (true) {
                if (pos < line.size() && line.at(pos) == u'"') {
                    const qsizetype close = line.indexOf(QLatin1Char('"'), pos + 1);
                    if (close < 0) {
                        fail(QStringLiteral("Invalid vCard parameter: %1").arg(excerpt(line)));
                    }
                    values.append(line.mid(pos + 1, close - pos - 1));
                    pos = close + 1;
                } else {
                    const qsizetype begin = pos;
                    while (pos < line.size()) {
                        const QChar c = line.at(pos);
                        if (c == u'"' || c == u';' || c == u':' || c == u',') {
                            break;
                        }
                        ++pos;
                    }
                    // An unquoted empty item is no value: "TYPE=" is a flag.
                    if (pos > begin) {
                        values.append(line.mid(begin, pos - begin));
                    }
                }
                if (pos < line.size() && line.at(pos) == u',') {
                    ++pos;
                    continue;
                }
                break;
            }
            if (pos >= line.size() || (line.at(pos) != u';' && line.at(pos) != u':')) {
                fail(QStringLiteral("Invalid vCard parameter: %1").arg(excerpt(line)));
            }
            if (values.isEmpty()) {
                out.flags.append(pname);
            } else {
                out.params.add(pname.toUpper(), values);
            }
        } else {
            out.flags.append(pname);
        }
    }
    if (pos >= line.size() || line.at(pos) != u':') {
        fail(QStringLiteral("Invalid vCard line: %1").arg(excerpt(line)));
    }
    out.value = line.mid(pos + 1);
    return out;
}

int hex_digit(char16_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Quoted-printable value to text in the given character set. A "=" not
// followed by two hex digits stays as written; a "=" ending the value is a
// soft break without continuation and goes.
QString decode_quoted_printable(const QString& value, const QString& charset) {
    QStringDecoder decoder(charset.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        fail(QStringLiteral("Unknown character set: %1").arg(charset));
    }
    QString out;
    QByteArray pending;
    auto flush = [&]() {
        if (pending.isEmpty()) {
            return;
        }
        out += decoder.decode(pending);
        if (decoder.hasError()) {
            fail(QStringLiteral("Quoted-printable value is not valid %1").arg(charset));
        }
        pending.clear();
    };
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = value.at(i).unicode();
        if (c == '=') {
            const int hi = i + 1 < n ? hex_digit(value.at(i + 1).unicode()) : -1;
            const int lo = i + 2 < n ? hex_digit(value.at(i + 2).unicode()) : -1;
            if (hi >= 0 && lo >= 0) {
                pending.append(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
            if (i == n - 1) {
                break;
            }
            pending.append('=');
        } else if (c < 0x80) {
            pending.append(static_cast<char>(c));
        } else {
            flush();
            out += value.at(i);
        }
    }
    flush();
    return out;
}

// Rule for text values: the escapes undone, every other backslash sequence
// (and a lone backslash at the end) kept as written.
QString unescape_text(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(i + 1);
        switch (next.unicode()) {
            case '\\':
            case ';':
            case ',':
            case '"':
                out += next;
                break;
            case 'n':
            case 'N':
                out += QLatin1Char('\n');
                break;
            default:
                out += c;
                out += next;
                break;
        }
        ++i;
    }
    return out;
}

// Splits at every separator that no backslash escapes; the pieces keep their escapes.
QList<QStringView> split_unescaped(QStringView value, QChar separator) {
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\') {
            ++i;
        } else if (c == separator) {
            parts.append(value.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.append(value.mid(start));
    return parts;
}

VCardComponents read_components(const QString& value, qsizetype count) {
    VCardComponents out;
    for (QStringView part : split_unescaped(value, QLatin1Char(';'))) {
        const QList<QStringView> items = split_unescaped(part, QLatin1Char(','));
        if (items.size() == 1) {
            out.append(unescape_text(items.front()));
        } else {
            QStringList list;
            for (QStringView item : items) {
                list.append(unescape_text(item));
            }
            out.append(list);
        }
    }
    if (count > 0) {
        while (out.size() < count) {
            out.append(QString());
        }
        out.resize(count);
    }
    return out;
}

VCardProperty decode_property(RawLine raw) {
    VCardProperty p;
    p.name = raw.name;
    p.group = raw.group;
    p.flags = raw.flags;
    QString value = raw.value;

    const QString qp = QStringLiteral("QUOTED-PRINTABLE");
    const bool qp_param = raw.params.value(QStringLiteral("ENCODING")).contains(qp);
    if (qp_param || raw.flags.contains(qp)) {
        if (qp_param) {
            // The value is decoded here, so the marker goes; ENCODING too when nothing is left.
            ParamMap kept;
            for (const ParamMap::Entry& e : raw.params) {
                QStringList values = e.second;
                if (e.first == u"ENCODING") {
                    values.removeAll(qp);
                    if (values.isEmpty()) {
                        continue;
                    }
                }
                kept.add(e.first, values);
            }
            raw.params = kept;
        }
        const QStringList charset = raw.params.value(QStringLiteral("CHARSET"));
        value = decode_quoted_printable(value, charset.isEmpty() ? QStringLiteral("UTF-8") : charset.front());
    }
    p.params = raw.params;

    // A link stays a link even under an encoding parameter: its letters are no picture,
    // and where they fail the base64 test they would make the whole card unreadable.
    if (p.name == u"PHOTO" &&
        (p.params.contains(QStringLiteral("ENCODING")) || p.flags.contains(QStringLiteral("BASE64"))) &&
        !_is_photo_link(value)) {
        const std::optional<QByteArray> bytes = _lenient_b64decode(value, true);
        if (!bytes) {
            fail(QStringLiteral("PHOTO data is not valid base64"));
        }
        p.value = *bytes;
    } else if (p.name == u"N") {
        p.value = read_components(value, 5);
    } else if (p.name == u"ADR") {
        p.value = read_components(value, 7);
    } else if (p.name == u"ORG") {
        p.value = read_components(value, 0);
    } else if (p.name == u"CATEGORIES") {
        QStringList list;
        for (QStringView item : split_unescaped(value, QLatin1Char(','))) {
            list.append(unescape_text(item));
        }
        p.value = list;
    } else {
        // Other encodings (8BIT, lower-case quoted-printable) keep the value as text.
        p.value = unescape_text(value);
    }
    return p;
}

}  // namespace

VCard read_vcard_card(const QString& text) {
    VCard card;
    QStringList open;  // names of the open components, outermost first
    bool any_line = false;
    // A byte-order mark left by a file or a decoder is no part of the first line.
    const QString body = text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    for (const QString& line : logical_lines(body)) {
        if (line.isEmpty()) {
            continue;
        }
        any_line = true;
        RawLine raw = parse_line(line);
        if (raw.name == u"BEGIN") {
            open.append(trim_ws(raw.value));
            continue;
        }
        if (raw.name == u"END") {
            if (open.isEmpty()) {
                fail(QStringLiteral("END:%1 without BEGIN").arg(raw.value));
            }
            if (!equals_folded(trim_ws(raw.value), open.last())) {
                fail(QStringLiteral("END:%1 does not close BEGIN:%2").arg(raw.value, open.last()));
            }
            open.removeLast();
            if (open.isEmpty()) {
                return card;
            }
            continue;
        }
        // Lines before the first BEGIN belong to no card and are passed over;
        // lines of nested components are not properties of the card.
        if (open.size() == 1) {
            card.properties.append(decode_property(std::move(raw)));
        }
    }
    if (!any_line) {
        fail(QStringLiteral("Empty vCard text"));
    }
    if (!open.isEmpty()) {
        fail(QStringLiteral("BEGIN:%1 is never closed").arg(open.first()));
    }
    fail(QStringLiteral("No BEGIN line in the vCard text"));
}

// ---------------------------------------------------------------------------
// Writing

QString escape_vcard_text(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
            case '\\':
                out += QLatin1String("\\\\");
                break;
            case ';':
                out += QLatin1String("\\;");
                break;
            case ',':
                out += QLatin1String("\\,");
                break;
            case '\r':
                out += QLatin1String("\\n");
                if (i + 1 < n && text.at(i + 1) == u'\n') {
                    ++i;
                }
                break;
            case '\n':
                out += QLatin1String("\\n");
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

namespace {

QString escape_component(const VCardComponent& component) {
    if (const auto* text = std::get_if<QString>(&component)) {
        return escape_vcard_text(*text);
    }
    QStringList items;
    for (const QString& item : std::get<QStringList>(component)) {
        items.append(escape_vcard_text(item));
    }
    return items.join(QLatin1Char(','));
}

QString encode_value(const VCardValue& value) {
    if (const auto* text = std::get_if<QString>(&value)) {
        return escape_vcard_text(*text);
    }
    if (const auto* components = std::get_if<VCardComponents>(&value)) {
        QStringList parts;
        for (const VCardComponent& c : *components) {
            parts.append(escape_component(c));
        }
        return parts.join(QLatin1Char(';'));
    }
    if (const auto* list = std::get_if<QStringList>(&value)) {
        QStringList items;
        for (const QString& item : *list) {
            items.append(escape_vcard_text(item));
        }
        return items.join(QLatin1Char(','));
    }
    return QString::fromLatin1(std::get<QByteArray>(value).toBase64());
}

QString param_value(const QString& value) {
    if (value.contains(QLatin1Char('"'))) {
        throw VCardError("Double quotes aren't allowed in parameter values.");
    }
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char(';')) ||
        value.contains(QLatin1Char(':'))) {
        return QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value;
}

QString logical_line(const VCardProperty& p) {
    QString line;
    if (!p.group.isEmpty()) {
        line += p.group + QLatin1Char('.');
    }
    line += p.name.toUpper();
    QStringList names = p.params.names();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return cp_less(a, b); });
    for (const QString& name : names) {
        QStringList values;
        for (const QString& v : p.params.value(name)) {
            values.append(param_value(v));
        }
        line += QLatin1Char(';') + name.toUpper() + QLatin1Char('=') + values.join(QLatin1Char(','));
    }
    for (const QString& flag : p.flags) {
        line += QLatin1Char(';') + flag;
    }
    line += QLatin1Char(':') + encode_value(p.value);
    return line;
}

int utf8_length(char32_t cp) {
    if (cp < 0x80) {
        return 1;
    }
    if (cp < 0x800) {
        return 2;
    }
    if (cp < 0x10000) {
        return 3;
    }
    return 4;
}

// Lines of 75 code points or more are cut so that no physical line holds more
// than 75 UTF-8 octets, and no character is split between two lines.
void append_folded(QString& out, const QString& line, bool never_fold) {
    if (never_fold || cp_length(line) < 75) {
        out += line;
        out += QLatin1String("\r\n");
        return;
    }
    int count = 0;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        char32_t cp = c.unicode();
        qsizetype units = 1;
        if (c.isHighSurrogate() && i + 1 < n && line.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, line.at(i + 1));
            units = 2;
        }
        const int len = utf8_length(cp);  // a lone surrogate is written as U+FFFD, 3 octets
        if (count + len > 75) {
            out += QLatin1String("\r\n ");
            count = 1;
        }
        out += QStringView(line).mid(i, units);
        count += len;
        i += units - 1;
    }
    out += QLatin1String("\r\n");
}

}  // namespace

QString VCard::serialize() {
    if (!first(QStringLiteral("VERSION"))) {
        add(QStringLiteral("VERSION"), QStringLiteral("3.0"));
    }
    QList<const VCardProperty*> ordered;
    for (const char* head : {"VERSION", "UID"}) {
        for (const VCardProperty& p : properties) {
            if (same_name(p.name, QLatin1String(head))) {
                ordered.append(&p);
            }
        }
    }
    QList<const VCardProperty*> rest;
    for (const VCardProperty& p : properties) {
        if (!same_name(p.name, QStringLiteral("VERSION")) && !same_name(p.name, QStringLiteral("UID"))) {
            rest.append(&p);
        }
    }
    std::stable_sort(rest.begin(), rest.end(), [](const VCardProperty* a, const VCardProperty* b) {
        return cp_less(a->name.toLower(), b->name.toLower());
    });
    ordered += rest;

    QString out;
    append_folded(out, QStringLiteral("BEGIN:VCARD"), false);
    for (const VCardProperty* p : ordered) {
        append_folded(out, logical_line(*p), same_name(p->name, QStringLiteral("PHOTO")));
    }
    append_folded(out, QStringLiteral("END:VCARD"), false);
    return out;
}

}  // namespace quillon
