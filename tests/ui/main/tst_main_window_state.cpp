// Window preferences and saved window state: what survives a restart, the tolerant
// boolean read, closing to the taskbar, the quit paths and the maximise option.
#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "tests/support/window_env.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"

using namespace quillon;
using quillon::test::find_child;

namespace {

// Shows the window, waits until it is exposed, then drains the event queue, so that layout work
// posted by the show is done before a test reads sizes or visibility. A failed wait is recorded
// and leaves this helper only; the calling test goes on.
void show_and_wait(MainWindow& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
}

}  // namespace

// The tests create a WindowEnv before the window, so the settings file is in place when the
// constructor reads it and outlives the window. A restart is played by destroying one window in an
// inner block and building a second, either over the same environment or over a new one that holds
// a copy of the first one's settings text.
class TstMainWindowState : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void first_run_uses_default_size_and_panes();
    void geometry_and_panes_survive_a_restart();
    void maximised_window_opens_maximised_again();
    // QtTest calls the slot with the _data suffix first and then runs the slot of the same name
    // without it once for each row.
    void setting_bool_reads_tolerantly_data();
    void setting_bool_reads_tolerantly();
    void setting_bool_same_before_and_after_restart();
    void close_saves_state_and_quits_without_option();
    void close_only_minimises_with_option();
    void ctrl_q_quits_even_with_minimise_option();
    void maximise_button_follows_option_data();
    void maximise_button_follows_option();
    void restore_from_minimised_flashes_filter_border();
    void toolbar_offers_no_way_to_hide_it();
    void saved_hidden_toolbar_is_shown_again();
};

void TstMainWindowState::toolbar_offers_no_way_to_hide_it() {
    test::WindowEnv env;
    MainWindow w;
    show_and_wait(w);
    QToolBar* toolbar = find_child<QToolBar>(w, "MainToolBar");
    // A right-click on the tool bar opens nothing, and the window's own pop-up lists no entry.
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(5, 5), toolbar->mapToGlobal(QPoint(5, 5)));
    // sendEvent returns only after the event has been handled, so a menu left open by it would
    // already be the active popup on the next line.
    QCoreApplication::sendEvent(toolbar, &right_click);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QVERIFY(toolbar->isVisible());
    // createPopupMenu() hands the menu to the caller, hence the unique_ptr. It may return null,
    // which also means that there is no entry for hiding the tool bar.
    std::unique_ptr<QMenu> menu(w.createPopupMenu());
    if (menu) {
        const auto actions = menu->actions();
        for (QAction* action : actions)
            QVERIFY(!action->isVisible() || !action->isEnabled());
    }
}

void TstMainWindowState::saved_hidden_toolbar_is_shown_again() {
    test::WindowEnv env;
    {
        // A window state saved by an older run, with the tool bar hidden.
        MainWindow w;
        show_and_wait(w);
        // The tool bar has to be hidden before close(), because close() stores the state that the
        // second window reads.
        find_child<QToolBar>(w, "MainToolBar")->hide();
        w.close();
    }
    // Without a stored state the second window would show its tool bar by default, and the last
    // check would prove nothing.
    QVERIFY(env.read_settings().contains("windowState"));
    MainWindow w;
    show_and_wait(w);
    QVERIFY(find_child<QToolBar>(w, "MainToolBar")->isVisible());
}

void TstMainWindowState::first_run_uses_default_size_and_panes() {
    test::WindowEnv env;
    MainWindow w;
    // Read before the show, so this is the size the constructor chose, before a window manager can
    // change it.
    QCOMPARE(w.size(), QSize(1460, 860));
    show_and_wait(w);
    // The panes keep the proportions 270 : 560 : 820 of the width left beside the two handles.
    const QList<int> sizes = find_child<QSplitter>(w, "MainSplitter")->sizes();
    QCOMPARE(sizes.size(), 3);
    const double total = sizes[0] + sizes[1] + sizes[2];
    // 1650 is 270 + 560 + 820, so the expected shares are about 0.164, 0.339 and 0.497. The margin
    // of 0.01 absorbs the rounding to whole pixels.
    QVERIFY(qAbs(sizes[0] / total - 270.0 / 1650) < 0.01);
    QVERIFY(qAbs(sizes[1] / total - 560.0 / 1650) < 0.01);
    QVERIFY(qAbs(sizes[2] / total - 820.0 / 1650) < 0.01);
}

