// Switching the UI language while the window runs: every shell text follows, the
// choice is kept for the next start, and nothing else in the settings file is lost.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "app_core/translator.h"
#include "carddav/client_texts.h"
#include "tests/support/test_env.h"
#include "tests/support/window_env.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"

using namespace quillon;
using quillon::test::find_child;

namespace {

using Texts = QMap<QString, QString>;

// Every text the switch sets, by element.
Texts shell_texts(const MainWindow& w) {
    // Reads live widgets into a flat map of 28 entries, with the same keys expected_texts()
    // builds. Tool tips go under the element's name plus " tip". A text added here needs its twin
    // in expected_texts(), because compare_texts() walks the expected side.
    Texts t;
    t[QStringLiteral("title")] = w.windowTitle();
    const QList<QPair<QString, QAction*>> actions = {
        {QStringLiteral("login"), find_child<QAction>(w, "LoginAction")},
        {QStringLiteral("sync"), find_child<QAction>(w, "SyncAction")},
        {QStringLiteral("force"), find_child<QAction>(w, "ForceSyncAction")},
        {QStringLiteral("new"), find_child<QAction>(w, "NewAction")},
        {QStringLiteral("delete"), find_child<QAction>(w, "DeleteAction")},
        {QStringLiteral("edit"), find_child<QAction>(w, "EditAction")},
        {QStringLiteral("save"), find_child<QAction>(w, "SaveAction")},
        {QStringLiteral("export"), find_child<QAction>(w, "ExportPicturesAction")}};
    // Each pair gives two entries, so "login" yields the keys "login" and "login tip". Eight
    // actions make 16 of the 28 entries.
    for (const auto& [name, action] : actions) {
        t[name] = action->text();
        t[name + QStringLiteral(" tip")] = action->toolTip();
    }
    t[QStringLiteral("search")] = find_child<QLineEdit>(w, "SearchFilterEdit")->placeholderText();
    t[QStringLiteral("clear tip")] = find_child<QToolButton>(w, "SearchClearButton")->toolTip();
    t[QStringLiteral("clear")] = find_child<QToolButton>(w, "SearchClearButton")->text();
    t[QStringLiteral("groups")] = find_child<QLabel>(w, "GroupsTitle")->text();
    t[QStringLiteral("settings")] = find_child<QToolButton>(w, "SettingsButton")->text();
    t[QStringLiteral("settings tip")] = find_child<QToolButton>(w, "SettingsButton")->toolTip();
    t[QStringLiteral("quick")] = find_child<QToolButton>(w, "QuickSyncButton")->text();
    t[QStringLiteral("quick tip")] = find_child<QToolButton>(w, "QuickSyncButton")->toolTip();
    // Row 0 is the all-contacts row. It is there even without a cache, where it reads "(0)", so
    // tests that write no cache can call this function too.
    t[QStringLiteral("first group")] = find_child<quillon::ListPanel>(w, "GroupList")->item(0)->text();
    t[QStringLiteral("count")] = find_child<QLabel>(w, "ContactCountLabel")->text();
    // The button is looked up below the detail card and not below the window, so the result is the
    // card's own button.
    t[QStringLiteral("detail edit")] =
        find_child<QToolButton>(*find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"),
                                "ContactActionButton")
            ->text();
    return t;
}

// The texts are written out here and not taken from the translation table, so a wrong table entry
// shows up as a difference. A code other than "de" gives the English column.
Texts expected_texts(const QString& lang) {
    const bool de = lang == QLatin1String("de");
    // The literals are UTF-8 bytes, and "Löschen" has a letter outside ASCII, hence fromUtf8 for
    // both columns.
    const auto pick = [de](const char* german, const char* english) {
        return QString::fromUtf8(de ? german : english);
    };
    Texts t;
    // Title and clear sign are the same in both languages. The title holds the program version, so
    // this line has to move with it.
    t[QStringLiteral("title")] = QStringLiteral("Quillon - V.1.0.14.0");
    // For elements whose tool tip repeats their text: both("new", "Neu") sets "new" and "new tip"
    // to "Neu". The search field and the clear button are set singly below, since theirs differ.
    const auto both = [&t](const QString& name, const QString& text) {
        t[name] = text;
        t[name + QStringLiteral(" tip")] = text;
    };
    both(QStringLiteral("login"), pick("Anmelden", "Login"));
    both(QStringLiteral("sync"), pick("Synchronisieren", "Sync"));
    both(QStringLiteral("force"), pick("Vollsync (Cache ignorieren)", "Full Sync (ignore cache)"));
    both(QStringLiteral("new"), pick("Neu", "New"));
    both(QStringLiteral("delete"), pick("Löschen", "Delete"));
    both(QStringLiteral("edit"), pick("Bearbeiten", "Edit"));
    both(QStringLiteral("save"), pick("Speichern", "Save"));
    both(QStringLiteral("export"), pick("Lokales Vollbackup erstellen", "Create local full backup"));
    t[QStringLiteral("search")] = pick("Alle Kontakte durchsuchen", "Search all contacts");
    t[QStringLiteral("clear tip")] = pick("Filter löschen", "Clear filter");
    t[QStringLiteral("clear")] = QStringLiteral("\u2715");
    t[QStringLiteral("groups")] = pick("Listen", "Lists");
    t[QStringLiteral("settings")] = pick("Einstellungen", "Settings");
    t[QStringLiteral("settings tip")] = pick("Einstellungen", "Settings");
    both(QStringLiteral("quick"), pick("Synchronisieren", "Sync"));
    // The 3 here and in the count label is the number of contacts in the fixture of write_cache().
    // The full comparison therefore fits only a window that was built after that call.
    t[QStringLiteral("first group")] = pick("Alle Kontakte (3)", "All Contacts (3)");
    t[QStringLiteral("count")] = pick("3 Kontakte", "3 Contacts");
    t[QStringLiteral("detail edit")] = pick("Bearbeiten", "Edit");
    return t;
}

// Walks the expected map, so an extra key in got goes unnoticed. A key missing from got reads as
// an empty string and fails, since no expected text is empty. QVERIFY2 leaves this function at the
// first difference and names the key with both texts.
void compare_texts(const Texts& got, const Texts& want) {
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        QVERIFY2(got.value(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1: got \"%2\", want \"%3\"")
                                .arg(it.key(), got.value(it.key()), it.value())));
}

