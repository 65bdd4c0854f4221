#include "ui/main/editor_workflow.h"

#include "model/vcard_reader.h"
#include "ui/main/notifier.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <exception>
#include <stdexcept>

#include "carddav/carddav_client.h"
#include "model/vcard_writer.h"
#include "sync/contact_store.h"
#include "sync/sync_controller.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/group_card_members.h"

namespace quillon {

namespace {

// Memberships that come from group cards live only in memory (the card itself names none),
// so a contact read back alone would drop out of those groups until the next sync.
void keep_group_card_memberships(const ContactRecord& before, ContactRecord& after) {
    QStringList from_card;
    try {
        from_card = parse_vcard(before.raw_vcard).groups;
    } catch (const std::exception&) {
    }
    for (const QString& group : before.groups) {
        if (group != before.addressbook_name && !from_card.contains(group) && !after.groups.contains(group))
            after.groups.append(group);
    }
}

QString error_text(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The assembled record as a new object, whether the form hands it over by value or as a pointer.
ContactPtr as_new_record(ContactRecord record) {
    return make_contact(std::move(record));
}
ContactPtr as_new_record(const ContactPtr& record) {
    if (!record)
        throw std::runtime_error("no edited contact");
    return make_contact(*record);
}

}  // namespace

WaitCursorGuard::WaitCursorGuard() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursorGuard::~WaitCursorGuard() {
    QApplication::restoreOverrideCursor();
}

EditorWorkflow::EditorWorkflow(QWidget* window, ContactStore& store, ContactDetailWidget& detail,
                               ContactPtr& current_contact, SyncController* sync, Hooks hooks,
                               QObject* parent)
    : QObject(parent),
      window_(window),
      store_(store),
      detail_(detail),
      current_contact_(current_contact),
      sync_(sync),
      hooks_(std::move(hooks)),
      own_notifier_(std::make_shared<MessageBoxNotifier>()),
      notifier_source_([this]() -> Notifier& { return *own_notifier_; }) {
    connect(&detail_, &ContactDetailWidget::edit_mode_changed, this, &EditorWorkflow::on_edit_mode_changed);
}

EditorWorkflow::~EditorWorkflow() = default;

void EditorWorkflow::set_form(Assembler assemble, Summary summary) {
    assemble_ = std::move(assemble);
    summary_ = std::move(summary);
}

void EditorWorkflow::set_notifier(std::shared_ptr<Notifier> notifier) {
    own_notifier_ = notifier ? std::move(notifier) : std::make_shared<MessageBoxNotifier>();
    notifier_source_ = [this]() -> Notifier& { return *own_notifier_; };
}

QString EditorWorkflow::text(const char* key) const {
    const QString k = QString::fromLatin1(key);
    return hooks_.text ? hooks_.text(k) : k;
}

void EditorWorkflow::begin_session(const ContactPtr& contact) {
    editing_contact_ = contact;
    editing_uid_ = contact->uid;
    editing_etag_ = contact->etag;
}

void EditorWorkflow::end_session() {
    editing_contact_.reset();
    editing_uid_.clear();
    editing_etag_.reset();
}

void EditorWorkflow::on_edit_mode_changed(bool editing) {
    if (editing)
        return;
    const ContactPtr edited = editing_contact_;
    end_session();
    drop_unsaved_new_contact(edited);
}

void EditorWorkflow::drop_unsaved_new_contact(const ContactPtr& contact) {
    // A saved one was replaced in the store by the server's copy; only the in-memory one goes.
    if (!contact || !contact->href.isEmpty() || !store_.all_contacts().contains(contact))
        return;
    {
        // The lists are not rebuilt from inside the handler that closed the form: it may be
        // the list's own signal. They follow once it has finished.
        const QSignalBlocker later(&store_);
        store_.remove_contact(contact);
    }
    QTimer::singleShot(0, this, [this] {
        if (detail_.is_edit_mode())
            return;
        Q_EMIT store_.changed();
        hooks_.status(text("new_contact_discarded"));
    });
}

bool EditorWorkflow::may_close_editor() {
    if (!detail_.is_edit_mode() || !detail_.has_unsaved_changes())
        return true;
    const bool discard =
        notifier().choose(window_, text("discard_changes_title"), text("discard_changes_question"),
                          text("discard_changes_discard"), text("discard_changes_keep"));
    if (discard)
        hooks_.status(text("changes_discarded"));
    return discard;
}

QString EditorWorkflow::conflict_text() const {
    const bool icloud = hooks_.icloud_account && hooks_.icloud_account();
    return text(icloud ? "save_conflict_text" : "save_conflict_text_server");
}

std::shared_ptr<CardDAVClient> EditorWorkflow::make_client(bool interactive) {
    if (!hooks_.client)
        return nullptr;
    std::shared_ptr<CardDAVClient> client = hooks_.client(interactive);
    if (client) {
        // The cards of the stored books may lie on another origin than the account URL.
        QStringList hrefs;
        for (const AddressBookRecord& book : store_.addressbooks())
            hrefs.append(book.href);
        client->trust_addressbooks(hrefs);
    }
    return client;
}

bool EditorWorkflow::etag_changed(const QString& local_etag, const QString& server_etag) {
    return !server_etag.isEmpty() && server_etag != local_etag;
}

// The server holds the change (the lists have followed it already): so does the cache.
QString EditorWorkflow::write_cache() {
    try {
        store_.save();
    } catch (const std::exception& e) {
        return error_text(e);
    }
    return QString();
}

void EditorWorkflow::replace_contact_in_memory(const ContactPtr& old_contact, const ContactPtr& new_contact) {
    store_.replace_contact_in_memory(old_contact, new_contact);
}

ContactPtr EditorWorkflow::reload_contact_from_server(CardDAVClient& client, const ContactPtr& contact) {
    if (!contact || contact->href.isEmpty())
        return nullptr;
    ContactPtr server = client.fetch_contact_by_href(contact->href, contact->addressbook_name);
    if (!server)
        return nullptr;
    if (!contact->photo_b64.isEmpty() && server->photo_b64.isEmpty())
        server->photo_b64 = contact->photo_b64;
    keep_group_card_memberships(*contact, *server);
    if (server->raw_vcard.isEmpty())
        server->raw_vcard = build_vcard(*server);
    // Current before the store changes, so the rebuilt list selects it.
    current_contact_ = server;
    replace_contact_in_memory(contact, server);
    store_.save();
    detail_.show_contact(server, false);
    return server;
}

bool EditorWorkflow::reload_current_contact_if_remote_changed() {
    if (!current_contact_ || current_contact_->href.isEmpty())
        return false;
    if (!hooks_.has_saved_credentials || !hooks_.has_saved_credentials())
        return false;
    const std::shared_ptr<CardDAVClient> client = make_client(false);
    if (!client)
        return false;
    try {
        const ContactPtr contact = current_contact_;
        const QString server_etag = client->_fetch_single_etag(contact->href);
        if (!etag_changed(contact->etag, server_etag))
            return false;
        if (!reload_contact_from_server(*client, contact))
            return false;
        notifier().information(window_, text("save_conflict_title"), conflict_text());
        hooks_.status(text("sync_done")
                          .replace(QStringLiteral("{count}"), QString::number(store_.all_contacts().size())));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void EditorWorkflow::toggle_edit_mode() {
    if (!current_contact_)
        return;
    const bool editing = detail_.is_edit_mode();
    if (!editing && reload_current_contact_if_remote_changed())
        return;
    if (!current_contact_)
        return;
    const bool on = !editing;
    if (on)
        begin_session(current_contact_);
    // Leaving ends the session through the pane's signal (and drops an unsaved new contact).
    detail_.show_contact(current_contact_, on);
    hooks_.status(text(on ? "edit_mode_on" : "edit_mode_off"));
}

const AddressBookRecord* EditorWorkflow::book_named(const QString& name) const {
    for (const AddressBookRecord& book : store_.addressbooks()) {
        if (book.name == name)
            return &book;
    }
    return nullptr;
}

bool EditorWorkflow::all_contacts_group(const QString& group) const {
    return group == text("all_contacts");
}

const AddressBookRecord* EditorWorkflow::find_addressbook_for_contact(const ContactRecord& contact) const {
    if (!contact.addressbook_name.isEmpty()) {
        if (const AddressBookRecord* book = book_named(contact.addressbook_name))
            return book;
    }
    const QString group = hooks_.current_group ? hooks_.current_group() : QString();
    if (!all_contacts_group(group)) {
        if (const AddressBookRecord* book = book_named(group))
            return book;
    }
    if (!store_.addressbooks().isEmpty())
        return &store_.addressbooks().front();
    throw std::runtime_error(text("no_addressbook_text").toStdString());
}

void EditorWorkflow::save_current_contact() {
    if (!current_contact_ || !detail_.is_edit_mode())
        return;
    const ContactPtr started_on = current_contact_;
    const std::shared_ptr<CardDAVClient> client = make_client(true);
    if (!client) {
        notifier().warning(window_, text("save_failed_title"), text("missing_data_text"));
        return;
    }
    // The login dialog runs an event loop: a full synchronisation may have cleared or
    // replaced the contact meanwhile. Then nothing is sent and the form stays as it is.
    if (!current_contact_ || current_contact_->uid != started_on->uid)
        return;

    const WaitCursorGuard wait_cursor;
    QString cache_error;
    QStringList group_failures;
    try {
        const ContactPtr previous = current_contact_;
        // The ETag of the record the user began editing, not of a copy that arrived since.
        const QString base_etag =
            (editing_etag_ && editing_uid_ == previous->uid) ? *editing_etag_ : previous->etag;
        if (!previous->href.isEmpty()) {
            const QString server_etag = client->_fetch_single_etag(previous->href);
            if (etag_changed(base_etag, server_etag)) {
                // The reload drops the form: keep what was typed readable in the box.
                const QString typed = summary_ ? summary_() : detail_.edited_fields_summary();
                reload_contact_from_server(*client, previous);
                end_session();
                notifier().warning(window_, text("save_conflict_title"), conflict_text(), typed);
                hooks_.status(text("save_failed_status"));
                return;
            }
        }

        const ContactPtr edited = assemble_ ? as_new_record(assemble_(*previous))
                                            : as_new_record(detail_.get_edited_contact(*previous));
        edited->etag = base_etag;
        ContactPtr result;
        const bool creating = edited->href.isEmpty();
        if (!creating) {
            const auto [href, etag] = client->update_contact(*edited);
            edited->href = href;
            edited->etag = etag;
            try {
                result = client->fetch_contact_by_href(edited->href, edited->addressbook_name);
            } catch (const std::exception&) {
                result = nullptr;  // the server has the card; keep the edited values
            }
            hooks_.status(text("status_online_save"));
        } else {
            const AddressBookRecord* book = find_addressbook_for_contact(*edited);
            const QString book_name = book->name;
            const QString book_href = book->href;
            const auto [href, etag] = client->create_contact(book_href, *edited);
            edited->href = href;
            edited->etag = etag;
            edited->addressbook_name = book_name;
            if (!edited->groups.contains(book_name))
                edited->groups.insert(0, book_name);
            try {
                result = client->fetch_contact_by_href(edited->href, book_name);
            } catch (const std::exception&) {
                result = nullptr;
            }
            hooks_.status(text("status_new_server"));
        }
        if (!result)
            result = edited;
        if (!edited->photo_b64.isEmpty() && result->photo_b64.isEmpty())
            result->photo_b64 = edited->photo_b64;
        // The groups that group cards give live on those cards: they follow the ticks there.
        // A failure leaves the contact's own save as it is and is reported below.
        ContactRecord before = *previous;
        before.addressbook_name = edited->addressbook_name;
        if (creating)
            before.groups = QStringList{edited->addressbook_name};
        const GroupCardUpdate group_cards = update_group_card_memberships(
            *client, book_named(edited->addressbook_name), before, edited->groups);
        group_failures = group_cards.failures;
        for (const QString& group : group_cards.member_of) {
            if (!result->groups.contains(group))
                result->groups.append(group);
        }
        if (result->raw_vcard.isEmpty())
            result->raw_vcard = build_vcard(*result);

        // From here the server holds the card: memory and views follow it whatever happens.
        current_contact_ = result;
        replace_contact_in_memory(previous, result);
        if (sync_) {
            if (creating)
                sync_->journal_created(result);
            else
                sync_->journal_saved(result);
        }
        end_session();
        cache_error = write_cache();
        detail_.show_contact(current_contact_, false);
        hooks_.status(text("save_success"));
    } catch (const std::exception& e) {
        notifier().critical(window_, text("save_failed_title"), error_text(e));
        hooks_.status(text("save_failed_status"));
        return;
    }
    if (!cache_error.isEmpty()) {
        notifier().warning(window_, text("cache_write_failed_title"),
                           text("save_cache_failed_text").replace(QStringLiteral("{error}"), cache_error));
    }
    if (!group_failures.isEmpty()) {
        notifier().warning(window_, text("group_card_failed_title"),
                           text("group_card_failed_text")
                               .replace(QStringLiteral("{error}"), group_failures.join(QLatin1Char('\n'))));
    }
}

void EditorWorkflow::new_contact() {
    QString book_name;
    const QString group = hooks_.current_group ? hooks_.current_group() : QString();
    const AddressBookRecord* book = all_contacts_group(group) ? nullptr : book_named(group);
    if (!book && !store_.addressbooks().isEmpty())
        book = &store_.addressbooks().front();
    if (!book) {
        notifier().warning(window_, text("new_contact_title"),
                           text("missing_data_text") + QStringLiteral("\n\n") + text("login_and_sync_first"));
        return;
    }
    book_name = book->name;
    // The form of another new contact closes without a question; that one goes now, so the
    // refresh below lists it no more.
    if (detail_.is_edit_mode() && editing_contact_ && editing_contact_->href.isEmpty()) {
        const QSignalBlocker announced_below(&store_);
        store_.remove_contact(editing_contact_);
        end_session();
    }

    ContactRecord record;
    record.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.display_name = text("new_contact_title");
    record.groups = QStringList{book_name};
    record.addressbook_name = book_name;
    record.raw_vcard = build_vcard(record);
    const ContactPtr contact = make_contact(std::move(record));

    current_contact_ = contact;
    store_.insert_new_contact(contact);
    // The refreshed list may have chosen another row (a filter hides the new one).
    current_contact_ = contact;
    begin_session(contact);
    detail_.show_contact(contact, true);
    hooks_.status(text("new_contact_success"));
}

void EditorWorkflow::delete_current_contact() {
    if (!current_contact_)
        return;
    const ContactPtr contact = current_contact_;
    if (!notifier().confirm(window_, text("delete_title"), text("delete_question")))
        return;
    const std::shared_ptr<CardDAVClient> client = make_client(true);
    if (!client)
        return;
    // The question and the login dialog run event loops: a full synchronisation may have
    // cleared or replaced the contact meanwhile. Delete only what the user was asked about.
    if (current_contact_ != contact)
        return;

    const WaitCursorGuard wait_cursor;
    QString cache_error;
    try {
        if (!contact->href.isEmpty()) {
            client->delete_contact(*contact);
            hooks_.status(text("status_delete_server"));
            if (sync_)
                sync_->journal_deleted(contact);
        }
        current_contact_ = nullptr;
        store_.remove_contact(contact);
        end_session();
        cache_error = write_cache();
        detail_.show_placeholder();
        hooks_.status(text("delete_success"));
    } catch (const std::exception& e) {
        notifier().critical(window_, text("delete_failed_title"), error_text(e));
        return;
    }
    if (!cache_error.isEmpty()) {
        notifier().warning(window_, text("cache_write_failed_title"),
                           text("delete_cache_failed_text").replace(QStringLiteral("{error}"), cache_error));
    }
}

}  // namespace quillon
