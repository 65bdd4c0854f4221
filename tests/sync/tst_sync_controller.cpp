/*
 * Drives SyncController through whole runs and checks what reaches the ContactStore, the cache
 * file and the signals. make_controller() wires the controller to members of the test class: a
 * client factory, a credentials check, a hand-set clock and a runner from FakeServer that stands
 * in for the server work. The runner executes on the worker's thread, and its gate can hold a run
 * open while the test acts on the controller. wait_idle() then turns the event loop until the run
 * is over. The last test uses the real runner against a local HTTP server instead.
 */
#include <QtTest>

#include <QDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>

#include <atomic>

#include "app_core/translator.h"
#include "model/constants.h"
#include "sync/sync_controller.h"
#include "tests/support/fake_http_server.h"

using namespace quillon;
using namespace std::chrono_literals;

namespace {

// Without an href one is built from the uid, so uid z ends in z.vcf. Records made with the same
// uid therefore agree in uid and href, which lets a test play the server's copy of a contact it
// already holds.
ContactPtr person(const QString& uid, const QString& name, const QString& href = QString()) {
    ContactRecord r;
    r.uid = uid;
    r.display_name = name;
    r.href = href.isEmpty() ? QStringLiteral("https://dav.example/a/") + uid + QStringLiteral(".vcf") : href;
    r.addressbook_name = QStringLiteral("A");
    return make_contact(r);
}

// Name and address match what person() writes into its records, so the contacts belong to this
// book.
AddressBookList one_book(const ContactList& contacts) {
    return {AddressBookRecord(QStringLiteral("A"), QStringLiteral("https://dav.example/a/"), contacts)};
}

// A scripted server: each run waits for release() (when gated), then returns the books or throws.
struct FakeServer {
    // Atomic because the test changes it while the worker may be reading it.
    std::atomic<bool> gated{false};
    // Starts with no permits, so a gated run blocks until release() is called.
    QSemaphore gate;
    std::atomic<int> runs{0};
    // Plain data without a lock: books and error are to be set before a run starts, and seen is to
    // be read after it has ended.
    AddressBookList books;
    QString error;
    ContactList seen;  // the snapshot of the latest run
    std::atomic<bool> same_objects{false};
    // Records the store holds, filled in before the run; the runner looks for them in its snapshot
    // and puts the outcome into same_objects.
    ContactList window_records;

    // The returned function keeps a pointer to this object, so the server must outlive each run
    // that uses it. The snapshot is noted before the gate and the error is thrown after it, so a
    // failing run can be held open as well.
    SyncRunner runner() {
        return [this](CardDAVClient&, const ContactList& cached) {
            ++runs;
            seen = cached;
            bool shared = false;
            for (const ContactPtr& c : cached) {
                shared = shared || window_records.contains(c);
            }
            same_objects = shared;
            // Tests clear gated and then call release(). A run already waiting needs the permit,
            // while one that has not come this far sees the cleared flag and passes.
            if (gated) {
                gate.acquire();
            }
            if (!error.isEmpty()) {
                throw std::runtime_error(error.toStdString());
            }
            // The controller sorts and fills in photos on what it receives. A copy keeps books
            // unchanged for the next run.
            return deep_copy(books);
        };
    }
    void release() { gate.release(); }
};

}  // namespace

class TstSyncController : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void cleanup();
    void result_replaces_the_lists_and_the_cache();
    void refusal_while_running_and_missing_client();
    void resume_rule_data();
    void resume_rule();
    void clock_set_back_does_not_stop_resume();
    void error_keeps_data_and_returns_to_idle();
    void full_sync_gives_no_records_and_replaces_the_cache();
    void failed_cache_write_is_reported_and_lists_still_change();
    void result_photos_come_from_the_pictures_folder();
    void failed_take_over_is_a_sync_error_data();
    void failed_take_over_is_a_sync_error();
    void result_during_edit_mode_is_held();
    void journal_of_saves_during_a_run();
    void close_during_a_run();
    void stop_ends_a_stalled_request();

  private:
    void make_controller();
    // The macro processes events while it waits. That is essential, because the worker's result
    // reaches the controller through this thread's event loop; a plain sleep would never see the
    // run end.
    void wait_idle() { QTRY_VERIFY_WITH_TIMEOUT(!controller_->is_running(), 10000); }

    std::unique_ptr<QTemporaryDir> dir_;
    // The controller works on this store by reference, so the store has to live longer. cleanup()
    // drops the controller before init() replaces the store.
    std::unique_ptr<ContactStore> store_;
    std::unique_ptr<SyncController> controller_;
    std::unique_ptr<FakeServer> server_;
    // Moves only when a test adds to it, so the age of the last start is exact and no test has to
    // wait for real time.
    std::chrono::nanoseconds clock_{1000s};
    // Read at each call by both the factory and the credentials check, so changing it affects a
    // controller that already exists.
    bool credentials_ = true;
    int factory_calls_ = 0;
    // One entry for each factory call: true when the user may be asked for credentials, false for
    // automatic starts.
    QList<bool> interactive_;
    QString cache_;
};