// Has to run before the MainWindow is built, because the window loads the cache during
// construction. The fixture holds three contacts, among them "uid-zoe", the only member of
// Familie.
void write_cache(const test::WindowEnv& env) {
    test::WindowEnv::write(env.cache_file(),
                           test::read_fixture(QStringLiteral("ui_cache_three_contacts.json")));
}

}  // namespace

// Each test makes its own WindowEnv first, puts files into it if it needs any, and only then
// builds the window, because settings and cache are read at construction. Qt Test pairs a slot
// with the one of the same name plus "_data" and runs it once for each row.
class TstMainWindowLanguage : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void switch_retranslates_every_shell_text_data();
    void switch_retranslates_every_shell_text();
    void switch_keeps_every_other_settings_key();
    void empty_or_active_code_changes_nothing_data();
    void empty_or_active_code_changes_nothing();
    void unknown_code_gives_english_texts();
    void all_contacts_group_is_renamed_other_groups_kept();
    void switch_during_sync_shows_idle_texts_and_stays_disabled();
    void switch_with_unusable_settings_file_still_switches();
};

// Both directions run, since a text that is set only once at construction would still look right
// in the language the window started with.
void TstMainWindowLanguage::switch_retranslates_every_shell_text_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("de to en") << QStringLiteral("de") << QStringLiteral("en");
    QTest::newRow("en to de") << QStringLiteral("en") << QStringLiteral("de");
}

