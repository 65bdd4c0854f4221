#pragma once

// Texts of the user interface: the built-in German/English table, the optional
// language files in the "lang" folder beside the program, and the one shared
// translator of the program.
//
// Lookup is called get() / text(), never tr(): a member named tr() in a Q_OBJECT
// class would lose to QObject::tr for string literals. The main window keeps its
// own lookup under a distinct name too.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantHash>

namespace quillon {

// An active translation table: key -> text. Value type; a table once installed
// is never changed, so a copy taken before a language load keeps the old texts.
using TranslationTable = QHash<QString, QString>;

// The built-in table: "de" and "en", the same keys in both.
const QStringList& LANG_CODES();                  // {"de", "en"}
const QStringList& LANG_KEYS();                   // all keys, in table order
const QHash<QString, TranslationTable>& LANGS();  // code -> table
// Built-in text of a key in one language; empty when the code or the key is unknown.
QString builtin_text(const QString& lang_code, const QString& key);

// Fills named placeholders: "{name}" by values[name].toString(), "{{" / "}}" by one brace.
// Returns false (and leaves out untouched) when a placeholder names a missing value or a
// brace has no partner.
bool format_named(const QString& text, const QVariantHash& values, QString* out);

class Translator final {
  public:
    // Loads language_code at once, so the table is complete after construction.
    explicit Translator(const QString& language_code = QStringLiteral("en"));

    // Builds and installs the table of a code: a copy of the built-in map of the
    // code (English for an unknown code), overlaid by lang/<code>.json when that
    // file is a regular file of at most 1 MiB holding a JSON object (UTF-8, no BOM). A broken
    // file (or a FIFO, a device, a huge file) is ignored silently.
    // language_code() records the requested code even when it has no texts.
    void load_language(const QString& language_code);

    QString language_code() const { return language_code_; }
    // The active table (cheap implicitly shared copy).
    TranslationTable translations() const { return translations_; }

    // Text of key, or key itself when missing. With values, placeholders are
    // filled (see format_named); when filling fails the unformatted text is returned.
    QString get(const QString& key, const QVariantHash& values = {}) const;
    QString text(const QString& key, const QVariantHash& values = {}) const { return get(key, values); }

    // (code, display name) per "*.json" regular file of the lang folder whose code load_language
    // takes (letters, digits, "_", "-"), sorted by file name (code points). The display name is
    // the file's "language_<code>" member, else the code in upper case (also for unreadable
    // files and files past the size limit of language files, 1 MiB). With no file:
    // ("de","Deutsch"), ("en","English").
    static QList<QPair<QString, QString>> available_languages();

  private:
    QString language_code_;
    TranslationTable translations_;
};

// The program's one translator, created with "en" on first use.
Translator& translator();

// Text of key for a widget that knows only a language code: the program translator's text
// when the code is its language (language files included), else the built-in text of the code
// (English for a code without a table), else the key itself.
QString ui_text(const QString& language_code, const QString& key);

// Installs Qt's own translations (standard buttons, context menus) for a language
// code from QLibraryInfo's translations folder (else the "translations" folder under the
// resource base of a deployed build), replacing the ones installed before.
// Needs a QCoreApplication. Returns false when Qt has no translation for the code
// (English needs none). Call it on every language change.
bool install_qt_translations(const QString& language_code);

// --- The `language` entry of the [General] section of settings.ini (plain INI, outside QSettings).

// Value of `language` in [General]: section matched exactly, key without regard to
// case, value trimmed. Empty on a missing file/section/key and on any read or parse
// error (not UTF-8, key before any section, a repeated section or key, a malformed line).
QString read_general_language(const QString& ini_path);

// The start-up language: read_general_language, else QSettings(ini, IniFormat)
// "gui/language", else the part of system_locale_name before its first "_"
// (QLocale::system().name()), else "de". Any non-empty text is accepted.
QString choose_language(const QString& ini_path, const QString& system_locale_name);

}  // namespace quillon
