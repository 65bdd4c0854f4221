#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "carddav/carddav_client.h"
#include "sync/cache.h"
#include "sync/contact_store.h"
#include "sync/sync_worker.h"

namespace quillon {

// When and how the window synchronises, without widgets: the running flag, the
// start times (monotonic), the worker thread, the take-over of a result into the
// ContactStore and the cache, the result held back while the editor is open, and
// the journal of the editor's server changes made while a worker runs.
//
// The window connects the signals and stays a thin shell:
//   sync_started(full)          status "sync_running" (or the full-sync text); when
//                               full: current_contact = none, the pane's empty state
//   result_arriving(full)       when full: current_contact = none (the store's
//                               changed() then rebuilds the lists and finds the
//                               contact shown before again)
//   result_applied(count, full, cache_error)
//                               status "sync_done" ({count}); a non-empty cache_error
//                               means the lists are new but cache.json could not be
//                               written
//   sync_error(message)         critical box with the text, then "sync_failed_status"
//   running_changed(running)    enabled state and texts of the five controls
class SyncController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncController)

  public:
    // interactive: the manual path (get_client, may open the login dialog);
    // otherwise get_saved_client. Returns nullptr for "no client".
    using ClientFactory = std::function<std::unique_ptr<CardDAVClient>(bool interactive)>;
    using CredentialCheck = std::function<bool()>;
    // A monotonic clock: a wall clock set back must not stop resume synchronisations.
    using MonotonicClock = std::function<std::chrono::nanoseconds()>;

    static constexpr std::chrono::seconds RESUME_AFTER{300};

    explicit SyncController(ContactStore& store, QObject* parent = nullptr);
    ~SyncController() override;

    void set_client_factory(ClientFactory factory) { client_factory_ = std::move(factory); }
    void set_credentials_check(CredentialCheck check) { has_credentials_ = std::move(check); }
    void set_clock(MonotonicClock clock) { clock_ = std::move(clock); }
    // Replaces CardDAVClient::sync_all (tests, benchmarks).
    void set_sync_runner(SyncRunner runner) { runner_ = std::move(runner); }
    // Picture look-up for records without photo text (default exported_photo_lookup, made
    // once per result).
    void set_photo_lookup(PhotoLookup lookup) { photo_lookup_ = std::move(lookup); }

    bool is_running() const { return running_; }
    std::optional<std::chrono::nanoseconds> last_sync_started_at() const { return last_started_; }
    bool has_held_result() const { return held_.has_value(); }
    // The worker of the latest start and its thread while they exist (tests).
    SyncWorker* current_worker() const { return worker_.data(); }
    QThread* current_thread() const { return thread_.data(); }

    // Delta synchronisation; false when refused (running) or without a client.
    bool sync_contacts(bool automatic = false);
    // Full synchronisation: the client gets no records; the cache is replaced, never
    // deleted first.
    bool force_sync_contacts();
    // Start-up trigger: a synchronisation when complete credentials are stored.
    bool _auto_sync_on_start();
    // Restore from minimised: not in edit mode, credentials stored, and no start yet
    // or the last start RESUME_AFTER or longer ago.
    bool _maybe_sync_after_resume(bool window_edit_mode);

    // Takes a result over as if the worker of the current run had delivered it (held
    // while the editor is open).
    void take_over_result(AddressBookList books, bool full);

    // The window goes away: no result or error of the running worker counts any more and
    // the controller is idle. The worker is asked to stop and awaited up to `timeout`;
    // when it ends in time it is released at once, otherwise it releases itself once its
    // thread has ended. True when no worker is left running.
    bool stop_worker(std::chrono::milliseconds timeout);

    // Follows the detail view's edit_mode_changed. A result arriving while the editor is
    // open is held (running stays true) and taken over once it closes.
    void set_editor_open(bool open);
    bool editor_open() const { return editor_open_; }

    // What the editor changed on the server while a worker runs (ignored when idle).
    // On take-over a saved record replaces the result's copy (same href), a created one
    // is kept, a deleted href stays deleted.
    void journal_saved(const ContactPtr& record);
    void journal_created(const ContactPtr& record);
    void journal_deleted(const ContactPtr& record);

  Q_SIGNALS:
    void running_changed(bool running);
    void sync_started(bool full);
    // A result is about to replace the store's books (whose changed() follows).
    void result_arriving(bool full);
    void result_applied(int count, bool full, QString cache_error);
    void sync_error(QString message);

  private:
    enum class JournalKind { Saved, Created, Deleted };
    struct JournalEntry {
        JournalKind kind;
        ContactPtr record;
    };
    struct HeldResult {
        AddressBookList books;
        bool full;
    };

    bool start(bool full, bool interactive);
    void launch(std::unique_ptr<CardDAVClient> client, bool full);
    void _set_sync_running(bool running);
    void on_worker_result(quint64 run, AddressBookList books, bool full);
    void on_worker_error(quint64 run, const QString& message);
    void take_over(AddressBookList books, bool full);
    // An error the take-over caught goes out as sync_error (its text, else "unknown_error").
    void report_failure(const std::exception_ptr& error);
    void apply_journal(AddressBookList& books) const;
    void journal(JournalKind kind, const ContactPtr& record);
    std::chrono::nanoseconds now() const;

    ContactStore& store_;
    ClientFactory client_factory_;
    CredentialCheck has_credentials_;
    MonotonicClock clock_;
    SyncRunner runner_;
    PhotoLookup photo_lookup_;

    bool running_ = false;
    bool editor_open_ = false;
    quint64 run_id_ = 0;
    std::optional<std::chrono::nanoseconds> last_started_;
    QPointer<SyncWorker> worker_;
    QPointer<QThread> thread_;
    std::shared_ptr<std::atomic<bool>> abort_;  // of the running worker's client
    std::optional<HeldResult> held_;
    QHash<QString, JournalEntry> journal_;  // by href, last change wins
    QStringList journal_order_;
};

}  // namespace quillon
