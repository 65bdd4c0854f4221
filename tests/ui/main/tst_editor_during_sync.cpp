// The editor saves, creates and deletes on the server while a synchronisation runs: the
// result that arrives afterwards (or is held while the editor is open) was read before
// those changes and must not undo them in the list, the store or the cache.
#include <QListWidgetItem>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "carddav/carddav_client.h"
#include "model/vcard_writer.h"
#include "sync/cache.h"
#include "sync/contact_store.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/recording_notifier.h"
#include "tests/support/window_env.h"
#include "ui/main/editor_workflow.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"
#include "window_sync_seams.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Plays one race from start to end: a synchronisation has read Anna, Carl and Dora and is held
// back while the editor renames Anna, creates a contact and deletes Dora on a fake HTTP server.
// The old result is then released, either with the editor closed or while it is open on Carl. The
// list, the store and the cache file must still show the editor's changes afterwards. The order
// matters: the cache is written before the window that loads it is built, and the synchronisation
// has started before the first edit.
ContactPtr person(const FakeHttpServer& srv, const QString& uid, const QString& name) {
    ContactRecord r;
    r.uid = uid;
    r.display_name = name;
    r.href = srv.url(QStringLiteral("/book/") + uid + QStringLiteral(".vcf"));
    r.etag = QStringLiteral("\"e1\"");
    r.addressbook_name = QStringLiteral("Kontakte");
    r.raw_vcard = build_vcard(r);
    return make_contact(r);
}

// The ETag is passed with its quotation marks, which belong to the value. It has to equal the "e1"
// that person() stores, so that the check before saving sees no change on the server.
QByteArray propfind_etag(const QByteArray& href, const QByteArray& etag) {
    return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>" + href +
           "</d:href><d:propstat><d:prop><d:getetag>" + etag +
           "</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
           "</d:multistatus>";
}

// The form's assembled record: the source with another display name.
EditorWorkflow::Assembler rename_to(const QString& name) {
    // The name is captured by value, because the workflow calls the lambda after rename_to has
    // returned.
    return [name](const ContactRecord& source) {
        auto edited = make_contact(source);
        edited->display_name = name;
        // The card text is built after the new name is set; the other way round it would still
        // carry the old one.
        edited->raw_vcard = build_vcard(*edited);
        return edited;
    };
}

QStringList names(const ContactList& contacts) {
    QStringList out;
    for (const ContactPtr& c : contacts)
        out << c->display_name;
    // Sorting makes the comparison independent of the order in which the store holds its contacts.
    out.sort();
    return out;
}

// Reads the texts from the widget itself, so a store that is right behind an outdated list is
// still noticed.
QStringList list_texts(const MainWindow& w) {
    const auto* list = find_child<ListPanel>(w, "ContactList");
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    out.sort();
    return out;
}

void click_row(MainWindow& w, const QString& text) {
    auto* list = find_child<ListPanel>(w, "ContactList");
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text) {
            // The slot is called directly, without a mouse event, so the row need not be visible.
            w.on_contact_item_clicked(list->item(i));
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row ") + text));
}

// Gives null for an unknown uid, which the test uses both ways: Anna must be found and Dora must
// not.
ContactPtr by_uid(const ContactList& contacts, const QString& uid) {
    const auto it =
        std::find_if(contacts.cbegin(), contacts.cend(), [&](const ContactPtr& c) { return c->uid == uid; });
    return it == contacts.cend() ? nullptr : *it;
}

}  // namespace

class TstEditorDuringSync : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void later_result_keeps_editor_changes_data();
    void later_result_keeps_editor_changes();
};

void TstEditorDuringSync::later_result_keeps_editor_changes_data() {
    QTest::addColumn<bool>("editor_open_on_arrival");
    QTest::newRow("editor closed") << false;
    QTest::newRow("editor open, result held") << true;
}