void TstMainWindowState::geometry_and_panes_survive_a_restart() {
    test::WindowEnv first_run;
    QList<int> panes;
    {
        MainWindow w;
        show_and_wait(w);
        // The size must differ from the default 1460 x 860, or a restart that restored nothing
        // would look the same as one that worked.
        w.resize(1000, 640);
        // Lets the layout give the splitter its new width before the panes are set.
        QCoreApplication::processEvents();
        find_child<QSplitter>(w, "MainSplitter")->setSizes({200, 300, 476});
        // The splitter spreads the requested 976 pixels over the room it really has, so the sizes
        // are read back and these, not the requested ones, are what the restart must reproduce.
        panes = find_child<QSplitter>(w, "MainSplitter")->sizes();
        QVERIFY(w.close());
    }
    // A new file with the same text: the next start reads it fresh, as another process would.
    test::WindowEnv second_run;
    test::WindowEnv::write(second_run.settings_file(), first_run.read_settings());
    // QSettings writes a byte array to an INI file as @ByteArray(...), so this shows that a
    // geometry was there to be restored.
    QVERIFY(second_run.read_settings().contains("geometry=@ByteArray("));
    MainWindow w;
    show_and_wait(w);
    QCOMPARE(w.size(), QSize(1000, 640));
    QCOMPARE(find_child<QSplitter>(w, "MainSplitter")->sizes(), panes);
    QVERIFY(!w.isMaximized());
}

void TstMainWindowState::maximised_window_opens_maximised_again() {
    test::WindowEnv first_run;
    {
        MainWindow w;
        // Maximised directly instead of through show_and_wait(), which would show the window in
        // its normal state.
        w.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.isMaximized());
        QVERIFY(w.close());
    }
    test::WindowEnv second_run;
    // With the maximise button switched off since, the saved maximised state still wins.
    QByteArray text = first_run.read_settings();
    // The option goes right below the group header, so it lands in the same group as the saved
    // geometry.
    text.replace("[gui]\n", "[gui]\ndisable_maximize_button=true\n");
    test::WindowEnv::write(second_run.settings_file(), text);
    MainWindow w;
    // Proves that the inserted option was read; otherwise the check below would only cover a
    // window that still has its button.
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    show_and_wait(w);
    QVERIFY(w.isMaximized());
}

void TstMainWindowState::setting_bool_reads_tolerantly_data() {
    QTest::addColumn<QByteArray>("ini_value");  // empty: key absent
    QTest::addColumn<bool>("default_value");
    QTest::addColumn<bool>("expected");
    // The escaped quotes keep the blanks, which an INI file drops around an unquoted value. The
    // read therefore has to trim the text and ignore case.
    QTest::newRow("yes with blanks") << QByteArray("\" Yes \"") << false << true;
    QTest::newRow("TRUE") << QByteArray("TRUE") << false << true;
    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("on") << QByteArray("on") << false << true;
    // The default is the opposite of the expected result here, so the answer can only come from
    // the stored word.
    QTest::newRow("false, default true") << QByteArray("false") << true << false;
    QTest::newRow("0, default true") << QByteArray("0") << true << false;
    QTest::newRow("no, default true") << QByteArray("no") << true << false;
    QTest::newRow("off, default true") << QByteArray("off") << true << false;
    // Two quote characters make a key that is present with an empty text. That reads as false,
    // unlike an absent key, which gives the default.
    QTest::newRow("empty, default true") << QByteArray("\"\"") << true << false;
    QTest::newRow("2, default true") << QByteArray("2") << true << false;
    QTest::newRow("absent, default true") << QByteArray() << true << true;
    QTest::newRow("absent, default false") << QByteArray() << false << false;
}

void TstMainWindowState::setting_bool_reads_tolerantly() {
    QFETCH(QByteArray, ini_value);
    QFETCH(bool, default_value);
    QFETCH(bool, expected);
    test::WindowEnv env;
    // For an absent key the group still exists but holds another entry. The value on, for example,
    // gives the text "[gui]\noption=on\n".
    env.write_settings(ini_value.isEmpty() ? QByteArray("[gui]\nother=1\n")
                                           : "[gui]\noption=" + ini_value + "\n");
    MainWindow w;
    QCOMPARE(w.setting_bool(QStringLiteral("gui/option"), default_value), expected);
}

void TstMainWindowState::setting_bool_same_before_and_after_restart() {
    test::WindowEnv first_run;
    {
        MainWindow w;
        w.settings()->setValue(QStringLiteral("gui/minimize_on_close"), true);
        // Writes the value out now, so that the file can be copied for the second run.
        w.settings()->sync();
        QCOMPARE(w.setting_bool(QStringLiteral("gui/minimize_on_close")), true);
    }
    test::WindowEnv second_run;
    test::WindowEnv::write(second_run.settings_file(), first_run.read_settings());
    // In the first run the setting was stored as a real bool; from here on it is the text true.
    // setting_bool() must give the same answer for both.
    QVERIFY(second_run.read_settings().contains("minimize_on_close=true"));
    MainWindow w;
    QCOMPARE(w.setting_bool(QStringLiteral("gui/minimize_on_close")), true);
}

