// The contact list, the search box and the group panel inside the real window:
// the cache gives the data, the widgets are driven as a user would.
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "app_core/paths.h"
#include "sync/cache.h"
#include "tests/support/window_env.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"
#include "ui/main/search_box.h"

using namespace quillon;
using quillon::test::find_child;

namespace {

// Gives a record the same address book name that write_books() uses for its book. A null uid
// stands for a contact without uid, and the defaults leave it without groups or notes.
ContactPtr person(const QString& uid, const QString& name, const QStringList& groups = {},
                  const QString& notes = QString()) {
    ContactRecord r;
    r.uid = uid;
    r.display_name = name;
    r.addressbook_name = QStringLiteral("Kontakte");
    r.groups = groups;
    r.notes = notes;
    return make_contact(r);
}

// Puts one address book with the given contacts in the cache file. A window sees the new data when
// it is constructed after this call or when reload() runs; writing alone changes nothing in an
// open window.
void write_books(const test::WindowEnv& env, const ContactList& contacts) {
    write_cache_file(
        env.cache_file(),
        {AddressBookRecord(QStringLiteral("Kontakte"), QStringLiteral("/dav/kontakte/"), contacts)},
        QStringLiteral("de"));
}

// The same data again as new record objects, the way a synchronisation hands it over.
void reload(MainWindow& w) {
    // The cache has to be read first, as both rebuilds show what it holds. The group panel comes
    // before the contact list because the chosen group decides which contacts are listed, and that
    // group may be gone from the new data.
    w.load_cache();
    w.populate_groups();
    w.refresh_contact_list();
}

ListPanel* contact_list(const MainWindow& w) {
    return find_child<ListPanel>(w, "ContactList");
}
ListPanel* group_list(const MainWindow& w) {
    return find_child<ListPanel>(w, "GroupList");
}
QLineEdit* search_edit(const MainWindow& w) {
    return find_child<QLineEdit>(w, "SearchFilterEdit");
}
ContactDetailWidget* detail(const MainWindow& w) {
    return find_child<ContactDetailWidget>(w, "ContactsDetail");
}

// Texts in display order, so one comparison checks the content, the sorting and the number of rows
// together.
QStringList row_texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Compares the name stored under Qt::UserRole, as the visible text also carries a count: a group
// row reads "All Contacts (1)", not "All Contacts". Returns -1 when no row has the name.
int group_row(const MainWindow& w, const QString& name) {
    const ListPanel* groups = group_list(w);
    for (int i = 0; i < groups->count(); ++i)
        if (groups->item(i)->data(Qt::UserRole).toString() == name)
            return i;
    return -1;
}

// A real click: the window is shown first, so the rows have their places.
void choose_row(QListWidget* list, int row) {
    // Showing happens once per window; later calls find it visible and click at once. QVERIFY
    // leaves just this helper on failure, so the failure is recorded while the calling test goes
    // on.
    QWidget* window = list->window();
    if (!window->isVisible()) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    const QRect rect = list->visualItemRect(list->item(row));
    // The rectangle from visualItemRect() is in viewport coordinates and the viewport receives the
    // mouse events, so the click goes there and not to the list widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

const ContactList& default_people() {
    // The tests count on this order and these words. Sorted by name the rows are Anna 0, Malte 1,
    // Zoe 2; "Familie" holds Anna and Zoe but not Malte; "Kennt Anna" lets a search for Anna hit
    // Zoe through her notes. Changing a name can shift the row numbers and search results used
    // below.
    static const ContactList people{
        person(QStringLiteral("u-anna"), QStringLiteral("Anna Berger"), {QStringLiteral("Familie")}),
        person(QStringLiteral("u-malte"), QStringLiteral("Malte Lindqvist")),
        person(QStringLiteral("u-zoe"), QStringLiteral("Zoe Wagner"), {QStringLiteral("Familie")},
               QStringLiteral("Kennt Anna")),
    };
    return people;
}

}  // namespace

// Each test builds its own WindowEnv first, writes the cache and then constructs the window, so no
// selection, filter or cache passes from one test to the next. The functions ending in _data
// supply the rows for the test of the same name.
class TstMainWindowList : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void empty_result_shows_placeholder_and_status_data();
    void empty_result_shows_placeholder_and_status();
    void search_ranks_title_before_notes_and_counts_matches();
    void selection_follows_uid_across_a_reload();
    void uid_less_selection_kept_by_identity_never_jumps_to_another();
    void dropped_selection_falls_back_to_first_row();
    void rebuilds_run_no_selection_slot();
    void filter_rebuilds_the_pane_only_for_another_contact();
    void click_on_current_row_closes_the_editor();
    void group_choice_clears_search_and_refreshes_once_data();
    void group_choice_clears_search_and_refreshes_once();
    void group_gone_after_reload_falls_back_to_all();
    void previous_languages_all_contacts_group_is_renamed();
};

