/*
 * Turns card text into a VCard of typed properties and writes such a card back as folded vCard 3.0
 * text. Reading runs in stages: the lines are unfolded, their quoted-printable soft breaks joined,
 * parse_line cuts each one into name, parameters and raw value, and decode_property picks the kind
 * of value from the property name. Writing goes the other way: serialize orders the properties,
 * logical_line escapes each one and append_folded cuts it to length. Reading errors leave through
 * fail as VCardError, so a caller gets a whole card or an exception, never half a card.
 */
#include "model/vcard_card.h"

#include <QStringDecoder>

#include <algorithm>

#include "model/photo.h"
#include "model/text_util.h"

namespace quillon {

// ---------------------------------------------------------------------------
// Values

QString component_text(const VCardComponent& component) {
    // The item borders of a list are lost here: the list "a", "b" and the single text "a,b" both
    // give "a,b".
    if (const auto* text = std::get_if<QString>(&component)) {
        return *text;
    }
    return std::get<QStringList>(component).join(QLatin1Char(','));
}

// get_if gives nullptr for another kind, where std::get would throw, so this and the three
// accessors below can be called without asking for the kind first. An empty result does not tell a
// value of another kind from an empty one.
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

// N and ADR read from text have 5 and 7 components, but ORG has as many as its line wrote, so an
// index past the end is an ordinary case and gives an empty text.
QString VCardProperty::component(qsizetype i) const {
    const auto* v = std::get_if<VCardComponents>(&value);
    if (!v || i < 0 || i >= v->size()) {
        return QString();
    }
    return component_text(v->at(i));
}

// The parser stores parameter names through upper_token, so raising the asked name to upper case
// is what lets "type" find "TYPE".
QStringList VCardProperty::param(const QString& param_name) const {
    return params.value(param_name.toUpper());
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
    // Upper case as parse_line stores it; group and flags stay empty for a property added this
    // way.
    p.name = name.toUpper();
    p.params = std::move(params);
    p.value = std::move(value);
    properties.append(std::move(p));
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Plain code unit ranges instead of QChar::isLetter keep letters such as "ü" out of names.
// upper_token relies on that, since it only raises a to z.
bool is_name_char(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
}

// Being noreturn, it lets parse_line carry on after a check without a return, and lets
// _read_vcard_lines end in a fail although it has a result type.
[[noreturn]] void fail(const QString& message) {
    throw VCardError(message.toStdString());
}

// Enough of a line to recognise it in an error, without carrying a whole photo along.
QString excerpt(QStringView line) {
    const QString text = line.toString();
    return cp_length(text) > 60 ? cp_left(text, 60) + QStringLiteral("...") : text;
}

// One logical line cut apart but not decoded. Parameter names are in upper case here; flags holds
// bare words, and parameters with "=" but no value, as they were written. The line must outlive
// this struct until decode_property has taken the value over.
struct RawLine {
    QString group;
    QString name;
    VCardParams params;
    QStringList flags;
    QStringView value;  // points into the logical line
};

// Moves pos past the name characters and returns them. When there are none, pos stays where it was
// and the caller decides whether that is an error.
QStringView read_token(QStringView line, qsizetype& pos) {
    const qsizetype begin = pos;
    while (pos < line.size() && is_name_char(line[pos])) {
        ++pos;
    }
    return line.mid(begin, pos - begin);
}

// A name token (ASCII name characters only) in upper case, with "_" as "-" when
// asked. The common names come from one shared text each, so reading them
// allocates nothing.
QString upper_token(QStringView token, bool underscore_to_dash) {
    // A function-local static is set up once even when several threads read cards at the same
    // time, and returning an entry copies no characters.
    static const QString known[] = {
        QStringLiteral("BEGIN"),
        QStringLiteral("END"),
        QStringLiteral("VERSION"),
        QStringLiteral("PRODID"),
        QStringLiteral("FN"),
        QStringLiteral("N"),
        QStringLiteral("TEL"),
        QStringLiteral("EMAIL"),
        QStringLiteral("ADR"),
        QStringLiteral("ORG"),
        QStringLiteral("TITLE"),
        QStringLiteral("NOTE"),
        QStringLiteral("BDAY"),
        QStringLiteral("REV"),
        QStringLiteral("UID"),
        QStringLiteral("PHOTO"),
        QStringLiteral("URL"),
        QStringLiteral("CATEGORIES"),
        QStringLiteral("NICKNAME"),
        QStringLiteral("KIND"),
        QStringLiteral("X-ABLABEL"),
        QStringLiteral("X-ADDRESSBOOKSERVER-KIND"),
        QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER"),
        QStringLiteral("TYPE"),
        QStringLiteral("ENCODING"),
        QStringLiteral("CHARSET"),
        QStringLiteral("VALUE"),
        QStringLiteral("PREF"),
    };
    auto upper = [underscore_to_dash](char16_t c) -> char16_t {
        if (c >= u'a' && c <= u'z') {
            // ASCII small letters lie 0x20 above the capitals: "a" is 0x61, "A" is 0x41.
            return static_cast<char16_t>(c - 0x20);
        }
        return underscore_to_dash && c == u'_' ? u'-' : c;
    };
    // The longest known name, X-ADDRESSBOOKSERVER-MEMBER, has 26 characters and so fits the stack
    // buffer. A token longer than the buffer cannot be in the table and is built directly as a
    // string of its own.
    constexpr qsizetype kBuffer = 32;
    if (token.size() > kBuffer) {
        QString out(token.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < token.size(); ++i) {
            out[i] = QChar(upper(token[i].unicode()));
        }
        return out;
    }
    char16_t buffer[kBuffer];
    for (qsizetype i = 0; i < token.size(); ++i) {
        buffer[i] = upper(token[i].unicode());
    }
    const QStringView view(buffer, token.size());
    for (const QString& name : known) {
        if (name.size() == view.size() && QStringView(name) == view) {
            return name;
        }
    }
    return view.toString();
}

// The parameter text of a logical line (before its first ":") names quoted-printable.
bool declares_quoted_printable(QStringView line) {
    // Only the part before the colon counts; otherwise a note whose text mentions quoted-printable
    // and ends in "=" would swallow the next line.
    const qsizetype colon = line.indexOf(u':');
    return colon > 0 && line.left(colon).contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive);
}

bool ends_with_soft_break(const QString& line) {
    return line.endsWith(QLatin1Char('=')) && declares_quoted_printable(line);
}

// BEGIN and END never continue a value: a card whose last quoted-printable value
// ends in "=" must still close.
bool is_structure_line(QStringView line) {
    // An optional group is stepped over, so "item1.END:VCARD" counts too. The colon must follow
    // the name at once: a BEGIN with parameters is not taken as a structure line here.
    qsizetype pos = 0;
    QStringView name = read_token(line, pos);
    if (pos < line.size() && line[pos] == u'.') {
        ++pos;
        name = read_token(line, pos);
    }
    if (pos >= line.size() || line[pos] != u':') {
        return false;
    }
    return name.compare(QLatin1String("BEGIN"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("END"), Qt::CaseInsensitive) == 0;
}

// Walks the line once, pos marking how far it has got: optional group, name, parameters, colon,
// value. For example "item1.tel;CELL;type=home,pref:12" gives the group "item1", the name "TEL",
// the flag "CELL", the parameter TYPE with "home" and "pref", and the value "12".
RawLine parse_line(QStringView line) {
    RawLine out;
    qsizetype pos = 0;
    const QStringView first = read_token(line, pos);
    if (first.isEmpty()) {
        fail(QStringLiteral("Invalid vCard line: %1").arg(excerpt(line)));
    }
    QStringView name = first;
    // Whether the first token is a group or the name shows only in the character after it; a dot
    // makes it a group, and a name must then follow.
    if (pos < line.size() && line[pos] == u'.') {
        ++pos;
        out.group = first.toString();
        name = read_token(line, pos);
        if (name.isEmpty()) {
            fail(QStringLiteral("Invalid vCard line: %1").arg(excerpt(line)));
        }
    }
    out.name = upper_token(name, true);

    while (pos < line.size() && line[pos] == u';') {
        ++pos;
        const QStringView pname = read_token(line, pos);
        if (pname.isEmpty()) {
            fail(QStringLiteral("Invalid vCard parameter: %1").arg(excerpt(line)));
        }
        if (pos < line.size() && line[pos] == u'=') {
            ++pos;
            QStringList values;
            while (true) {
                if (pos < line.size() && line[pos] == u'"') {
                    // Between quotes ":", ";" and "," are plain text, so the search goes straight
                    // to the closing quote. A quoted empty item is kept as a value, unlike an
                    // unquoted one.
                    const qsizetype close = line.indexOf(QLatin1Char('"'), pos + 1);
                    if (close < 0) {
                        fail(QStringLiteral("Invalid vCard parameter: %1").arg(excerpt(line)));
                    }
                    values.append(line.mid(pos + 1, close - pos - 1).toString());
                    pos = close + 1;
                } else {
                    const qsizetype begin = pos;
                    while (pos < line.size()) {
                        const QChar c = line[pos];
                        if (c == u'"' || c == u';' || c == u':' || c == u',') {
                            break;
                        }
                        ++pos;
                    }
                    // An unquoted empty item is no value: "TYPE=" is a flag.
                    if (pos > begin) {
                        values.append(line.mid(begin, pos - begin).toString());
                    }
                }
                if (pos < line.size() && line[pos] == u',') {
                    ++pos;
                    continue;
                }
                break;
            }
            // After the last value only ";" or ":" may stand. This refuses text stuck to a closing
            // quote, as in X="a"b, and a line that ends within its parameters.
            if (pos >= line.size() || (line[pos] != u';' && line[pos] != u':')) {
                fail(QStringLiteral("Invalid vCard parameter: %1").arg(excerpt(line)));
            }
            if (values.isEmpty()) {
                out.flags.append(pname.toString());
            } else {
                // Underscores in parameter names are kept, whereas property names have them read
                // as "-".
                out.params.add(upper_token(pname, false), values);
            }
        } else {
            out.flags.append(pname.toString());
        }
    }
    if (pos >= line.size() || line[pos] != u':') {
        fail(QStringLiteral("Invalid vCard line: %1").arg(excerpt(line)));
    }
    // The first colon after the parameters ends the head; later ones, such as the one in a link,
    // belong to the value.
    out.value = line.mid(pos + 1);
    return out;
}

// Gives 0 to 15, or -1 for any other character, so callers test for a result of at least 0.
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

// Rule for text values: the escapes undone, every other backslash sequence
// (and a lone backslash at the end) kept as written.
QString unescape_text(QStringView value) {
    qsizetype slash = value.indexOf(u'\\');
    if (slash < 0) {
        return value.toString();
    }
    QString out;
    out.reserve(value.size());
    qsizetype done = 0;  // value[0, done) is in out
    while (slash >= 0) {
        out += value.mid(done, slash - done);
        if (slash + 1 >= value.size()) {
            out += u'\\';
            done = slash + 1;
            break;
        }
        const QChar next = value[slash + 1];
        switch (next.unicode()) {
            case '\\':
            case ';':
            case ',':
            case '"':
            case ':':  // producers escape the colon of links
                out += next;
                break;
            case 'n':
            case 'N':
                out += QLatin1Char('\n');
                break;
            default:
                out += u'\\';
                out += next;
                break;
        }
        // Going past both characters keeps an escaped backslash from starting another escape: of
        // two backslashes and an "n", the pair gives one backslash and the "n" stays a letter.
        done = slash + 2;
        slash = value.indexOf(u'\\', done);
    }
    out += value.mid(done);
    return out;
}

// Hands each piece between separators that no backslash escapes to visit, the
// escapes kept; visit returns false to stop early.
template <typename Visit>
void for_each_unescaped_piece(QStringView value, QChar separator, Visit visit) {
    // A visit that never returns false sees at least one piece: an empty value gives one empty
    // piece, and a separator at the end gives an empty last one. With ";" as separator, "a\;b;c"
    // gives "a\;b" and "c".
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\') {
            // Steps over the character behind the backslash whatever it is, so after an escaped
            // backslash a separator splits again.
            ++i;
        } else if (c == separator) {
            if (!visit(value.mid(start, i - start))) {
                return;
            }
            start = i + 1;
        }
    }
    visit(value.mid(start));
}