// The callbacks read the members when called, so a test can change credentials_ or clock_
// afterwards. A second call within a test gives a new controller that remembers no earlier start.
void TstSyncController::make_controller() {
    controller_ = std::make_unique<SyncController>(*store_);
    controller_->set_client_factory([this](bool interactive) -> std::unique_ptr<CardDAVClient> {
        ++factory_calls_;
        interactive_.append(interactive);
        if (!credentials_) {
            return nullptr;
        }
        // Sends nothing: the runner replaces the server work.
        return std::make_unique<CardDAVClient>(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("u"),
                                               QStringLiteral("p"));
    });
    controller_->set_credentials_check([this] { return credentials_; });
    controller_->set_clock([this] { return clock_; });
    controller_->set_sync_runner(server_->runner());
    controller_->set_photo_lookup([](const ContactRecord& c) {
        return c.uid == QLatin1String("pic") ? QStringLiteral("cGhvdG8=") : QString();
    });
    store_->set_cache_file(cache_);
    store_->set_language(QStringLiteral("en"));
}

// One test object serves all tests, so the counters, flags and clock are put back here as well.
void TstSyncController::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    cache_ = dir_->filePath(QStringLiteral("cache.json"));
    store_ = std::make_unique<ContactStore>();
    server_ = std::make_unique<FakeServer>();
    credentials_ = true;
    factory_calls_ = 0;
    interactive_.clear();
    clock_ = 1000s;
    make_controller();
}

// Runs after failed tests too. A run still blocked at the gate must be let go first, or the wait
// for the worker below would time out.
void TstSyncController::cleanup() {
    if (server_->gated) {
        server_->gated = false;
        server_->release();
    }
    // close_during_a_run() has already destroyed the controller by this point.
    if (controller_) {
        QTRY_VERIFY_WITH_TIMEOUT(!controller_->current_worker(), 10000);
    }
    controller_.reset();
    // Objects given to deleteLater() go only when their events are delivered. Doing that here
    // keeps leftovers of one test out of the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstSyncController::result_replaces_the_lists_and_the_cache() {
    const ContactPtr old = person(QStringLiteral("old"), QStringLiteral("Old"));
    store_->set_addressbooks(one_book({old}));
    // Taken before the start, so the runner can tell whether it was handed these very records or
    // copies.
    server_->window_records = store_->all_contacts();
    server_->books = one_book({person(QStringLiteral("z"), QStringLiteral("Zed")),
                               person(QStringLiteral("pic"), QStringLiteral("Anna"))});
    QSignalSpy started(controller_.get(), &SyncController::sync_started);
    QSignalSpy applied(controller_.get(), &SyncController::result_applied);
    QSignalSpy running(controller_.get(), &SyncController::running_changed);
    QVERIFY(controller_->sync_contacts());
    QVERIFY(controller_->is_running());
    QCOMPARE(started.size(), 1);
    QCOMPARE(started[0][0].toBool(), false);
    wait_idle();
    // The worker never saw the window's own records.
    QCOMPARE(server_->seen.size(), 1);
    QCOMPARE(server_->seen[0]->uid, QStringLiteral("old"));
    QVERIFY(!server_->same_objects);
    QCOMPARE(applied.size(), 1);
    // The arguments are the number of contacts, whether it was a full sync, and the error text of
    // the cache write, empty on success.
    QCOMPARE(applied[0][0].toInt(), 2);
    QCOMPARE(applied[0][2].toString(), QString());
    // One change to running and one back to idle.
    QCOMPARE(running.size(), 2);
    QCOMPARE(running[1][0].toBool(), false);
    QCOMPARE(store_->all_contacts().size(), 2);
    QCOMPARE(store_->all_contacts()[0]->display_name, QStringLiteral("Anna"));   // sorted
    QCOMPARE(store_->all_contacts()[0]->photo_b64, QStringLiteral("cGhvdG8="));  // back-filled
    const CacheLoad cached = read_cache_file(cache_, PhotoLookup());
    QCOMPARE(cached.status, CacheLoad::Status::Loaded);
    QCOMPARE(cached.books, store_->addressbooks());  // old is gone from the cache too
    // A start by the user may ask for credentials.
    QCOMPARE(interactive_, QList<bool>{true});
}

