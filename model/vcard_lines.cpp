#include "model/vcard_lines.h"

#include <QRegularExpression>

#include "model/text_util.h"

namespace quillon {

namespace {

QString strip_quotes(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char('"')) {
        ++begin;
    }
    while (end > begin && text.at(end - 1) == QLatin1Char('"')) {
        --end;
    }
    return text.mid(begin, end - begin);
}

}  // namespace

qsizetype ParamMap::index_of(const QString& name) const {
    const QString key = name.toUpper();
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_.at(i).first == key) {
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
    QString text = vcard_text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList physical = text.split(QLatin1Char('\n'));
    QStringList out;
    out.reserve(physical.size());
    for (const QString& line : physical) {
        const bool continuation =
            !line.isEmpty() && (line.at(0) == QLatin1Char(' ') || line.at(0) == QLatin1Char('\t'));
        if (continuation && !out.isEmpty()) {
            out.last().append(QStringView(line).mid(1));
        } else {
            out.append(line);
        }
    }
    return out;
}

QString _unescape_vcard_value(const QString& value) {
    // One pass, so "\\n" is a backslash and an "n", not a backslash and a line break.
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
        } else if (next == QLatin1Char(',') || next == QLatin1Char(';') || next == QLatin1Char('\\')) {
            out.append(next);
        } else {
            out.append(c);
            out.append(next);
        }
        ++i;
    }
    return trim_ws(out);
}

ParamMap _parse_vcard_param_text(const QString& param_text) {
    ParamMap map;
    if (param_text.isEmpty()) {
        return map;
    }
    const QStringList pieces = param_text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        QString key;
        QStringList values;
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            key = piece.left(eq);
            const QStringList parts = piece.mid(eq + 1).split(QLatin1Char(','));
            for (const QString& part : parts) {
                const QString trimmed = trim_ws(part);
                if (!trimmed.isEmpty()) {
                    values.append(strip_quotes(trimmed));
                }
            }
        } else {
            key = QStringLiteral("TYPE");
            const QString trimmed = trim_ws(piece);
            if (!trimmed.isEmpty()) {
                values.append(strip_quotes(trimmed));
            }
        }
        key = trim_ws(key).toUpper();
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
    thread_local const QRegularExpression apple_code(QStringLiteral("^_\\$!<(.+?)>!\\$_$"));
    const QRegularExpressionMatch m = apple_code.match(raw);
    if (m.hasMatch()) {
        return trim_ws(m.captured(1));
    }
    return raw;
}

}  // namespace quillon