// Must follow the same escape rule as for_each_unescaped_piece: read_components uses this test to
// choose between one text and a list, then splits with the other.
bool has_unescaped(QStringView value, QChar separator) {
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\') {
            ++i;
        } else if (value[i] == separator) {
            return true;
        }
    }
    return false;
}

// The items of a comma list, each unescaped.
QStringList unescaped_list(QStringView value) {
    QStringList list;
    for_each_unescaped_piece(value, QLatin1Char(','), [&list](QStringView item) {
        list.append(unescape_text(item));
        return true;
    });
    return list;
}

// Components split at ";"; a component with commas becomes a list. With a count,
// missing components are empty and any beyond it are dropped.
VCardComponents read_components(QStringView value, qsizetype count) {
    VCardComponents out;
    out.reserve(count > 0 ? count : 4);
    for_each_unescaped_piece(value, QLatin1Char(';'), [&out, count](QStringView part) {
        // The test runs on the part before its escapes are undone, so "a\,b" stays the single text
        // "a,b" while "a,b" becomes a list of two.
        if (has_unescaped(part, QLatin1Char(','))) {
            out.append(unescaped_list(part));
        } else {
            out.append(unescape_text(part));
        }
        // Tested after the append, so with a count of 5 the walk stops once the fifth part is in.
        // "a;b" ends after two parts and the loop below adds three empty ones. A count of 0, used
        // for ORG, keeps what the line wrote and adds nothing.
        return count <= 0 || out.size() < count;
    });
    while (out.size() < count) {
        out.append(QString());
    }
    return out;
}

