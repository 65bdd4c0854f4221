/*
 * Runs the server work of one synchronisation and turns its outcome, books or exception, into a
 * signal. The client is released on the worker's thread before that signal goes out.
 */
#include "sync/sync_worker.h"

#include <QMetaType>

#include <exception>

namespace quillon {

void register_sync_metatypes() {
    qRegisterMetaType<quillon::AddressBookList>("quillon::AddressBookList");
}

SyncWorker::SyncWorker(std::unique_ptr<CardDAVClient> client, ContactList cached_contacts, SyncRunner runner)
    : client_(std::move(client)), cached_contacts_(std::move(cached_contacts)), runner_(std::move(runner)) {
    register_sync_metatypes();
}

SyncWorker::~SyncWorker() = default;

void SyncWorker::run() {
    try {
        // A second run() would end here as well, since the first one releases the client.
        if (!client_) {
            throw std::runtime_error("no server client");
        }
        // An injected runner only reads the snapshot; the default path moves it away, so it is
        // spent afterwards.
        AddressBookList books = runner_ ? runner_(*client_, cached_contacts_)
                                        : client_->sync_all_with_copies(std::move(cached_contacts_));
        // The client is done; free its connections on this thread.
        client_.reset();
        Q_EMIT sync_succeeded(std::move(books));
    } catch (const std::exception& e) {
        client_.reset();
        Q_EMIT sync_failed(QString::fromUtf8(e.what()));
    } catch (...) {
        client_.reset();
        Q_EMIT sync_failed(QStringLiteral("Unbekannter Fehler"));
    }
}

}  // namespace quillon