void TstEditorDuringSync::later_result_keeps_editor_changes() {
    QFETCH(bool, editor_open_on_arrival);
    FakeHttpServer srv;
    QString why;
    QVERIFY2(srv.start(&why), qPrintable(why));
    WindowEnv env;
    QVERIFY(env.valid());
    const QString book_href = srv.url(QStringLiteral("/book/"));
    const ContactList before = {person(srv, QStringLiteral("a"), QStringLiteral("Anna")),
                                person(srv, QStringLiteral("c"), QStringLiteral("Carl")),
                                person(srv, QStringLiteral("d"), QStringLiteral("Dora"))};
    const AddressBookList state_before = {AddressBookRecord(QStringLiteral("Kontakte"), book_href, before)};
    // The window fills its store from this file, so it has to exist before the constructor runs.
    // The check for 3 contacts proves that it was read.
    write_cache_file(env.cache_file(), state_before, QStringLiteral("en"));

    MainWindow w(QStringLiteral("en"), env.settings_file());
    QCOMPARE(w.store().all_contacts().size(), 3);
    auto boxes = std::make_unique<RecordingNotifier>();
    // The window takes over the notifier, and this reference is how the test still reads the
    // messages and questions recorded in it.
    RecordingNotifier& recorded = *boxes;
    recorded.answer = true;  // yes, delete
    w.set_notifier(std::move(boxes));
    EditorWorkflow& flow = w.editor();
    flow.set_credentials_check([] { return false; });  // no remote-change check on opening
    const QString base = srv.url(QStringLiteral("/"));
    // The base address is captured by value, and each call hands out a new client for the fake
    // server.
    flow.set_client_factory([base](bool) {
        return std::make_unique<CardDAVClient>(base, QStringLiteral("u"), QStringLiteral("p"));
    });

    // The server: the edited card's ETag check, then every PUT and DELETE is accepted; read-backs
    // fail so the records keep the edited values.
    srv.on(QStringLiteral("/book/a.vcf"), FakeAnswer::xml(207, propfind_etag("/book/a.vcf", "\"e1\"")),
           QStringLiteral("PROPFIND"));
    srv.on(QStringLiteral("/book/"), FakeAnswer::empty(201).header("ETag", "\"e2\""), QStringLiteral("PUT"),
           true);
    srv.on(QStringLiteral("/book/"), FakeAnswer::empty(500), QStringLiteral("GET"), true);
    srv.on(QStringLiteral("/book/"), FakeAnswer::empty(204), QStringLiteral("DELETE"), true);

    // A synchronisation that read the server before the edits, held until released.
    ScriptedServer sync_server;
    sync_server.gated = true;
    sync_server.cooperative = false;
    // The synchronisation gets records of its own with the state before the edits. Taken over
    // unchanged, they would bring back "Anna" and Dora and lose the new contact.
    sync_server.books = deep_copy(state_before);
    use_scripted_server(w, sync_server);
    w.sync_contacts();
    // Waiting for the start makes sure that the edits below fall into a running synchronisation
    // and not before it.
    QTRY_VERIFY_WITH_TIMEOUT(sync_server.started.load(), 10000);
    QVERIFY(w.is_sync_running());

    // Save an edit of Anna.
    click_row(w, QStringLiteral("Anna"));
    QCOMPARE(w.current_contact()->uid, QStringLiteral("a"));
    w.toggle_edit_mode();
    QVERIFY(w.is_edit_mode());
    // The form is set after edit mode is on and before the save, which takes the edited record
    // from it.
    flow.set_form(rename_to(QStringLiteral("Anna Berg")), {});
    // Each change of the store rebuilds the list once.
    QSignalSpy rebuilds(find_child<ListPanel>(w, "ContactList")->model(), &QAbstractItemModel::dataChanged);
    w.save_current_contact();
    QVERIFY2(recorded.messages.isEmpty(), qPrintable(recorded.messages.value(0).text));
    QVERIFY(!w.is_edit_mode());
    // One save may change the store only once; a second rebuild here would mean a second change.
    QCOMPARE(rebuilds.size(), 1);

    // Create one.
    w.new_contact();
    QVERIFY(w.is_edit_mode());
    // The uid is kept before saving, because the expected address on the server and the later
    // lookups are built from it.
    const QString new_uid = w.current_contact()->uid;
    flow.set_form(rename_to(QStringLiteral("Neue Person")), {});
    w.save_current_contact();
    QVERIFY2(recorded.messages.isEmpty(), qPrintable(recorded.messages.value(0).text));
    QCOMPARE(w.current_contact()->href, book_href + new_uid + QStringLiteral(".vcf"));

    // Delete Dora.
    click_row(w, QStringLiteral("Dora"));
    // Creating the contact rebuilt the list as well, so the spy is emptied to count the deletion
    // alone.
    rebuilds.clear();
    w.delete_current_contact();
    QVERIFY2(recorded.messages.isEmpty(), qPrintable(recorded.messages.value(0).text));
    QCOMPARE(rebuilds.size(), 1);
    QCOMPARE(recorded.questions.size(), 1);

    QStringList sent;
    for (const FakeRequest& r : srv.requests())
        sent << r.method + QLatin1Char(' ') + QString::fromUtf8(r.target);
    // One PUT is for Anna and one for the new contact. The blank after the method keeps the filter
    // to the method name.
    QCOMPARE(sent.filter(QStringLiteral("PUT ")).size(), 2);
    QVERIFY2(sent.contains(QStringLiteral("DELETE /book/d.vcf")), qPrintable(sent.join(u',')));

    // The names are in sorted order, because names() and list_texts() sort what they return.
    const QStringList expected = {QStringLiteral("Anna Berg"), QStringLiteral("Carl"),
                                  QStringLiteral("Neue Person")};
    QCOMPARE(names(w.store().all_contacts()), expected);
    // The changes are done and the old result is still outstanding, which is the situation this
    // test is about.
    QVERIFY(w.is_sync_running());

    if (editor_open_on_arrival) {
        // Carl was not changed, so opening him only keeps the editor busy and adds no edit of its
        // own.
        click_row(w, QStringLiteral("Carl"));
        w.toggle_edit_mode();
        QVERIFY(w.is_edit_mode());
        sync_server.release = true;
        QTRY_VERIFY_WITH_TIMEOUT(w.sync_controller().has_held_result(), 10000);
        // A held result must leave the store alone until the editor is closed.
        QCOMPARE(names(w.store().all_contacts()), expected);
        w.toggle_edit_mode();  // closing the editor takes the held result over
        QVERIFY(!w.is_edit_mode());
    } else {
        sync_server.release = true;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QVERIFY(!w.sync_controller().has_held_result());
    QVERIFY2(recorded.messages.isEmpty(), qPrintable(recorded.messages.value(0).text));

    // The list, the store and the cache all show the editor's changes.
    QCOMPARE(names(w.store().all_contacts()), expected);
    QCOMPARE(list_texts(w), expected);
    const ContactPtr saved = by_uid(w.store().all_contacts(), QStringLiteral("a"));
    QVERIFY(saved);
    // "e2" came with the answer to the PUT. An "e1" here would mean that the record of the old
    // synchronisation had replaced the saved one, even if the name were right.
    QCOMPARE(saved->etag, QStringLiteral("\"e2\""));
    QVERIFY(by_uid(w.store().all_contacts(), new_uid));
    QVERIFY(!by_uid(w.store().all_contacts(), QStringLiteral("d")));

    // A second store reads the file afresh, so this checks what was written to disk and not what
    // the window has in memory.
    ContactStore cache;
    cache.set_cache_file(env.cache_file());
    QCOMPARE(cache.load_cache(), CacheLoad::Status::Loaded);
    QCOMPARE(names(cache.all_contacts()), expected);
    const ContactPtr cached = by_uid(cache.all_contacts(), QStringLiteral("a"));
    QVERIFY(cached);
    QCOMPARE(cached->etag, QStringLiteral("\"e2\""));
    QVERIFY(by_uid(cache.all_contacts(), new_uid));
}

QTEST_MAIN(TstEditorDuringSync)
#include "tst_editor_during_sync.moc"