void TstMainWindowList::empty_result_shows_placeholder_and_status_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("status");
    QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("0 Kontakte")
                        << QStringLiteral("Keine Kontakte gefunden.");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("0 Contacts")
                        << QStringLiteral("No contacts found.");
}

void TstMainWindowList::empty_result_shows_placeholder_and_status() {
    QFETCH(QString, lang);
    QFETCH(QString, count);
    QFETCH(QString, status);
    test::WindowEnv env;
    write_books(env, default_people());
    MainWindow w(lang);
    // A contact is selected right after the start. Without this check the later "no current
    // contact" would prove nothing about the search.
    QVERIFY(w.current_contact());
    QTest::keyClicks(search_edit(w), QStringLiteral("zzqx"));
    QCOMPARE(contact_list(w)->count(), 0);
    QCOMPARE(find_child<QLabel>(w, "ContactCountLabel")->text(), count);
    // The window and the detail pane are asked separately, since the pane could still show a
    // contact that the window has already let go.
    QVERIFY(!w.current_contact());
    QVERIFY(!detail(w)->current_contact());
    QCOMPARE(w.statusBar()->currentMessage(), status);
    // A later rebuild that lists contacts leaves the status as it is.
    search_edit(w)->clear();
    QCOMPARE(contact_list(w)->count(), 3);
    QCOMPARE(w.statusBar()->currentMessage(), status);
    QCOMPARE(detail(w)->current_contact(), w.current_contact());
}

void TstMainWindowList::search_ranks_title_before_notes_and_counts_matches() {
    test::WindowEnv env;
    write_books(env, default_people());
    MainWindow w(QStringLiteral("en"));
    // Capitals check that the search ignores case: "ANNA" is in the title of Anna Berger and in
    // Zoe's notes, Malte has it nowhere, so two rows remain.
    QTest::keyClicks(search_edit(w), QStringLiteral("ANNA"));
    // Zoe only has it in her notes, so she comes after the title match.
    QCOMPARE(row_texts(contact_list(w)),
             (QStringList{QStringLiteral("Anna Berger"), QStringLiteral("Zoe Wagner")}));
    QCOMPARE(find_child<QLabel>(w, "ContactCountLabel")->text(), QStringLiteral("2 Contacts"));
    // The window is not shown in this test, so isVisible() would be false for every child.
    // isHidden() tells whether the button itself was hidden.
    QVERIFY(!find_child<QToolButton>(w, "SearchClearButton")->isHidden());
    QVERIFY(find_child<QTimer>(w, "SearchBlinkTimer")->isActive());
    QVERIFY(!contact_list(w)->item(0)->icon().isNull());
}

void TstMainWindowList::selection_follows_uid_across_a_reload() {
    test::WindowEnv env;
    write_books(env, default_people());
    MainWindow w(QStringLiteral("en"));
    choose_row(contact_list(w), 2);
    // The old record is kept for comparing objects later: after the reload the uid must be equal
    // but the pointer different.
    const ContactPtr before = w.current_contact();
    QCOMPARE(before->uid, QStringLiteral("u-zoe"));
    // A new contact sorts in above: the same uid moves one row down.
    write_books(env,
                default_people() + ContactList{person(QStringLiteral("u-bea"), QStringLiteral("Bea Adler"))});
    reload(w);
    // Shows that the reload really brought a new object. The selection can therefore not have been
    // found again by pointer, only by something the two records share.
    QVERIFY(w.current_contact() != before);
    QCOMPARE(w.current_contact()->uid, QStringLiteral("u-zoe"));
    // The rows are now Anna 0, Bea 1, Malte 2, Zoe 3. Bea was appended last in the cache, so the
    // row number also shows that the list sorts by name and does not keep the file order.
    QCOMPARE(contact_list(w)->currentRow(), 3);
    QCOMPARE(detail(w)->current_contact(), w.current_contact());
}