// Undoes the transfer encoding first and the text escapes after it. The order matters: "=5C=2C"
// decodes to a backslash and a comma, which the text rule then reads as one escaped comma.
VCardProperty decode_property(RawLine&& raw) {
    VCardProperty p;
    p.name = std::move(raw.name);
    p.group = std::move(raw.group);
    QStringView value = raw.value;
    QString decoded;  // holds a quoted-printable value once decoded

    const QStringList encodings = raw.params.value(QStringLiteral("ENCODING"));
    const bool qp_param = std::any_of(encodings.cbegin(), encodings.cend(), &_is_quoted_printable_marker);
    if (qp_param || std::any_of(raw.flags.cbegin(), raw.flags.cend(), &_is_quoted_printable_marker)) {
        if (qp_param) {
            // The value is decoded here, so the marker goes; ENCODING too when nothing is left.
            ParamMap kept;
            for (const ParamMap::Entry& e : raw.params) {
                QStringList values = e.second;
                if (e.first == u"ENCODING") {
                    values.removeIf(&_is_quoted_printable_marker);
                    if (values.isEmpty()) {
                        continue;
                    }
                }
                kept.add(e.first, values);
            }
            raw.params = kept;
        }
        // CHARSET is looked at only for quoted-printable values, whose escapes stand for bytes;
        // other values are already text. Without it the bytes are read as UTF-8.
        const QStringList charset = raw.params.value(QStringLiteral("CHARSET"));
        decoded =
            _decode_quoted_printable(value, charset.isEmpty() ? QStringLiteral("UTF-8") : charset.front());
        // From here value points into decoded, so that string is declared outside this block and
        // is not changed again.
        value = decoded;
    }
    p.params = std::move(raw.params);
    p.flags = std::move(raw.flags);

    // A link stays a link even under an encoding parameter: its letters are no picture,
    // and where they fail the base64 test they would make the whole card unreadable.
    if (p.name == u"PHOTO" &&
        (p.params.contains(QStringLiteral("ENCODING")) || p.flags.contains(QStringLiteral("BASE64"))) &&
        !_is_photo_link(value)) {
        std::optional<QByteArray> bytes = _lenient_b64decode(value, true);
        if (!bytes) {
            fail(QStringLiteral("PHOTO data is not valid base64"));
        }
        // Only this branch stores bytes. A PHOTO that is a link or names no encoding ends in the
        // text branch below, so in a card that was read is_bytes() tells an embedded picture from
        // a link.
        p.value = std::move(*bytes);
    } else if (p.name == u"N") {
        p.value = read_components(value, 5);
    } else if (p.name == u"ADR") {
        p.value = read_components(value, 7);
    } else if (p.name == u"ORG") {
        p.value = read_components(value, 0);
    } else if (p.name == u"CATEGORIES") {
        p.value = unescaped_list(value);
    } else {
        // Other encodings (8BIT, lower-case quoted-printable) keep the value as text.
        p.value = unescape_text(value);
    }
    return p;
}

}  // namespace

