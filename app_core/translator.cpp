/*
 * Turns a language code into interface texts and finds that code at start-up. choose_language
 * takes it from the INI file or the system locale, load_language lays an optional JSON file over
 * the built-in table, and get and ui_text look keys up in the result. The Translator behind
 * translator() and the QTranslator kept by install_qt_translations are separate process-wide
 * state: loading one does not touch the other, so a language change needs both calls. Files that
 * cannot be read or parsed lead to a fallback, without a message.
 */
#include "app_core/translator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <QTranslator>

#include <algorithm>
#include <memory>
#include <optional>

#include "app_core/paths.h"
#include "model/text_util.h"

namespace quillon {

namespace {

// A code read from settings must not walk out of the lang folder.
bool is_safe_code(const QString& code) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return re.match(code).hasMatch();
}

// Strict UTF-8 without BOM; nullopt on any error.
std::optional<QString> decode_utf8_strict(const QByteArray& bytes) {
    // Language files with a byte order mark are refused here; read_general_language strips one
    // first because it accepts it.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held back for a next call.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = dec.decode(bytes);
    if (dec.hasError()) {
        return std::nullopt;
    }
    return text;
}

// A language file holds a few hundred short texts; anything near this is no language file.
constexpr qint64 MAX_LANGUAGE_FILE_BYTES = qint64(1) << 20;

// The bytes of a language file, only when it is a regular file (a FIFO would block the start, a
// link to a device would read until memory runs out) within the size limit.
std::optional<QByteArray> read_language_file(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MAX_LANGUAGE_FILE_BYTES) {
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The file may have grown since it was looked at.
    QByteArray bytes = f.read(MAX_LANGUAGE_FILE_BYTES + 1);
    // The read asks for one byte more than the limit, so a file of exactly 1048576 bytes passes
    // while a longer one shows itself without being read whole.
    if (bytes.size() > MAX_LANGUAGE_FILE_BYTES) {
        return std::nullopt;
    }
    return bytes;
}

// A JSON object read from a language file; nullopt when the file is unreadable or not an object.
std::optional<QJsonObject> read_json_object(const QString& path) {
    const std::optional<QByteArray> file = read_language_file(path);
    if (!file) {
        return std::nullopt;
    }
    const QByteArray& bytes = *file;
    // Only a check: the decoded text is dropped and fromJson parses the raw bytes again.
    if (!decode_utf8_strict(bytes)) {
        return std::nullopt;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

}  // namespace

// Works in one pass from left to right and never rescans inserted values, so braces inside a value
// stay as they are. With n = 3, "{{{n}}}" gives "{3}": the first two braces become one, "{n}"
// becomes 3, and the last two become one.
bool format_named(const QString& text, const QVariantHash& values, QString* out) {
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('{')) {
            if (i + 1 < n && text[i + 1] == QLatin1Char('{')) {
                result += QLatin1Char('{');
                ++i;
                continue;
            }
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            if (close < 0) {
                return false;
            }
            const QString name = text.mid(i + 1, close - i - 1);
            // An opening brace inside a name means the earlier one was never closed, as in
            // "{a{b}".
            if (name.contains(QLatin1Char('{'))) {
                return false;
            }
            // The iterator tells a missing name, which fails, from a present but empty value,
            // which inserts nothing.
            const auto it = values.constFind(name);
            if (it == values.constEnd()) {
                return false;
            }
            result += it.value().toString();
            // The loop's own increment then steps past the closing brace.
            i = close;
        } else if (c == QLatin1Char('}')) {
            if (i + 1 < n && text[i + 1] == QLatin1Char('}')) {
                result += QLatin1Char('}');
                ++i;
                continue;
            }
            return false;
        } else {
            result += c;
        }
    }
    *out = result;
    return true;
}

Translator::Translator(const QString& language_code) : language_code_(language_code) {
    load_language(language_code);
}