void TstMainWindowList::uid_less_selection_kept_by_identity_never_jumps_to_another() {
    test::WindowEnv env;
    // Bert and Carl both have an empty uid, and Bert comes first. A lookup that compared empty
    // uids would find Bert at row 1 when Carl was meant.
    write_books(env, {person(QStringLiteral("u-anna"), QStringLiteral("Anna")),
                      person(QString(), QStringLiteral("Bert")), person(QString(), QStringLiteral("Carl"))});
    MainWindow w(QStringLiteral("en"));
    choose_row(contact_list(w), 2);
    const ContactPtr carl = w.current_contact();
    QCOMPARE(carl->display_name, QStringLiteral("Carl"));
    // The same record is still listed: it stays selected although it has no uid.
    w.refresh_contact_list();
    QCOMPARE(w.current_contact(), carl);
    QCOMPARE(contact_list(w)->currentRow(), 2);
    // "r" is in Bert and Carl but not in Anna, so Carl moves from row 2 to row 1. The selection
    // has to follow the record, not the row number.
    QTest::keyClicks(search_edit(w), QStringLiteral("r"));
    QCOMPARE(w.current_contact(), carl);
    QCOMPARE(contact_list(w)->currentRow(), 1);
    // New objects: an empty uid identifies nothing, so the first row is taken, not Bert.
    search_edit(w)->clear();
    reload(w);
    QCOMPARE(contact_list(w)->currentRow(), 0);
    QCOMPARE(w.current_contact()->uid, QStringLiteral("u-anna"));
}

void TstMainWindowList::dropped_selection_falls_back_to_first_row() {
    test::WindowEnv env;
    write_books(env, default_people());
    MainWindow w(QStringLiteral("en"));
    // Malte is picked because he has no group. Choosing "Familie" leaves Anna at row 0 and Zoe at
    // row 1, so the selected contact drops out of the list while others remain.
    choose_row(contact_list(w), 1);
    QCOMPARE(w.current_contact()->uid, QStringLiteral("u-malte"));
    choose_row(group_list(w), group_row(w, QStringLiteral("Familie")));
    QCOMPARE(w.current_group(), QStringLiteral("Familie"));
    QCOMPARE(contact_list(w)->currentRow(), 0);
    QCOMPARE(w.current_contact()->uid, QStringLiteral("u-anna"));
    QCOMPARE(detail(w)->current_contact(), w.current_contact());
}