// Quoted-printable value to text in the given character set. A "=" not
// followed by two hex digits stays as written; a "=" ending the value is a
// soft break without continuation and goes.
QString _decode_quoted_printable(QStringView value, const QString& charset) {
    // Stateless makes each decode call stand on its own: no half character is carried over from
    // one run of bytes to the next.
    QStringDecoder decoder(charset.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        fail(QStringLiteral("Unknown character set: %1").arg(charset));
    }
    QString out;
    // Bytes are gathered and decoded as one run because a character may need several escapes:
    // "=C3=BC" is two bytes but one "ü" in UTF-8. Plain ASCII goes into the same run, since in
    // some character sets a byte of that range is the second half of a character.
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
            // A digit missing at the end of the value counts as -1, so a short tail such as "=4"
            // is kept as written.
            const int hi = i + 1 < n ? hex_digit(value.at(i + 1).unicode()) : -1;
            const int lo = i + 2 < n ? hex_digit(value.at(i + 2).unicode()) : -1;
            if (hi >= 0 && lo >= 0) {
                // "=41" gives 4 * 16 + 1 = 65, the letter "A". The loop itself steps past one of
                // the three characters, the line below past the other two.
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
            // This character is already decoded text and not a byte of the charset. The bytes
            // before it must go out first, or the order of the text would change.
            flush();
            out += value.at(i);
        }
    }
    flush();
    return out;
}