// Sets up a state that differs from the start state in group, search, contact row and edit mode,
// switches, and then checks that the texts changed and the state did not, apart from the editor,
// which closes.
void TstMainWindowLanguage::switch_retranslates_every_shell_text() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    test::WindowEnv env;
    write_cache(env);
    MainWindow w(from);
    // The comparison before the switch proves that the window really started in the other
    // language. Without it the second comparison could pass on texts that were right from the
    // start.
    compare_texts(shell_texts(w), expected_texts(from));
    QCOMPARE(client_language(), from);  // the server client's error texts follow
    // The address book's row (the panel reads "all", "Familie", "Kontakte"), then a search.
    auto* groups = find_child<quillon::ListPanel>(w, "GroupList");
    // Row 2 and not row 0, where the window starts: a switch that rebuilds the panel and falls
    // back to the first row would otherwise go unnoticed. The same holds for contact row 1 below.
    groups->setCurrentRow(2);
    QCOMPARE(w.current_group(), QStringLiteral("Kontakte"));
    // The count label is still expected to say 3 after the switch, with this group and this filter
    // set. Neither can be changed without a look at the fixture.
    find_child<QLineEdit>(w, "SearchFilterEdit")->setText(QStringLiteral("a"));
    find_child<quillon::ListPanel>(w, "ContactList")->setCurrentRow(1);
    // The uid is kept as a string of its own, so the later checks ask for the same contact and not
    // for the same object in memory.
    const QString selected_uid = w.current_contact()->uid;
    // An editor that is open: the switch shows the contact again, read-only.
    find_child<quillon::ContactDetailWidget>(w, "ContactsDetail")->show_contact(w.current_contact(), true);

    w.change_language(to);

    QCOMPARE(w.language(), to);
    QCOMPARE(w.current_lang_code(), to);
    // Covers all 28 entries again, so an element the switch forgets shows up with its old text,
    // for example "search: got "Alle Kontakte durchsuchen", want "Search all contacts"".
    compare_texts(shell_texts(w), expected_texts(to));
    QCOMPARE(client_language(), to);
    // The detail view holds the new table and shows the same contact again.
    QCOMPARE(find_child<quillon::ContactDetailWidget>(w, "ContactsDetail")->strings(), w.strings());
    QCOMPARE(find_child<quillon::ContactDetailWidget>(w, "ContactsDetail")->language(), to);
    // The window, its detail card and the global translator have to hold equal tables. Otherwise
    // texts made later would come out in two languages.
    QCOMPARE(w.strings(), translator().translations());
    QCOMPARE(w.current_contact()->uid, selected_uid);
    QCOMPARE(find_child<quillon::ContactDetailWidget>(w, "ContactsDetail")->current_contact()->uid,
             selected_uid);
    // The card was put into edit mode just before the switch, so a plain true-to-false change is
    // proved here and not merely the default.
    QVERIFY(!find_child<quillon::ContactDetailWidget>(w, "ContactsDetail")->is_edit_mode());
    QCOMPARE(find_child<QLineEdit>(w, "SearchFilterEdit")->text(), QStringLiteral("a"));
    QCOMPARE(find_child<quillon::ListPanel>(w, "ContactList")->currentRow(), 1);
    QCOMPARE(w.current_group(), QStringLiteral("Kontakte"));
    QCOMPARE(groups->currentRow(), 2);
}

