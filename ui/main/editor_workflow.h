#pragma once

// The editor's server workflows behind the main window: entering and leaving edit mode
// with the remote-change check, saving (update or create) with the ETag check before the
// PUT, creating a contact in memory and deleting one. The window keeps thin slots and
// hands this class references to its state plus a few callbacks, so tests can drive the
// workflows with their own store, detail view, client and message boxes. The lists follow
// the store's changed(); the cache file is the store's.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "model/contact_record.h"

class QWidget;

namespace quillon {

class CardDAVClient;
class ContactDetailWidget;
class ContactStore;
class Notifier;
class SyncController;

// The application's wait cursor for one scope: set once, restored exactly once.
class WaitCursorGuard final {
  public:
    WaitCursorGuard();
    ~WaitCursorGuard();
    WaitCursorGuard(const WaitCursorGuard&) = delete;
    WaitCursorGuard& operator=(const WaitCursorGuard&) = delete;
};

class EditorWorkflow final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorWorkflow)

  public:
    // interactive: the save/delete path (may open the login dialog); otherwise only the
    // stored credentials. nullptr means "no client".
    using ClientFactory = std::function<std::shared_ptr<CardDAVClient>(bool interactive)>;

    // What the workflows need of the window besides its state.
    struct Hooks {
        std::function<QString(const QString& key)> text;  // translation lookup
        std::function<void(const QString& text)> status;  // status bar, no time-out
        std::function<bool()> has_saved_credentials;      //
        ClientFactory client;                             //
        std::function<QString()> current_group;           //
        std::function<bool()> icloud_account;             // the stored account is an iCloud one
    };

    // The references point at the window's own state and must outlive this object. Edit
    // mode is the detail view's (the one owner); sync may be null (no synchronisation wired).
    EditorWorkflow(QWidget* window, ContactStore& store, ContactDetailWidget& detail,
                   ContactPtr& current_contact, SyncController* sync, Hooks hooks, QObject* parent = nullptr);
    ~EditorWorkflow() override;

    // The message boxes: by default the window's (a source that follows set_notifier there);
    // tests hand in their own.
    void set_notifier(std::shared_ptr<Notifier> notifier);
    void set_notifier_source(std::function<Notifier&()> source) { notifier_source_ = std::move(source); }
    Notifier& notifier() const { return notifier_source_(); }
    void set_client_factory(ClientFactory factory) { hooks_.client = std::move(factory); }
    void set_credentials_check(std::function<bool()> check) {
        hooks_.has_saved_credentials = std::move(check);
    }
    // What the open form holds: the assembled record and a plain-text summary of the changed
    // fields. By default the detail view's; tests put typed values in here.
    using Assembler = std::function<ContactPtr(const ContactRecord& source)>;
    using Summary = std::function<QString()>;
    void set_form(Assembler assemble, Summary summary);

    // Before something closes the open form (a row, the search text, a group, the language,
    // a full synchronisation): when the form holds changes, asks whether to discard them.
    // True when the form may close; false when the user keeps editing (nothing changes).
    bool may_close_editor();

    void toggle_edit_mode();
    static bool etag_changed(const QString& local_etag, const QString& server_etag);
    ContactPtr reload_contact_from_server(CardDAVClient& client, const ContactPtr& contact);
    bool reload_current_contact_if_remote_changed();
    void save_current_contact();
    void replace_contact_in_memory(const ContactPtr& old_contact, const ContactPtr& new_contact);
    // Throws the German "no address book" text when there is none.
    const AddressBookRecord* find_addressbook_for_contact(const ContactRecord& contact) const;
    void new_contact();
    void delete_current_contact();

    // The ETag of the record the user began editing (none outside edit mode).
    const std::optional<QString>& editing_etag() const { return editing_etag_; }

  private:
    QString text(const char* key) const;
    // The edit session: the record the user began editing and its ETag.
    void begin_session(const ContactPtr& contact);
    void end_session();
    // The pane left edit mode: the session ends, and a new contact that was never saved
    // leaves the lists (they are rebuilt once the current handler has finished).
    void on_edit_mode_changed(bool editing);
    void drop_unsaved_new_contact(const ContactPtr& contact);
    // The conflict box's text, naming iCloud only for an iCloud account.
    QString conflict_text() const;
    // Writes the store's cache; its error text, empty when written.
    QString write_cache();
    std::shared_ptr<CardDAVClient> make_client(bool interactive);
    const AddressBookRecord* book_named(const QString& name) const;
    bool all_contacts_group(const QString& group) const;

    QWidget* window_;
    ContactStore& store_;
    ContactDetailWidget& detail_;
    ContactPtr& current_contact_;
    SyncController* sync_;
    Hooks hooks_;
    std::shared_ptr<Notifier> own_notifier_;
    std::function<Notifier&()> notifier_source_;
    Assembler assemble_;
    Summary summary_;
    // The edited record's uid and ETag when editing began; the save compares against it,
    // whatever a synchronisation did to the window's record meanwhile.
    QString editing_uid_;
    std::optional<QString> editing_etag_;
    ContactPtr editing_contact_;
};

}  // namespace quillon
