/*
 * Turns the raw text of a card into logical lines and takes such lines to pieces. The text is
 * unfolded first; parameter text and values are then handled apart. Splitting a value comes before
 * unescaping it, because an unescaped separator could no longer be told from a real one. ParamMap
 * files the parameters under upper-case names, which both ways of adding an entry ensure and the
 * look-up relies on.
 */
#include "model/vcard_lines.h"

#include <QRegularExpression>

#include <algorithm>

#include "model/text_util.h"

namespace quillon {

namespace {

// Quotes are taken off both ends without asking whether they pair up, and a text of quotes alone
// becomes empty. The result is a view, so the text behind it must outlive it.
QStringView strip_quotes(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u'"') {
        ++begin;
    }
    while (end > begin && text[end - 1] == u'"') {
        --end;
    }
    return text.mid(begin, end - begin);
}

// trim_ws on a part of a text, without copying it.
QStringView trim_view(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_ws(text[begin].unicode())) {
        ++begin;
    }
    while (end > begin && is_ws(text[end - 1].unicode())) {
        --end;
    }
    return text.mid(begin, end - begin);
}

}  // namespace

qsizetype ParamMap::index_of(const QString& name) const {
    // Keys are stored in upper case. An ASCII name is compared letter by letter,
    // without building its upper-case text.
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // Upper-casing can change the length of a non-ASCII name (ß becomes SS), so such a name is
    // converted as a whole before it is compared.
    if (!ascii) {
        const QString key = name.toUpper();
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            if (entries_.at(i).first == key) {
                return i;
            }
        }
        return -1;
    }
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; };
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const QString& key = entries_.at(i).first;
        // Equal lengths keep name.at(j) in range in the loop below.
        if (key.size() != name.size()) {
            continue;
        }
        qsizetype j = 0;
        while (j < key.size() && key.at(j).unicode() == upper(name.at(j).unicode())) {
            ++j;
        }
        if (j == key.size()) {
            return i;
        }
    }
    return -1;
}

QStringList ParamMap::value(const QString& name) const {
    const qsizetype i = index_of(name);
    return i < 0 ? QStringList() : entries_.at(i).second;
}

void ParamMap::add(const QString& name, const QStringList& values) {
    const qsizetype i = index_of(name);
    if (i < 0) {
        entries_.append({name.toUpper(), values});
    } else {
        // A repeated parameter extends the list and duplicates stay: TYPE=HOME followed by
        // type=WORK gives one entry TYPE with HOME and WORK.
        entries_[i].second.append(values);
    }
}

void ParamMap::set(const QString& name, const QStringList& values) {
    const qsizetype i = index_of(name);
    if (i < 0) {
        entries_.append({name.toUpper(), values});
    } else {
        entries_[i].second = values;
    }
}

QStringList ParamMap::names() const {
    QStringList out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) {
        out.append(e.first);
    }
    return out;
}

QStringList _unfold_vcard_lines(const QString& vcard_text) {
    QStringList out;
    const QStringView text(vcard_text);
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype next_lf = -1;  // the first LF at or after start, n when there is none
    while (true) {
        // Searching for the two characters apart uses Qt's vectorised search; the LF
        // found is kept, so CR-only text is not searched again for each line.
        if (next_lf < start) {
            next_lf = text.indexOf(u'\n', start);
            if (next_lf < 0) {
                next_lf = n;
            }
        }
        // Only the stretch before the next LF is searched for a CR, so whichever of the two comes
        // first ends the line.
        const qsizetype cr = text.mid(start, next_lf - start).indexOf(u'\r');
        const qsizetype end = cr < 0 ? next_lf : start + cr;
        const QStringView line = text.mid(start, end - start);
        // The first line has nothing to continue, so it keeps a leading blank. Continuation text
        // is joined without a separator: "NOTE:ab" and " cd" give NOTE:abcd.
        if (!out.isEmpty() && !line.isEmpty() && (line.front() == u' ' || line.front() == u'\t')) {
            out.last().append(line.mid(1));
        } else if (start == 0 && end == n) {
            out.append(vcard_text);  // one line: shared, not copied
        } else {
            out.append(line.toString());
        }
        // A text that ends in a line break comes round once more with start equal to n, which adds
        // a last empty line before the loop ends here.
        if (end == n) {
            break;
        }
        qsizetype step = 1;
        if (text[end] == u'\r') {
            // CR LF, and CR CR LF as some exports write it: one line end, not an empty line.
            qsizetype k = end;
            while (k < n && text[k] == u'\r') {
                ++k;
            }
            // One or two CRs go with the LF, as a step of 2 or 3. With three CRs before the LF,
            // the first ends its line alone with step 1; the other two and the LF then end an
            // empty line.
            if (k < n && text[k] == u'\n' && k - end <= 2) {
                step = k + 1 - end;
            }
        }
        start = end + step;
    }
    return out;
}

