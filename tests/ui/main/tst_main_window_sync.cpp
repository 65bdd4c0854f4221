// The window's side of synchronisation: login dialog and clients, the triggers, the
// take-over into the list and detail view, errors and failed cache writes, and its
// message boxes. The server work is scripted (window_sync_seams.h); the controller's own
// rules are tested in tests/sync.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "app_core/paths.h"
#include "sync/cache.h"
#include "sync/contact_store.h"
#include "sync/credential_store.h"
#include "tests/support/recording_notifier.h"
#include "tests/support/window_env.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"
#include "window_sync_seams.h"

using namespace quillon;
using namespace std::chrono_literals;
using quillon::test::find_child;

namespace {

// Drives a real MainWindow through synchronisations whose server side is scripted and checks what
// the user would then see. A test seeds the cache file or the credentials in a fresh WindowEnv,
// builds the window on it, swaps in the scripted runner and starts a run by a call, a click, the
// start-up timer or a window state change. A run ends later, so the test spins the event loop
// until is_sync_running() turns false and then compares store, list, detail view, status bar and
// cache file. Seeding has to come before the window is built, because the tests expect the cached
// contacts right after construction.
const QString BOOK_HREF = QStringLiteral("http://127.0.0.1:9/u/book/");

ContactPtr person(const QString& uid, const QString& name) {
    ContactRecord r;
    r.uid = uid;
    r.display_name = name;
    r.href = BOOK_HREF + (uid.isEmpty() ? name : uid) + QStringLiteral(".vcf");
    r.addressbook_name = QStringLiteral("Kontakte");
    return make_contact(r);
}

AddressBookList one_book(const ContactList& contacts) {
    return {AddressBookRecord(QStringLiteral("Kontakte"), BOOK_HREF, contacts)};
}

QByteArray read(const QString& path) {
    return test::WindowEnv::read(path);
}

// Hands the notifier over to the window and returns a reference to it, taken before the move
// because the local pointer is null afterwards. The reference is valid only while the window keeps
// this notifier, so don't set another one and go on reading the old messages.
RecordingNotifier& record_boxes(MainWindow& w) {
    auto notifier = std::make_unique<RecordingNotifier>();
    RecordingNotifier& ref = *notifier;
    w.set_notifier(std::move(notifier));
    return ref;
}

}  // namespace

// QTest runs the private slots in the order declared here. A slot whose name ends in _data is not
// a test of its own: it supplies the rows for the slot with the same name without the suffix. The
// class lives in a .cpp file, so Q_OBJECT needs the .moc include at the end.
class TstMainWindowSync : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void get_client_and_get_saved_client();
    void login_dialog_saves_or_reports();
    void manual_sync_asks_once_then_starts();
    void start_and_resume_triggers();
    void result_is_taken_over_and_current_contact_found_again();
    void empty_uid_is_not_matched_to_another_contact();
    void result_waits_while_editing();
    void result_applied_after_a_refresh_closed_the_editor_data();
    void result_applied_after_a_refresh_closed_the_editor();
    void error_shows_plain_server_text_and_keeps_lists();
    void refusal_while_running();
    void full_sync_keeps_old_cache_until_new_one_is_written();
    void failed_cache_write_still_rebuilds_and_reports();
    void failed_take_over_is_shown_as_a_sync_error();
    void exceptions_never_leave_a_slot();
    void message_boxes_show_plain_text();
};