// The table is put together in a local copy and installed at the end. For "fr" without a built-in
// table it starts as English, so keys that lang/fr.json lacks still show English text. Keys found
// only in the file are added.
void Translator::load_language(const QString& language_code) {
    language_code_ = language_code;
    const auto& langs = LANGS();
    TranslationTable base =
        langs.contains(language_code) ? langs.value(language_code) : langs.value(QStringLiteral("en"));
    // A code that fails this test still gets its built-in or English table; only the file lookup
    // is skipped.
    if (is_safe_code(language_code)) {
        const QString path = resource_path(QStringLiteral("lang/") + language_code + QStringLiteral(".json"));
        if (QFileInfo::exists(path)) {
            if (const auto obj = read_json_object(path)) {
                for (auto it = obj->constBegin(); it != obj->constEnd(); ++it) {
                    // Every consumer expects text: members of another JSON type are left out.
                    if (it.value().isString()) {
                        base.insert(it.key(), it.value().toString());
                    }
                }
            }
        }
    }
    translations_ = base;
}

// Without values the text is returned unformatted, so a doubled brace in it stays doubled.
QString Translator::get(const QString& key, const QVariantHash& values) const {
    const QString text = translations_.value(key, key);
    if (values.isEmpty()) {
        return text;
    }
    QString out;
    return format_named(text, values, &out) ? out : text;
}

QList<QPair<QString, QString>> Translator::available_languages() {
    QList<QPair<QString, QString>> result;
    const QString folder = resource_path(QStringLiteral("lang"));
    const QFileInfo fi(folder);
    if (fi.isDir()) {
        QDir dir(folder);
        QStringList names = dir.entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
        // The directory listing is unsorted, so this sort alone fixes the order of the result.
        std::sort(names.begin(), names.end(), cp_less);
        for (const QString& name : names) {
            // Case matters because load_language builds its path with a lower-case ".json".
            if (!name.endsWith(QLatin1String(".json"), Qt::CaseSensitive)) {
                continue;
            }
            // Five is the length of ".json"; a file named just ".json" leaves an empty code, which
            // the next test refuses.
            const QString code = name.left(name.size() - 5);
            // Only what load_language takes: a code it would look up, a file it would read.
            if (!is_safe_code(code) || !QFileInfo(dir.filePath(name)).isFile()) {
                continue;
            }
            QString display = code.toUpper();
            if (const auto obj = read_json_object(dir.filePath(name))) {
                const QJsonValue v = obj->value(QStringLiteral("language_") + code);
                if (v.isString()) {
                    display = v.toString();
                }
            }
            result.append(qMakePair(code, display));
        }
    }
    if (result.isEmpty()) {
        result.append(qMakePair(QStringLiteral("de"), QStringLiteral("Deutsch")));
        result.append(qMakePair(QStringLiteral("en"), QStringLiteral("English")));
    }
    return result;
}

// C++ guarantees a single initialisation even with several threads, but load_language and get take
// no lock, so callers must not run them at the same time.
Translator& translator() {
    static Translator instance(QStringLiteral("en"));
    return instance;
}

QString ui_text(const QString& language_code, const QString& key) {
    if (translator().language_code() == language_code) {
        return translator().get(key);
    }
    // The fallback to English depends on the code alone. Language files are not consulted on this
    // path.
    const QString code = LANGS().contains(language_code) ? language_code : QStringLiteral("en");
    const QString text = builtin_text(code, key);
    return text.isEmpty() ? key : text;
}

bool install_qt_translations(const QString& language_code) {
    // Owned here for the life of the process; replaced on each language change.
    static std::unique_ptr<QTranslator> installed;
    // The old translator goes before the new one is looked up, so a false return leaves none from
    // here installed and Qt shows its own source texts. It is removed from the application before
    // it is destroyed.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (!is_safe_code(language_code) || QCoreApplication::instance() == nullptr) {
        return false;
    }
    auto t = std::make_unique<QTranslator>();
    // Region parts are cut at either separator: "de_AT" and "de-AT" both give "de", hence the file
    // name "qtbase_de".
    const QString lang = language_code.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    const QString file = QStringLiteral("qtbase_") + lang.toLower();
    // Qt's own folder on a developer machine or a Linux install; a deployed Windows build
    // carries the files in "translations" beside the program instead.
    if (!t->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        !t->load(file, resource_path(QStringLiteral("translations")))) {
        return false;
    }
    QCoreApplication::installTranslator(t.get());
    // The application holds only a raw pointer. Moving the unique_ptr keeps the object at the same
    // address, so that pointer stays valid.
    installed = std::move(t);
    return true;
}