QStringList _split_unescaped(const QString& value, QChar sep) {
    QStringList out;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // The backslash and its next character are copied as a pair, so the separator test does
        // not see the second one. In a\\;b the pair is the two backslashes, and the semicolon
        // after them does split.
        if (c == u'\\' && i + 1 < value.size()) {
            current.append(c);
            current.append(value.at(++i));
        } else if (c == sep) {
            out.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last piece is added even when empty, so there is at least one piece, and "a;b;" gives
    // three.
    out.append(current);
    return out;
}

QString _unescape_vcard_value(const QString& value) {
    // One pass, so "\\n" is a backslash and an "n", not a backslash and a line break.
    if (!value.contains(QLatin1Char('\\'))) {
        return trim_ws(value);
    }
    QString out;
    out.reserve(value.size());
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= n) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(i + 1);
        if (next == QLatin1Char('n') || next == QLatin1Char('N')) {
            out.append(QLatin1Char('\n'));
        } else if (next == QLatin1Char(',') || next == QLatin1Char(';') || next == QLatin1Char('\\') ||
                   next == QLatin1Char(':')) {
            out.append(next);
        } else {
            out.append(c);
            out.append(next);
        }
        ++i;
    }
    // Trimming comes last, so escaped line breaks at either end go as well: \nabc\n becomes abc.
    return trim_ws(out);
}

ParamMap _parse_vcard_param_text(const QString& param_text) {
    ParamMap map;
    if (param_text.isEmpty()) {
        return map;
    }
    static const QString type = QStringLiteral("TYPE");
    // Skipping empty pieces swallows the leading semicolon. For ;TYPE=HOME,"WORK";PREF the first
    // piece gives HOME and WORK, and the bare PREF joins them under TYPE.
    for (const QStringView piece : QStringView(param_text).tokenize(u';', Qt::SkipEmptyParts)) {
        QString key;
        QStringList values;
        const qsizetype eq = piece.indexOf(u'=');
        if (eq >= 0) {
            key = trim_view(piece.left(eq)).toString().toUpper();
            for (const QStringView part : piece.mid(eq + 1).tokenize(u',')) {
                const QStringView trimmed = trim_view(part);
                if (!trimmed.isEmpty()) {
                    values.append(strip_quotes(trimmed).toString());
                }
            }
        } else {
            key = type;
            const QStringView trimmed = trim_view(piece);
            if (!trimmed.isEmpty()) {
                values.append(strip_quotes(trimmed).toString());
            }
        }
        // A piece such as "=x" has no name to be filed under.
        if (key.isEmpty()) {
            continue;
        }
        map.add(key, values);
    }
    return map;
}

QString _decode_apple_ablabel(const QString& value) {
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("_$!<Mobile>!$_"), QStringLiteral("Mobiltelefon")},
        {QStringLiteral("_$!<Home>!$_"), QStringLiteral("Privat")},
        {QStringLiteral("_$!<Work>!$_"), QStringLiteral("Arbeit")},
        {QStringLiteral("_$!<Main>!$_"), QStringLiteral("Hauptnummer")},
        {QStringLiteral("_$!<Other>!$_"), QStringLiteral("Sonstiges")},
        {QStringLiteral("_$!<Fax>!$_"), QStringLiteral("Fax")},
        {QStringLiteral("_$!<iPhone>!$_"), QStringLiteral("Mobiltelefon")},
    };
    const QString raw = trim_ws(value);
    for (const auto& entry : table) {
        if (raw == entry.first) {
            return entry.second;
        }
    }
    // Reached by codes outside the table: _$!<Anniversary>!$_ gives Anniversary. The table
    // compares letter case exactly, so a known code in other case also lands here and keeps its
    // own word.
    thread_local const QRegularExpression apple_code(QStringLiteral("^_\\$!<(.+?)>!\\$_$"));
    const QRegularExpressionMatch m = apple_code.match(raw);
    if (m.hasMatch()) {
        return trim_ws(m.captured(1));
    }
    return raw;
}

}  // namespace quillon