void TstMainWindowState::close_saves_state_and_quits_without_option() {
    test::WindowEnv env;
    MainWindow w(QStringLiteral("en"));
    show_and_wait(w);
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    // The window still exists at this point, so the values found were stored by close() and not by
    // its destructor.
    QSettings saved(env.settings_file(), QSettings::IniFormat);
    QVERIFY(!saved.value(QStringLiteral("gui/geometry")).toByteArray().isEmpty());
    QVERIFY(!saved.value(QStringLiteral("gui/windowState")).toByteArray().isEmpty());
    QVERIFY(!saved.value(QStringLiteral("gui/splitter")).toByteArray().isEmpty());
    // The language given to the constructor is stored on closing as well.
    QCOMPARE(saved.value(QStringLiteral("gui/language")).toString(), QStringLiteral("en"));
}

void TstMainWindowState::close_only_minimises_with_option() {
    test::WindowEnv env;
    env.write_settings("[gui]\nminimize_on_close=true\n");
    MainWindow w;
    show_and_wait(w);
    // close() returns false when the window refuses the close event. A minimised window still
    // counts as visible in Qt, so the next two checks do not contradict each other.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QVERIFY(w.windowState().testFlag(Qt::WindowMinimized));
    // The state is saved on this close request too.
    QVERIFY(env.read_settings().contains("geometry=@ByteArray("));
    QVERIFY(env.read_settings().contains("splitter=@ByteArray("));

    // The settings dialog's quit button and Ctrl+Q end the program all the same.
    w.quit_application();
    QVERIFY(!w.isVisible());
    QVERIFY(w.is_force_quit());
}

void TstMainWindowState::ctrl_q_quits_even_with_minimise_option() {
    test::WindowEnv env;
    env.write_settings("[gui]\nminimize_on_close=true\n");
    MainWindow w;
    show_and_wait(w);
    // A shortcut fires only in the active window, so the test waits for activation before it sends
    // the key.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.isVisible());
    // Tells a real close from minimising, which is what the option would do on a plain close
    // request.
    QVERIFY(!w.windowState().testFlag(Qt::WindowMinimized));
}

void TstMainWindowState::maximise_button_follows_option_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("has_button");
    QTest::newRow("no settings") << QByteArray() << true;
    QTest::newRow("option off") << QByteArray("[gui]\ndisable_maximize_button=false\n") << true;
    QTest::newRow("option on") << QByteArray("[gui]\ndisable_maximize_button=true\n") << false;
    QTest::newRow("option on as text") << QByteArray("[gui]\ndisable_maximize_button=yes\n") << false;
}

void TstMainWindowState::maximise_button_follows_option() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, has_button);
    test::WindowEnv env;
    // The row without text writes no settings at all, as on a first start.
    if (!ini.isEmpty())
        env.write_settings(ini);
    MainWindow w;
    QCOMPARE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint), has_button);
    // Taking away the maximise button must leave the other two in place, whatever the option says.
    QVERIFY(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
}

void TstMainWindowState::restore_from_minimised_flashes_filter_border() {
    test::WindowEnv env;
    MainWindow w;
    show_and_wait(w);
    find_child<QLineEdit>(w, "SearchFilterEdit")->setText(QStringLiteral("anna"));
    // Taken after the text is set, since a filter text may itself change the look of the field.
    const QString filter_look = find_child<QLineEdit>(w, "SearchFilterEdit")->styleSheet();

    // Normal to maximised and back is no restore.
    w.setWindowState(Qt::WindowMaximized);
    w.setWindowState(Qt::WindowNoState);
    QCOMPARE(find_child<QLineEdit>(w, "SearchFilterEdit")->styleSheet(), filter_look);

    w.setWindowState(Qt::WindowMinimized);
    // The flag is set on minimising and cleared on the next restore, which is how a restore is
    // told from a plain change between normal and maximised.
    QVERIFY(w.was_minimized());
    QCOMPARE(find_child<QLineEdit>(w, "SearchFilterEdit")->styleSheet(), filter_look);
    w.setWindowState(Qt::WindowMaximized);  // restored straight to maximised
    QVERIFY(!w.was_minimized());
    QVERIFY(find_child<QLineEdit>(w, "SearchFilterEdit")
                ->styleSheet()
                .contains(QStringLiteral("2px solid #E85050")));
    // The notice is brief: the filter look comes back on its own.
    QTRY_VERIFY(
        !find_child<QLineEdit>(w, "SearchFilterEdit")->styleSheet().contains(QStringLiteral("#E85050")));

    // Without a search text there is nothing to point at.
    find_child<QLineEdit>(w, "SearchFilterEdit")->clear();
    const QString plain_look = find_child<QLineEdit>(w, "SearchFilterEdit")->styleSheet();
    w.setWindowState(Qt::WindowMinimized);
    w.setWindowState(Qt::WindowNoState);
    // Compared at once, without waiting, because the flash above was also visible directly after
    // the state change.
    QCOMPARE(find_child<QLineEdit>(w, "SearchFilterEdit")->styleSheet(), plain_look);
}

// Supplies main() with a QApplication. The moc include below is needed because the Q_OBJECT class
// is declared in a .cpp file.
QTEST_MAIN(TstMainWindowState)
#include "tst_main_window_state.moc"
