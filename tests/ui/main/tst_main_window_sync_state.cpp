// The window while a synchronisation runs: which controls are locked, and closing or
// quitting with a worker thread still busy (a scripted server in place of the real one).
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPointer>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "tests/support/window_env.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"
#include "window_sync_seams.h"

using namespace quillon;
using quillon::test::find_child;

// Drives a real MainWindow whose sync controller runs a scripted function instead of server work,
// and checks the window before, during and after the run. All tests close the gate of their
// ScriptedServer before a sync starts, so the worker thread stays in its loop until the test sets
// release or, unless cooperative is off, the thread is asked to stop. Controls and layout are
// compared first; the later tests close, quit or delete the window under the busy worker and
// follow the thread through a QPointer.
class TstMainWindowSyncState : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void running_flag_locks_sync_controls_data();
    void running_flag_locks_sync_controls();
    void sync_button_keeps_its_width_data();
    void sync_button_keeps_its_width();
    void close_stops_running_worker_and_drops_its_result();
    void close_with_stuck_worker_neither_hangs_nor_crashes();
    void destroying_window_with_running_child_worker_is_safe();
    void minimise_on_close_leaves_worker_running();
};

void TstMainWindowSyncState::running_flag_locks_sync_controls_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("sync_idle");
    QTest::addColumn<QString>("force_idle");
    QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("Synchronisieren")
                        << QStringLiteral("Vollsync (Cache ignorieren)");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Sync")
                        << QStringLiteral("Full Sync (ignore cache)");
}

void TstMainWindowSyncState::running_flag_locks_sync_controls() {
    QFETCH(QString, lang);
    QFETCH(QString, sync_idle);
    QFETCH(QString, force_idle);
    test::WindowEnv env;
    MainWindow w(lang);
    test::ScriptedServer server;
    // An open gate would let the runner return at once, and the checks on the locked controls
    // would race with the end of the run.
    server.gated = true;
    test::use_scripted_server(w, server);
    // Read before the run starts: the running state changes the action's caption but must leave
    // its tooltip alone.
    const QString sync_tip = find_child<QAction>(w, "SyncAction")->toolTip();

    find_child<QToolButton>(w, "QuickSyncButton")->click();
    QVERIFY(w.is_sync_running());
    for (QAction* locked : {find_child<QAction>(w, "SyncAction"), find_child<QAction>(w, "ForceSyncAction"),
                            find_child<QAction>(w, "NewAction"), find_child<QAction>(w, "DeleteAction")})
        QVERIFY2(!locked->isEnabled(), qPrintable(locked->toolTip()));
    QVERIFY(!find_child<QToolButton>(w, "QuickSyncButton")->isEnabled());
    // Editing and saving stay possible while the worker runs.
    for (QAction* free :
         {find_child<QAction>(w, "EditAction"), find_child<QAction>(w, "SaveAction"),
          find_child<QAction>(w, "LoginAction"), find_child<QAction>(w, "ExportPicturesAction")})
        QVERIFY2(free->isEnabled(), qPrintable(free->toolTip()));
    QVERIFY(find_child<QToolButton>(w, "SettingsButton")->isEnabled());
    QCOMPARE(find_child<QAction>(w, "SyncAction")->text(), lang == QLatin1String("de")
                                                               ? QString::fromUtf8("\u23F3 Sync läuft…")
                                                               : QString::fromUtf8("\u23F3 Syncing…"));
    QCOMPARE(find_child<QAction>(w, "ForceSyncAction")->text(), QStringLiteral("\u23F3"));
    QCOMPARE(find_child<QToolButton>(w, "QuickSyncButton")->text(), QStringLiteral("\u23F3"));
    QCOMPARE(find_child<QAction>(w, "SyncAction")->toolTip(), sync_tip);

    server.release = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    for (QAction* action : {find_child<QAction>(w, "SyncAction"), find_child<QAction>(w, "ForceSyncAction"),
                            find_child<QAction>(w, "NewAction"), find_child<QAction>(w, "DeleteAction")})
        QVERIFY(action->isEnabled());
    QVERIFY(find_child<QToolButton>(w, "QuickSyncButton")->isEnabled());
    QCOMPARE(find_child<QAction>(w, "SyncAction")->text(), sync_idle);
    QCOMPARE(find_child<QAction>(w, "ForceSyncAction")->text(), force_idle);
    QCOMPARE(find_child<QToolButton>(w, "QuickSyncButton")->text(), sync_idle);
}

void TstMainWindowSyncState::sync_button_keeps_its_width_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("de") << QStringLiteral("de");
    QTest::newRow("en") << QStringLiteral("en");
}

