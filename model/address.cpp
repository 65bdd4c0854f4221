/*
 * Converts between address parts and a text of up to five lines, where the line number alone tells
 * which part is meant: street, city, region, code, country. join_address_text writes that form and
 * split_address_text reads it back, so both must keep the same order. split_display_name
 * separately divides a name at its last word.
 */
#include "model/address.h"

#include <QStringList>

#include "model/text_util.h"

namespace quillon {

namespace {

bool is_line_break(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x1C || u == 0x1D || u == 0x1E ||
           u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Lines at every line break, CR LF counting once; a final break gives no extra line.
QStringList split_lines(const QString& text) {
    QStringList lines;
    QString current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!is_line_break(c)) {
            current.append(c);
            continue;
        }
        // The LF of a CR LF pair is skipped, or each such break would add an empty line and shift
        // the parts below it.
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
        }
        lines.append(current);
        current.clear();
    }
    if (!current.isEmpty()) {
        lines.append(current);
    }
    return lines;
}

// A part must stay on one line, or every later part would move down a place.
QString one_line(const QString& part) {
    // A street of "Main St 1" and "Floor 2" on two lines becomes "Main St 1, Floor 2"; blank lines
    // vanish.
    QStringList pieces;
    for (const QString& line : split_lines(part)) {
        const QString t = trim_ws(line);
        if (!t.isEmpty()) {
            pieces.append(t);
        }
    }
    return pieces.join(QStringLiteral(", "));
}

}  // namespace

AddressParts split_address_text(const QString& value) {
    const QStringList lines = split_lines(value);
    // Missing lines read as empty parts, and lines after the fifth are ignored.
    auto line = [&lines](qsizetype i) { return i < lines.size() ? trim_ws(lines.at(i)) : QString(); };
    AddressParts parts;
    parts.street = line(0);
    parts.city = line(1);
    parts.region = line(2);
    parts.code = line(3);
    parts.country = line(4);
    return parts;
}

QString join_address_text(const QString& street, const QString& city, const QString& code,
                          const QString& region, const QString& country) {
    // The parameters take code before region, but the text has region first.
    QStringList lines = {one_line(street), one_line(city), one_line(region), one_line(code),
                         one_line(country)};
    // Only trailing empty lines go. One in the middle holds its place: without a region, the code
    // still stands on the fourth line.
    while (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines.join(QLatin1Char('\n'));
}

QPair<QString, QString> split_display_name(const QString& display_name) {
    QStringList words;
    QString current;
    // Working on whole code points keeps surrogate pairs together.
    for (const char32_t cp : display_name.toUcs4()) {
        if (is_ws(cp)) {
            if (!current.isEmpty()) {
                words.append(current);
                current.clear();
            }
        } else {
            current.append(QString::fromUcs4(&cp, 1));
        }
    }
    if (!current.isEmpty()) {
        words.append(current);
    }
    if (words.isEmpty()) {
        return {QString(), QString()};
    }
    const QString last = words.takeLast();
    // A single word counts as the first part, so "Berg" gives {"Berg", ""} while "Anna Maria Berg"
    // gives {"Anna Maria", "Berg"}.
    if (words.isEmpty()) {
        return {last, QString()};
    }
    return {words.join(QLatin1Char(' ')), last};
}

}  // namespace quillon