// ---------------------------------------------------------------- plain INI

namespace {

// Accepts both line endings and drops the empty piece after a final newline: "a\r\nb\n" gives "a"
// and "b". Blank lines further up are kept.
QStringList split_lines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines) {
        if (l.endsWith(QLatin1Char('\r'))) {
            l.chop(1);
        }
    }
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

}  // namespace

// Goes through the whole file even after the entry is found, so a malformed or repeated line
// further down still makes the result empty.
QString read_general_language(const QString& ini_path) {
    QFile f(ini_path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    const auto text = decode_utf8_strict(bytes);
    if (!text) {
        return QString();
    }
    QSet<QString> sections;
    QSet<QString> keys;  // of the current section, lower-cased
    QString section;
    bool in_section = false;
    // Where an indented line is appended: value_holder for the wanted entry, other_value (never
    // read) for others, null when no value precedes it.
    QString* last_value = nullptr;
    std::optional<QString> language;
    QString value_holder;
    QString other_value;
    for (const QString& raw : split_lines(*text)) {
        const QString line = raw.trimmed();
        // Skipped lines leave last_value alone, so an indented line after a blank or comment line
        // still continues the earlier value. Past this test raw is not empty, which raw.front()
        // relies on.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        // An indented line continues the value above it.
        if (raw.front().isSpace() && last_value != nullptr) {
            *last_value += QLatin1Char('\n') + line;
            continue;
        }
        last_value = nullptr;
        if (line.startsWith(QLatin1Char('['))) {
            // The length test refuses "[]". Spaces inside the brackets stay part of the name, so
            // "[ General ]" is a different section.
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3) {
                return QString();
            }
            section = line.mid(1, line.size() - 2);
            if (sections.contains(section)) {
                return QString();
            }
            sections.insert(section);
            // Keys must be unique within a section only.
            keys.clear();
            in_section = true;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // The delimiter that comes first wins: "language: a=b" has the key "language" and the
        // value "a=b".
        qsizetype delim = eq;
        if (colon >= 0 && (delim < 0 || colon < delim)) {
            delim = colon;
        }
        // Covers a line without a delimiter (-1), one that starts with it (0), and an entry before
        // the first section.
        if (delim <= 0 || !in_section) {
            return QString();
        }
        const QString key = line.left(delim).trimmed().toLower();
        if (key.isEmpty() || keys.contains(key)) {
            return QString();
        }
        keys.insert(key);
        last_value = &other_value;
        if (section == QLatin1String("General") && key == QLatin1String("language")) {
            value_holder = line.mid(delim + 1);
            last_value = &value_holder;
            // Serves only as a mark that the entry was seen; its text is gathered in value_holder.
            language = QString();
        }
    }
    if (!language) {
        return QString();
    }
    // Trimming waits until continuation lines are in: "language =" followed by an indented "de"
    // collects "\nde" and returns "de".
    return value_holder.trimmed();
}

QString choose_language(const QString& ini_path, const QString& system_locale_name) {
    QString code = read_general_language(ini_path);
    if (!code.isEmpty()) {
        return code;
    }
    {
        // Reached also when the strict parser rejected the file, since that gives an empty code
        // too.
        QSettings settings(ini_path, QSettings::IniFormat);
        code = settings.value(QStringLiteral("gui/language")).toString();
    }
    if (!code.isEmpty()) {
        return code;
    }
    // "de_AT" gives "de"; a name without an underscore is taken whole.
    code = system_locale_name.section(QLatin1Char('_'), 0, 0);
    if (!code.isEmpty()) {
        return code;
    }
    return QStringLiteral("de");
}

}  // namespace quillon
