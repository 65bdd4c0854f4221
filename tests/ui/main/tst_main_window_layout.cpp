// The window as it comes out of construction: language and texts, tool bar, panes,
// status bar, and what the actions and buttons are wired to.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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

#include "tests/support/test_env.h"
#include "tests/support/window_env.h"
#include "ui/common/style_sheet.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"

using namespace quillon;

class tst_main_window_layout : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void language_at_construction_data();
    void language_at_construction();
    void text_lookup_returns_key_and_leaves_placeholders();
    void toolbar_items_in_order();
    void actions_off_toolbar_have_icon_text_and_no_shortcut();
    void search_box_starts_idle();
    void clear_button_style_by_level_data();
    void clear_button_style_by_level();
    void panes_lists_and_detail_card();
    void first_start_without_cache();
    void start_with_cache_shows_first_contact();
    void translucent_window_and_blur_property();
};

void tst_main_window_layout::language_at_construction_data() {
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
    QTest::newRow("empty code without key")
        << true << QString() << QByteArray() << QStringLiteral("de") << QStringLiteral("Neu");
    QTest::newRow("explicit code") << true << QStringLiteral("en") << QByteArray("[gui]\nlanguage=de\n")
                                   << QStringLiteral("en") << QStringLiteral("New");
    QTest::newRow("code without texts")
        << true << QStringLiteral("fr") << QByteArray() << QStringLiteral("fr") << QStringLiteral("New");
}

void tst_main_window_layout::language_at_construction() {
    QFETCH(bool, pass_code);
    QFETCH(QString, code);
    QFETCH(QByteArray, ini);
    QFETCH(QString, language);
    QFETCH(QString, new_text);
    test::WindowEnv env;
    if (!ini.isEmpty())
        env.write_settings(ini);
    std::unique_ptr<MainWindow> w =
        pass_code ? std::make_unique<MainWindow>(code) : std::make_unique<MainWindow>();
    QCOMPARE(w->language, language);
    QCOMPARE(w->current_lang_code, language);
    QCOMPARE(w->action_new->text(), new_text);
    QCOMPARE(w->windowTitle(), QStringLiteral("Quillon - V.1.0.14.0"));
    QCOMPARE(w->detail_widget->language, language);
    QCOMPARE(w->detail_widget->strings, w->strings);
    QCOMPARE(w->search_clear_btn->toolTip(), language == QLatin1String("de")
                                                 ? QString::fromUtf8("Filter löschen")
                                                 : QStringLiteral("Clear filter"));
}