void TstSyncController::refusal_while_running_and_missing_client() {
    server_->gated = true;
    QVERIFY(controller_->sync_contacts());
    const auto started_at = controller_->last_sync_started_at();
    // 500 seconds are beyond the 300 that the resume rule demands, so the refusal below comes from
    // the running sync and not from its age.
    clock_ += 500s;
    QSignalSpy started(controller_.get(), &SyncController::sync_started);
    QVERIFY(!controller_->sync_contacts());
    QVERIFY(!controller_->force_sync_contacts());
    QVERIFY(!controller_->_maybe_sync_after_resume(false));
    QVERIFY(!controller_->_auto_sync_on_start());
    QCOMPARE(started.size(), 0);
    // The refused starts never got as far as asking for a client.
    QCOMPARE(factory_calls_, 1);
    QCOMPARE(controller_->last_sync_started_at(), started_at);
    server_->gated = false;
    server_->release();
    wait_idle();
    QCOMPARE(server_->runs.load(), 1);
    // No client: nothing starts, nothing changes.
    credentials_ = false;
    QVERIFY(!controller_->sync_contacts());
    QVERIFY(!controller_->_auto_sync_on_start());
    QVERIFY(!controller_->is_running());
    // An attempt without a client does not count as a start, so it cannot delay the next resume.
    QCOMPARE(controller_->last_sync_started_at(), started_at);
}

// Qt Test calls data functions before init(), so the rows cannot use members set there. The two
// rows around 300 seconds fix the border: 299.9 is too early, exactly 300 is enough. The edit mode
// row has no earlier start, so only the open editor can cause its refusal.
void TstSyncController::resume_rule_data() {
    QTest::addColumn<bool>("started_before");
    QTest::addColumn<qint64>("age_ms");
    QTest::addColumn<bool>("edit_mode");
    QTest::addColumn<bool>("expected");
    QTest::newRow("no start yet") << false << qint64(0) << false << true;
    QTest::newRow("299.9 s") << true << qint64(299900) << false << false;
    QTest::newRow("300 s") << true << qint64(300000) << false << true;
    QTest::newRow("later") << true << qint64(4000000) << false << true;
    QTest::newRow("edit mode") << false << qint64(0) << true << false;
}

void TstSyncController::resume_rule() {
    QFETCH(bool, started_before);
    QFETCH(qint64, age_ms);
    QFETCH(bool, edit_mode);
    QFETCH(bool, expected);
    if (started_before) {
        // The argument marks the start as automatic: the factory gets false, which the last check
        // of this test depends on.
        QVERIFY(controller_->sync_contacts(true));
        wait_idle();
        // The start time was read from the same hand-set clock, which stood still during the run,
        // so the age is exactly age_ms.
        clock_ += std::chrono::milliseconds(age_ms);
    }
    QCOMPARE(controller_->_maybe_sync_after_resume(edit_mode), expected);
    wait_idle();
    // The automatic path never asks.
    QVERIFY(!interactive_.contains(true));
}

void TstSyncController::clock_set_back_does_not_stop_resume() {
    // The default clock is monotonic: wall-clock changes do not reach it.
    controller_->set_clock(SyncController::MonotonicClock());
    QVERIFY(controller_->sync_contacts(true));
    wait_idle();
    // Far less than 300 seconds of real time have passed since the start above, so the rule
    // refuses.
    QVERIFY(!controller_->_maybe_sync_after_resume(false));
    const auto first = controller_->last_sync_started_at();
    QVERIFY(first.has_value());
    QVERIFY(*first > 0ns);
    // Without credentials the resume trigger does nothing at all.
    credentials_ = false;
    clock_ += 1000s;
    // The new controller has no earlier start, which would normally allow a resume sync. Only the
    // missing credentials can stop it now.
    make_controller();
    QVERIFY(!controller_->_maybe_sync_after_resume(false));
    // Still the one call from the first controller: the credentials check comes before the
    // factory.
    QCOMPARE(factory_calls_, 1);
    QVERIFY(!controller_->last_sync_started_at());
}

