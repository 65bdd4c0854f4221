#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "carddav/carddav_client.h"
#include "model/contact_record.h"

namespace quillon {

// The server work of one synchronisation: given the client and the snapshot,
// returns the address books. The default hands the snapshot to
// CardDAVClient::sync_all_with_copies (it is the worker's own copy already).
using SyncRunner = std::function<AddressBookList(CardDAVClient& client, const ContactList& cached)>;

// Runs one synchronisation on the thread it has been moved to. It owns the client
// and its snapshot (deep copies taken by the caller), touches nothing else, and
// reports exactly one of sync_succeeded / sync_failed. No exception leaves run().
class SyncWorker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncWorker)

  public:
    SyncWorker(std::unique_ptr<CardDAVClient> client, ContactList cached_contacts, SyncRunner runner = {});
    ~SyncWorker() override;

  public Q_SLOTS:
    void run();

  Q_SIGNALS:
    void sync_succeeded(quillon::AddressBookList books);
    void sync_failed(QString message);

  private:
    std::unique_ptr<CardDAVClient> client_;
    ContactList cached_contacts_;
    SyncRunner runner_;
};

// Registers the types of the worker's queued signals (idempotent).
void register_sync_metatypes();

}  // namespace quillon
