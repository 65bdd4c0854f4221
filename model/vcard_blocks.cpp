#include "model/vcard_blocks.h"

#include <algorithm>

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

// ---------------------------------------------------------------------------
// Property blocks of a card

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

}  // namespace quillon