// The settings file holds the language twice, in [General] and in [gui], and both have to follow
// the switch. The other keys stand for settings that the switch has no business with, including a
// group made up for this test.
void TstMainWindowLanguage::switch_keeps_every_other_settings_key() {
    test::WindowEnv env;
    env.write_settings(
        "[General]\nlanguage=de\ntheme=plain\n\n"
        "[carddav]\nurl=https://dav.example.org/\nusername=anna\n\n"
        "[gui]\nbackground_blur=true\nminimize_on_close=true\nlanguage=de\n\n"
        "[custom]\nkey=value with spaces\n");
    {
        MainWindow w;
        w.change_language(QStringLiteral("en"));
        // The program may end without a normal close: the choice is on disk already.
        test::WindowEnv next_start;
        // QSettings objects on the same path share their data within a process, so reading the
        // original path could show values that were never written. Copying the bytes to a second
        // environment shows just what is on disk.
        test::WindowEnv::write(next_start.settings_file(), env.read_settings());
        QCOMPARE(read_general_language(next_start.settings_file()), QStringLiteral("en"));
        // The stored "en" has to win over the German locale name passed as the second argument.
        QCOMPARE(choose_language(next_start.settings_file(), QStringLiteral("de_DE")), QStringLiteral("en"));
        QSettings s(next_start.settings_file(), QSettings::IniFormat);
        // In an INI file QSettings reads the [General] section without a prefix, so "language" is
        // the key there and "gui/language" is the one in [gui].
        QCOMPARE(s.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
        QCOMPARE(s.value(QStringLiteral("theme")).toString(), QStringLiteral("plain"));
        QCOMPARE(s.value(QStringLiteral("carddav/url")).toString(),
                 QStringLiteral("https://dav.example.org/"));
        QCOMPARE(s.value(QStringLiteral("carddav/username")).toString(), QStringLiteral("anna"));
        QCOMPARE(s.value(QStringLiteral("gui/background_blur")).toString(), QStringLiteral("true"));
        QCOMPARE(s.value(QStringLiteral("gui/minimize_on_close")).toString(), QStringLiteral("true"));
        QCOMPARE(s.value(QStringLiteral("gui/language")).toString(), QStringLiteral("en"));
        QCOMPARE(s.value(QStringLiteral("custom/key")).toString(), QStringLiteral("value with spaces"));
        // The live store agrees with the file.
        QVERIFY(w.setting_bool(QStringLiteral("gui/minimize_on_close")));
        QCOMPARE(w.settings()->value(QStringLiteral("carddav/username")).toString(), QStringLiteral("anna"));
    }
}

void TstMainWindowLanguage::empty_or_active_code_changes_nothing_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << QString();
    QTest::newRow("active") << QStringLiteral("de");
}

// Compares texts and raw file bytes. The bytes also catch a needless save that keeps the values
// but reorders or reformats the file. The [gui] value matches the start language, so nothing has a
// reason to change.
void TstMainWindowLanguage::empty_or_active_code_changes_nothing() {
    QFETCH(QString, code);
    test::WindowEnv env;
    env.write_settings("[gui]\nlanguage=de\n");
    MainWindow w(QStringLiteral("de"));
    const Texts before = shell_texts(w);
    const QByteArray file_before = env.read_settings();
    w.change_language(code);
    QCOMPARE(w.language(), QStringLiteral("de"));
    QCOMPARE(shell_texts(w), before);
    QCOMPARE(env.read_settings(), file_before);
}

// The code itself is kept as "xx" while the texts come out in English. Starting from German shows
// that the texts really move to English and do not just stay as they were.
void TstMainWindowLanguage::unknown_code_gives_english_texts() {
    test::WindowEnv env;
    MainWindow w(QStringLiteral("de"));
    w.change_language(QStringLiteral("xx"));
    QCOMPARE(w.language(), QStringLiteral("xx"));
    QCOMPARE(w.current_lang_code(), QStringLiteral("xx"));
    QCOMPARE(find_child<QAction>(w, "NewAction")->text(), QStringLiteral("New"));
    QCOMPARE(find_child<QToolButton>(w, "SearchClearButton")->toolTip(), QStringLiteral("Clear filter"));
    QCOMPARE(w.current_group(), QStringLiteral("All Contacts"));
}