void TstMainWindowList::rebuilds_run_no_selection_slot() {
    test::WindowEnv env;
    write_books(env, default_people());
    MainWindow w(QStringLiteral("en"));
    choose_row(contact_list(w), 2);
    // The spies start after choose_row(), whose click would otherwise be counted. From here on the
    // list is changed by rebuilds alone.
    QSignalSpy changed(contact_list(w), &QListWidget::currentItemChanged);
    QSignalSpy clicked(contact_list(w), &QListWidget::itemClicked);
    QSignalSpy group_changed(group_list(w), &QListWidget::currentItemChanged);
    // An editor that is open stays the window's business: only the pane goes back to display.
    detail(w)->show_contact(w.current_contact(), true);
    // All three contacts contain an "a", so Zoe stays listed and selected while the list is
    // rebuilt for the typed text and again for the cleared one.
    QTest::keyClicks(search_edit(w), QStringLiteral("a"));
    search_edit(w)->clear();
    // Leaves out Anna, so Zoe moves from row 2 to row 1. The current row changes, yet the spies
    // must stay at zero.
    write_books(env, default_people().mid(1));
    reload(w);
    w.change_language(QStringLiteral("de"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(group_changed.count(), 0);
    QCOMPARE(w.current_contact()->uid, QStringLiteral("u-zoe"));
    QVERIFY(!detail(w)->is_edit_mode());
}

void TstMainWindowList::filter_rebuilds_the_pane_only_for_another_contact() {
    test::WindowEnv env;
    write_books(env, default_people());
    MainWindow w(QStringLiteral("en"));
    // A QPointer turns null when its widget is deleted, so a kept one tells whether the pane has
    // thrown away its old rows. With an empty layout the result is null.
    const auto first_row = [&w] {
        QLayout* rows = find_child<QWidget>(w, "ContactDisplay")->layout();
        return QPointer<QWidget>(rows->count() > 0 ? rows->itemAt(0)->widget() : nullptr);
    };
    // A widget given to deleteLater() lives until its DeferredDelete event is delivered. Sending
    // these events now makes the QPointer checks conclusive: without it, replaced rows would still
    // look alive.
    const auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    QCOMPARE(w.current_contact()->uid, QStringLiteral("u-anna"));
    const QPointer<QWidget> anna_row = first_row();
    QVERIFY(anna_row);
    // "b", "be" and "ber" each match Anna Berger alone, so the selected record stays the same at
    // every key press and the pane has no reason to rebuild.
    QTest::keyClicks(search_edit(w), QStringLiteral("ber"));
    settle();
    QCOMPARE(contact_list(w)->count(), 1);
    QVERIFY(anna_row);  // the same record stays selected: its rows stay
    QCOMPARE(first_row(), anna_row);

    // setText() replaces the filter in one step. "wag" matches Zoe Wagner alone, so the selection
    // passes straight from Anna to Zoe and the old rows must go.
    search_edit(w)->setText(QStringLiteral("wag"));
    settle();
    QCOMPARE(w.current_contact()->uid, QStringLiteral("u-zoe"));
    QCOMPARE(detail(w)->current_contact(), w.current_contact());
    QVERIFY(!anna_row);

    // No rows, then still none: the empty pane; then every row again: the first record.
    search_edit(w)->setText(QStringLiteral("zzq"));
    // The second key leads from no matches to no matches, which covers a rebuild where there was
    // no selected contact before and is none after.
    QTest::keyClicks(search_edit(w), QStringLiteral("x"));
    settle();
    QVERIFY(!detail(w)->current_contact());
    QCOMPARE(find_child<QLabel>(w, "ContactTitle")->text(), QStringLiteral("No contact selected"));
    search_edit(w)->clear();
    // Zoe was the last contact selected, but the empty result dropped her. The full list starts
    // again at its first row and does not bring her back.
    QCOMPARE(w.current_contact()->uid, QStringLiteral("u-anna"));
    QCOMPARE(detail(w)->current_contact(), w.current_contact());
    QVERIFY(first_row());
}

void TstMainWindowList::click_on_current_row_closes_the_editor() {
    test::WindowEnv env;
    write_books(env, default_people());
    MainWindow w(QStringLiteral("en"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    choose_row(contact_list(w), 1);
    const ContactPtr malte = w.current_contact();
    // The editor is opened on the pane directly, for the contact that is already current, so the
    // click that follows hits the current row again.
    detail(w)->show_contact(malte, true);
    QVERIFY(detail(w)->is_edit_mode());
    // Clicking the current row changes no current item, and the count of zero below confirms it.
    // Closing the editor therefore cannot depend on currentItemChanged.
    QSignalSpy changed(contact_list(w), &QListWidget::currentItemChanged);
    choose_row(contact_list(w), 1);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!detail(w)->is_edit_mode());
    QVERIFY(!w.is_edit_mode());
    QCOMPARE(detail(w)->current_contact(), malte);
    QCOMPARE(w.current_contact(), malte);
}

void TstMainWindowList::group_choice_clears_search_and_refreshes_once_data() {
    QTest::addColumn<QString>("typed");
    // The text expected in the search box after the group was chosen. Typed words are removed,
    // whereas blanks alone do not count as a search and stay as typed.
    QTest::addColumn<QString>("left");
    QTest::newRow("text") << QStringLiteral("anna") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("   ");
}

void TstMainWindowList::group_choice_clears_search_and_refreshes_once() {
    QFETCH(QString, typed);
    QFETCH(QString, left);
    test::WindowEnv env;
    write_books(env, default_people());
    MainWindow w(QStringLiteral("en"));
    QTest::keyClicks(search_edit(w), typed);
    // A rebuild re-points the rows it keeps and announces that once over all rows.
    QSignalSpy rebuilt(contact_list(w)->model(), &QAbstractItemModel::dataChanged);
    // Created after the typing, like the spy above, so just the effects of the group choice are
    // counted.
    QSignalSpy text_changed(search_edit(w), &QLineEdit::textChanged);
    choose_row(group_list(w), group_row(w, QStringLiteral("Familie")));
    QCOMPARE(rebuilt.count(), 1);
    // The box must be emptied without textChanged: the signal would start a refresh of its own
    // besides the one for the group.
    QCOMPARE(text_changed.count(), 0);
    QCOMPARE(search_edit(w)->text(), left);
    QCOMPARE(row_texts(contact_list(w)),
             (QStringList{QStringLiteral("Anna Berger"), QStringLiteral("Zoe Wagner")}));
    QVERIFY(find_child<QToolButton>(w, "SearchClearButton")->isHidden());
    QVERIFY(!find_child<QTimer>(w, "SearchBlinkTimer")->isActive());
    QCOMPARE(search_edit(w)->styleSheet(), SearchBox::neutral_stylesheet());
}

void TstMainWindowList::group_gone_after_reload_falls_back_to_all() {
    test::WindowEnv env;
    write_books(env, default_people());
    MainWindow w(QStringLiteral("en"));
    choose_row(group_list(w), group_row(w, QStringLiteral("Familie")));
    QCOMPARE(contact_list(w)->count(), 2);
    // Malte has no group, so "Familie" disappears together with its members while it is still the
    // chosen group.
    write_books(env, {person(QStringLiteral("u-malte"), QStringLiteral("Malte Lindqvist"))});
    reload(w);
    QCOMPARE(w.current_group(), QStringLiteral("All Contacts"));
    QCOMPARE(group_list(w)->currentRow(), 0);
    // The address book has a row of its own below the all-contacts row. Both count one contact,
    // and no row for "Familie" is left.
    QCOMPARE(row_texts(group_list(w)),
             (QStringList{QStringLiteral("All Contacts (1)"), QStringLiteral("Kontakte (1)")}));
    QCOMPARE(contact_list(w)->count(), 1);
}

void TstMainWindowList::previous_languages_all_contacts_group_is_renamed() {
    // A third language from a language file: its all-contacts text is none of the built-in ones.
    QTemporaryDir resources;
    QVERIFY(QDir(resources.path()).mkpath(QStringLiteral("lang")));
    test::WindowEnv::write(resources.path() + QStringLiteral("/lang/fr.json"),
                           QByteArrayLiteral("{\"all_contacts\": \"Tous les contacts\"}"));
    // Has to be set before the window is constructed, as "fr" is looked up in this folder.
    set_resource_base_dir(resources.path());
    // A shared_ptr with a null pointer still calls its deleter, so the base folder is reset even
    // when a check leaves the test early. Being declared before env and w, it is destroyed after
    // them, and before the temporary folder goes.
    const std::shared_ptr<void> restore(nullptr, [](void*) { set_resource_base_dir(QString()); });
    test::WindowEnv env;
    // A contact group of that name exists, so the panel would keep it as a group.
    write_books(env, default_people() + ContactList{person(QStringLiteral("u-luc"), QStringLiteral("Luc"),
                                                           {QStringLiteral("Tous les contacts")})});
    MainWindow w(QStringLiteral("fr"));
    QCOMPARE(w.current_group(), QStringLiteral("Tous les contacts"));
    w.change_language(QStringLiteral("de"));
    QCOMPARE(w.current_group(), QStringLiteral("Alle Kontakte"));
    QCOMPARE(group_list(w)->currentRow(), 0);
    // Three default contacts plus Luc. If the old name had been kept as an ordinary group, Luc
    // alone would be listed.
    QCOMPARE(contact_list(w)->count(), 4);
}

QTEST_MAIN(TstMainWindowList)
#include "tst_main_window_list.moc"
