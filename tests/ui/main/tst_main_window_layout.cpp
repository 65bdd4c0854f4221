// The window as it comes out of construction: language and texts, tool bar, panes,
// status bar, and what the actions and buttons are wired to.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "sync/contact_store.h"
#include "tests/support/test_env.h"
#include "tests/support/window_env.h"
#include "ui/common/style_sheet.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"
#include "ui/main/search_box.h"
#include "window_sync_seams.h"

using namespace quillon;
using quillon::test::find_child;

// Apart from the language test, which takes its rows from its "_data" slot, each slot builds one
// window on a fresh WindowEnv and looks at it without changing the language. Files go into the
// environment before the window is made, because the constructor reads them.
class TstMainWindowLayout : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void language_at_construction_data();
    void language_at_construction();
    void text_lookup_returns_key_and_leaves_placeholders();
    void toolbar_items_in_order();
    void actions_off_toolbar_have_icon_text_and_no_shortcut();
    void search_box_starts_idle();
    void panes_lists_and_detail_card();
    void first_start_without_cache();
    void start_with_cache_shows_first_contact();
    void translucent_window_and_blur_property();
};

// pass_code tells two cases apart that code alone cannot: calling the constructor without an
// argument, and passing an empty string. The first gives German whatever the settings say, the
// second asks the settings.
void TstMainWindowLayout::language_at_construction_data() {
    QTest::addColumn<bool>("pass_code");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("new_text");
    QTest::newRow("default argument ignores settings")
        << false << QString() << QByteArray("[gui]\nlanguage=en\n") << QStringLiteral("de")
        << QStringLiteral("Neu");
    QTest::newRow("empty code takes settings") << true << QString() << QByteArray("[gui]\nlanguage=en\n")
                                               << QStringLiteral("en") << QStringLiteral("New");
    // With neither a code nor a stored language the window falls back to German.
    QTest::newRow("empty code without key")
        << true << QString() << QByteArray() << QStringLiteral("de") << QStringLiteral("Neu");
    QTest::newRow("explicit code") << true << QStringLiteral("en") << QByteArray("[gui]\nlanguage=de\n")
                                   << QStringLiteral("en") << QStringLiteral("New");
    // A code without a table is kept as it is, so language() says "fr", while the texts are the
    // English ones.
    QTest::newRow("code without texts")
        << true << QStringLiteral("fr") << QByteArray() << QStringLiteral("fr") << QStringLiteral("New");
}

void TstMainWindowLayout::language_at_construction() {
    QFETCH(bool, pass_code);
    QFETCH(QString, code);
    QFETCH(QByteArray, ini);
    QFETCH(QString, language);
    QFETCH(QString, new_text);
    test::WindowEnv env;
    // An empty ini column means that no settings are written at all, which is a different start
    // from a file that lacks the key.
    if (!ini.isEmpty())
        env.write_settings(ini);
    // The form of the constructor is chosen at run time, hence the pointer. The settings have to
    // be written by now.
    std::unique_ptr<MainWindow> w =
        pass_code ? std::make_unique<MainWindow>(code) : std::make_unique<MainWindow>();
    QCOMPARE(w->language(), language);
    QCOMPARE(w->current_lang_code(), language);
    QCOMPARE(find_child<QAction>(*w, "NewAction")->text(), new_text);
    QCOMPARE(w->windowTitle(), QStringLiteral("Quillon - V.1.0.14.0"));
    QCOMPARE(find_child<quillon::ContactDetailWidget>(*w, "ContactsDetail")->language(), language);
    QCOMPARE(find_child<quillon::ContactDetailWidget>(*w, "ContactsDetail")->strings(), w->strings());
    // Everything but "de" expects the English tip, which also covers the "fr" row. The text sits
    // in another widget than the New action, so the search box is shown to follow the same
    // language.
    QCOMPARE(find_child<QToolButton>(*w, "SearchClearButton")->toolTip(),
             language == QLatin1String("de") ? QString::fromUtf8("Filter löschen")
                                             : QStringLiteral("Clear filter"));
}