// The current group is known by its name, and the all-contacts row's name is a translated text, so
// the switch has to rename that one and leave the names of real groups alone. Three switches cover
// the plain rename, a name from the other language and a real group.
void TstMainWindowLanguage::all_contacts_group_is_renamed_other_groups_kept() {
    test::WindowEnv env;
    write_cache(env);
    MainWindow w(QStringLiteral("de"));
    QCOMPARE(w.current_group(), QStringLiteral("Alle Kontakte"));
    w.change_language(QStringLiteral("en"));
    QCOMPARE(w.current_group(), QStringLiteral("All Contacts"));
    // A group that happens to carry the other language's all-contacts name counts as that row.
    {
        // A group row chosen in the group panel sets the current group.
        QListWidgetItem row;
        // The item belongs to no list and has no display text. The group name travels in UserRole,
        // free of the count that the visible text carries, as in "Familie (1)".
        row.setData(Qt::UserRole, QStringLiteral("Alle Kontakte"));
        w.on_group_item_changed(&row, nullptr);
    }
    // The window is English at this point, but its group has the German name. Going back to German
    // has to end on the all-contacts row as usual.
    w.change_language(QStringLiteral("de"));
    QCOMPARE(w.current_group(), QStringLiteral("Alle Kontakte"));
    // The panel reads "all", "Familie", "Kontakte"; Familie holds only Zoë.
    auto* groups = find_child<quillon::ListPanel>(w, "GroupList");
    groups->setCurrentRow(1);
    QCOMPARE(w.current_group(), QStringLiteral("Familie"));
    w.change_language(QStringLiteral("en"));
    QCOMPARE(w.current_group(), QStringLiteral("Familie"));
    // The row is still selected, and the contact list is still filtered by it: one contact out of
    // three, and that one is also the current contact.
    QCOMPARE(groups->currentItem()->text(), QStringLiteral("Familie (1)"));
    QCOMPARE(find_child<quillon::ListPanel>(w, "ContactList")->count(), 1);
    QCOMPARE(w.current_contact()->uid, QStringLiteral("uid-zoe"));
}

void TstMainWindowLanguage::switch_during_sync_shows_idle_texts_and_stays_disabled() {
    test::WindowEnv env;
    MainWindow w(QStringLiteral("de"));
    // Sets only the running state; no server is involved. The switch sets the texts of the same
    // controls that a running sync has disabled, and it must not enable them on the way.
    w._set_sync_running(true);
    w.change_language(QStringLiteral("en"));
    QCOMPARE(find_child<QAction>(w, "SyncAction")->text(), QStringLiteral("Sync"));
    QCOMPARE(find_child<QAction>(w, "ForceSyncAction")->text(), QStringLiteral("Full Sync (ignore cache)"));
    QCOMPARE(find_child<QToolButton>(w, "QuickSyncButton")->text(), QStringLiteral("Sync"));
    QVERIFY(!find_child<QAction>(w, "SyncAction")->isEnabled());
    QVERIFY(!find_child<QAction>(w, "ForceSyncAction")->isEnabled());
    QVERIFY(!find_child<QAction>(w, "NewAction")->isEnabled());
    QVERIFY(!find_child<QAction>(w, "DeleteAction")->isEnabled());
    QVERIFY(!find_child<QToolButton>(w, "QuickSyncButton")->isEnabled());
}

void TstMainWindowLanguage::switch_with_unusable_settings_file_still_switches() {
    // A folder where settings.ini should be: nothing can be read or written there (the tests
    // may run as root, for whom file modes do not stop a write).
    test::WindowEnv env;
    // mkpath makes a directory at the path of the file itself, and it has to exist before the
    // window is built, so that both the read at the start and the write at the switch meet it.
    QVERIFY(QDir().mkpath(env.settings_file()));
    MainWindow w(QStringLiteral("de"));
    w.change_language(QStringLiteral("en"));
    QCOMPARE(w.language(), QStringLiteral("en"));
    QCOMPARE(find_child<QAction>(w, "NewAction")->text(), QStringLiteral("New"));
    QCOMPARE(w.current_group(), QStringLiteral("All Contacts"));
    // The folder must still be there: the failed save may not remove or replace what stands at
    // that path.
    QVERIFY(QFileInfo(env.settings_file()).isDir());
}

// Creates the application object before the test object, which the widgets need, and runs the
// private slots.
QTEST_MAIN(TstMainWindowLanguage)
#include "tst_main_window_language.moc"
