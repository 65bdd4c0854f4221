#include "model/vcard_blocks.h"

#include <QSet>

#include <algorithm>

#include "model/text_util.h"
#include "model/vcard_card.h"

namespace quillon {

namespace {

const QString CRLF = QStringLiteral("\r\n");

QStringList physical_lines(const QString& text) {
    QString normalized = text;
    normalized.replace(CRLF, QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalized.split(QLatin1Char('\n'));
}

bool is_continuation(const QString& line) {
    return !line.isEmpty() && (line.front() == u' ' || line.front() == u'\t');
}

// The property name of a line: before the first ":", then before the first ";".
QString line_name(const QString& line) {
    QString head = line.section(QLatin1Char(':'), 0, 0);
    return head.section(QLatin1Char(';'), 0, 0).toUpper();
}

}  // namespace

QStringList _extract_vcard_property_blocks(const QString& vcard_text, const QString& property_name) {
    QStringList blocks;
    if (vcard_text.isEmpty()) {
        return blocks;
    }
    const QString wanted = property_name.toUpper();
    const QStringList lines = physical_lines(vcard_text);
    // Text without BEGIN is one card throughout; otherwise only the first card's own
    // lines count, up to its END (nested components and later cards are not its own).
    const bool has_begin = std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) {
        return !is_continuation(l) && line_name(l) == u"BEGIN";
    });
    int depth = has_begin ? 0 : 1;
    QStringList current;
    bool capturing = false;
    for (const QString& line : lines) {
        if (capturing) {
            if (is_continuation(line)) {
                current.append(line);
                continue;
            }
            blocks.append(current.join(CRLF));
            current.clear();
            capturing = false;
        }
        if (is_continuation(line)) {
            continue;
        }
        const QString name = line_name(line);
        if (name == u"BEGIN") {
            ++depth;
        } else if (name == u"END") {
            if (--depth <= 0) {
                break;
            }
        } else if (depth == 1 && name == wanted) {
            current = {line};
            capturing = true;
        }
    }
    if (capturing) {
        blocks.append(current.join(CRLF));
    }
    return blocks;
}

QString _insert_vcard_property_blocks(const QString& vcard_text, const QStringList& blocks) {
    if (blocks.isEmpty()) {
        return vcard_text;
    }
    QString normalized = vcard_text;
    normalized.replace(CRLF, QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalized = trim_ws(normalized);

    QStringList kept;
    for (const QString& block : blocks) {
        if (!trim_ws(block).isEmpty()) {
            kept.append(block);
        }
    }
    if (kept.isEmpty()) {
        return vcard_text;
    }
    QStringList lines = normalized.split(QLatin1Char('\n'));
    qsizetype position = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).toUpper().startsWith(QLatin1String("REV:"))) {
            position = i;
            break;
        }
    }
    if (position < 0) {
        position = lines.size() - 1;  // the END line of a complete card; 0 for one line
    }
    const QStringList insert = kept.join(CRLF).split(CRLF);
    for (qsizetype i = 0; i < insert.size(); ++i) {
        lines.insert(position + i, insert.at(i));
    }
    return lines.join(CRLF) + CRLF;
}

// ---------------------------------------------------------------------------
// Carrying unmodelled properties over a rebuild

namespace {

using Block = VCardBlock;

bool is_token(const QString& s) {
    if (s.isEmpty()) {
        return false;
    }
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                        u == '-' || u == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Group and name of a property line; false for a line of no property form.
bool split_name(const QString& line, QString& group, QString& name) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        return false;
    }
    const QString head = line.left(colon).section(QLatin1Char(';'), 0, 0);
    const qsizetype dot = head.indexOf(QLatin1Char('.'));
    group = dot < 0 ? QString() : head.left(dot);
    name = dot < 0 ? head : head.mid(dot + 1);
    if ((dot >= 0 && !is_token(group)) || !is_token(name)) {
        return false;
    }
    group = group.toUpper();
    name = name.replace(QLatin1Char('_'), QLatin1Char('-')).toUpper();
    return true;
}

// BEGIN and END lines are never the rest of a value: a card whose last quoted-printable
// value ends in "=" must still close, and its END must not be carried into another card.
bool is_structure_line(const QString& line) {
    QString group, name;
    return !is_continuation(line) && split_name(line, group, name) && (name == u"BEGIN" || name == u"END");
}

}  // namespace