void TstMainWindowSync::get_client_and_get_saved_client() {
    test::WindowEnv env;
    MainWindow w;
    int dialogs = 0;
    // Nothing stored: get_saved_client never asks.
    test::answer_next_login_dialog(&dialogs);
    QVERIFY(!w.get_saved_client());
    QVERIFY(!w.has_saved_credentials());
    // Lets pending events run before counting, so that a dialog opened through the event loop
    // would be noticed too.
    QTest::qWait(10);
    QCOMPARE(dialogs, 0);
    // A cancelled dialog: no client, one dialog only.
    test::answer_next_login_dialog(&dialogs);
    QVERIFY(!w.get_client());
    QCOMPARE(dialogs, 1);
    // Cancelling must leave no credentials file behind, otherwise the next start would find an
    // account nobody entered.
    QVERIFY(!QFileInfo::exists(CREDS_FILE()));

    w.save_credentials(QStringLiteral("http://127.0.0.1:9/dav"), QStringLiteral("anna"),
                       QStringLiteral("pw"));
    QVERIFY(w.has_saved_credentials());
    test::answer_next_login_dialog(&dialogs);
    const auto first = w.get_client();
    const auto second = w.get_client();
    const auto saved = w.get_saved_client();
    QTest::qWait(10);
    QCOMPARE(dialogs, 1);  // a complete triple never opens the dialog
    QVERIFY(first && second && saved);
    // Two calls give two separate clients, so callers do not share the state of one object.
    QVERIFY(first.get() != second.get());
    QCOMPARE(first->base_url, QStringLiteral("http://127.0.0.1:9/dav"));
    QCOMPARE(first->username, QStringLiteral("anna"));
}

// Goes through three dialogs in a row: incomplete input, a save that fails and a save that works.
// The box count ends at 2 because only the first two report something.
void TstMainWindowSync::login_dialog_saves_or_reports() {
    test::WindowEnv env;
    MainWindow w(QStringLiteral("en"));
    RecordingNotifier& boxes = record_boxes(w);
    int dialogs = 0;
    // Incomplete input: a warning, nothing saved.
    test::answer_next_login_dialog(&dialogs, test::enter_account(QStringLiteral("http://h/"),
                                                                 QStringLiteral("a"), QStringLiteral("   ")));
    w.login_dialog();
    QCOMPARE(boxes.messages.size(), 1);
    QCOMPARE(boxes.messages[0].kind, Notifier::Kind::Warning);
    QCOMPARE(boxes.messages[0].title, QStringLiteral("Missing data"));
    QVERIFY(!QFileInfo::exists(CREDS_FILE()));

    // A folder where credentials.enc belongs: the save fails, the box says why, no "saved" status.
    QVERIFY(QDir().mkpath(CREDS_FILE()));
    // A marker text: if the failing save still announced success, the marker would be overwritten
    // and the comparison below would notice.
    w.statusBar()->showMessage(QStringLiteral("before"));
    test::answer_next_login_dialog(
        &dialogs,
        test::enter_account(QStringLiteral(" http://h/dav "), QStringLiteral("anna"), QStringLiteral("pw")));
    w.login_dialog();
    QCOMPARE(boxes.messages.size(), 2);
    QCOMPARE(boxes.messages[1].kind, Notifier::Kind::Critical);
    QVERIFY(!boxes.messages[1].text.isEmpty());
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("before"));
    // The folder must go before the next save can create a file of that name. QDir::rmdir removes
    // only empty folders, so this also checks that the failed save put nothing inside.
    QVERIFY(QDir().rmdir(CREDS_FILE()));

    // Complete input is saved trimmed; the status says so.
    test::answer_next_login_dialog(
        &dialogs,
        test::enter_account(QStringLiteral(" http://h/dav "), QStringLiteral("anna"), QStringLiteral("pw")));
    w.login_dialog();
    QCOMPARE(dialogs, 3);
    QCOMPARE(boxes.messages.size(), 2);
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Credentials saved. Ready to sync."));
    QCOMPARE(w.load_credentials(),
             (Credentials{QStringLiteral("http://h/dav"), QStringLiteral("anna"), QStringLiteral("pw")}));
}