void TstSyncController::error_keeps_data_and_returns_to_idle() {
    const ContactPtr kept = person(QStringLiteral("k"), QStringLiteral("Kept"));
    store_->set_addressbooks(one_book({kept}));
    // Writes a cache file whose bytes can be compared after the failed run.
    store_->save();
    QFile f(cache_);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    server_->error = QStringLiteral("Serverfehler 500: kaputt");
    QSignalSpy errors(controller_.get(), &SyncController::sync_error);
    QSignalSpy applied(controller_.get(), &SyncController::result_applied);
    bool running_during_box = false;
    // Takes the running state at the moment the signal is delivered; after wait_idle() it would be
    // too late to see it.
    connect(controller_.get(), &SyncController::sync_error, this,
            [&] { running_during_box = controller_->is_running(); });
    // Even a full sync, which is meant to replace everything, must leave lists and cache alone
    // when it fails.
    QVERIFY(controller_->force_sync_contacts());
    wait_idle();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0][0].toString(), QStringLiteral("Serverfehler 500: kaputt"));
    QVERIFY(running_during_box);  // starts stay refused while the box is open
    QCOMPARE(applied.size(), 0);
    QCOMPARE(store_->all_contacts(), ContactList{kept});
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TstSyncController::full_sync_gives_no_records_and_replaces_the_cache() {
    store_->set_addressbooks(one_book({person(QStringLiteral("gone"), QStringLiteral("Gone"))}));
    store_->save();
    server_->books = one_book({person(QStringLiteral("new"), QStringLiteral("New"))});
    QSignalSpy started(controller_.get(), &SyncController::sync_started);
    QSignalSpy applied(controller_.get(), &SyncController::result_applied);
    // The gate keeps the run unfinished, so the look at the cache file falls between start and
    // result.
    server_->gated = true;
    QVERIFY(controller_->force_sync_contacts());
    QCOMPARE(started[0][0].toBool(), true);
    // The old cache stays in place until the new one is written.
    QVERIFY(QFileInfo::exists(cache_));
    server_->gated = false;
    server_->release();
    wait_idle();
    // The runner gets no cached records in a full sync, although the store held one at the start.
    QVERIFY(server_->seen.isEmpty());
    QCOMPARE(applied.size(), 1);
    QCOMPARE(applied[0][1].toBool(), true);
    QCOMPARE(read_cache_file(cache_, PhotoLookup()).books, store_->addressbooks());
    QCOMPARE(store_->all_contacts().size(), 1);
    QCOMPARE(store_->all_contacts()[0]->uid, QStringLiteral("new"));
}

void TstSyncController::failed_cache_write_is_reported_and_lists_still_change() {
    // The folder does not exist, so the cache cannot be written there. The fetched contacts are
    // shown all the same, and the reason travels with result_applied.
    store_->set_cache_file(dir_->filePath(QStringLiteral("missing/cache.json")));
    server_->books = one_book({person(QStringLiteral("n"), QStringLiteral("N"))});
    QSignalSpy applied(controller_.get(), &SyncController::result_applied);
    QVERIFY(controller_->sync_contacts());
    wait_idle();
    QCOMPARE(applied.size(), 1);
    QVERIFY(!applied[0][2].toString().isEmpty());
    QCOMPARE(store_->all_contacts().size(), 1);
}