QStringList _physical_vcard_lines(const QString& text) {
    if (!text.contains(QLatin1Char('\n'))) {
        return text.split(QLatin1Char('\r'));
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        while (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    return lines;
}

namespace {

// The next line that is not blank, from i on; n when there is none.
qsizetype next_filled(const QStringList& lines, qsizetype i) {
    while (i < lines.size() && lines.at(i).isEmpty()) {
        ++i;
    }
    return i;
}

// Appends the continuation lines from i on to the block (blank lines before a
// continuation are passed over) and returns the index after them.
qsizetype take_continuations(const QStringList& lines, qsizetype i, Block& block) {
    while (i < lines.size()) {
        const qsizetype j = next_filled(lines, i);
        if (j >= lines.size() || !is_continuation(lines.at(j))) {
            return i;
        }
        block.lines.append(lines.at(j));
        block.logical += QStringView(lines.at(j)).mid(1);
        i = j + 1;
    }
    return i;
}

bool declares_qp(const QString& logical) {
    const qsizetype colon = logical.indexOf(QLatin1Char(':'));
    return colon > 0 && logical.left(colon).contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive);
}

}  // namespace

QList<VCardBlock> _card_property_blocks(const QString& text) {
    const QStringList lines = _physical_vcard_lines(text);
    // Each candidate: a line with its continuations and the lines its soft breaks carry.
    QList<Block> candidates;
    for (qsizetype i = 0; i < lines.size();) {
        const QString& line = lines.at(i);
        if (line.isEmpty() || is_continuation(line)) {
            ++i;
            continue;
        }
        Block block;
        block.lines = {line};
        block.logical = line;
        i = take_continuations(lines, i + 1, block);
        while (declares_qp(block.logical) && block.logical.endsWith(QLatin1Char('=')) && i < lines.size() &&
               !lines.at(i).isEmpty() && !is_structure_line(lines.at(i))) {
            block.logical.chop(1);
            block.logical += lines.at(i);
            block.lines.append(lines.at(i));
            i = take_continuations(lines, i + 1, block);
        }
        if (split_name(block.logical, block.group, block.name)) {
            candidates.append(std::move(block));
        }
    }
    const bool has_begin = std::any_of(candidates.cbegin(), candidates.cend(),
                                       [](const Block& b) { return b.name == u"BEGIN"; });
    QList<Block> blocks;
    int depth = has_begin ? 0 : 1;
    for (Block& b : candidates) {
        if (depth > 1) {  // inside a nested component: its lines go with it
            Block& nested = blocks.last();
            nested.lines += b.lines;
            if (b.name == u"BEGIN") {
                ++depth;
            } else if (b.name == u"END") {
                --depth;
            }
            continue;
        }
        if (b.name == u"BEGIN") {
            ++depth;
            if (depth > 1) {
                b.nested = true;
                blocks.append(std::move(b));
            }
            continue;
        }
        if (b.name == u"END") {
            if (--depth <= 0) {
                break;
            }
            continue;
        }
        if (depth == 1) {
            blocks.append(std::move(b));
        }
    }
    return blocks;
}

namespace {

// Names the writer builds from the record, and the lines it makes itself.
const QSet<QString>& rebuilt_names() {
    static const QSet<QString> names = {
        QStringLiteral("VERSION"),    QStringLiteral("PRODID"), QStringLiteral("REV"),
        QStringLiteral("UID"),        QStringLiteral("ADR"),    QStringLiteral("BDAY"),
        QStringLiteral("CATEGORIES"), QStringLiteral("EMAIL"),  QStringLiteral("FN"),
        QStringLiteral("N"),          QStringLiteral("NOTE"),   QStringLiteral("ORG"),
        QStringLiteral("PHOTO"),      QStringLiteral("TEL"),    QStringLiteral("URL"),
    };
    return names;
}

// What the fallback reading leaves out of the record although the writer
// writes it: a record read that way never held these values.
const QSet<QString>& unread_by_fallback() {
    static const QSet<QString> names = {QStringLiteral("ADR"), QStringLiteral("CATEGORIES")};
    return names;
}

}  // namespace

QString _carry_over_unmodelled_properties(const QString& built_card, const QString& stored_card) {
    if (trim_ws(stored_card).isEmpty()) {
        return built_card;
    }
    bool read_by_fallback = false;
    try {
        (void)read_vcard_card(stored_card);
    } catch (const VCardError&) {
        read_by_fallback = true;
    }
    const QList<Block> stored = _card_property_blocks(stored_card);
    // The record holds one of these; a second occurrence is no part of it and stays.
    static const QSet<QString> modelled_once = {QStringLiteral("FN"), QStringLiteral("ORG"),
                                                QStringLiteral("NOTE")};
    QList<bool> rebuilt_flags;
    QSet<QString> seen_once;
    for (const Block& b : stored) {
        bool is_rebuilt = !b.nested && !(read_by_fallback && unread_by_fallback().contains(b.name)) &&
                          rebuilt_names().contains(b.name);
        if (is_rebuilt && modelled_once.contains(b.name)) {
            is_rebuilt = !seen_once.contains(b.name);
            seen_once.insert(b.name);
        }
        rebuilt_flags.append(is_rebuilt);
    }
    // Groups whose property the writer rebuilt: their label lines label nothing now.
    QSet<QString> rebuilt_groups;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (!stored.at(i).group.isEmpty() && rebuilt_flags.at(i)) {
            rebuilt_groups.insert(stored.at(i).group);
        }
    }
    QSet<QString> present;  // blocks already in the built card, so a second pass adds nothing
    for (const Block& b : _card_property_blocks(built_card)) {
        present.insert(b.lines.join(CRLF));
    }

    QStringList carried;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const Block& b = stored.at(i);
        if (rebuilt_flags.at(i)) {
            continue;
        }
        if (b.name == u"X-ABLABEL" && rebuilt_groups.contains(b.group)) {
            continue;
        }
        const QString text = b.lines.join(CRLF);
        if (!present.contains(text)) {
            carried.append(text);
        }
    }
    if (carried.isEmpty()) {
        return built_card;
    }

    // Before the END line that closes the built card.
    const QStringList lines = physical_lines(built_card);
    qsizetype end_line = -1;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (trim_ws(lines.at(i)).compare(QLatin1String("END:VCARD"), Qt::CaseInsensitive) == 0) {
            end_line = i;
            break;
        }
    }
    QString out;
    if (end_line < 0) {
        out = built_card;
        if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')) && !out.endsWith(QLatin1Char('\r'))) {
            out += CRLF;
        }
        return out + carried.join(CRLF) + CRLF;
    }
    // Offset of that line in the original text, so its own line ends stay.
    qsizetype offset = 0;
    for (qsizetype i = 0, line = 0; line < end_line && i < built_card.size(); ++i) {
        const QChar c = built_card.at(i);
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < built_card.size() && built_card.at(i + 1) == u'\n') {
                ++i;
            }
            ++line;
            offset = i + 1;
        }
    }
    return built_card.left(offset) + carried.join(CRLF) + CRLF + built_card.mid(offset);
}

}  // namespace quillon
