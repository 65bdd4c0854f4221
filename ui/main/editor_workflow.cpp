#include "ui/main/editor_workflow.h"

#include "model/vcard_reader.h"
#include "ui/common/notifier.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <exception>
#include <optional>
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
                               SyncController* sync, Notifier& notifier, Hooks hooks, QObject* parent)
    : QObject(parent),
      window_(window),
      store_(store),
      detail_(detail),
      sync_(sync),
      notifier_(&notifier),
      hooks_(std::move(hooks)) {
    connect(&detail_, &ContactDetailWidget::edit_mode_changed, this, &EditorWorkflow::on_edit_mode_changed);
}

EditorWorkflow::~EditorWorkflow() = default;

void EditorWorkflow::set_form(Assembler assemble, Summary summary) {
    assemble_ = std::move(assemble);
    summary_ = std::move(summary);
}

QString EditorWorkflow::text(const char* key) const {
    const QString k = QString::fromLatin1(key);
    return hooks_.text ? hooks_.text(k) : k;
}

ContactPtr EditorWorkflow::current_contact() const {
    return hooks_.current_contact ? hooks_.current_contact() : nullptr;
}

void EditorWorkflow::set_current_contact(const ContactPtr& contact) {
    Q_EMIT current_contact_changed(contact);
}

void EditorWorkflow::begin_session(const ContactPtr& contact) {
    session_ = EditSession{contact, contact->etag, contact->addressbook_name};
}

void EditorWorkflow::end_session() {
    session_.reset();
}

std::optional<QString> EditorWorkflow::editing_etag() const {
    if (!session_)
        return std::nullopt;
    return session_->etag;
}

void EditorWorkflow::on_edit_mode_changed(bool editing) {
    if (editing)
        return;
    const ContactPtr edited = session_ ? session_->record : nullptr;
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
        Q_EMIT status_changed(text("new_contact_discarded"));
    });
}

bool EditorWorkflow::may_close_editor() {
    if (!detail_.is_edit_mode() || !detail_.has_unsaved_changes())
        return true;
    const bool discard =
        notifier().choose(window_, text("discard_changes_title"), text("discard_changes_question"),
                          text("discard_changes_discard"), text("discard_changes_keep"));
    if (discard)
        Q_EMIT status_changed(text("changes_discarded"));
    return discard;
}

QString EditorWorkflow::conflict_text() const {
    const bool icloud = hooks_.icloud_account && hooks_.icloud_account();
    return text(icloud ? "save_conflict_text" : "save_conflict_text_server");
}

std::unique_ptr<CardDAVClient> EditorWorkflow::make_client(bool interactive) {
    return hooks_.client ? hooks_.client(interactive) : nullptr;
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
    set_current_contact(server);
    replace_contact_in_memory(contact, server);
    store_.save();
    detail_.show_contact(server, false);
    return server;
}

