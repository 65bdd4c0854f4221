#include "sync/sync_controller.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <exception>

#include "app_core/translator.h"

namespace quillon {

SyncController::SyncController(ContactStore& store, QObject* parent) : QObject(parent), store_(store) {
    register_sync_metatypes();
}

// A running worker is neither cancelled nor awaited: its thread ends by itself and
// releases the worker and itself; its signals no longer reach this object.
SyncController::~SyncController() = default;

std::chrono::nanoseconds SyncController::now() const {
    if (clock_) {
        return clock_();
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

bool SyncController::sync_contacts(bool automatic) {
    return start(false, !automatic);
}

bool SyncController::force_sync_contacts() {
    return start(true, true);
}

bool SyncController::_auto_sync_on_start() {
    if (!has_credentials_ || !has_credentials_()) {
        return false;
    }
    return sync_contacts(true);
}

bool SyncController::_maybe_sync_after_resume(bool window_edit_mode) {
    if (window_edit_mode || !has_credentials_ || !has_credentials_()) {
        return false;
    }
    if (last_started_ && now() - *last_started_ < RESUME_AFTER) {
        return false;
    }
    return sync_contacts(true);
}

bool SyncController::start(bool full, bool interactive) {
    if (running_ || !client_factory_) {
        return false;
    }
    std::unique_ptr<CardDAVClient> client = client_factory_(interactive);
    // The login dialog runs an event loop: another start may have begun meanwhile.
    if (!client || running_) {
        return false;
    }
    _set_sync_running(true);
    last_started_ = now();
    journal_.clear();
    journal_order_.clear();
    held_.reset();
    try {
        Q_EMIT sync_started(full);
        launch(std::move(client), full);
    } catch (...) {
        ++run_id_;
        _set_sync_running(false);
        throw;
    }
    return true;
}

void SyncController::launch(std::unique_ptr<CardDAVClient> client, bool full) {
    // The worker gets its own copies, the only ones made: the records the window shows are
    // never touched on the worker thread (the client adds group names to what it returns).
    ContactList snapshot = full ? ContactList() : deep_copy(store_.all_contacts());
    abort_ = client ? client->abort_flag() : nullptr;
    auto* worker = new SyncWorker(std::move(client), std::move(snapshot), runner_);
    auto* thread = new QThread();
    worker->moveToThread(thread);
    const quint64 run = ++run_id_;
    QThread* gui_thread = this->thread();
    connect(thread, &QThread::started, worker, [worker, gui_thread] {
        worker->run();
        // Back to the GUI thread, so that it can be released there once this thread has ended.
        worker->moveToThread(gui_thread);
        QThread::currentThread()->quit();
    });
    connect(worker, &SyncWorker::sync_succeeded, this,
            [this, run, full](AddressBookList books) { on_worker_result(run, std::move(books), full); });
    connect(worker, &SyncWorker::sync_failed, this,
            [this, run](const QString& message) { on_worker_error(run, message); });
    // Released only once the thread has ended, never while run() is still returning.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    worker_ = worker;
    thread_ = thread;
    thread->start();
}

void SyncController::_set_sync_running(bool running) {
    running_ = running;
    Q_EMIT running_changed(running);
}

void SyncController::on_worker_result(quint64 run, AddressBookList books, bool full) {
    if (run != run_id_ || !running_) {
        return;
    }
    if (editor_open_) {
        held_ = HeldResult{std::move(books), full};
        return;
    }
    take_over(std::move(books), full);
}

void SyncController::on_worker_error(quint64 run, const QString& message) {
    if (run != run_id_ || !running_) {
        return;
    }
    journal_.clear();
    journal_order_.clear();
    try {
        Q_EMIT sync_error(message);
    } catch (...) {
        // The window's handler must not keep the controller running.
    }
    _set_sync_running(false);
}

void SyncController::take_over_result(AddressBookList books, bool full) {
    if (editor_open_) {
        held_ = HeldResult{std::move(books), full};
        return;
    }
    take_over(std::move(books), full);
}

bool SyncController::stop_worker(std::chrono::milliseconds timeout) {
    ++run_id_;
    held_.reset();
    journal_.clear();
    journal_order_.clear();
    if (running_) {
        _set_sync_running(false);
    }
    QThread* thread = thread_.data();
    if (!thread) {
        return true;
    }
    thread->requestInterruption();
    if (abort_) {
        abort_->store(true);  // a request waiting on a stalled server ends within about a second
    }
    if (!thread->wait(QDeadlineTimer(timeout))) {
        return false;
    }
    delete worker_.data();
    delete thread;
    return true;
}

void SyncController::set_editor_open(bool open) {
    editor_open_ = open;
    if (open || !held_) {
        return;
    }
    // Taken over after the window's current handler has finished.
    QTimer::singleShot(0, this, [this] {
        if (editor_open_ || !held_) {
            return;
        }
        HeldResult held = std::move(*held_);
        held_.reset();
        take_over(std::move(held.books), held.full);
    });
}

void SyncController::journal(JournalKind kind, const ContactPtr& record) {
    if (!running_ || !record || record->href.isEmpty()) {
        return;
    }
    if (!journal_.contains(record->href)) {
        journal_order_.append(record->href);
    }
    JournalEntry& entry = journal_[record->href];
    // A record created during this run and saved again is still one the result may lack.
    const bool created_before = entry.record && entry.kind == JournalKind::Created;
    entry.kind = (kind == JournalKind::Saved && created_before) ? JournalKind::Created : kind;
    entry.record = kind == JournalKind::Deleted ? ContactPtr() : record;
}

void SyncController::journal_saved(const ContactPtr& record) {
    journal(JournalKind::Saved, record);
}
void SyncController::journal_created(const ContactPtr& record) {
    journal(JournalKind::Created, record);
}
void SyncController::journal_deleted(const ContactPtr& record) {
    journal(JournalKind::Deleted, record);
}

void SyncController::apply_journal(AddressBookList& books) const {
    if (journal_.isEmpty()) {
        return;
    }
    QSet<QString> placed;
    for (AddressBookRecord& book : books) {
        ContactList kept;
        kept.reserve(book.contacts.size());
        for (const ContactPtr& c : book.contacts) {
            const auto it = journal_.constFind(c->href);
            if (c->href.isEmpty() || it == journal_.cend()) {
                kept.append(c);
            } else if (it->kind != JournalKind::Deleted) {
                kept.append(it->record);
                placed.insert(c->href);
            }
        }
        book.contacts = std::move(kept);
    }
    // Records the result lacks (the listing ran before the editor's change reached the
    // server) go to their book, by name, else by the book URL their href lies under.
    for (const QString& href : journal_order_) {
        const JournalEntry& entry = journal_[href];
        if (entry.kind == JournalKind::Deleted || placed.contains(href)) {
            continue;
        }
        AddressBookRecord* target = nullptr;
        for (AddressBookRecord& book : books) {
            if (book.name == entry.record->addressbook_name) {
                target = &book;
                break;
            }
        }
        for (AddressBookRecord& book : books) {
            if (target) {
                break;
            }
            if (!book.href.isEmpty() && href.startsWith(book.href)) {
                target = &book;
            }
        }
        if (target) {
            target->contacts.append(entry.record);
        }
    }
}

void SyncController::report_failure(const std::exception_ptr& error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = translator().get(QStringLiteral("unknown_error"));
    }
    try {
        Q_EMIT sync_error(message);
    } catch (...) {
        // The window's handler must not keep the controller running.
    }
}

void SyncController::take_over(AddressBookList books, bool full) {
    QString cache_error;
    int count = 0;
    try {
        apply_journal(books);
        journal_.clear();
        journal_order_.clear();
        // The pictures folder is listed once for the whole result.
        const PhotoLookup lookup = photo_lookup_ ? photo_lookup_ : exported_photo_lookup();
        for (const AddressBookRecord& book : books) {
            fill_missing_photos(book.contacts, lookup);
        }
        Q_EMIT result_arriving(full);
        store_.set_addressbooks(std::move(books));
        count = static_cast<int>(store_.all_contacts().size());
        try {
            // Replaced atomically: the old cache stays until the new one is complete.
            store_.save();
        } catch (const std::exception& e) {
            cache_error = QString::fromUtf8(e.what());
        }
        Q_EMIT result_applied(count, full, cache_error);
    } catch (...) {
        // Whatever failed is shown as the synchronisation's error; the window returns to idle.
        report_failure(std::current_exception());
    }
    _set_sync_running(false);
}

}  // namespace quillon