// Starts without stored credentials, so the click has to go through the dialog, save the account,
// build a client from it and carry on with the run without a second click.
void TstMainWindowSync::manual_sync_asks_once_then_starts() {
    test::WindowEnv env;
    MainWindow w(QStringLiteral("en"));
    test::ScriptedServer server;
    server.books = one_book({person(QStringLiteral("a"), QStringLiteral("Anna"))});
    // The window's own client factory (get_client), the server work scripted.
    w.sync_controller().set_sync_runner(server.runner());
    int dialogs = 0;
    test::answer_next_login_dialog(
        &dialogs, test::enter_account(QStringLiteral("http://127.0.0.1:9/dav"), QStringLiteral("anna"),
                                      QStringLiteral("pw")));
    find_child<QToolButton>(w, "QuickSyncButton")->click();
    // No waiting is needed here: the click returns only after the dialog has been answered, while
    // the run it started may still be going on.
    QCOMPARE(dialogs, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QCOMPARE(server.runs.load(), 1);
    QCOMPARE(w.store().all_contacts().size(), 1);
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Synchronization finished: 1 contacts loaded."));
    QCOMPARE(find_child<QToolButton>(w, "QuickSyncButton")->text(), QStringLiteral("Sync"));
}

// Covers the two triggers that work without the user: the timer after start-up and the return from
// the minimised state. Credentials are stored before the window exists, so neither has a reason to
// ask.
void TstMainWindowSync::start_and_resume_triggers() {
    test::WindowEnv env;
    save_credentials(CREDS_FILE(), Credentials{QStringLiteral("http://127.0.0.1:9/dav"),
                                               QStringLiteral("anna"), QStringLiteral("pw")});
    MainWindow w(QStringLiteral("en"));
    test::ScriptedServer server;
    server.books = one_book({person(QStringLiteral("a"), QStringLiteral("Anna"))});
    w.sync_controller().set_sync_runner(server.runner());
    // Time is moved by hand, since the resume trigger depends on the time passed since the last
    // run. The controller reads this variable by reference, so adding to it takes effect at once.
    std::chrono::nanoseconds clock = 1000s;
    w.sync_controller().set_clock([&clock] { return clock; });
    int dialogs = 0;
    test::answer_next_login_dialog(&dialogs);
    // The start-up timer (700 ms) synchronises without asking.
    QTRY_COMPARE_WITH_TIMEOUT(server.runs.load(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QCOMPARE(dialogs, 0);
    QCOMPARE(find_child<ListPanel>(w, "ContactList")->count(), 1);

    // Minimises and restores the window, then waits for a run to end. If the trigger declined,
    // nothing is running and the wait is over at once, so the helper serves both cases.
    const auto restore = [&w] {
        w.setWindowState(Qt::WindowMinimized);
        w.setWindowState(Qt::WindowNoState);
        QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    };
    // The last run started at 1000 s. At 1299 s a restore starts nothing and the count stays 1;
    // one second later, at 1300 s, exactly 300 s have passed and the count becomes 2. The limit
    // itself is therefore enough for a new run.
    clock += 299s;
    restore();
    QCOMPARE(server.runs.load(), 1);
    clock += 1s;
    restore();
    QCOMPARE(server.runs.load(), 2);
}

// The selection has to follow the uid, not the row or the name. Bert is chosen in row 1, and the
// result renames him and puts him beside a new contact, so only the uid "b" still identifies him.
void TstMainWindowSync::result_is_taken_over_and_current_contact_found_again() {
    test::WindowEnv env;
    const ContactPtr anna = person(QStringLiteral("a"), QStringLiteral("Anna"));
    const ContactPtr bert = person(QStringLiteral("b"), QStringLiteral("Bert"));
    write_cache_file(env.cache_file(), one_book({anna, bert}), QStringLiteral("en"));
    MainWindow w(QStringLiteral("en"));
    test::ScriptedServer server;
    test::use_scripted_server(w, server);
    auto* list = find_child<ListPanel>(w, "ContactList");
    QCOMPARE(list->count(), 2);
    list->setCurrentRow(1);
    const ContactPtr shown = w.current_contact();
    QCOMPARE(shown->uid, QStringLiteral("b"));

    // The server changed Bert's name and added Carl; Anna is gone.
    ContactPtr bert_new = person(QStringLiteral("b"), QStringLiteral("Bert Neu"));
    server.books = one_book({person(QStringLiteral("c"), QStringLiteral("Carl")), bert_new});
    // Each rebuild of the list announces its rows once.
    QSignalSpy rebuilds(list->model(), &QAbstractItemModel::dataChanged);
    w.sync_contacts();
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    // One rebuild for the whole take-over: refreshing once for the data and again for the
    // selection would count 2.
    QCOMPARE(rebuilds.size(), 1);
    QCOMPARE(list->count(), 2);
    // The window must hold the record from the new result. Keeping the old one would go on showing
    // "Bert" although the store already has "Bert Neu".
    QVERIFY(w.current_contact() != shown);
    QCOMPARE(w.current_contact()->display_name, QStringLiteral("Bert Neu"));
    // Window, detail view and list item have to refer to the same contact; if one of them kept the
    // old record, the user would see one state and act on another.
    QCOMPARE(find_child<ContactDetailWidget>(w, "ContactsDetail")->current_contact(), w.current_contact());
    QCOMPARE(list->currentItem()->data(Qt::UserRole).value<ContactPtr>(), w.current_contact());
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Synchronization finished: 2 contacts loaded."));
    // The cache holds the server's state.
    QCOMPARE(read_cache_file(env.cache_file(), PhotoLookup()).books, w.store().addressbooks());
}

// An empty uid identifies nobody. Comparing uids blindly would find "" equal to "" and show Yves
// as if he were Zed.
void TstMainWindowSync::empty_uid_is_not_matched_to_another_contact() {
    test::WindowEnv env;
    write_cache_file(env.cache_file(),
                     one_book({person(QStringLiteral("a"), QStringLiteral("Anna")),
                               person(QString(), QStringLiteral("Zed"))}),
                     QStringLiteral("en"));
    MainWindow w(QStringLiteral("en"));
    test::ScriptedServer server;
    test::use_scripted_server(w, server);
    find_child<ListPanel>(w, "ContactList")->setCurrentRow(1);
    QCOMPARE(w.current_contact()->display_name, QStringLiteral("Zed"));
    // Zed is gone; another card without uid came in.
    server.books = one_book(
        {person(QStringLiteral("a"), QStringLiteral("Anna")), person(QString(), QStringLiteral("Yves"))});
    w.sync_contacts();
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QVERIFY(w.current_contact());
    // Some contact must still be current, and as the result holds only Anna and Yves, this leaves
    // Anna.
    QVERIFY(w.current_contact()->display_name != QStringLiteral("Yves"));
}

// A result that arrives during editing is held back, so that the contact being edited is not
// replaced under the user. The run counts as active until the result has been applied.
void TstMainWindowSync::result_waits_while_editing() {
    test::WindowEnv env;
    write_cache_file(env.cache_file(), one_book({person(QStringLiteral("a"), QStringLiteral("Anna"))}),
                     QStringLiteral("en"));
    MainWindow w(QStringLiteral("en"));
    test::ScriptedServer server;
    server.books = one_book({person(QStringLiteral("a"), QStringLiteral("Anna")),
                             person(QStringLiteral("b"), QStringLiteral("Bert"))});
    test::use_scripted_server(w, server);
    // The editor is open while the result arrives.
    w.toggle_edit_mode();
    QVERIFY(w.is_edit_mode() && w.sync_controller().editor_open());
    w.sync_contacts();
    // Waits for the held result and not for the end of the run: is_sync_running() stays true as
    // long as the editor is open, so waiting for it here would time out.
    QTRY_VERIFY_WITH_TIMEOUT(w.sync_controller().has_held_result(), 10000);
    QCOMPARE(w.store().all_contacts().size(), 1);
    QVERIFY(w.is_sync_running());
    // Leaving edit mode (here: choosing a row) releases it.
    auto* list = find_child<ListPanel>(w, "ContactList");
    w.on_contact_item_clicked(list->item(0));
    QVERIFY(!w.is_edit_mode());
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QCOMPARE(w.store().all_contacts().size(), 2);
    QCOMPARE(list->count(), 2);
}

// Two ways to refresh the list, through the search box and through the group list; both have to
// close the editor and tell the controller so.
void TstMainWindowSync::result_applied_after_a_refresh_closed_the_editor_data() {
    QTest::addColumn<bool>("by_group");
    QTest::newRow("a letter in the search box") << false;
    QTest::newRow("a group chosen") << true;
}

// A list refresh shows the contact read-only: the editor is closed, so a result that
// arrives then is taken over at once and the controls return to idle.
void TstMainWindowSync::result_applied_after_a_refresh_closed_the_editor() {
    QFETCH(bool, by_group);
    test::WindowEnv env;
    ContactPtr anna = person(QStringLiteral("a"), QStringLiteral("Anna"));
    // Anna needs a second group so that "Freunde" exists as a row to choose. The server's version
    // of her has no groups, so the chosen group has lost its only member when the result arrives.
    anna->groups = QStringList{QStringLiteral("Kontakte"), QStringLiteral("Freunde")};
    write_cache_file(env.cache_file(), one_book({anna, person(QStringLiteral("b"), QStringLiteral("Bert"))}),
                     QStringLiteral("en"));
    MainWindow w(QStringLiteral("en"));
    test::ScriptedServer server;
    // The gate holds the run back until release is set. This fixes the order the test is about:
    // run started, editor closed by the refresh, result delivered.
    server.gated = true;
    server.books = one_book({person(QStringLiteral("a"), QStringLiteral("Anna")),
                             person(QStringLiteral("b"), QStringLiteral("Bert")),
                             person(QStringLiteral("c"), QStringLiteral("Carl"))});
    test::use_scripted_server(w, server);
    w.toggle_edit_mode();
    QVERIFY(w.is_edit_mode());
    w.sync_contacts();
    QTRY_VERIFY(server.started);

    if (by_group) {
        auto* groups = find_child<ListPanel>(w, "GroupList");
        // Matched by the start of the text, because the rows carry a count after the name, as in
        // "All Contacts (2)".
        const QList<QListWidgetItem*> rows =
            groups->findItems(QStringLiteral("Freunde"), Qt::MatchStartsWith);
        QCOMPARE(rows.size(), 1);
        groups->setCurrentItem(rows.first());
        QCOMPARE(w.current_group(), QStringLiteral("Freunde"));
    } else {
        QTest::keyClicks(find_child<QLineEdit>(w, "SearchFilterEdit"), QStringLiteral("a"));
    }
    QVERIFY(!w.is_edit_mode());
    // The controller keeps its own note of the open editor. If only the window left edit mode, the
    // result would be held with nothing left to release it.
    QVERIFY(!w.sync_controller().editor_open());

    server.release = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QVERIFY(!w.sync_controller().has_held_result());
    // Counts the store and not the list, since the search text or the chosen group may hide some
    // of the three contacts.
    QCOMPARE(w.store().all_contacts().size(), 3);
    for (const char* name : {"SyncAction", "ForceSyncAction", "NewAction", "DeleteAction"})
        QVERIFY2(find_child<QAction>(w, name)->isEnabled(), name);
    QVERIFY(find_child<QToolButton>(w, "QuickSyncButton")->isEnabled());
    QCOMPARE(find_child<QToolButton>(w, "QuickSyncButton")->text(), QStringLiteral("Sync"));
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Synchronization finished: 3 contacts loaded."));
    // Further starts are accepted again.
    w.sync_contacts();
    // A controller stuck in the previous run would refuse this start. The gate is already open, so
    // the second run passes without another release.
    QVERIFY(w.is_sync_running());
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QCOMPARE(server.runs.load(), 2);
}

// After a server error the old state stays as it was: same contact, same store, and a cache file
// that is equal byte for byte to the copy read before the window was built.
void TstMainWindowSync::error_shows_plain_server_text_and_keeps_lists() {
    test::WindowEnv env;
    write_cache_file(env.cache_file(), one_book({person(QStringLiteral("a"), QStringLiteral("Anna"))}),
                     QStringLiteral("en"));
    const QByteArray cache_before = read(env.cache_file());
    MainWindow w(QStringLiteral("en"));
    RecordingNotifier& boxes = record_boxes(w);
    bool running_during_box = false;
    // Looks at the state at the moment the box appears. The run still counts as active then, so a
    // trigger that fires while the user reads the message is refused and cannot start a second
    // run.
    boxes.on_show = [&](const RecordingNotifier::Message&) { running_during_box = w.is_sync_running(); };
    test::ScriptedServer server;
    server.error = QStringLiteral("Serverfehler 500: <html><b>Interner Fehler</b></html>");
    test::use_scripted_server(w, server);
    const ContactPtr shown = w.current_contact();
    w.sync_contacts();
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QCOMPARE(boxes.messages.size(), 1);
    QCOMPARE(boxes.messages[0].kind, Notifier::Kind::Critical);
    QCOMPARE(boxes.messages[0].title, QStringLiteral("Synchronization failed"));
    // The server's text arrives unchanged, markup included; that it is displayed literally is
    // checked in message_boxes_show_plain_text().
    QCOMPARE(boxes.messages[0].text, server.error);
    QVERIFY(running_during_box);
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Synchronization failed."));
    QCOMPARE(w.current_contact(), shown);
    QCOMPARE(w.store().all_contacts().size(), 1);
    QCOMPARE(read(env.cache_file()), cache_before);
    QVERIFY(find_child<QToolButton>(w, "QuickSyncButton")->isEnabled());
}

// Tries a normal start, a full one and the menu action during a gated run. A refusal has to be
// silent: status text and start time keep the values of the run in progress.
void TstMainWindowSync::refusal_while_running() {
    test::WindowEnv env;
    MainWindow w(QStringLiteral("en"));
    test::ScriptedServer server;
    server.gated = true;
    test::use_scripted_server(w, server);
    w.sync_contacts();
    QTRY_VERIFY(server.started);
    const QString status = w.statusBar()->currentMessage();
    QCOMPARE(status, QStringLiteral("Synchronization in progress ..."));
    const auto started_at = w.last_sync_started_at();
    w.sync_contacts();
    w.force_sync_contacts();
    find_child<QAction>(w, "SyncAction")->trigger();
    QCOMPARE(w.statusBar()->currentMessage(), status);
    QCOMPARE(w.last_sync_started_at(), started_at);
    server.release = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    // Counted after the gated run has ended, so a start that was only postponed until then would
    // not pass as refused.
    QCOMPARE(server.runs.load(), 1);
}

// A full synchronisation clears the selection at once but replaces the cache file only with the
// finished result, so a download that breaks off does not cost the user the old data.
void TstMainWindowSync::full_sync_keeps_old_cache_until_new_one_is_written() {
    test::WindowEnv env;
    write_cache_file(env.cache_file(),
                     one_book({person(QStringLiteral("a"), QStringLiteral("Anna")),
                               person(QStringLiteral("g"), QStringLiteral("Gone"))}),
                     QStringLiteral("en"));
    const QByteArray cache_before = read(env.cache_file());
    MainWindow w(QStringLiteral("en"));
    test::ScriptedServer server;
    server.gated = true;
    server.books = one_book({person(QStringLiteral("z"), QStringLiteral("Zora")),
                             person(QStringLiteral("a"), QStringLiteral("Anna"))});
    test::use_scripted_server(w, server);
    // Row 1 is chosen on purpose: afterwards row 0 must be current, which a selection merely kept
    // from before would not give.
    find_child<ListPanel>(w, "ContactList")->setCurrentRow(1);
    w.force_sync_contacts();
    QTRY_VERIFY(server.started);
    QVERIFY(!w.current_contact());
    QVERIFY(!w.is_edit_mode());
    QCOMPARE(w.statusBar()->currentMessage(),
             QString::fromUtf8("\u26A1 Full sync running – the cloud replaces all local data…"));
    QCOMPARE(read(env.cache_file()), cache_before);  // not deleted while the download runs
    server.release = true;
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    auto* list = find_child<ListPanel>(w, "ContactList");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 0);
    // The server sent Zora first, yet Anna is in row 0: the list follows the name and not the
    // order of delivery.
    QCOMPARE(w.current_contact()->display_name, QStringLiteral("Anna"));
    QCOMPARE(read_cache_file(env.cache_file(), PhotoLookup()).books, w.store().addressbooks());
}

// A cache that cannot be written is no reason to drop a good download. Store, list, group count
// and detail view show the new data, and the failure appears in the status bar behind the success
// message.
void TstMainWindowSync::failed_cache_write_still_rebuilds_and_reports() {
    test::WindowEnv env;
    write_cache_file(env.cache_file(), one_book({person(QStringLiteral("a"), QStringLiteral("Anna"))}),
                     QStringLiteral("en"));
    const QByteArray cache_before = read(env.cache_file());
    MainWindow w(QStringLiteral("en"));
    test::ScriptedServer server;
    server.books = one_book({person(QStringLiteral("a"), QStringLiteral("Anna")),
                             person(QStringLiteral("b"), QStringLiteral("Bert"))});
    test::use_scripted_server(w, server);
    // A cache path that cannot be written (its folder is missing).
    w.store().set_cache_file(env.data_dir() + QStringLiteral("/missing/cache.json"));
    w.sync_contacts();
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QCOMPARE(find_child<ListPanel>(w, "ContactList")->count(), 2);
    QCOMPARE(find_child<ListPanel>(w, "GroupList")->item(0)->text(), QStringLiteral("All Contacts (2)"));
    QVERIFY(w.current_contact());
    QCOMPARE(find_child<ContactDetailWidget>(w, "ContactsDetail")->current_contact(), w.current_contact());
    const QString status = w.statusBar()->currentMessage();
    QVERIFY2(status.startsWith(QStringLiteral(
                 "Synchronization finished: 2 contacts loaded, but the cache could not be saved: ")),
             qPrintable(status));
    // The fixed beginning checked above is 79 characters long, so more than 90 means that at least
    // 12 characters of reason follow it.
    QVERIFY(status.size() > 90);  // the reason follows
    QCOMPARE(read(env.cache_file()), cache_before);
    QVERIFY(find_child<QToolButton>(w, "QuickSyncButton")->isEnabled());
}

// The download succeeds here and the failure comes while its result is being processed. It has to
// end like a server error: one box with the exception's text, the old data in place and the
// controls usable again.
void TstMainWindowSync::failed_take_over_is_shown_as_a_sync_error() {
    test::WindowEnv env;
    write_cache_file(env.cache_file(), one_book({person(QStringLiteral("a"), QStringLiteral("Anna"))}),
                     QStringLiteral("en"));
    const QByteArray cache_before = read(env.cache_file());
    MainWindow w(QStringLiteral("en"));
    RecordingNotifier& boxes = record_boxes(w);
    test::ScriptedServer server;
    server.books = one_book({person(QStringLiteral("b"), QStringLiteral("Bert"))});
    test::use_scripted_server(w, server);
    // The exception has to strike before the store is replaced, otherwise new contacts would stand
    // beside the old cache file.
    w.sync_controller().set_photo_lookup(
        [](const ContactRecord&) -> QString { throw std::runtime_error("Bild nicht lesbar"); });
    const ContactPtr shown = w.current_contact();
    w.sync_contacts();
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QCOMPARE(boxes.messages.size(), 1);
    QCOMPARE(boxes.messages[0].kind, Notifier::Kind::Critical);
    QCOMPARE(boxes.messages[0].title, QStringLiteral("Synchronization failed"));
    QCOMPARE(boxes.messages[0].text, QStringLiteral("Bild nicht lesbar"));
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Synchronization failed."));
    // Old and new state both hold one contact, so it is this comparison, not the count below, that
    // tells Anna from Bert.
    QCOMPARE(w.current_contact(), shown);
    QCOMPARE(w.store().all_contacts().size(), 1);
    QCOMPARE(read(env.cache_file()), cache_before);
    QVERIFY(find_child<QToolButton>(w, "QuickSyncButton")->isEnabled());
}

// Qt does not support exceptions passing through its event loop, so each trigger has to catch what
// the client factory throws and turn it into a box.
void TstMainWindowSync::exceptions_never_leave_a_slot() {
    test::WindowEnv env;
    save_credentials(CREDS_FILE(), Credentials{QStringLiteral("http://127.0.0.1:9/dav"),
                                               QStringLiteral("anna"), QStringLiteral("pw")});
    MainWindow w(QStringLiteral("en"));
    RecordingNotifier& boxes = record_boxes(w);
    w.sync_controller().set_client_factory(
        [](bool) -> std::unique_ptr<CardDAVClient> { throw std::runtime_error("Schlüssel kaputt"); });
    // The manual triggers, the start-up timer and the resume trigger.
    find_child<QToolButton>(w, "QuickSyncButton")->click();
    w.force_sync_contacts();
    // The click and the full synchronisation give two boxes directly; the third comes when the
    // timer fires, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.messages.size(), 3, 5000);  // the 700 ms start-up timer too
    w.setWindowState(Qt::WindowMinimized);
    w.setWindowState(Qt::WindowNoState);
    // The fourth box comes from the restore, directly within the state change. No run has started
    // so far, so the 300 s pause between runs does not hold this attempt back.
    QCOMPARE(boxes.messages.size(), 4);
    for (const RecordingNotifier::Message& m : boxes.messages) {
        QCOMPARE(m.kind, Notifier::Kind::Critical);
        // The text of the exception is read as UTF-8; another decoding would spoil the umlaut.
        QCOMPARE(m.text, QString::fromUtf8("Schlüssel kaputt"));
    }
    QVERIFY(!w.is_sync_running());
    QVERIFY(find_child<QToolButton>(w, "QuickSyncButton")->isEnabled());
}

// Uses the window's own notifier, not the recording one, because the real QMessageBox is what
// matters: with its text format left to guess, "<b>401</b>" would be shown as a bold 401.
void TstMainWindowSync::message_boxes_show_plain_text() {
    test::WindowEnv env;
    MainWindow w;
    // Starts with the wrong value, so the comparison fails if the timer finds no box and sets
    // nothing.
    Qt::TextFormat format = Qt::RichText;
    QString text;
    // Armed before the box opens: critical() blocks until the box is closed, and the timer fires
    // inside the box's own event loop to inspect and close it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        format = box->textFormat();
        text = box->text();
        box->accept();
    });
    w.notifier().critical(&w, QStringLiteral("t"), QStringLiteral("<b>401</b>"));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(text, QStringLiteral("<b>401</b>"));
    bool answered = true;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            format = box->textFormat();
            box->button(QMessageBox::No)->click();
        }
    });
    // Set back to the wrong value, otherwise the result of the first box would satisfy the check
    // for the second.
    format = Qt::RichText;
    answered = w.notifier().confirm(&w, QStringLiteral("t"), QStringLiteral("<i>x</i>"));
    // Clicking No has to come back as false, since callers go ahead on true.
    QVERIFY(!answered);
    QCOMPARE(format, Qt::PlainText);
}

QTEST_MAIN(TstMainWindowSync)
#include "tst_main_window_sync.moc"
