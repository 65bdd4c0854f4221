/*
 * Fills a ContactRecord by searching the card text for single properties, without needing the text
 * to parse as a card. _complete_with_fallback gets each value through fallback_value, which undoes
 * quoted-printable, and removes the text escapes where the field calls for it. Phones, e-mails and
 * links are not searched for but taken from the caller's lists. Name and organization have to be
 * set before the display name, which is built from them when FN gives nothing.
 */
#include "model/vcard_fallback.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include "model/birthday.h"
#include "model/sources.h"
#include "model/text_util.h"
#include "model/vcard_card.h"
#include "model/vcard_lines.h"

namespace quillon {

namespace {

const QRegularExpression& fallback_pattern(const QString& key) {
    // QRegularExpression is not thread-safe; each thread keeps its own compiled patterns.
    thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.find(key);
    if (it == cache.end()) {
        // The key must start a line and be followed at once by ":" or ";", so "N" matches neither
        // "FN:" nor "NOTE:". Group 1 holds the parameters, group 2 the value.
        QRegularExpression re(QStringLiteral("(?:^|\n)") + QRegularExpression::escape(key) +
                                  QStringLiteral("(?::|;([^:]*):)(.+)"),
                              QRegularExpression::CaseInsensitiveOption);
        re.optimize();
        it = cache.insert(key, re);
    }
    // The reference leads into the cache, where a later insert may move the entries, so callers
    // use it at once.
    return *it;
}

}  // namespace

QString _first_name_from_parts(const QString& given, const QString& additional) {
    QStringList first;
    if (!given.isEmpty()) {
        first.append(given);
    }
    if (!additional.isEmpty()) {
        first.append(additional);
    }
    return trim_ws(first.join(QLatin1Char(' ')));
}

QString _display_name_without_fn(const ContactRecord& record) {
    // The blank between the names is trimmed away when one of them is missing.
    const QString joined = trim_ws(record.first_name + QLatin1Char(' ') + record.last_name);
    if (!joined.isEmpty()) {
        return joined;
    }
    if (!record.organization.isEmpty()) {
        return record.organization;
    }
    return QStringLiteral("Unbekannter Kontakt");
}

QString fallback_extract(const QString& vcard_text, const QString& key) {
    const QRegularExpressionMatch m = fallback_pattern(key).match(vcard_text);
    if (!m.hasMatch()) {
        return QString();
    }
    return trim_ws(m.captured(2));
}

namespace {

// fallback_extract with a quoted-printable value decoded, its soft line breaks
// joined first, so that no refused card shows "=C3=BC". A value that does not
// decode stays as written.
QString fallback_value(const QString& vcard_text, const QString& key) {
    const QRegularExpressionMatch m = fallback_pattern(key).match(vcard_text);
    if (!m.hasMatch()) {
        return QString();
    }
    const QStringList params = m.captured(1).split(QLatin1Char(';'));
    QString charset = QStringLiteral("UTF-8");
    bool qp = false;
    for (const QString& param : params) {
        // "ENCODING=QUOTED-PRINTABLE" splits into name and value, while a bare "QUOTED-PRINTABLE"
        // is all name; both forms are accepted below.
        const QString name = trim_ws(param.section(QLatin1Char('='), 0, 0));
        const QString values = trim_ws(param.section(QLatin1Char('='), 1));
        if (name.compare(QLatin1String("CHARSET"), Qt::CaseInsensitive) == 0 && !values.isEmpty()) {
            charset = values.section(QLatin1Char(','), 0, 0);
        } else if (_is_quoted_printable_marker(name) ||
                   (name.compare(QLatin1String("ENCODING"), Qt::CaseInsensitive) == 0 &&
                    _is_quoted_printable_marker(values))) {
            qp = true;
        }
    }
    QString value = m.captured(2);
    if (!qp) {
        return trim_ws(value);
    }
    if (value.endsWith(QLatin1Char('\r'))) {
        value.chop(1);
    }
    // Soft breaks: the lines after the match continue the value while it ends in "=".
    qsizetype pos = m.capturedEnd(2);
    while (value.endsWith(QLatin1Char('=')) && pos < vcard_text.size()) {
        // pos stands on the line break before the next line, after the match as well as after each
        // round.
        pos += vcard_text.at(pos) == u'\n' ? 1 : 0;
        qsizetype end = vcard_text.indexOf(QLatin1Char('\n'), pos);
        if (end < 0) {
            end = vcard_text.size();
        }
        QString next = vcard_text.mid(pos, end - pos);
        if (next.endsWith(QLatin1Char('\r'))) {
            next.chop(1);
        }
        // A structure line ends the value even after "=". That "=" stays, and the decoder drops it
        // as a break without continuation.
        const QString head = trim_ws(next.section(QLatin1Char(':'), 0, 0)).toUpper();
        if (head == u"END" || head == u"BEGIN") {
            break;
        }
        // The "=" makes room for the next line: "a=" and "b=" give "ab=", which still ends in "="
        // and so takes another line.
        value.chop(1);
        value += next;
        pos = end;
    }
    try {
        return trim_ws(_decode_quoted_printable(value, charset));
    } catch (const VCardError&) {
        return trim_ws(value);
    }
}

}  // namespace

void _complete_with_fallback(ContactRecord& record, const QString& vcard_text,
                             const LabelValueList& raw_phones, const LabelValueList& raw_emails,
                             const LabelValueList& raw_urls) {
    const QString fn = _unescape_vcard_value(fallback_value(vcard_text, QStringLiteral("FN")));

    const QString n = fallback_value(vcard_text, QStringLiteral("N"));
    // Without an N the names already in the record stay, and the same goes for ORG below; the
    // other fields are overwritten.
    if (!n.isEmpty()) {
        // Split first, unescape after: an escaped ";" must stay inside its part.
        const QStringList parts = _split_unescaped(n, QLatin1Char(';'));
        const QString family = _unescape_vcard_value(parts.value(0));
        const QString given = parts.size() >= 2 ? _unescape_vcard_value(parts.at(1)) : QString();
        const QString additional = parts.size() >= 3 ? _unescape_vcard_value(parts.at(2)) : QString();
        record.first_name = _first_name_from_parts(given, additional);
        record.last_name = family;
    }

    const QString org = fallback_value(vcard_text, QStringLiteral("ORG"));
    if (!org.isEmpty()) {
        QStringList kept;
        for (const QString& part : _split_unescaped(org, QLatin1Char(';'))) {
            const QString unescaped = _unescape_vcard_value(part);
            // Empty units are left out, so "A;;B" gives "A / B".
            if (!unescaped.isEmpty()) {
                kept.append(unescaped);
            }
        }
        record.organization = kept.join(QStringLiteral(" / "));
    }

    record.display_name = !fn.isEmpty() ? fn : _display_name_without_fn(record);

    record.notes = _unescape_vcard_value(fallback_value(vcard_text, QStringLiteral("NOTE")));

    const QString uid = fallback_value(vcard_text, QStringLiteral("UID"));
    record.uid = uid.isEmpty() ? new_uid() : uid;

    record.birthday = normalize_birthday_value(fallback_value(vcard_text, QStringLiteral("BDAY")));

    record.phones = raw_phones;
    record.emails = raw_emails;
    record.urls = raw_urls;
}

}  // namespace quillon
