#pragma once

// The editor's server workflows behind the main window: entering and leaving edit mode
// with the remote-change check, saving (update or create) with the ETag check before the
// PUT, creating a contact in memory and deleting one. While the form is open this class
// holds the edit session; the window keeps thin slots, answers a few questions (hooks) and
// follows the signals, so tests can drive the workflows with their own store, detail view,
// client and message boxes. The lists follow the store's changed(); the cache file is the store's.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "model/contact_record.h"

class QWidget;

namespace quillon {

struct BookGroupCards;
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
    // The client trusts the stored books' origins already (the window's one factory does that).
    using ClientFactory = std::function<std::unique_ptr<CardDAVClient>(bool interactive)>;

    // What the workflows ask of the window; everything it is told goes through the signals.
    struct Hooks {
        std::function<QString(const QString& key)> text;  // translation lookup
        std::function<ContactPtr()> current_contact;      // the contact the window shows
        std::function<QString()> current_group;           //
        std::function<bool()> has_saved_credentials;      //
        ClientFactory client;                             //
        std::function<bool()> icloud_account;             // the stored account is an iCloud one
    };

    // store, detail and notifier must outlive this object. Edit mode is the detail view's
    // (the one owner); sync may be null (no synchronisation wired).
    EditorWorkflow(QWidget* window, ContactStore& store, ContactDetailWidget& detail, SyncController* sync,
                   Notifier& notifier, Hooks hooks, QObject* parent = nullptr);
    ~EditorWorkflow() override;

    // The message boxes (not owned): the window's, or a test's.
    void set_notifier(Notifier& notifier) { notifier_ = &notifier; }
    Notifier& notifier() const { return *notifier_; }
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

    // What the open form works on, from entering edit mode until the pane leaves it: the
    // record the user began editing, its ETag then and its address book. The save compares
    // against that ETag, whatever a synchronisation did to the window's record meanwhile.
    struct EditSession {
        ContactPtr record;
        QString etag;
        QString book;
    };
    const std::optional<EditSession>& session() const { return session_; }
    // The ETag of the record the user began editing (none outside edit mode).
    std::optional<QString> editing_etag() const;

  Q_SIGNALS:
    // A status bar text, no time-out.
    void status_changed(const QString& text);
    // The window's current contact is now `contact` (null: none).
    void current_contact_changed(const ContactPtr& contact);

  private:
    QString text(const char* key) const;
    ContactPtr current_contact() const;
    void set_current_contact(const ContactPtr& contact);
    void begin_session(const ContactPtr& contact);
    void end_session();
    // The steps of a save. The ETag the save starts from: the session's for the same record.
    QString base_etag(const ContactRecord& previous) const;
    // True when the server's card changed since editing began: then the server's copy is
    // shown, the typed values in the box, and nothing is sent.
    bool remote_changed(CardDAVClient& client, const ContactPtr& previous, const QString& base_etag);
    // PUT (update or create); the edited record takes the new href and ETag (and, when
    // created, its book).
    void send(CardDAVClient& client, ContactRecord& edited);
    // The server's copy of what was sent, or the edited values when it cannot be read.
    ContactPtr read_back(CardDAVClient& client, const ContactPtr& edited);
    // Memberships kept on group cards follow the ticks; the failures are returned.
    QStringList follow_group_cards(CardDAVClient& client, const ContactRecord& previous,
                                   const ContactRecord& edited, bool creating, ContactRecord& result,
                                   const BookGroupCards* known);
    // The server holds the card: memory, journal, cache and views follow it. Returns the
    // cache's error text (empty on success).
    QString commit_locally(const ContactPtr& previous, const ContactPtr& result, bool creating);
    void report_save_warnings(const QString& cache_error, const QStringList& group_failures);
    // The pane left edit mode: the session ends, and a new contact that was never saved
    // leaves the lists (they are rebuilt once the current handler has finished).
    void on_edit_mode_changed(bool editing);
    void drop_unsaved_new_contact(const ContactPtr& contact);
    // The conflict box's text, naming iCloud only for an iCloud account.
    QString conflict_text() const;
    // Writes the store's cache; its error text, empty when written.
    QString write_cache();
    std::unique_ptr<CardDAVClient> make_client(bool interactive);
    const AddressBookRecord* book_named(const QString& name) const;
    bool all_contacts_group(const QString& group) const;

    QWidget* window_;
    ContactStore& store_;
    ContactDetailWidget& detail_;
    SyncController* sync_;
    Notifier* notifier_;
    Hooks hooks_;
    Assembler assemble_;
    Summary summary_;
    std::optional<EditSession> session_;
};

}  // namespace quillon