bool _is_quoted_printable_marker(const QString& value) {
    return value.compare(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0;
}

QStringList _join_soft_line_breaks(const QStringList& lines) {
    QStringList out;
    out.reserve(lines.size());
    bool continues = false;  // the last line of out is a quoted-printable value ending in "="
    for (const QString& line : lines) {
        // continues is true only after a line has been put into out, so out.last() never meets an
        // empty list.
        if (continues && !is_structure_line(line)) {
            QString& last = out.last();
            last.chop(1);
            last += line;
        } else {
            out.append(line);
        }
        // Tests the joined line and not just the piece added last, because the parameters that
        // name the encoding stand only at its start. "NOTE;QUOTED-PRINTABLE:a=", "b=" and "c" thus
        // become one line ending in ":abc".
        continues = ends_with_soft_break(out.last());
    }
    return out;
}

VCard read_vcard_card(const QString& text) {
    // Unfolding has to come first: a fold may cut through the parameters that name the encoding,
    // and the join would then not see them.
    return _read_vcard_lines(_join_soft_line_breaks(_unfold_vcard_lines(text)));
}

// Follows the nesting in open, where a depth of 1 is the card itself, and returns at the END that
// closes it; later lines are not looked at. Up to there each non-empty line goes through
// parse_line, so a malformed line refuses the card even before BEGIN or inside a nested component.
VCard _read_vcard_lines(const QStringList& lines) {
    VCard card;
    card.properties.reserve(lines.size());
    QStringList open;  // names of the open components, outermost first
    bool any_line = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines.at(i);
        // A byte-order mark left by a file or a decoder is no part of the first line.
        if (i == 0 && line.startsWith(QChar(0xFEFF))) {
            line = line.mid(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        any_line = true;
        RawLine raw = parse_line(line);
        if (raw.name == u"BEGIN") {
            open.append(trim_ws(raw.value.toString()));
            continue;
        }
        if (raw.name == u"END") {
            if (open.isEmpty()) {
                fail(QStringLiteral("END:%1 without BEGIN").arg(raw.value));
            }
            // END must name the innermost open component, so crossed nesting such as BEGIN:A,
            // BEGIN:B, END:A is refused.
            if (!equals_folded(trim_ws(raw.value.toString()), open.last())) {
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
            // Values are decoded only at this depth, so a broken photo or an unknown character set
            // inside a nested component does not refuse the card.
            card.properties.append(decode_property(std::move(raw)));
        }
    }
    // A closed card has returned inside the loop, so each path from here on throws. The order of
    // the tests picks the message: no line at all, a component left open, or no BEGIN anywhere.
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
            // CR LF, a lone CR and a lone LF each become one "\n" escape. A raw line break must
            // not get through, as it would end the physical line in the middle of the value.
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

// Items are escaped before they are joined, so only the commas between them stay bare: "a" and
// "b,c" give "a,b\,c", which read_components splits into the same two items.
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
    // Only bytes are left at this point. Base64 has no character that needs a text escape, so the
    // result goes out as it is.
    return QString::fromLatin1(std::get<QByteArray>(value).toBase64());
}

QString param_value(const QString& value) {
    // parse_line ends a quoted value at the next double quote and knows no escape for one, so such
    // a value could not be read back.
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
    // Sorting by name makes the written line independent of the order in which the parameters were
    // added; the values of one parameter keep their order.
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

// The limits are those of UTF-8: "ü" (U+00FC) takes 2 octets, "€" (U+20AC) takes 3, and a code
// point from U+10000 up takes 4.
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
        // A surrogate pair is handled as one character of two units, so a line break cannot fall
        // between its halves.
        if (c.isHighSurrogate() && i + 1 < n && line.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, line.at(i + 1));
            units = 2;
        }
        const int len = utf8_length(cp);  // a lone surrogate is written as U+FFFD, 3 octets
        // The blank that starts a continuation line counts towards its length. With ASCII text the
        // first line takes 75 characters; the 76th opens a new line, and that one holds the blank
        // and 74 more.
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

QString _fold_vcard_line(const QString& logical_line) {
    QString out;
    append_folded(out, logical_line, false);
    // append_folded ends its output with CR LF on both of its paths, so exactly those two
    // characters are taken off.
    out.chop(2);
    return out;
}

QString VCard::serialize() {
    // VERSION has to be added before any pointer is gathered below, because an append may move the
    // elements of properties. It stays in the card, so a second call does not add it again.
    if (!first(QStringLiteral("VERSION"))) {
        add(QStringLiteral("VERSION"), QStringLiteral("3.0"));
    }
    QList<const VCardProperty*> ordered;
    // VERSION goes first and UID next, wherever they stand in the card; repeated ones are all
    // written, in card order.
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
    // A stable sort keeps properties of the same name in card order, so several TEL lines do not
    // change places.
    std::stable_sort(rest.begin(), rest.end(), [](const VCardProperty* a, const VCardProperty* b) {
        return cp_less(a->name.toLower(), b->name.toLower());
    });
    ordered += rest;

    QString out;
    append_folded(out, QStringLiteral("BEGIN:VCARD"), false);
    for (const VCardProperty* p : ordered) {
        // PHOTO is written as one physical line however long its data is.
        append_folded(out, logical_line(*p), same_name(p->name, QStringLiteral("PHOTO")));
    }
    append_folded(out, QStringLiteral("END:VCARD"), false);
    return out;
}

}  // namespace quillon