// The default look-up: exported pictures fill the records without photo text.
void TstSyncController::result_photos_come_from_the_pictures_folder() {
    QTemporaryDir program;
    set_script_dir(program.path());
    // The folder setting is global. The guard puts it back even when a check fails and leaves the
    // function early.
    const auto restore = qScopeGuard([] { set_script_dir(QString()); });
    QVERIFY(QDir().mkpath(CONTACT_PICS_DIR()));
    QFile picture(QDir(CONTACT_PICS_DIR()).filePath(QStringLiteral("Anna.png")));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.write("png");
    // Closing writes out the buffered bytes before the run looks for the picture.
    picture.close();
    // An empty function selects the default look-up in place of the one set by make_controller().
    controller_->set_photo_lookup({});
    ContactPtr own = person(QStringLiteral("o"), QStringLiteral("Anna"));
    own->photo_b64 = QStringLiteral("b3du");
    server_->books = one_book({person(QStringLiteral("a"), QStringLiteral("Anna")),
                               person(QStringLiteral("b"), QStringLiteral("Bert")), own});
    QVERIFY(controller_->sync_contacts());
    wait_idle();
    QStringList photos;
    for (const ContactPtr& c : store_->addressbooks()[0].contacts)
        photos << c->photo_b64;
    // In the server's order: the first Anna gets the exported picture, Bert has none and stays
    // empty, and the second Anna keeps her own photo text although a picture with her name exists.
    QCOMPARE(photos, (QStringList{QStringLiteral("cG5n"), QString(), QStringLiteral("b3du")}));
}

void TstSyncController::failed_take_over_is_a_sync_error_data() {
    QTest::addColumn<bool>("std_exception");
    QTest::addColumn<QString>("message");
    QTest::newRow("runtime_error") << true << QStringLiteral("kein Speicher");
    QTest::newRow("not a std::exception") << false << translator().get(QStringLiteral("unknown_error"));
}

void TstSyncController::failed_take_over_is_a_sync_error() {
    QFETCH(bool, std_exception);
    QFETCH(QString, message);
    const ContactPtr kept = person(QStringLiteral("k"), QStringLiteral("Kept"));
    store_->set_addressbooks(one_book({kept}));
    server_->books = one_book({person(QStringLiteral("n"), QStringLiteral("N"))});
    // The look-up runs while a fetched result is being taken over, so throwing here fails after
    // the server work has succeeded. An int carries no message, which leaves the translated
    // unknown_error text.
    controller_->set_photo_lookup([std_exception](const ContactRecord&) -> QString {
        if (std_exception)
            throw std::runtime_error("kein Speicher");
        throw 42;
    });
    QSignalSpy errors(controller_.get(), &SyncController::sync_error);
    QSignalSpy applied(controller_.get(), &SyncController::result_applied);
    QVERIFY(controller_->sync_contacts());
    wait_idle();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0][0].toString(), message);
    QCOMPARE(applied.size(), 0);
    // The old list is intact although the failure came halfway through the take-over, so the store
    // may change only after the photos have been filled in.
    QCOMPARE(store_->all_contacts(), ContactList{kept});
    QVERIFY(controller_->sync_contacts());  // idle again: the next start is taken
    wait_idle();
}

void TstSyncController::result_during_edit_mode_is_held() {
    server_->books = one_book({person(QStringLiteral("n"), QStringLiteral("N"))});
    QSignalSpy applied(controller_.get(), &SyncController::result_applied);
    QVERIFY(controller_->sync_contacts());
    // No gate is needed: the result can arrive only through the event loop, which has not turned
    // since the start.
    controller_->set_editor_open(true);
    QTRY_VERIFY_WITH_TIMEOUT(controller_->has_held_result(), 10000);
    // Turns the event loop a little longer, to show that the held result does not slip through
    // later.
    QTest::qWait(20);
    QVERIFY(controller_->is_running());
    QCOMPARE(applied.size(), 0);
    QVERIFY(store_->all_contacts().isEmpty());
    // A held result still counts as a running sync, so no second run can overtake it.
    QVERIFY(!controller_->sync_contacts());
    controller_->set_editor_open(false);
    wait_idle();
    QCOMPARE(applied.size(), 1);
    QCOMPARE(store_->all_contacts().size(), 1);
}