// The hourglass is far narrower than a caption such as Synchronisieren, so a button sized by its
// text would shrink and shift its neighbours. Width and search field position are measured idle
// and compared both during the run and after it.
void TstMainWindowSyncState::sync_button_keeps_its_width() {
    QFETCH(QString, lang);
    test::WindowEnv env;
    test::ScriptedServer server;
    server.gated = true;
    MainWindow w(lang);
    test::use_scripted_server(w, server);
    w.resize(1460, 860);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* button = find_child<QToolButton>(w, "QuickSyncButton");
    auto* search = find_child<QLineEdit>(w, "SearchFilterEdit");
    // Lets pending layout events run first; otherwise the reference values below might be taken
    // from an unsettled layout.
    QTest::qWait(20);
    const int button_width = button->width();
    const QRect search_rect = search->geometry();

    w.sync_contacts();
    QCOMPARE(button->text(), QStringLiteral("\u23F3"));
    QTest::qWait(20);
    QCOMPARE(button->width(), button_width);
    QCOMPARE(search->geometry(), search_rect);

    server.release = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QTest::qWait(20);
    QCOMPARE(button->width(), button_width);
    QCOMPARE(search->geometry(), search_rect);
}

void TstMainWindowSyncState::close_stops_running_worker_and_drops_its_result() {
    test::WindowEnv env;
    // Declared outside the block, before the window, because the runner holds a pointer to it and
    // the worker may still read it while the window goes down.
    test::ScriptedServer server;
    server.gated = true;
    QPointer<QThread> worker;
    {
        MainWindow w;
        test::use_scripted_server(w, server);
        QSignalSpy results(&w.sync_controller(), &SyncController::result_applied);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.sync_contacts();
        worker = w.sync_controller().current_thread();
        QVERIFY(worker);
        // Without this wait the close could come before the runner is entered, and the loop would
        // not be what gets interrupted.
        QTRY_VERIFY(server.started);

        // release stays false, so the stop request alone ends the loop. The runner then returns a
        // copy of books as a normal result, which the closing window has to discard.
        QVERIFY(w.close());
        QVERIFY(worker.isNull() || worker->isFinished());
        // Delivers what the worker may have queued for this thread, so the zero below is not just
        // a result still on its way.
        QCoreApplication::processEvents();
        QCOMPARE(results.size(), 0);
        QVERIFY(!w.is_sync_running());
    }  // the window and its finished worker go away together
    QVERIFY(worker.isNull());
}

void TstMainWindowSyncState::close_with_stuck_worker_neither_hangs_nor_crashes() {
    test::WindowEnv env;
    test::ScriptedServer server;
    server.gated = true;
    // The loop now ignores the stop request and ends on release alone, like a worker stuck in a
    // blocking call.
    server.cooperative = false;
    QPointer<QThread> guard;
    {
        MainWindow w;
        test::use_scripted_server(w, server);
        w.set_sync_stop_timeout_ms(50);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.sync_contacts();
        guard = w.sync_controller().current_thread();
        QTRY_VERIFY(server.started);

        w.quit_application();
        QVERIFY(!w.isVisible());
        QVERIFY(guard->isRunning());
        // A QThread still parented to the window would be deleted with it, and deleting a running
        // QThread ends the program.
        QVERIFY(guard->parent() == nullptr);
        QVERIFY(!w.is_sync_running());
    }  // destroying the window must not destroy the running thread
    QVERIFY(!guard.isNull());
    QVERIFY(guard->isRunning());
    server.release = true;
    QVERIFY(guard->wait(10000));
    // Once it has ended, the cut-loose worker frees itself.
    QTRY_VERIFY(guard.isNull());
}

void TstMainWindowSyncState::destroying_window_with_running_child_worker_is_safe() {
    test::WindowEnv env;
    test::ScriptedServer server;
    server.gated = true;
    auto* window = new MainWindow();
    test::use_scripted_server(*window, server);
    window->sync_contacts();
    QPointer<QThread> guard(window->sync_controller().current_thread());
    QTRY_VERIFY(server.started);
    delete window;  // without a close first, as at the end of the program
    // Checked with no event loop in between: the destructor itself has to end and delete the
    // thread. The cooperative default makes that possible while the gate is still closed.
    QVERIFY(guard.isNull());
}

void TstMainWindowSyncState::minimise_on_close_leaves_worker_running() {
    test::WindowEnv env;
    env.write_settings("[gui]\nminimize_on_close=true\n");
    test::ScriptedServer server;
    server.gated = true;
    MainWindow w;
    test::use_scripted_server(w, server);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.sync_contacts();
    QPointer<QThread> worker(w.sync_controller().current_thread());
    QTRY_VERIFY(server.started);
    // A refused close event makes close() return false; the window lives on, so the worker must
    // not be told to stop.
    QVERIFY(!w.close());
    QVERIFY(worker->isRunning());
    QVERIFY(w.is_sync_running());
    w.quit_application();
    QVERIFY(worker.isNull() || worker->isFinished());
}

QTEST_MAIN(TstMainWindowSyncState)
#include "tst_main_window_sync_state.moc"
