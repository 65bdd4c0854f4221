/*
 * Reads labelled entries from unfolded card lines in two passes: the first collects the label that
 * each item group declares, the second matches one property and pairs its non-empty values with
 * labels. A group's declared label wins over one taken from the line's parameters. The label map
 * is complete before entries are read, so a label line may come after the line it describes.
 * Functions that take card text unfold it themselves; the others expect unfolded lines, and
 * _raw_entry_of_line also needs the label map built beforehand.
 */
#include "model/raw_extract.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <utility>

#include "model/labels.h"
#include "model/text_util.h"
#include "model/vcard_lines.h"

namespace quillon {

namespace {

using GroupLabels = QHash<QString, QString>;

// QRegularExpression is not safe to share between threads, so every thread
// compiles its own copy of each pattern once.
QRegularExpression make_pattern(const QString& pattern) {
    QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    re.optimize();
    return re;
}

// The group is mandatory here, unlike in the property patterns. collect_group_labels reads the
// captures by number (1 group, 2 value), so a new capturing group in the pattern would shift them.
const QRegularExpression& group_label_pattern() {
    thread_local const QRegularExpression re =
        make_pattern(QStringLiteral("^(?P<group>[^.:;]+)\\.X-ABLabel(?:;[^:]*)?:(?P<value>.*)$"));
    return re;
}

// "item1.TEL;TYPE=CELL:123" gives "item1", ";TYPE=CELL" and "123"; without a group, capture 1 is
// empty. The capture order must stay the same as in property_pattern, because collect_entries
// serves both.
const QRegularExpression& phone_pattern() {
    thread_local const QRegularExpression re =
        make_pattern(QStringLiteral("^(?:(?P<group>[^.:;]+)\\.)?TEL(?P<params>(?:;[^:]*)?):(?P<value>.*)$"));
    return re;
}

// The cache is keyed by the exact spelling of the name. The result refers into the cache, and a
// later call on this thread with a new name may move it, so use it before asking for another
// pattern.
const QRegularExpression& property_pattern(const QString& property_name) {
    thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.find(property_name);
    if (it == cache.end()) {
        it = cache.insert(property_name,
                          make_pattern(QStringLiteral("^(?:(?P<group>[^.:;]+)\\.)?") +
                                       QRegularExpression::escape(property_name) +
                                       QStringLiteral("(?P<params>(?:;[^:]*)?):(?P<value>.*)$")));
    }
    return *it;
}

// Whether `literal` (ASCII) could match at `pos` under case-insensitive Unicode
// matching. A non-ASCII character is let through, since some fold to ASCII
// letters (the Kelvin sign to k); the regex decides for those.
bool may_match_at(QStringView line, qsizetype pos, QLatin1String literal) {
    // Keeps the loop below inside the line, also when the dot is its last character.
    if (line.size() - pos < literal.size()) {
        return false;
    }
    for (qsizetype i = 0; i < literal.size(); ++i) {
        const char16_t c = line.at(pos + i).unicode();
        const auto l = static_cast<char16_t>(static_cast<unsigned char>(literal.at(i).toLatin1()));
        if (c == l || c > 0x7F) {
            continue;
        }
        // Setting bit 0x20 lower-cases an ASCII letter ("T" 0x54 becomes 0x74). It is limited to
        // letters because it would also merge unrelated characters: 0x0D would become 0x2D and
        // pass for "-".
        const bool letter = (l | 0x20) >= u'a' && (l | 0x20) <= u'z';
        if (!letter || (c | 0x20) != (l | 0x20)) {
            return false;
        }
    }
    return true;
}

// Every pattern puts the name at the start of the line or directly after the
// dot that ends the group prefix, and a group holds no ".", ":" or ";". Checking
// those two places first keeps the regex engine off the lines that cannot match,
// long photo lines above all. A necessary condition only: the regex decides.
bool may_match(const QString& line, QLatin1String literal) {
    const QStringView view(line);
    if (may_match_at(view, 0, literal)) {
        return true;
    }
    for (qsizetype i = 0; i < view.size(); ++i) {
        const QChar c = view.at(i);
        // The first dot settles the answer, since a group cannot contain one. With i at 0 the
        // group would be empty, which the patterns do not accept.
        if (c == QLatin1Char('.')) {
            return i > 0 && may_match_at(view, i + 1, literal);
        }
        // A delimiter before any dot means there is no group prefix, so a long line is left here
        // instead of being scanned to its end.
        if (c == QLatin1Char(':') || c == QLatin1Char(';')) {
            return false;
        }
    }
    return false;
}

// For names outside Latin-1 ASCII the cheap test does not apply; only the regex decides.
bool is_plain_ascii(const QString& name) {
    for (const QChar c : name) {
        if (c.unicode() > 0x7F) {
            return false;
        }
    }
    return true;
}

GroupLabels collect_group_labels(const QStringList& lines) {
    const QLatin1String literal("X-ABLabel");
    GroupLabels labels;
    const QRegularExpression& re = group_label_pattern();
    for (const QString& line : lines) {
        if (!may_match(line, literal)) {
            continue;
        }
        const QRegularExpressionMatch m = re.match(line);
        if (!m.hasMatch()) {
            continue;
        }
        // Folded and trimmed exactly as in collect_entries; otherwise "ITEM1.X-ABLabel" would not
        // be found for "item1.TEL".
        const QString group = case_fold(trim_ws(m.captured(1)));                            // group
        const QString label = _decode_apple_ablabel(_unescape_vcard_value(m.captured(2)));  // value
        // An empty label is not stored, so it neither hides the parameters of the group's entries
        // nor erases an earlier label. A later non-empty label for the same group replaces the
        // earlier one.
        if (!label.isEmpty()) {
            labels.insert(group, label);
        }
    }
    return labels;
}

// Entries keep the order of their lines. The name must be the one the pattern was built for,
// because the prefilter drops lines by it before the regex sees them.
LabelValueList collect_entries(const QStringList& lines, const GroupLabels& group_labels,
                               const QRegularExpression& re, const QString& name,
                               const QString& default_label) {
    LabelValueList result;
    QSet<std::pair<QString, QString>> seen;
    // The literal below only points at these bytes, so this array has to outlive the loop.
    const QByteArray latin1 = name.toLatin1();
    const bool prefilter = is_plain_ascii(name);
    const QLatin1String literal(latin1.constData(), latin1.size());
    for (const QString& line : lines) {
        if (prefilter && !may_match(line, literal)) {
            continue;
        }
        const QRegularExpressionMatch m = re.match(line);
        if (!m.hasMatch()) {
            continue;
        }
        // Groups of the line patterns: 1 group, 2 params, 3 value.
        const QString value = _unescape_vcard_value(m.captured(3));
        if (value.isEmpty()) {
            continue;
        }
        const QString group = case_fold(trim_ws(m.captured(1)));
        QString label;
        const auto it = group_labels.constFind(group);
        if (it != group_labels.constEnd()) {
            label = *it;
        } else {
            label = extract_param_label(_parse_vcard_param_text(m.captured(2)), default_label);
        }
        // A duplicate has the same label apart from case and exactly the same value. "Work"/"123"
        // followed by "WORK"/"123" leaves only the first, in its own spelling, while "Home"/"123"
        // stays as a separate entry.
        std::pair<QString, QString> key(case_fold(label), value);
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(std::move(key));
        result.append({label, value});
    }
    return result;
}

const QString& tel_literal() {
    static const QString s = QStringLiteral("TEL");
    return s;
}

}  // namespace

LabelValueList _extract_phones_from_raw_vcard(const QString& vcard_text) {
    const QStringList lines = _unfold_vcard_lines(vcard_text);
    return collect_entries(lines, collect_group_labels(lines), phone_pattern(), tel_literal(),
                           QStringLiteral("Telefon"));
}

LabelValueList _extract_labeled_properties_from_raw_vcard(const QString& vcard_text,
                                                          const QString& property_name,
                                                          const QString& default_label) {
    const QStringList lines = _unfold_vcard_lines(vcard_text);
    const GroupLabels labels = collect_group_labels(lines);
    return collect_entries(lines, labels, property_pattern(property_name), property_name, default_label);
}

QHash<QString, QString> _raw_item_labels(const QStringList& unfolded_lines) {
    return collect_group_labels(unfolded_lines);
}

// The line is read alone, so its group label can only come from item_labels; without a match
// there, the parameters decide.
std::optional<LabelValue> _raw_entry_of_line(const QString& unfolded_line, const QString& property_name,
                                             const QString& default_label,
                                             const QHash<QString, QString>& item_labels) {
    const LabelValueList found = collect_entries(
        {unfolded_line}, item_labels, property_pattern(property_name), property_name, default_label);
    if (found.isEmpty()) {
        return std::nullopt;
    }
    return found.front();
}

// One label map serves all three passes. Duplicates are dropped within a list, not across lists,
// since each pass keeps its own set of seen entries.
RawEntries _extract_raw_entries(const QStringList& unfolded_lines) {
    static const QString email = QStringLiteral("EMAIL");
    static const QString url = QStringLiteral("URL");
    const GroupLabels labels = collect_group_labels(unfolded_lines);
    RawEntries out;
    out.phones =
        collect_entries(unfolded_lines, labels, phone_pattern(), tel_literal(), QStringLiteral("Telefon"));
    out.emails =
        collect_entries(unfolded_lines, labels, property_pattern(email), email, QStringLiteral("E-Mail"));
    out.urls =
        collect_entries(unfolded_lines, labels, property_pattern(url), url, QStringLiteral("Webseite"));
    return out;
}

}  // namespace quillon