void TstSyncController::journal_of_saves_during_a_run() {
    const ContactPtr edited = person(QStringLiteral("e"), QStringLiteral("Edited"));
    const ContactPtr removed = person(QStringLiteral("d"), QStringLiteral("Deleted"));
    store_->set_addressbooks(one_book({edited, removed}));
    // The server answers with what it had when the run listed it.
    server_->books = one_book({person(QStringLiteral("e"), QStringLiteral("Edited")),
                               person(QStringLiteral("d"), QStringLiteral("Deleted")),
                               person(QStringLiteral("s"), QStringLiteral("Server"))});
    // Keeps the run open so that the three journal entries below fall into it.
    server_->gated = true;
    QVERIFY(controller_->sync_contacts());
    // Edits a copy, because the store shares the original record.
    ContactRecord saved_record = *edited;
    saved_record.display_name = QStringLiteral("Edited again");
    const ContactPtr saved = make_contact(saved_record);
    const ContactPtr created = person(QStringLiteral("c"), QStringLiteral("Created"));
    controller_->journal_saved(saved);
    controller_->journal_created(created);
    controller_->journal_deleted(removed);
    server_->gated = false;
    server_->release();
    wait_idle();
    QStringList names;
    for (const ContactPtr& c : store_->all_contacts()) {
        names << c->display_name;
    }
    // The local changes win over the older server answer: the deleted record is dropped although
    // the server lists it, the saved one replaces the server's version, and the created one is
    // added although the server does not know it.
    QCOMPARE(names, (QStringList{QStringLiteral("Created"), QStringLiteral("Edited again"),
                                 QStringLiteral("Server")}));
    QVERIFY(store_->all_contacts().contains(saved));
    QVERIFY(store_->all_contacts().contains(created));
    QCOMPARE(read_cache_file(cache_, PhotoLookup()).books, store_->addressbooks());
    // Idle: the journal takes nothing, the next run starts clean.
    controller_->journal_deleted(saved);
    QVERIFY(controller_->sync_contacts());
    wait_idle();
    // The server still lists three records. Had the deletion been noted while idle, only two would
    // be left.
    QCOMPARE(store_->all_contacts().size(), 3);
}

void TstSyncController::close_during_a_run() {
    server_->gated = true;
    server_->books = one_book({person(QStringLiteral("n"), QStringLiteral("N"))});
    QVERIFY(controller_->sync_contacts());
    // A QPointer becomes null when its object is deleted, so it can be checked after the
    // controller is gone.
    QPointer<SyncWorker> worker = controller_->current_worker();
    QVERIFY(worker);
    // Destroying the controller must not wait for the worker: the gate opens only afterwards, so
    // waiting here would never end.
    controller_.reset();  // the window closes while the worker runs
    server_->gated = false;
    server_->release();
    // The worker and its thread release themselves once the thread has ended.
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 10000);
    // The run finished after the controller had gone, and its result is dropped: neither the lists
    // nor the cache file may show it.
    QVERIFY(store_->all_contacts().isEmpty());
    QVERIFY(!QFileInfo::exists(cache_));
}

void TstSyncController::stop_ends_a_stalled_request() {
    // A real client whose server stops answering: quitting must not wait for its time-out.
    test::FakeHttpServer srv;
    QString why;
    QVERIFY2(srv.start(&why), qPrintable(why));
    test::FakeAnswer stalled = test::FakeAnswer::empty(207);
    // 40 seconds are far beyond the 5 that stop_worker() gets below, so the request cannot simply
    // finish in time.
    stalled.stall_ms = 40000;
    srv.set_default(stalled);
    controller_->set_client_factory([&srv](bool) {
        return std::make_unique<CardDAVClient>(srv.url(QStringLiteral("/")), QStringLiteral("u"),
                                               QStringLiteral("p"));
    });
    // An empty runner brings back the real server work, which uses the client from the factory
    // above.
    controller_->set_sync_runner(SyncRunner());
    QVERIFY(controller_->sync_contacts());
    QPointer<QThread> thread = controller_->current_thread();
    // Waits until the server has a request, so the stop meets a client that is waiting for its
    // answer.
    QTRY_VERIFY(!srv.requests().isEmpty());
    // The window's bound: the worker has ended within it and is released at once.
    QVERIFY(controller_->stop_worker(std::chrono::milliseconds(5000)));
    // Checked without turning the event loop: the thread object must already be deleted when
    // stop_worker() returns.
    QVERIFY(thread.isNull());
    QVERIFY(!controller_->is_running());
    QVERIFY(store_->all_contacts().isEmpty());
}

// Runs on a core application without widgets, so no display is needed. The moc include below is
// required because the test class is declared in a source file.
QTEST_GUILESS_MAIN(TstSyncController)
#include "tst_sync_controller.moc"