void tst_main_window_layout::text_lookup_returns_key_and_leaves_placeholders() {
    test::WindowEnv env;
    MainWindow w;
    QCOMPARE(w.t(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
    QCOMPARE(w.t(QStringLiteral("contacts_count")), QStringLiteral("{count} Kontakte"));
    QCOMPARE(w.t(QStringLiteral("window_title")), QStringLiteral("Quillon"));
}

void tst_main_window_layout::toolbar_items_in_order() {
    test::WindowEnv env;
    MainWindow w(QStringLiteral("en"));
    const QList<QToolBar*> toolbars = w.findChildren<QToolBar*>();
    QCOMPARE(toolbars.size(), 1);
    QToolBar* toolbar = toolbars.first();
    // Named, so that the saved window state can record and find it again.
    QCOMPARE(toolbar->objectName(), QStringLiteral("MainToolBar"));
    QVERIFY(!toolbar->isMovable());
    QCOMPARE(toolbar->iconSize(), QSize(24, 24));
    QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    const QList<QAction*> items = toolbar->actions();
    QCOMPARE(items.size(), 6);
    QCOMPARE(items[0], w.action_new);
    QVERIFY(items[1]->isSeparator());
    QCOMPARE(toolbar->widgetForAction(items[2]), w.search_wrap);
    QVERIFY(items[3]->isSeparator());
    QCOMPARE(toolbar->widgetForAction(items[4]), w.settings_button);
    QCOMPARE(toolbar->widgetForAction(items[5]), w.quick_sync_button);
    QCOMPARE(w.search_wrap->objectName(), QStringLiteral("SearchWrap"));
    QCOMPARE(w.settings_button->text(), QStringLiteral("Settings"));
    QCOMPARE(w.settings_button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(!w.settings_button->icon().isNull());
    QCOMPARE(w.quick_sync_button->text(), QStringLiteral("Sync"));
    QCOMPARE(w.quick_sync_button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(w.menuWidget() == nullptr);
}

void tst_main_window_layout::actions_off_toolbar_have_icon_text_and_no_shortcut() {
    test::WindowEnv env;
    MainWindow w;
    for (QAction* action : {w.action_login, w.action_sync, w.action_force_sync, w.action_export_pictures,
                            w.action_delete, w.action_edit, w.action_save}) {
        QVERIFY2(action->associatedObjects().isEmpty(), qPrintable(action->text()));
        QVERIFY(action->shortcut().isEmpty());
        QCOMPARE(action->toolTip(), action->text());
        QVERIFY(!action->icon().isNull());
        QVERIFY(action->isEnabled());
    }
    // Ctrl+Q is the window's one shortcut, in the window context.
    QCOMPARE(w.quit_shortcut->key(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(w.quit_shortcut->context(), Qt::WindowShortcut);
    // Without stored credentials both sync controls start nothing.
    w.action_sync->trigger();
    w.quick_sync_button->click();
    QVERIFY(!w._sync_running);
}

void tst_main_window_layout::search_box_starts_idle() {
    test::WindowEnv env;
    MainWindow w(QStringLiteral("de"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.search_edit->objectName(), QStringLiteral("SearchFilterEdit"));
    QCOMPARE(w.search_edit->placeholderText(), QStringLiteral("Alle Kontakte durchsuchen"));
    QVERIFY(w.search_edit->text().isEmpty());
    QVERIFY(!w.search_edit->isClearButtonEnabled());
    QCOMPARE(w.search_edit->minimumWidth(), 320);
    QVERIFY(w.search_edit->styleSheet().isEmpty());
    QCOMPARE(w.search_clear_btn->objectName(), QStringLiteral("SearchClearButton"));
    QCOMPARE(w.search_clear_btn->text(), QStringLiteral("\u2715"));
    QCOMPARE(w.search_clear_btn->size(), QSize(18, 18));
    QVERIFY(w.search_clear_btn->isHidden());
    QCOMPARE(w.search_clear_btn->styleSheet(), w._search_clear_style(0.2));
    QVERIFY(!w.search_blink_timer->isActive());
    QCOMPARE(w.search_blink_timer->interval(), 65);
    QVERIFY(!w.search_blink_timer->isSingleShot());
    QCOMPARE(w._search_pulse_phase, 0.0);
}

void tst_main_window_layout::clear_button_style_by_level_data() {
    QTest::addColumn<double>("level");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("border");
    QTest::newRow("resting 0.2") << 0.2 << QStringLiteral("rgb(104,30,29)")
                                 << QStringLiteral("rgb(156,60,58)");
    QTest::newRow("dark 0.0") << 0.0 << QStringLiteral("rgb(88,26,26)") << QStringLiteral("rgb(132,48,48)");
    QTest::newRow("half 0.5") << 0.5 << QStringLiteral("rgb(129,37,35)") << QStringLiteral("rgb(193,79,75)");
    QTest::newRow("bright 1.0") << 1.0 << QStringLiteral("rgb(170,48,44)")
                                << QStringLiteral("rgb(255,110,102)");
    QTest::newRow("below range") << -1.0 << QStringLiteral("rgb(88,26,26)")
                                 << QStringLiteral("rgb(132,48,48)");
    QTest::newRow("above range") << 2.0 << QStringLiteral("rgb(170,48,44)")
                                 << QStringLiteral("rgb(255,110,102)");
}

void tst_main_window_layout::clear_button_style_by_level() {
    QFETCH(double, level);
    QFETCH(QString, fill);
    QFETCH(QString, border);
    test::WindowEnv env;
    MainWindow w;
    QCOMPARE(
        w._search_clear_style(level),
        QStringLiteral("QToolButton#SearchClearButton { background:%1; color:white; border:1px solid %2; "
                       "border-radius:9px; font-weight:700; font-size:10px; padding:0px; }"
                       "QToolButton#SearchClearButton:hover { background:#C83232; }")
            .arg(fill, border));
}

void tst_main_window_layout::panes_lists_and_detail_card() {
    test::WindowEnv env;
    MainWindow w;
    QCOMPARE(w.centralWidget(), w.blur_root);
    QCOMPARE(w.blur_root->objectName(), QStringLiteral("BlurRoot"));
    QCOMPARE(w.splitter->orientation(), Qt::Horizontal);
    QCOMPARE(w.splitter->handleWidth(), 12);
    QCOMPARE(w.splitter->count(), 3);
    QCOMPARE(w.splitter->widget(0)->objectName(), QStringLiteral("ContactsSidePanel"));
    QCOMPARE(w.splitter->widget(1)->objectName(), QStringLiteral("ContactsMidPanel"));
    QCOMPARE(w.splitter->widget(2), w.detail_scroll);
    QCOMPARE(w.detail_scroll->objectName(), QStringLiteral("ContactsDetailScroll"));
    QCOMPARE(w.detail_scroll->widget(), w.detail_widget);
    QCOMPARE(w.detail_widget->objectName(), QStringLiteral("ContactsDetail"));
    QVERIFY(w.detail_scroll->widgetResizable());
    QCOMPARE(w.detail_scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(w.detail_scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(w.left_title->text(), QStringLiteral("Listen"));
    QCOMPARE(w.left_title->parentWidget(), w.splitter->widget(0));
    QCOMPARE(w.group_list->parentWidget(), w.splitter->widget(0));
    QCOMPARE(w.contact_list->parentWidget(), w.splitter->widget(1));
    QCOMPARE(w.contact_count_label->parentWidget(), w.splitter->widget(1));
    for (ListPanel* list : {w.group_list, w.contact_list}) {
        QCOMPARE(list->frameShape(), QFrame::NoFrame);
        QCOMPARE(list->spacing(), 4);
        QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(list->wordWrap());
    }
    QCOMPARE(w.contact_list->textElideMode(), Qt::ElideNone);
    QCOMPARE(w.group_list->textElideMode(), Qt::ElideRight);
    QCOMPARE(w.contact_list->iconSize(), QSize(40, 40));
    QCOMPARE(w.contact_count_label->alignment(), Qt::AlignCenter);
    // The detail card's action buttons carry the names the style sheet addresses.
    QCOMPARE(w.detail_widget->local_edit_btn->objectName(), QStringLiteral("ContactActionButton"));
    QCOMPARE(w.detail_widget->local_save_btn->objectName(), QStringLiteral("ContactPrimaryActionButton"));
    QCOMPARE(w.detail_widget->local_delete_btn->objectName(), QStringLiteral("ContactDangerActionButton"));
}

void tst_main_window_layout::first_start_without_cache() {
    test::WindowEnv env;
    MainWindow w;
    QVERIFY(w.all_contacts.isEmpty());
    QVERIFY(w.addressbooks.isEmpty());
    QCOMPARE(w.group_list->count(), 1);
    QCOMPARE(w.group_list->item(0)->text(), QStringLiteral("Alle Kontakte (0)"));
    QCOMPARE(w.group_list->currentRow(), 0);
    QCOMPARE(w.contact_list->count(), 0);
    QVERIFY(!w.current_contact);
    QVERIFY(!w.detail_widget->current_contact);
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Keine Kontakte gefunden."));
    QCOMPARE(w.current_group, QStringLiteral("Alle Kontakte"));
    QVERIFY(!w.edit_mode);
    QVERIFY(!w._force_quit);
    QVERIFY(!w._sync_running);
    QVERIFY(!w._last_sync_started_at.has_value());
}

void tst_main_window_layout::start_with_cache_shows_first_contact() {
    test::WindowEnv env;
    test::WindowEnv::write(env.cache_file(),
                           test::read_fixture(QStringLiteral("ui_cache_three_contacts.json")));
    MainWindow w(QStringLiteral("en"));
    QCOMPARE(w.all_contacts.size(), 3);
    QCOMPARE(w.contact_list->count(), 3);
    QCOMPARE(w.current_contact->uid, QStringLiteral("uid-anna"));
    QCOMPARE(w.detail_widget->current_contact, w.current_contact);
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Cache loaded: 3 contacts."));
    QCOMPARE(w.contact_count_label->text(), QStringLiteral("3 Contacts"));
}

void tst_main_window_layout::translucent_window_and_blur_property() {
    test::WindowEnv env;
    MainWindow w;
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(w.property("contactBlur").toBool(), false);
    QCOMPARE(w.styleSheet(), main_style_sheet());
}

QTEST_MAIN(tst_main_window_layout)
#include "tst_main_window_layout.moc"
