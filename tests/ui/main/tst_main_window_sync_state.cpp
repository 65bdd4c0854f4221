// The window while a synchronisation runs: which controls are locked, and closing or
// quitting with a worker thread still busy.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPointer>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <atomic>

#include "tests/support/window_env.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"

using namespace quillon;
using quillon::test::find_child;

namespace {

// Stands in for the synchronisation worker: busy until asked to stop, then reports.
class CooperativeWorker final : public QThread {
    Q_OBJECT

  public:
    using QThread::QThread;
    std::atomic<bool> started{false};

  Q_SIGNALS:
    void result_ready();

  protected:
    void run() override {
        started = true;
        while (!isInterruptionRequested())
            msleep(2);
        Q_EMIT result_ready();
    }
};

// A worker stuck in a blocking request: it ignores the stop request until released.
class StuckWorker final : public QThread {
    Q_OBJECT

  public:
    using QThread::QThread;
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};

  protected:
    void run() override {
        started = true;
        while (!release)
            msleep(2);
    }
};

}  // namespace

class TstMainWindowSyncState : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void running_flag_locks_sync_controls_data();
    void running_flag_locks_sync_controls();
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
    const QString sync_tip = find_child<QAction>(w, "SyncAction")->toolTip();

    w._set_sync_running(true);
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
    QCOMPARE(find_child<QAction>(w, "SyncAction")->text(), QString::fromUtf8("\u23F3 Sync läuft…"));
    QCOMPARE(find_child<QAction>(w, "ForceSyncAction")->text(), QStringLiteral("\u23F3"));
    QCOMPARE(find_child<QToolButton>(w, "QuickSyncButton")->text(), QStringLiteral("\u23F3"));
    QCOMPARE(find_child<QAction>(w, "SyncAction")->toolTip(), sync_tip);

    w._set_sync_running(false);
    QVERIFY(!w.is_sync_running());
    for (QAction* action : {find_child<QAction>(w, "SyncAction"), find_child<QAction>(w, "ForceSyncAction"),
                            find_child<QAction>(w, "NewAction"), find_child<QAction>(w, "DeleteAction")})
        QVERIFY(action->isEnabled());
    QVERIFY(find_child<QToolButton>(w, "QuickSyncButton")->isEnabled());
    QCOMPARE(find_child<QAction>(w, "SyncAction")->text(), sync_idle);
    QCOMPARE(find_child<QAction>(w, "ForceSyncAction")->text(), force_idle);
    QCOMPARE(find_child<QToolButton>(w, "QuickSyncButton")->text(), sync_idle);
}

void TstMainWindowSyncState::close_stops_running_worker_and_drops_its_result() {
    test::WindowEnv env;
    int results = 0;
    auto* worker = new CooperativeWorker();
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        worker->setParent(&w);
        connect(
            worker, &CooperativeWorker::result_ready, &w, [&results] { ++results; }, Qt::QueuedConnection);
        w.set_sync_worker(worker);
        worker->start();
        QTRY_VERIFY(worker->started);

        QVERIFY(w.close());
        QVERIFY(worker->isFinished());
        QCoreApplication::processEvents();
        QCOMPARE(results, 0);
    }  // the window and its finished worker go away together
}

void TstMainWindowSyncState::close_with_stuck_worker_neither_hangs_nor_crashes() {
    test::WindowEnv env;
    auto* worker = new StuckWorker();
    QPointer<QThread> guard(worker);
    {
        MainWindow w;
        w.set_sync_stop_timeout_ms(50);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        worker->setParent(&w);
        w.set_sync_worker(worker);
        worker->start();
        QTRY_VERIFY(worker->started);

        w.quit_application();
        QVERIFY(!w.isVisible());
        QVERIFY(worker->isRunning());
        QVERIFY(worker->parent() == nullptr);
        QVERIFY(w.sync_worker() == nullptr);
    }  // destroying the window must not destroy the running thread
    QVERIFY(!guard.isNull());
    QVERIFY(worker->isRunning());
    worker->release = true;
    QVERIFY(worker->wait(10000));
    // Once it has ended, the cut-loose worker frees itself.
    QTRY_VERIFY(guard.isNull());
}

void TstMainWindowSyncState::destroying_window_with_running_child_worker_is_safe() {
    test::WindowEnv env;
    auto* window = new MainWindow();
    auto* worker = new CooperativeWorker(window);
    QPointer<QThread> guard(worker);
    window->set_sync_worker(worker);
    worker->start();
    QTRY_VERIFY(worker->started);
    delete window;  // without a close first, as at the end of the program
    QVERIFY(guard.isNull());
}

void TstMainWindowSyncState::minimise_on_close_leaves_worker_running() {
    test::WindowEnv env;
    env.write_settings("[gui]\nminimize_on_close=true\n");
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* worker = new CooperativeWorker(&w);
    w.set_sync_worker(worker);
    worker->start();
    QTRY_VERIFY(worker->started);
    QVERIFY(!w.close());
    QVERIFY(worker->isRunning());
    QVERIFY(w.sync_worker() == worker);
    w.quit_application();
    QVERIFY(worker->isFinished());
}

QTEST_MAIN(TstMainWindowSyncState)
#include "tst_main_window_sync_state.moc"
