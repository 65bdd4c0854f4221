/*
 * Reads birthday text into a calendar date and writes it in the stored or the displayed order;
 * text that gives no date comes back trimmed. Each public function hands its trimmed text to
 * read_first with the patterns it accepts and formats the QDate it gets. The patterns are
 * translated to regular expressions once per thread and then reused. The expression checks only
 * the shape, so read_date must still check that no text is left over and that the day exists.
 */
#include "model/birthday.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

#include <optional>

#include "model/text_util.h"

namespace quillon {

namespace {

// Reading rules of the date directives: two-digit forms are tried before one-digit
// ones, and the first combination that matches the pattern decides.
QString directive_regex(QChar d) {
    // Each directive becomes a named group that read_date looks up, so a pattern may hold a
    // directive only once: a repeated group name makes the expression invalid. An unknown
    // directive matches itself, percent sign included.
    switch (d.unicode()) {
        case 'Y':
            return QStringLiteral("(?P<Y>[0-9]{4})");
        case 'y':
            return QStringLiteral("(?P<y>[0-9]{2})");
        case 'm':
            return QStringLiteral("(?P<m>1[0-2]|0[1-9]|[1-9])");
        case 'd':
            return QStringLiteral("(?P<d>3[01]|[12][0-9]|0[1-9]|[1-9]| [1-9])");
        case 'H':
            return QStringLiteral("(?P<H>2[0-3]|[01][0-9]|[0-9])");
        case 'M':
            return QStringLiteral("(?P<M>[0-5][0-9]|[0-9])");
        case 'S':
            return QStringLiteral("(?P<S>[0-5][0-9]|[0-9])");
        default:
            return QRegularExpression::escape(QString(QLatin1Char('%')) + d);
    }
}

QRegularExpression compile_pattern(const QString& pattern) {
    QString rx = QStringLiteral("\\A(?:");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) == QLatin1Char('%') && i + 1 < pattern.size()) {
            rx += directive_regex(pattern.at(++i));
        } else {
            rx += QRegularExpression::escape(QString(pattern.at(i)));
        }
    }
    // There is no end anchor, so a match may stop early and read_date has to compare its end with
    // the text. In "2024-01-32" the day group takes just "3", the "2" is left over, and the text
    // is refused.
    rx += QLatin1Char(')');
    // Ignoring case lets the "T" and "Z" of a timestamp also be lower case.
    return QRegularExpression(rx, QRegularExpression::CaseInsensitiveOption);
}

const QRegularExpression& pattern_regex(const QString& pattern) {
    // One cache per thread: pattern objects are not shared between threads.
    thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end()) {
        it = cache.insert(pattern, compile_pattern(pattern));
    }
    // The reference points into the cache, and a later insertion may move the entries: use it
    // before asking for another pattern.
    return it.value();
}

std::optional<QDate> read_date(const QString& text, const QString& pattern) {
    const QRegularExpression& rx = pattern_regex(pattern);
    const QRegularExpressionMatch m = rx.match(text);
    // The first matching combination decides; unread text at the end is no match.
    if (!m.hasMatch() || m.capturedEnd(0) != text.size()) {
        return std::nullopt;
    }
    int year = 0;
    if (m.capturedStart(QStringLiteral("Y")) >= 0) {
        year = m.captured(QStringLiteral("Y")).toInt();
    } else if (m.capturedStart(QStringLiteral("y")) >= 0) {
        const int yy = m.captured(QStringLiteral("y")).toInt();
        // Two-digit years turn over after 68: "68" gives 2068, "69" gives 1969.
        year = yy <= 68 ? 2000 + yy : 1900 + yy;
    } else {
        return std::nullopt;
    }
    const int month = trim_ws(m.captured(QStringLiteral("m"))).toInt();
    const int day = trim_ws(m.captured(QStringLiteral("d"))).toInt();
    // The shape alone lets through year "0000" and 30 February, and a pattern without a month or
    // day group gives 0 for it; these are refused here.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) {
        return std::nullopt;
    }
    return QDate(year, month, day);
}

std::optional<QDate> read_first(const QString& text, std::initializer_list<const char*> patterns) {
    for (const char* p : patterns) {
        // A pattern that fits but names no real day counts as failed, and the next one is tried.
        if (auto d = read_date(text, QString::fromLatin1(p))) {
            return d;
        }
    }
    return std::nullopt;
}

QString two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString storage_form(const QDate& d) {
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(two(d.month()), two(d.day()));
}

}  // namespace

QString normalize_birthday_value(const QString& value) {
    const QString text = trim_ws(value);
    // The time is matched and then dropped without a zone shift: "1990-01-05T23:30:00Z" gives
    // "1990-01-05".
    if (auto d = read_first(text, {"%Y-%m-%d", "%Y%m%d", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%dT%H:%M:%SZ"})) {
        return storage_form(*d);
    }
    return text;
}

QString birthday_to_storage(const QString& value) {
    const QString text = trim_ws(value);
    if (text.isEmpty()) {
        return text;
    }
    // One-digit parts are padded here, "1990-1-5" to "1990-01-05", but a compact "19900105" passes
    // unchanged; normalize_birthday_value is the one that reads it.
    if (auto d = read_first(text, {"%Y-%m-%d"})) {
        return storage_form(*d);
    }
    return text;
}

QString format_birthday_display(const QString& value, const QString& language) {
    const QString text = trim_ws(value);
    if (text.isEmpty()) {
        return text;
    }
    if (auto d = read_first(text, {"%Y-%m-%d"})) {
        const QString year = QStringLiteral("%1").arg(d->year(), 4, 10, QLatin1Char('0'));
        if (language == QLatin1String("de")) {
            return QStringLiteral("%1.%2.%3").arg(two(d->day()), two(d->month()), year);
        }
        return QStringLiteral("%1/%2/%3").arg(two(d->month()), two(d->day()), year);
    }
    return text;
}

QString parse_birthday_input(const QString& value, const QString& language) {
    const QString text = trim_ws(value);
    if (text.isEmpty()) {
        return text;
    }
    // "5.1.90" fails %Y, which needs four digits, and %y then reads 1990. The dashed form works in
    // both languages, while "31.12.1990" entered under English stays text.
    const std::optional<QDate> d = language == QLatin1String("de")
                                       ? read_first(text, {"%d.%m.%Y", "%d.%m.%y", "%Y-%m-%d"})
                                       : read_first(text, {"%m/%d/%Y", "%m/%d/%y", "%Y-%m-%d"});
    if (d) {
        return storage_form(*d);
    }
    return text;
}

}  // namespace quillon