// An unknown key comes back as itself, so a missing text shows up in the window by its key.
// Placeholders such as {count} are left for the caller to fill: "{count} Kontakte" becomes "3
// Kontakte" elsewhere. The plain window_title entry has no version, which the window's title does.
void TstMainWindowLayout::text_lookup_returns_key_and_leaves_placeholders() {
    test::WindowEnv env;
    MainWindow w;
    QCOMPARE(w.t(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
    QCOMPARE(w.t(QStringLiteral("contacts_count")), QStringLiteral("{count} Kontakte"));
    QCOMPARE(w.t(QStringLiteral("window_title")), QStringLiteral("Quillon"));
}

void TstMainWindowLayout::toolbar_items_in_order() {
    test::WindowEnv env;
    MainWindow w(QStringLiteral("en"));
    const QList<QToolBar*> toolbars = w.findChildren<QToolBar*>();
    // QCOMPARE leaves the test on a mismatch, so first() is reached only with exactly one tool bar
    // in the list.
    QCOMPARE(toolbars.size(), 1);
    QToolBar* toolbar = toolbars.first();
    // Named, so that the saved window state can record and find it again.
    QCOMPARE(toolbar->objectName(), QStringLiteral("MainToolBar"));
    QVERIFY(!toolbar->isMovable());
    QCOMPARE(toolbar->iconSize(), QSize(24, 24));
    QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    const QList<QAction*> items = toolbar->actions();
    // Separators and embedded widgets count as actions too. The order is New, separator, search
    // box, separator, settings, quick sync. The size check also guards the fixed indexes below.
    QCOMPARE(items.size(), 6);
    QCOMPARE(items[0], find_child<QAction>(w, "NewAction"));
    QVERIFY(items[1]->isSeparator());
    // A widget put on a tool bar is wrapped in an action of its own. widgetForAction() leads back
    // from that action to the widget, which can then be compared with the named one.
    QCOMPARE(toolbar->widgetForAction(items[2]), find_child<QWidget>(w, "SearchWrap"));
    QVERIFY(items[3]->isSeparator());
    QCOMPARE(toolbar->widgetForAction(items[4]), find_child<QToolButton>(w, "SettingsButton"));
    QCOMPARE(toolbar->widgetForAction(items[5]), find_child<QToolButton>(w, "QuickSyncButton"));
    QCOMPARE(find_child<QWidget>(w, "SearchWrap")->objectName(), QStringLiteral("SearchWrap"));
    QCOMPARE(find_child<QToolButton>(w, "SettingsButton")->text(), QStringLiteral("Settings"));
    QCOMPARE(find_child<QToolButton>(w, "SettingsButton")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(!find_child<QToolButton>(w, "SettingsButton")->icon().isNull());
    QCOMPARE(find_child<QToolButton>(w, "QuickSyncButton")->text(), QStringLiteral("Sync"));
    QCOMPARE(find_child<QToolButton>(w, "QuickSyncButton")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // menuWidget() only looks. menuBar() would create an empty menu bar when there is none, and
    // the check would disturb what it measures.
    QVERIFY(w.menuWidget() == nullptr);
}

// These seven actions exist without a place on the tool bar. The New action is left out of the
// loop because toolbar_items_in_order() finds it there.
void TstMainWindowLayout::actions_off_toolbar_have_icon_text_and_no_shortcut() {
    test::WindowEnv env;
    MainWindow w;
    for (QAction* action :
         {find_child<QAction>(w, "LoginAction"), find_child<QAction>(w, "SyncAction"),
          find_child<QAction>(w, "ForceSyncAction"), find_child<QAction>(w, "ExportPicturesAction"),
          find_child<QAction>(w, "DeleteAction"), find_child<QAction>(w, "EditAction"),
          find_child<QAction>(w, "SaveAction")}) {
        // An action lists the widgets and other objects it was added to. An empty list proves that
        // neither the tool bar nor the window holds it.
        QVERIFY2(action->associatedObjects().isEmpty(), qPrintable(action->text()));
        QVERIFY(action->shortcut().isEmpty());
        QCOMPARE(action->toolTip(), action->text());
        QVERIFY(!action->icon().isNull());
        QVERIFY(action->isEnabled());
    }
    // Ctrl+Q is the window's one shortcut, in the window context.
    QCOMPARE(find_child<QShortcut>(w, "QuitShortcut")->key(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(find_child<QShortcut>(w, "QuitShortcut")->context(), Qt::WindowShortcut);
    // Without stored credentials both sync controls start nothing (the login dialog is cancelled).
    int dialogs = 0;
    // The answer is armed before the trigger and once for each control, as it serves only the next
    // dialog. Both calls share one counter, so 2 at the end means that the action and the button
    // opened one dialog each.
    test::answer_next_login_dialog(&dialogs);
    find_child<QAction>(w, "SyncAction")->trigger();
    test::answer_next_login_dialog(&dialogs);
    find_child<QToolButton>(w, "QuickSyncButton")->click();
    QCOMPARE(dialogs, 2);
    QVERIFY(!w.is_sync_running());
}

void TstMainWindowLayout::search_box_starts_idle() {
    test::WindowEnv env;
    MainWindow w(QStringLiteral("de"));
    // A child widget that was never shown counts as hidden as well. The isHidden() check on the
    // clear button therefore says something only once the window is on screen.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(find_child<QLineEdit>(w, "SearchFilterEdit")->objectName(), QStringLiteral("SearchFilterEdit"));
    QCOMPARE(find_child<QLineEdit>(w, "SearchFilterEdit")->placeholderText(),
             QStringLiteral("Alle Kontakte durchsuchen"));
    QVERIFY(find_child<QLineEdit>(w, "SearchFilterEdit")->text().isEmpty());
    // Qt's own clear button stays off, since SearchClearButton does that job and the field would
    // otherwise show two.
    QVERIFY(!find_child<QLineEdit>(w, "SearchFilterEdit")->isClearButtonEnabled());
    QCOMPARE(find_child<QLineEdit>(w, "SearchFilterEdit")->minimumWidth(), 320);
    // A style sheet on the field itself would take precedence over the window's. An empty one
    // leaves its look to the main style sheet.
    QVERIFY(find_child<QLineEdit>(w, "SearchFilterEdit")->styleSheet().isEmpty());
    QCOMPARE(find_child<QToolButton>(w, "SearchClearButton")->objectName(),
             QStringLiteral("SearchClearButton"));
    QCOMPARE(find_child<QToolButton>(w, "SearchClearButton")->text(), QStringLiteral("\u2715"));
    QCOMPARE(find_child<QToolButton>(w, "SearchClearButton")->size(), QSize(18, 18));
    QVERIFY(find_child<QToolButton>(w, "SearchClearButton")->isHidden());
    // The resting look is the style for 0.2, together with pulse phase 0.0 and a stopped timer.
    // The three belong together: a pulse left half-way would show in at least one of them.
    QCOMPARE(find_child<QToolButton>(w, "SearchClearButton")->styleSheet(), SearchBox::clear_style(0.2));
    QVERIFY(!find_child<QTimer>(w, "SearchBlinkTimer")->isActive());
    QCOMPARE(find_child<QTimer>(w, "SearchBlinkTimer")->interval(), 65);
    QVERIFY(!find_child<QTimer>(w, "SearchBlinkTimer")->isSingleShot());
    QCOMPARE(find_child<SearchBox>(w, "SearchWrap")->pulse_phase(), 0.0);
}

// Follows the nesting from outside in: the central widget, the splitter with its three panes, then
// what sits in each pane. Parents are compared directly, so a container put between a pane and its
// list would fail here.
void TstMainWindowLayout::panes_lists_and_detail_card() {
    test::WindowEnv env;
    MainWindow w;
    QCOMPARE(w.centralWidget(), find_child<QWidget>(w, "BlurRoot"));
    QCOMPARE(find_child<QWidget>(w, "BlurRoot")->objectName(), QStringLiteral("BlurRoot"));
    QCOMPARE(find_child<QSplitter>(w, "MainSplitter")->orientation(), Qt::Horizontal);
    QCOMPARE(find_child<QSplitter>(w, "MainSplitter")->handleWidth(), 12);
    // The index decides the place from left to right in a left-to-right layout: 0 the groups, 1
    // the contacts, 2 the scrolling detail card.
    QCOMPARE(find_child<QSplitter>(w, "MainSplitter")->count(), 3);
    QCOMPARE(find_child<QSplitter>(w, "MainSplitter")->widget(0)->objectName(),
             QStringLiteral("ContactsSidePanel"));
    QCOMPARE(find_child<QSplitter>(w, "MainSplitter")->widget(1)->objectName(),
             QStringLiteral("ContactsMidPanel"));
    QCOMPARE(find_child<QSplitter>(w, "MainSplitter")->widget(2),
             find_child<QScrollArea>(w, "ContactsDetailScroll"));
    QCOMPARE(find_child<QScrollArea>(w, "ContactsDetailScroll")->objectName(),
             QStringLiteral("ContactsDetailScroll"));
    QCOMPARE(find_child<QScrollArea>(w, "ContactsDetailScroll")->widget(),
             find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"));
    QCOMPARE(find_child<quillon::ContactDetailWidget>(w, "ContactsDetail")->objectName(),
             QStringLiteral("ContactsDetail"));
    // The scroll area fits the card to its own width. This goes with the horizontal bar being off:
    // a card of fixed width could be cut off at the side with no way to scroll there.
    QVERIFY(find_child<QScrollArea>(w, "ContactsDetailScroll")->widgetResizable());
    QCOMPARE(find_child<QScrollArea>(w, "ContactsDetailScroll")->horizontalScrollBarPolicy(),
             Qt::ScrollBarAlwaysOff);
    QCOMPARE(find_child<QScrollArea>(w, "ContactsDetailScroll")->verticalScrollBarPolicy(),
             Qt::ScrollBarAsNeeded);
    QCOMPARE(find_child<QLabel>(w, "GroupsTitle")->text(), QStringLiteral("Listen"));
    QCOMPARE(find_child<QLabel>(w, "GroupsTitle")->parentWidget(),
             find_child<QSplitter>(w, "MainSplitter")->widget(0));
    QCOMPARE(find_child<quillon::ListPanel>(w, "GroupList")->parentWidget(),
             find_child<QSplitter>(w, "MainSplitter")->widget(0));
    QCOMPARE(find_child<quillon::ListPanel>(w, "ContactList")->parentWidget(),
             find_child<QSplitter>(w, "MainSplitter")->widget(1));
    QCOMPARE(find_child<QLabel>(w, "ContactCountLabel")->parentWidget(),
             find_child<QSplitter>(w, "MainSplitter")->widget(1));
    // The settings both lists share are checked in the loop. Where they differ comes after it:
    // long group names end in dots on the right, while contact rows are not shortened.
    for (ListPanel* list :
         {find_child<quillon::ListPanel>(w, "GroupList"), find_child<quillon::ListPanel>(w, "ContactList")}) {
        QCOMPARE(list->frameShape(), QFrame::NoFrame);
        QCOMPARE(list->spacing(), 4);
        QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(list->wordWrap());
    }
    QCOMPARE(find_child<quillon::ListPanel>(w, "ContactList")->textElideMode(), Qt::ElideNone);
    QCOMPARE(find_child<quillon::ListPanel>(w, "GroupList")->textElideMode(), Qt::ElideRight);
    QCOMPARE(find_child<quillon::ListPanel>(w, "ContactList")->iconSize(), QSize(40, 40));
    QCOMPARE(find_child<QLabel>(w, "ContactCountLabel")->alignment(), Qt::AlignCenter);
    // The detail card's action buttons carry the names the style sheet addresses.
    QCOMPARE(find_child<QToolButton>(*find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"),
                                     "ContactActionButton")
                 ->objectName(),
             QStringLiteral("ContactActionButton"));
    QCOMPARE(find_child<QToolButton>(*find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"),
                                     "ContactPrimaryActionButton")
                 ->objectName(),
             QStringLiteral("ContactPrimaryActionButton"));
    QCOMPARE(find_child<QToolButton>(*find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"),
                                     "ContactDangerActionButton")
                 ->objectName(),
             QStringLiteral("ContactDangerActionButton"));
}

// Without a cache the window still has to be usable: the all-contacts row exists with a count of 0
// and is selected, while no contact is current. The texts are German because the window is built
// without a language code.
void TstMainWindowLayout::first_start_without_cache() {
    test::WindowEnv env;
    MainWindow w;
    QVERIFY(w.store().all_contacts().isEmpty());
    QVERIFY(w.store().addressbooks().isEmpty());
    QCOMPARE(find_child<quillon::ListPanel>(w, "GroupList")->count(), 1);
    QCOMPARE(find_child<quillon::ListPanel>(w, "GroupList")->item(0)->text(),
             QStringLiteral("Alle Kontakte (0)"));
    QCOMPARE(find_child<quillon::ListPanel>(w, "GroupList")->currentRow(), 0);
    QCOMPARE(find_child<quillon::ListPanel>(w, "ContactList")->count(), 0);
    QVERIFY(!w.current_contact());
    QVERIFY(!find_child<quillon::ContactDetailWidget>(w, "ContactsDetail")->current_contact());
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Keine Kontakte gefunden."));
    QCOMPARE(w.current_group(), QStringLiteral("Alle Kontakte"));
    QVERIFY(!w.is_edit_mode());
    // All run-time states start off, and the time of the last sync is an empty optional and not
    // some zero time.
    QVERIFY(!w.is_force_quit());
    QVERIFY(!w.is_sync_running());
    QVERIFY(!w.last_sync_started_at().has_value());
}

// The cache alone fills the window, with no sync and no click: three contacts, the first one
// selected and passed on to the detail card.
void TstMainWindowLayout::start_with_cache_shows_first_contact() {
    test::WindowEnv env;
    test::WindowEnv::write(env.cache_file(),
                           test::read_fixture(QStringLiteral("ui_cache_three_contacts.json")));
    MainWindow w(QStringLiteral("en"));
    QCOMPARE(w.store().all_contacts().size(), 3);
    QCOMPARE(find_child<quillon::ListPanel>(w, "ContactList")->count(), 3);
    QCOMPARE(w.current_contact()->uid, QStringLiteral("uid-anna"));
    // The window and the card each keep a current contact, and the two have to agree right after
    // the start.
    QCOMPARE(find_child<quillon::ContactDetailWidget>(w, "ContactsDetail")->current_contact(),
             w.current_contact());
    // The status line and the count label are two separate texts, hence "contacts" in one and
    // "Contacts" in the other.
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Cache loaded: 3 contacts."));
    QCOMPARE(find_child<QLabel>(w, "ContactCountLabel")->text(), QStringLiteral("3 Contacts"));
}

void TstMainWindowLayout::translucent_window_and_blur_property() {
    test::WindowEnv env;
    MainWindow w;
    // The window is never shown here, so the attribute must come from the constructor. Qt wants it
    // set before the native window is created.
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(w.property("contactBlur").toBool(), false);
    // The whole style sheet sits on the window and reaches the child widgets from there, which is
    // why their object names matter in the tests above.
    QCOMPARE(w.styleSheet(), main_style_sheet());
}

// Creates the application object that the widgets need, then runs the slots in the order of their
// declaration.
QTEST_MAIN(TstMainWindowLayout)
#include "tst_main_window_layout.moc"