bool EditorWorkflow::reload_current_contact_if_remote_changed() {
    const ContactPtr contact = current_contact();
    if (!contact || contact->href.isEmpty())
        return false;
    if (!hooks_.has_saved_credentials || !hooks_.has_saved_credentials())
        return false;
    const std::unique_ptr<CardDAVClient> client = make_client(false);
    if (!client)
        return false;
    try {
        const QString server_etag = client->_fetch_single_etag(contact->href);
        if (!etag_changed(contact->etag, server_etag))
            return false;
        if (!reload_contact_from_server(*client, contact))
            return false;
        notifier().information(window_, text("save_conflict_title"), conflict_text());
        Q_EMIT status_changed(
            text("sync_done")
                .replace(QStringLiteral("{count}"), QString::number(store_.all_contacts().size())));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void EditorWorkflow::toggle_edit_mode() {
    if (!current_contact())
        return;
    const bool editing = detail_.is_edit_mode();
    if (!editing && reload_current_contact_if_remote_changed())
        return;
    const ContactPtr contact = current_contact();
    if (!contact)
        return;
    const bool on = !editing;
    if (on)
        begin_session(contact);
    // Leaving ends the session through the pane's signal (and drops an unsaved new contact).
    detail_.show_contact(contact, on);
    Q_EMIT status_changed(text(on ? "edit_mode_on" : "edit_mode_off"));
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

QString EditorWorkflow::base_etag(const ContactRecord& previous) const {
    // The ETag of the record the user began editing, not of a copy that arrived since.
    return (session_ && session_->record && session_->record->uid == previous.uid) ? session_->etag
                                                                                   : previous.etag;
}

bool EditorWorkflow::remote_changed(CardDAVClient& client, const ContactPtr& previous,
                                    const QString& base_etag) {
    if (previous->href.isEmpty())
        return false;
    const QString server_etag = client._fetch_single_etag(previous->href);
    if (!etag_changed(base_etag, server_etag))
        return false;
    // The reload drops the form: keep what was typed readable in the box.
    const QString typed = summary_ ? summary_() : detail_.edited_fields_summary();
    reload_contact_from_server(client, previous);
    end_session();
    notifier().warning(window_, text("save_conflict_title"), conflict_text(), typed);
    Q_EMIT status_changed(text("save_failed_status"));
    return true;
}

void EditorWorkflow::send(CardDAVClient& client, ContactRecord& edited) {
    if (!edited.href.isEmpty()) {
        const auto [href, etag] = client.update_contact(edited);
        edited.href = href;
        edited.etag = etag;
        Q_EMIT status_changed(text("status_online_save"));
        return;
    }
    const AddressBookRecord* book = find_addressbook_for_contact(edited);
    const QString book_name = book->name;
    const QString book_href = book->href;
    const auto [href, etag] = client.create_contact(book_href, edited);
    edited.href = href;
    edited.etag = etag;
    edited.addressbook_name = book_name;
    if (!edited.groups.contains(book_name))
        edited.groups.insert(0, book_name);
    Q_EMIT status_changed(text("status_new_server"));
}

ContactPtr EditorWorkflow::read_back(CardDAVClient& client, const ContactPtr& edited) {
    ContactPtr result;
    try {
        result = client.fetch_contact_by_href(edited->href, edited->addressbook_name);
    } catch (const std::exception&) {
        result = nullptr;  // the server has the card; keep the edited values
    }
    if (!result)
        result = edited;
    if (!edited->photo_b64.isEmpty() && result->photo_b64.isEmpty())
        result->photo_b64 = edited->photo_b64;
    return result;
}

QStringList EditorWorkflow::follow_group_cards(CardDAVClient& client, const ContactRecord& previous,
                                               const ContactRecord& edited, bool creating,
                                               ContactRecord& result, const BookGroupCards* known) {
    // The groups that group cards give live on those cards: they follow the ticks there.
    // A failure leaves the contact's own save as it is and is reported afterwards.
    ContactRecord before = previous;
    before.addressbook_name = edited.addressbook_name;
    if (creating)
        before.groups = QStringList{edited.addressbook_name};
    const GroupCardUpdate group_cards = update_group_card_memberships(
        client, book_named(edited.addressbook_name), before, edited.groups, known);
    for (const QString& group : group_cards.member_of) {
        if (!result.groups.contains(group))
            result.groups.append(group);
    }
    return group_cards.failures;
}

QString EditorWorkflow::commit_locally(const ContactPtr& previous, const ContactPtr& result, bool creating) {
    if (result->raw_vcard.isEmpty())
        result->raw_vcard = build_vcard(*result);
    // From here the server holds the card: memory and views follow it whatever happens.
    // Current before the store changes, so the rebuilt list selects it.
    set_current_contact(result);
    replace_contact_in_memory(previous, result);
    if (sync_) {
        if (creating)
            sync_->journal_created(result);
        else
            sync_->journal_saved(result);
    }
    end_session();
    const QString cache_error = write_cache();
    // The refreshed list may have moved the window's current contact.
    detail_.show_contact(current_contact(), false);
    Q_EMIT status_changed(text("save_success"));
    return cache_error;
}

void EditorWorkflow::report_save_warnings(const QString& cache_error, const QStringList& group_failures) {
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

void EditorWorkflow::save_current_contact() {
    const ContactPtr started_on = current_contact();
    if (!started_on || !detail_.is_edit_mode())
        return;
    const std::unique_ptr<CardDAVClient> client = make_client(true);
    if (!client) {
        notifier().warning(window_, text("save_failed_title"), text("missing_data_text"));
        return;
    }
    // The login dialog runs an event loop: a full synchronisation may have cleared or
    // replaced the contact meanwhile. Then nothing is sent and the form stays as it is.
    const ContactPtr previous = current_contact();
    if (!previous || previous->uid != started_on->uid)
        return;

    const WaitCursorGuard wait_cursor;
    QString cache_error;
    QStringList group_failures;
    try {
        const QString etag = base_etag(*previous);
        if (remote_changed(*client, previous, etag))
            return;
        // A tick of a group that a group card gives changes that card, never CATEGORIES.
        std::optional<BookGroupCards> book_cards;
        if (!assemble_ && detail_.form() && !detail_.form()->changed_group_ticks().isEmpty()) {
            book_cards = read_book_group_cards(*client, book_named(previous->addressbook_name));
            detail_.form()->set_group_card_groups(book_cards->names());
        }
        const ContactPtr edited = assemble_ ? as_new_record(assemble_(*previous))
                                            : as_new_record(detail_.get_edited_contact(*previous));
        edited->etag = etag;
        const bool creating = edited->href.isEmpty();
        send(*client, *edited);
        const ContactPtr result = read_back(*client, edited);
        group_failures = follow_group_cards(*client, *previous, *edited, creating, *result,
                                            book_cards ? &*book_cards : nullptr);
        cache_error = commit_locally(previous, result, creating);
    } catch (const std::exception& e) {
        notifier().critical(window_, text("save_failed_title"), error_text(e));
        Q_EMIT status_changed(text("save_failed_status"));
        return;
    }
    report_save_warnings(cache_error, group_failures);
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
    if (detail_.is_edit_mode() && session_ && session_->record && session_->record->href.isEmpty()) {
        const QSignalBlocker announced_below(&store_);
        store_.remove_contact(session_->record);
        end_session();
    }

    ContactRecord record;
    record.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.display_name = text("new_contact_title");
    record.groups = QStringList{book_name};
    record.addressbook_name = book_name;
    record.raw_vcard = build_vcard(record);
    const ContactPtr contact = make_contact(std::move(record));

    set_current_contact(contact);
    store_.insert_new_contact(contact);
    // The refreshed list may have chosen another row (a filter hides the new one).
    set_current_contact(contact);
    begin_session(contact);
    detail_.show_contact(contact, true);
    Q_EMIT status_changed(text("new_contact_success"));
}

void EditorWorkflow::delete_current_contact() {
    const ContactPtr contact = current_contact();
    if (!contact)
        return;
    if (!notifier().confirm(window_, text("delete_title"), text("delete_question")))
        return;
    const std::unique_ptr<CardDAVClient> client = make_client(true);
    if (!client)
        return;
    // The question and the login dialog run event loops: a full synchronisation may have
    // cleared or replaced the contact meanwhile. Delete only what the user was asked about.
    if (current_contact() != contact)
        return;

    const WaitCursorGuard wait_cursor;
    QString cache_error;
    try {
        if (!contact->href.isEmpty()) {
            client->delete_contact(*contact);
            Q_EMIT status_changed(text("status_delete_server"));
            if (sync_)
                sync_->journal_deleted(contact);
        }
        set_current_contact(nullptr);
        store_.remove_contact(contact);
        end_session();
        cache_error = write_cache();
        detail_.show_placeholder();
        Q_EMIT status_changed(text("delete_success"));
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
