/*
 * Pins down how texts are found: a built-in table for German and English, overridden key by key
 * from lang/<code>.json, with English for codes that have no table, and named placeholders filled
 * when a text is asked for. It also covers the list of offered languages, the choice of the start
 * language and Qt's own strings. LangFolder redirects the resource folder of the whole process, so
 * it has to be created before the language is loaded. translator() and the installed Qt
 * translations are shared between cases, so a case that changes them returns to English at its
 * end.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "app_core/paths.h"
#include "app_core/translator.h"
#include "tests/support/test_env.h"

using namespace quillon;

using Files = QMap<QString, QByteArray>;  // file name in lang/ -> content
using Pairs = QList<QPair<QString, QString>>;
// Test columns travel through Qt's meta-type system, which needs these declarations at global
// scope and ahead of the first addColumn() or QFETCH with the type.
Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(Pairs)

namespace {

// A resource folder holding lang/ with the given files; the translator reads from it.
class LangFolder {
  public:
    // Writes the files first and redirects the resource folder last. With make_lang false there is
    // no lang/ to write into, so that setting is meant for an empty file list.
    explicit LangFolder(const Files& files, bool make_lang = true) {
        if (make_lang) {
            QDir(dir_.path()).mkpath(QStringLiteral("lang"));
        }
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            QFile f(dir_.path() + QStringLiteral("/lang/") + it.key());
            if (f.open(QIODevice::WriteOnly)) {
                f.write(it.value());
            }
        }
        set_resource_base_dir(dir_.path());
    }
    // The body runs before dir_ is destroyed, so the redirection ends before the folder is
    // deleted.
    ~LangFolder() { set_resource_base_dir(QString()); }
    QString path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
};

QByteArray fixture(const char* name) {
    return test::read_fixture(QString::fromLatin1(name));
}

}  // namespace

// Slots ending in _data() supply the rows for the slot of the same name. The other slots run once
// each, all in one process.
class TstTranslator : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void builtin_table_is_complete();
    void builtin_texts();
    void format_named_data();
    void format_named();
    void get_data();
    void get();
    void language_files_data();
    void language_files();
    void broken_files_give_builtin_texts_data();
    void broken_files_give_builtin_texts();
    void code_cannot_leave_the_lang_folder();
    void taken_table_keeps_old_texts();
    void available_languages_data();
    void available_languages();
    void only_regular_files_within_the_limit_are_read();
    void shared_translator_starts_english();
    void language_choice_data();
    void language_choice();
    void qt_strings_follow_language();
    void shipped_files_agree_with_the_table();
    void ui_text_for_a_code();
};

void TstTranslator::builtin_table_is_complete() {
    const QStringList& keys = LANG_KEYS();
    // The count, the first key and the last key are fixed here, so adding a key means updating
    // this case as well.
    QCOMPARE(keys.size(), 115);
    QCOMPARE(keys.first(), QStringLiteral("window_title"));
    QCOMPARE(keys.last(), QStringLiteral("group_card_failed_text"));
    // A set drops repeated entries, so equal sizes prove that no key occurs twice.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    QCOMPARE(LANG_CODES(), QStringList({QStringLiteral("de"), QStringLiteral("en")}));
    QCOMPARE(LANGS().size(), 2);
    // Lower-case words joined by single underscores: "sync_done" matches, while "Sync_done",
    // "sync__done" and "sync_2" do not.
    static const QRegularExpression key_re(QStringLiteral("^[a-z]+(_[a-z]+)*$"));
    static const QRegularExpression brace_re(QStringLiteral("[{}]"));
    // The complete list of keys whose text takes values. A key given a placeholder later has to be
    // added here.
    const QSet<QString> with_placeholders = {QStringLiteral("sync_done"),
                                             QStringLiteral("cache_loaded"),
                                             QStringLiteral("contacts_count"),
                                             QStringLiteral("settings_export_done"),
                                             QStringLiteral("save_cache_failed_text"),
                                             QStringLiteral("delete_cache_failed_text"),
                                             QStringLiteral("sync_cache_failed"),
                                             QStringLiteral("group_card_failed_text")};
    for (const QString& code : LANG_CODES()) {
        const TranslationTable& table = LANGS().value(code);
        // Equal size together with the contains() check below means that the table has exactly the
        // listed keys and no extra ones.
        QCOMPARE(table.size(), keys.size());
        for (const QString& key : keys) {
            QVERIFY2(key_re.match(key).hasMatch(), qPrintable(key));
            QVERIFY2(table.contains(key), qPrintable(code + QLatin1Char('/') + key));
            QVERIFY2(!table.value(key).isEmpty(), qPrintable(code + QLatin1Char('/') + key));
            // Works both ways: a listed text without a brace fails, and so does a brace in a text
            // that is not listed. A placeholder lost in one language is therefore noticed.
            QCOMPARE(table.value(key).contains(brace_re), with_placeholders.contains(key));
        }
    }
}

void TstTranslator::builtin_texts() {
    QCOMPARE(builtin_text(QStringLiteral("de"), QStringLiteral("window_title")), QStringLiteral("Quillon"));
    QCOMPARE(builtin_text(QStringLiteral("en"), QStringLiteral("window_title")), QStringLiteral("Quillon"));
    QCOMPARE(builtin_text(QStringLiteral("de"), QStringLiteral("contacts_count")),
             QStringLiteral("{count} Kontakte"));
    QCOMPARE(builtin_text(QStringLiteral("en"), QStringLiteral("all_contacts")),
             QStringLiteral("All Contacts"));
    QCOMPARE(builtin_text(QStringLiteral("de"), QStringLiteral("delete_title")),
             QString::fromUtf8("Kontakt löschen"));
    QCOMPARE(builtin_text(QStringLiteral("de"), QStringLiteral("sync_running")),
             QString::fromUtf8("Synchronisation läuft ..."));
    // The comparison is exact, so the "ue" spelling is part of what is pinned; altering it in the
    // table alone makes this line fail.
    QCOMPARE(builtin_text(QStringLiteral("de"), QStringLiteral("settings_export_none")),
             QStringLiteral("Keine lokalen Kontaktdaten fuer ein Vollbackup vorhanden."));
    QCOMPARE(builtin_text(QStringLiteral("en"), QStringLiteral("settings_section_connection")),
             QStringLiteral("Connection & Data"));
    for (const QString& code : LANG_CODES()) {
        const QString done = builtin_text(code, QStringLiteral("settings_export_done"));
        // Four line breaks make five lines, a heading and one line for each of the four values
        // checked below.
        QCOMPARE(done.count(QLatin1Char('\n')), 4);
        for (const char* p : {"{contacts}", "{pictures}", "{folder}", "{zip_path}"}) {
            QVERIFY(done.contains(QLatin1String(p)));
        }
        const QString conflict = builtin_text(code, QStringLiteral("save_conflict_text"));
        QCOMPARE(conflict.count(QStringLiteral("\n\n")), 1);
        // One double break and two breaks in total leave room for no others: the text is two
        // paragraphs, each on one line.
        QCOMPARE(conflict.count(QLatin1Char('\n')), 2);
        // Section 0 is the part before the blank line, so this looks at the end of the first
        // paragraph.
        QVERIFY(conflict.section(QStringLiteral("\n\n"), 0, 0).endsWith(QLatin1Char('.')));
    }
    // builtin_text() does not fall back to English for an unknown code; that happens a level
    // higher, in Translator.
    QCOMPARE(builtin_text(QStringLiteral("fr"), QStringLiteral("window_title")), QString());
}

void TstTranslator::format_named_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantHash>("values");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one placeholder") << QStringLiteral("{count} Kontakte")
                                     << QVariantHash{{QStringLiteral("count"), 3}} << true << "3 Kontakte";
    // Every occurrence is replaced, not just the first: with a = "x", "{a}+{a}" becomes "x+x".
    QTest::newRow("same name twice") << QStringLiteral("{a}+{a}")
                                     << QVariantHash{{QStringLiteral("a"), QStringLiteral("x")}} << true
                                     << QStringLiteral("x+x");
    QTest::newRow("extra values ignored")
        << QStringLiteral("{a}") << QVariantHash{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}} << true
        << QStringLiteral("1");
    // A doubled brace stands for one literal brace, so "{{a}}" turns into "{a}" without a lookup,
    // while the single "{a}" beside it becomes 1.
    QTest::newRow("doubled braces") << QStringLiteral("{{a}} {a}") << QVariantHash{{QStringLiteral("a"), 1}}
                                    << true << QStringLiteral("{a} 1");
    // One missing value fails the whole text, although "a" could have been filled. The expected
    // column is not used in rows where ok is false.
    QTest::newRow("missing value") << QStringLiteral("{a} {b}") << QVariantHash{{QStringLiteral("a"), 1}}
                                   << false << QStringLiteral("");
    // A lone brace is an error and not plain text, even when no name follows it.
    QTest::newRow("open brace alone")
        << QStringLiteral("a { b") << QVariantHash{{QStringLiteral("a"), 1}} << false << QStringLiteral("");
    QTest::newRow("close brace alone")
        << QStringLiteral("a } b") << QVariantHash{{QStringLiteral("a"), 1}} << false << QStringLiteral("");
    QTest::newRow("empty name") << QStringLiteral("{}") << QVariantHash{{QStringLiteral("a"), 1}} << false
                                << QStringLiteral("");
    QTest::newRow("no placeholder") << QStringLiteral("plain") << QVariantHash{{QStringLiteral("a"), 1}}
                                    << true << QStringLiteral("plain");
    // An inserted value is not scanned again. There is no value for "b" here, so a second pass
    // over "{b}" would fail.
    QTest::newRow("value with braces stays")
        << QStringLiteral("{a}") << QVariantHash{{QStringLiteral("a"), QStringLiteral("{b}")}} << true
        << QStringLiteral("{b}");
}

void TstTranslator::format_named() {
    QFETCH(QString, text);
    QFETCH(QVariantHash, values);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    QString out = QStringLiteral("untouched");
    // The namespace is spelled out because the test method of the same name would otherwise hide
    // the free function.
    QCOMPARE(quillon::format_named(text, values, &out), ok);
    // On failure the output must be left as it was, which the "untouched" marker makes visible.
    QCOMPARE(out, ok ? expected : QStringLiteral("untouched"));
}

void TstTranslator::get_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantHash>("values");
    QTest::addColumn<QString>("expected");
    // An empty set of values skips formatting, so the placeholder stays in the text and this is
    // not treated as a failure.
    QTest::newRow("no values keeps placeholder")
        << "en"
        << "sync_done" << QVariantHash{} << "Synchronization finished: {count} contacts loaded.";
    QTest::newRow("filled in German")
        << "de" << QStringLiteral("sync_done") << QVariantHash{{QStringLiteral("count"), 3}}
        << QStringLiteral("Synchronisation abgeschlossen: 3 Kontakte geladen.");
    // Two of four values are given, so formatting fails and the raw text comes back whole. Even
    // {contacts}, which has a value, is not filled in.
    QTest::newRow("partly filled stays unformatted")
        << "en" << QStringLiteral("settings_export_done")
        << QVariantHash{{QStringLiteral("contacts"), 2}, {QStringLiteral("pictures"), 1}}
        << "Local full backup created.\nContacts: {contacts}\nPictures: {pictures}\nFolder: {folder}\nZIP: "
           "{zip_path}";
    QTest::newRow("all four filled")
        << "en"
        << "settings_export_done"
        << QVariantHash{{QStringLiteral("contacts"), 2},
                        {QStringLiteral("pictures"), 1},
                        {QStringLiteral("folder"), QStringLiteral("F")},
                        {QStringLiteral("zip_path"), QStringLiteral("Z")}}
        << "Local full backup created.\nContacts: 2\nPictures: 1\nFolder: F\nZIP: Z";
    QTest::newRow("missing key gives key") << "de"
                                           << "no_such_key" << QVariantHash{} << "no_such_key";
    // The key stands in for the missing text and then takes the same path: "key_{n}" with n = 7
    // gives "key_7".
    QTest::newRow("missing key is formatted too")
        << "de" << QStringLiteral("key_{n}") << QVariantHash{{QStringLiteral("n"), 7}}
        << QStringLiteral("key_7");
    // The lone brace makes formatting fail, and the fallback is again the unformatted text, here
    // the key itself.
    QTest::newRow("missing key bad format stays")
        << "de" << QStringLiteral("key_{") << QVariantHash{{QStringLiteral("n"), 7}}
        << QStringLiteral("key_{");
}

void TstTranslator::get() {
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(QVariantHash, values);
    QFETCH(QString, expected);
    // An empty lang/ keeps files from elsewhere out, so the expected texts come from the built-in
    // tables.
    LangFolder folder(Files{});
    Translator t(lang);
    QCOMPARE(t.get(key, values), expected);
    // Both accessors have to agree for every row.
    QCOMPARE(t.text(key, values), expected);
}

void TstTranslator::language_files_data() {
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const Files fr = {{QStringLiteral("fr.json"), fixture("app_lang_fr_one_key.json")}};
    const Files de = {{QStringLiteral("de.json"), fixture("app_lang_de_override_and_extra.json")}};
    // French has neither a file nor a built-in table here, so the English text is used.
    QTest::newRow("fr without file: English") << Files{} << "fr"
                                              << "toolbar_sync"
                                              << "Sync";
    QTest::newRow("fr file overrides one key") << fr << "fr"
                                               << "toolbar_new"
                                               << "Nouveau";
    // A file need not be complete: keys it leaves out keep the text that was there before it was
    // applied.
    QTest::newRow("fr file keeps English for the rest") << fr << "fr"
                                                        << "toolbar_sync"
                                                        << "Sync";
    QTest::newRow("de file overrides") << de << "de"
                                       << "toolbar_new"
                                       << "Neu anlegen";
    // A file may bring keys the built-in table does not know. No values are passed in this case,
    // so {count} is returned as it stands.
    QTest::newRow("de file adds a key") << de << "de"
                                        << "extra_key"
                                        << "Zusatztext {count}";
    QTest::newRow("de file leaves others built-in") << de << "de"
                                                    << "toolbar_sync"
                                                    << "Synchronisieren";
    QTest::newRow("de file is not used for en") << de << "en"
                                                << "toolbar_new"
                                                << "New";
    // "DE" matches neither de.json nor the built-in "de" table. The result is the English "Sync"
    // and not "Synchronisieren".
    QTest::newRow("code is case-sensitive") << de << "DE"
                                            << "toolbar_sync"
                                            << "Sync";
    // This file has a value that is not text for toolbar_new and a usable one for toolbar_sync.
    // The two rows show that a bad member costs only itself.
    const Files mixed = {{QStringLiteral("de.json"), fixture("app_lang_non_string_value.json")}};
    QTest::newRow("non-text member ignored") << mixed << "de"
                                             << "toolbar_new"
                                             << "Neu";
    QTest::newRow("text member beside it applied") << mixed << "de"
                                                   << "toolbar_sync"
                                                   << "Abgleich";
}

void TstTranslator::language_files() {
    QFETCH(Files, files);
    QFETCH(QString, code);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    LangFolder folder(files);
    // Starts in English and then switches, so the row tests load_language() on a translator that
    // already holds texts.
    Translator t(QStringLiteral("en"));
    t.load_language(code);
    // The requested code is kept even when English texts had to be used, as for "fr" without a
    // file.
    QCOMPARE(t.language_code(), code);
    QCOMPARE(t.get(key), expected);
    // Every built-in key is always there.
    for (const QString& k : LANG_KEYS()) {
        QVERIFY(t.translations().contains(k));
    }
}

void TstTranslator::broken_files_give_builtin_texts_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("array document") << fixture("app_lang_array_document.json");
    QTest::newRow("byte-order mark") << fixture("app_lang_with_bom.json");
    QTest::newRow("truncated JSON") << fixture("app_lang_truncated.json");
    QTest::newRow("not UTF-8") << fixture("app_lang_not_utf8.json");
    QTest::newRow("empty file") << QByteArray();
    // Valid JSON is not enough: when the top level is an array, a string or null instead of an
    // object, there are no members to apply.
    QTest::newRow("JSON string") << QByteArray("\"Neu anlegen\"");
    QTest::newRow("JSON null") << QByteArray("null");
}

void TstTranslator::broken_files_give_builtin_texts() {
    QFETCH(QByteArray, content);
    LangFolder folder({{QStringLiteral("de.json"), content}});
    Translator t(QStringLiteral("de"));
    // The whole table is compared and not one key, so that no part of a broken file can slip in.
    QCOMPARE(t.translations(), LANGS().value(QStringLiteral("de")));
}

void TstTranslator::code_cannot_leave_the_lang_folder() {
    LangFolder folder(Files{});
    // This file sits one level above lang/, exactly where "../evil" plus ".json" would lead if the
    // code were joined to the path unchecked.
    QFile outside(folder.path() + QStringLiteral("/evil.json"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("{\"toolbar_new\": \"EVIL\"}");
    outside.close();
    Translator t(QStringLiteral("../evil"));
    // The refused code is still reported as the current one; only the texts fall back to English.
    QCOMPARE(t.language_code(), QStringLiteral("../evil"));
    QCOMPARE(t.get(QStringLiteral("toolbar_new")), QStringLiteral("New"));
}

void TstTranslator::taken_table_keeps_old_texts() {
    LangFolder folder(Files{});
    Translator t(QStringLiteral("de"));
    // Taken by value: the later switch to English must not change a table that a caller already
    // holds.
    const TranslationTable before = t.translations();
    t.load_language(QStringLiteral("en"));
    QCOMPARE(before.value(QStringLiteral("toolbar_new")), QStringLiteral("Neu"));
    QCOMPARE(t.get(QStringLiteral("toolbar_new")), QStringLiteral("New"));
}

void TstTranslator::available_languages_data() {
    QTest::addColumn<Files>("files");
    QTest::addColumn<bool>("make_lang");
    QTest::addColumn<Pairs>("expected");
    // The list offered when the folder yields no usable language file, so that there is always
    // something to choose from.
    const Pairs fallback = {{QStringLiteral("de"), QStringLiteral("Deutsch")},
                            {QStringLiteral("en"), QStringLiteral("English")}};
    QTest::newRow("no folder") << Files{} << false << fallback;
    QTest::newRow("empty folder") << Files{} << true << fallback;
    // The suffix check is case-sensitive, so "de.JSON" does not count and the folder is treated as
    // having no language files.
    QTest::newRow("no JSON files") << Files{{QStringLiteral("readme.txt"), "x"},
                                            {QStringLiteral("de.JSON"), "{}"}}
                                   << true << fallback;
    // The shown name comes from the member "language_" plus the code, such as language_en in
    // en.json.
    QTest::newRow("de, en and a text file")
        << Files{{QStringLiteral("en.json"), "{\"language_en\": \"English (file)\"}"},
                 {QStringLiteral("de.json"), fixture("app_lang_de_override_and_extra.json")},
                 {QStringLiteral("notes.txt"), "x"}}
        << true
        << Pairs{{QStringLiteral("de"), QStringLiteral("Deutsch (Test)")},
                 {QStringLiteral("en"), QStringLiteral("English (file)")}};
    // A single usable file replaces the fallback list altogether: German and English are not
    // added, although their built-in tables exist.
    QTest::newRow("only French") << Files{{QStringLiteral("fr.json"), fixture("app_lang_fr_one_key.json")}}
                                 << true << Pairs{{QStringLiteral("fr"), QString::fromUtf8("Français")}};
    QTest::newRow("no display member: upper-case code")
        << Files{{QStringLiteral("it.json"), "{\"toolbar_new\": \"Nuovo\"}"}} << true
        << Pairs{{QStringLiteral("it"), QStringLiteral("IT")}};
    // Listing depends on the file name, not on readable content. Without a readable name, "nl" is
    // shown as "NL".
    QTest::newRow("broken files still listed")
        << Files{{QStringLiteral("nl.json"), fixture("app_lang_truncated.json")},
                 {QStringLiteral("pt.json"), fixture("app_lang_array_document.json")},
                 {QStringLiteral("sv.json"), fixture("app_lang_with_bom.json")}}
        << true
        << Pairs{{QStringLiteral("nl"), QStringLiteral("NL")},
                 {QStringLiteral("pt"), QStringLiteral("PT")},
                 {QStringLiteral("sv"), QStringLiteral("SV")}};
    // Whole file names are compared, not codes: "en-GB.json" precedes "en.json" because '-' (45)
    // sorts before '.' (46). "Zz" leads because 'Z' (90) is below 'd' (100).
    QTest::newRow("code-point order, upper case first")
        << Files{{QStringLiteral("en.json"), "{}"},
                 {QStringLiteral("en-GB.json"), "{}"},
                 {QStringLiteral("Zz.json"), "{}"},
                 {QStringLiteral("de.json"), "{}"}}
        << true
        << Pairs{{QStringLiteral("Zz"), QStringLiteral("ZZ")},
                 {QStringLiteral("de"), QStringLiteral("DE")},
                 {QStringLiteral("en-GB"), QStringLiteral("EN-GB")},
                 {QStringLiteral("en"), QStringLiteral("EN")}};
    // These names give an empty code, one with a space and one with a dot. Listing them would
    // offer choices that cannot be loaded.
    QTest::newRow("codes load_language refuses are not listed")
        << Files{{QStringLiteral(".json"), "{}"},
                 {QStringLiteral("a b.json"), "{}"},
                 {QStringLiteral("x.y.json"), "{}"},
                 {QStringLiteral("fr.json"), "{}"}}
        << true << Pairs{{QStringLiteral("fr"), QStringLiteral("FR")}};
    QTest::newRow("upper-case suffix skipped")
        << Files{{QStringLiteral("fr.JSON"), "{}"}, {QStringLiteral("de.json"), "{}"}} << true
        << Pairs{{QStringLiteral("de"), QStringLiteral("DE")}};
}

void TstTranslator::available_languages() {
    QFETCH(Files, files);
    QFETCH(bool, make_lang);
    QFETCH(Pairs, expected);
    LangFolder folder(files, make_lang);
    // Lists are compared element by element, so the order counts as well as the content.
    QCOMPARE(Translator::available_languages(), expected);
}

void TstTranslator::only_regular_files_within_the_limit_are_read() {
    LangFolder folder(Files{{QStringLiteral("fr.json"), fixture("app_lang_fr_one_key.json")}});
    const QString lang = folder.path() + QStringLiteral("/lang/");
    // A FIFO would block the start until someone writes to it; a link to a device reads forever.
    QVERIFY(::mkfifo(QFile::encodeName(lang + QStringLiteral("fifo.json")).constData(), 0600) == 0);
    // The link has a proper name and can be opened, yet its target is a device and not a regular
    // file.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), lang + QStringLiteral("zero.json")));
    // A directory can carry the .json suffix too, so the name alone does not decide.
    QVERIFY(QDir(lang).mkdir(QStringLiteral("dir.json")));
    // Past the limit, though well-formed and naming itself.
    QFile big(lang + QStringLiteral("big.json"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // The padding alone is 1 << 20 = 1048576 bytes; with the 59 bytes around it the file has
    // 1048635.
    big.write("{\"language_big\": \"Riesig\", \"toolbar_new\": \"BIG\", \"pad\": \"" +
              QByteArray(1 << 20, 'x') + "\"}");
    // Closing writes out buffered data, so the translator sees the file at its full size.
    big.close();
    // Within the limit the same file is read.
    QFile near(lang + QStringLiteral("near.json"));
    QVERIFY(near.open(QIODevice::WriteOnly));
    // 1048576 - 100 bytes of padding plus 58 bytes around them make 1048534, just 42 bytes short
    // of 1 << 20. Together with big.json this pins the limit closely from both sides.
    near.write("{\"language_near\": \"Nah\", \"toolbar_new\": \"NEAR\", \"pad\": \"" +
               QByteArray((1 << 20) - 100, 'x') + "\"}");
    near.close();

    // None of the four may supply a text. For big.json this shows that an oversized file is
    // skipped whole and not cut off at the limit.
    for (const char* code : {"fifo", "zero", "dir", "big"}) {
        Translator t(QString::fromLatin1(code));
        QCOMPARE(t.get(QStringLiteral("toolbar_new")), QStringLiteral("New"));
    }
    QCOMPARE(Translator(QStringLiteral("near")).get(QStringLiteral("toolbar_new")), QStringLiteral("NEAR"));
    // The FIFO, the device link and the directory are missing from the list. big.json is listed,
    // but as "BIG" and not "Riesig", since its content is not read.
    QCOMPARE(Translator::available_languages(), (Pairs{{QStringLiteral("big"), QStringLiteral("BIG")},
                                                       {QStringLiteral("fr"), QString::fromUtf8("Français")},
                                                       {QStringLiteral("near"), QStringLiteral("Nah")}}));
}

void TstTranslator::shared_translator_starts_english() {
    LangFolder folder(Files{});
    // Relies on earlier cases having left the shared translator in English.
    QCOMPARE(translator().language_code(), QStringLiteral("en"));
    QCOMPARE(translator().get(QStringLiteral("toolbar_new")), QStringLiteral("New"));
    // One shared translator: a language loaded through one call is what the next call reads.
    translator().load_language(QStringLiteral("de"));
    // Both results are stored and English is loaded again before they are compared, so a failed
    // comparison does not leave German behind for later cases.
    const QString seen_code = translator().language_code();
    const QString seen_text = translator().get(QStringLiteral("toolbar_new"));
    translator().load_language(QStringLiteral("en"));
    QCOMPARE(seen_code, QStringLiteral("de"));
    QCOMPARE(seen_text, QStringLiteral("Neu"));
}

void TstTranslator::language_choice_data() {
    QTest::addColumn<QString>("ini_fixture");  // empty: no settings file
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // In each row with a settings file the expected language differs from that of the locale, so
    // an answer taken from the locale by mistake cannot pass.
    QTest::newRow("General wins over gui") << "app_settings_general_en_gui_de.ini"
                                           << "fr_FR"
                                           << "en";
    QTest::newRow("key in other capitals, value trimmed") << "app_settings_general_key_case.ini"
                                                          << "de_DE"
                                                          << "fr";
    // An empty value counts as not set, and the search goes on to the gui section.
    QTest::newRow("empty General value: gui") << "app_settings_general_empty.ini"
                                              << "en_GB"
                                              << "de";
    QTest::newRow("no General section: gui") << "app_settings_no_general.ini"
                                             << "de_DE"
                                             << "en";
    // From here to the malformed line, a fault in the file rules out the General entry, but the
    // gui value still counts. The locale is not consulted.
    QTest::newRow("not UTF-8: gui") << "app_settings_not_utf8.ini"
                                    << "de_DE"
                                    << "en";
    QTest::newRow("repeated key: gui") << "app_settings_repeated_key.ini"
                                       << "de_DE"
                                       << "en";
    QTest::newRow("repeated section: gui") << "app_settings_repeated_section.ini"
                                           << "de_DE"
                                           << "en";
    QTest::newRow("key before any section: gui") << "app_settings_key_before_section.ini"
                                                 << "de_DE"
                                                 << "en";
    QTest::newRow("malformed line: gui") << "app_settings_malformed_line.ini"
                                         << "de_DE"
                                         << "en";
    QTest::newRow("Qt-written file") << "app_settings_qt_written.ini"
                                     << "en_GB"
                                     << "de";
    // Only the language part of the locale is used: "de_AT" gives "de".
    QTest::newRow("no file, de_AT") << ""
                                    << "de_AT"
                                    << "de";
    QTest::newRow("no file, en_GB") << ""
                                    << "en_GB"
                                    << "en";
    // French has no built-in table, yet the code is passed on, so a French file in lang/ can take
    // effect.
    QTest::newRow("no file, fr_FR passed on") << ""
                                              << "fr_FR"
                                              << "fr";
    // "C" has no country part to cut off and comes through unchanged.
    QTest::newRow("no file, C locale") << ""
                                       << "C"
                                       << "C";
    // With neither settings nor locale the choice is German, unlike the shared translator, which
    // starts in English.
    QTest::newRow("no file, no locale: de") << ""
                                            << ""
                                            << "de";
}

void TstTranslator::language_choice() {
    QFETCH(QString, ini_fixture);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    const QString ini = tmp.path() + QStringLiteral("/settings.ini");
    // In rows without a fixture the path is passed all the same and names a file that does not
    // exist.
    if (!ini_fixture.isEmpty()) {
        QVERIFY(QFile::copy(test::data_dir() + QLatin1Char('/') + ini_fixture, ini));
    }
    QCOMPARE(choose_language(ini, locale), expected);
}

void TstTranslator::qt_strings_follow_language() {
    // A lambda, because the text has to be looked up anew after every change of the installed
    // translations. The context name is part of the lookup key.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    // Needs Qt's own German file on the test machine; the message names the package to install.
    QVERIFY2(install_qt_translations(QStringLiteral("de")), "qtbase_de.qm missing (qt6-translations-l10n)");
    QCOMPARE(cancel(), QStringLiteral("Abbrechen"));
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Kopieren"));
    // The return value is not checked for English; what counts is that the German text is gone
    // again.
    install_qt_translations(QStringLiteral("en"));
    QCOMPARE(cancel(), QStringLiteral("Cancel"));
    // A code containing a path is refused here as well.
    QVERIFY(!install_qt_translations(QStringLiteral("../x")));

    // A deployed build carries Qt's files in "translations" beside the program.
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkpath(QStringLiteral("translations")));
    // The German file gets the made-up code "xq", for which Qt's own folder has no file. A
    // successful load can then come only from the folder beside the program.
    QVERIFY(QFile::copy(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm"),
                        base.path() + QStringLiteral("/translations/qtbase_xq.qm")));
    // The same call before the redirection must fail, which proves that the later success is due
    // to the new folder.
    QVERIFY(!install_qt_translations(QStringLiteral("xq")));
    set_resource_base_dir(base.path());
    // Stored first, so the redirection is undone before a failing check can leave the function.
    const bool beside = install_qt_translations(QStringLiteral("xq"));
    set_resource_base_dir(QString());
    QVERIFY(beside);
    QCOMPARE(cancel(), QStringLiteral("Abbrechen"));
    // Qt's translations apply to the whole process, so the German ones are taken out again for the
    // cases that follow.
    install_qt_translations(QStringLiteral("en"));
}

void TstTranslator::shipped_files_agree_with_the_table() {
    // The files beside the program repeat built-in texts; a stale one would override the table.
    for (const QString& code : LANG_CODES()) {
        // The macro is a string literal joined to "/lang/" at compile time, so the files are read
        // from the source tree and not from a build folder.
        QFile file(QStringLiteral(QUILLON_SOURCE_DIR "/lang/") + code + QStringLiteral(".json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject obj = QJsonDocument::fromJson(file.readAll()).object();
        // The language name is skipped below, so more than one member is needed for at least one
        // text to be compared. A file that does not parse gives an empty object and fails here
        // too.
        QVERIFY(obj.size() > 1);
        for (auto it = obj.constBegin(); it != obj.constEnd(); ++it) {
            // The language's own display name serves the language list and is exempt from the
            // comparison.
            if (it.key() == QStringLiteral("language_") + code)
                continue;
            // A value that is not text reads as empty here, and as no built-in text is empty, it
            // does not match its entry.
            QCOMPARE(it.value().toString(), builtin_text(code, it.key()));
        }
    }
}

void TstTranslator::ui_text_for_a_code() {
    {
        // The inner block ends the redirection before the final load, so reloading English below
        // no longer picks up "Copy it".
        LangFolder folder(Files{{QStringLiteral("en.json"), "{\"copy_value\": \"Copy it\"}"}});
        translator().load_language(QStringLiteral("en"));
        // The running language takes its file; another code its built-in table.
        QCOMPARE(ui_text(QStringLiteral("en"), QStringLiteral("copy_value")), QStringLiteral("Copy it"));
        QCOMPARE(ui_text(QStringLiteral("de"), QStringLiteral("copy_value")), QStringLiteral("Kopieren"));
        // French has no table, so English steps in, but the built-in "Copy" and not "Copy it": the
        // file belongs to the running language alone.
        QCOMPARE(ui_text(QStringLiteral("fr"), QStringLiteral("copy_value")), QStringLiteral("Copy"));
        // With no text in any table the key itself is returned, as Translator does.
        QCOMPARE(ui_text(QStringLiteral("de"), QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
    }
    // The shared translator still holds the override from the deleted folder; loading English
    // again drops it.
    translator().load_language(QStringLiteral("en"));
}

// Creates the application object, on which Qt keeps its installed translations, and runs the slots
// in the order of their declaration.
QTEST_MAIN(TstTranslator)
#include "tst_translator.moc"
