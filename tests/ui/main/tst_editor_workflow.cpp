// The editor's workflows (edit toggle, save, create, delete) against Radicale on loopback and
// the scripted fake server, with message boxes answered by a recording notifier.
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "app_core/translator.h"
#include "carddav/carddav_client.h"
#include "carddav/carddav_settings.h"
#include "model/vcard_lines.h"
#include "model/vcard_reader.h"
#include "model/vcard_resave.h"
#include "model/vcard_writer.h"
#include "sync/cache.h"
#include "sync/contact_store.h"
#include "sync/sync_controller.h"
#include "tests/support/carddav_servers.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/recording_notifier.h"
#include "tests/support/test_env.h"
#include "tests/support/window_env.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/detail/editor_rows.h"
#include "ui/main/editor_workflow.h"
#include "ui/main/main_window.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// One message box as the tests see it. kind is one of the strings "information", "warning",
// "critical", "question" or "choice" that EditorBoxes writes; Rig::count compares against them as
// plain text, so a misspelt kind in a test counts zero instead of failing to compile.
struct Box {
    QString kind;
    QString title;
    QString text;
    // Meaning depends on kind: the detail text for the three show() kinds, empty for a question,
    // and both button labels joined by '|' for a choice.
    QString detail;
    bool wait_cursor = false;  // the wait cursor was set while the box was open
};

// Stands in for modal dialogs: every call is recorded and answered at once, so a workflow runs
// straight through in a test without anyone closing a box. The order of boxes is the order in
// which the workflow asked or reported.
class EditorBoxes final : public Notifier {
  public:
    QList<Box> boxes;
    // Answer given to confirm() and choose() alike; true means a delete goes ahead unless a test
    // changes it.
    bool answer_yes = true;
    // Runs after the question is recorded and before the answer is returned. A test uses it to
    // change state as if something happened while the user still had the box open.
    std::function<void()> on_question;

    // Information and Warning are named; whatever other Kind arrives is recorded as "critical".
    void show(QWidget*, Kind kind, const QString& t, const QString& x, const QString& d) override {
        add(kind == Kind::Information ? "information"
            : kind == Kind::Warning   ? "warning"
                                      : "critical",
            t, x, d);
    }
    bool confirm(QWidget*, const QString& t, const QString& x) override {
        add("question", t, x, QString());
        if (on_question)
            on_question();
        return answer_yes;
    }
    bool choose(QWidget*, const QString& t, const QString& x, const QString& act,
                const QString& keep) override {
        // Both labels are kept in one field, so act "Replace" with keep "Keep" would be recorded
        // as "Replace|Keep".
        add("choice", t, x, act + QLatin1Char('|') + keep);
        if (on_question)
            on_question();
        return answer_yes;
    }

  private:
    // The cursor is looked at here, while the workflow is still inside its call to the notifier.
    // Looking later would tell nothing, because the workflow has taken the wait cursor away by the
    // time a test reads the list.
    void add(const char* kind, const QString& t, const QString& x, const QString& d) {
        boxes.append({QString::fromLatin1(kind), t, x, d, QApplication::overrideCursor() != nullptr});
    }
};

// Expected texts come from the same built-in English table that Rig gives the workflow through
// hooks.text. Tests therefore name the key, and a change of wording does not break them. Keys go
// through Latin-1, so they must be plain ASCII or Latin-1.
QString en(const char* key) {
    return builtin_text(QStringLiteral("en"), QString::fromLatin1(key));
}

// The window's state and callbacks around one workflow.
struct Rig {
    // The order of these fields matters. sync is built from store, so store comes first; flow is
    // declared last and is therefore destroyed first, while the store, pane, synchronisation and
    // boxes it works on still exist.
    ContactStore store;
    ContactDetailWidget detail{LANGS().value(QStringLiteral("en")), QStringLiteral("en")};
    // What the window would call its selected contact. The workflow reads it through
    // hooks.current_contact and changes it through the current_contact_changed signal; tests also
    // set it directly to imitate a selection or a cleared list.
    ContactPtr current;
    SyncController sync{store};
    std::shared_ptr<EditorBoxes> boxes = std::make_shared<EditorBoxes>();
    // Holds just the latest text from status_changed; an earlier message of the same step is
    // overwritten.
    QString status;
    QString group = en("all_contacts");
    QTemporaryDir cache_dir;
    // Counts how often the workflow asked for a client. Zero proves that a step did not even
    // prepare to talk to a server.
    int clients_made = 0;
    bool icloud = false;                            // the stored account is an iCloud one
    std::function<void(CardDAVClient&)> on_client;  // sees every client made
    std::unique_ptr<EditorWorkflow> flow;

    // Wires a workflow to this object instead of a window. The hooks capture this and read
    // current, group and icloud when they are called, so a test may change those after
    // construction. For the same reason a Rig has to stay at one address for its whole life.
    Rig(const QString& base, const QString& user, const QString& password) {
        EditorWorkflow::Hooks hooks;
        hooks.text = [](const QString& key) { return builtin_text(QStringLiteral("en"), key); };
        hooks.current_contact = [this] { return current; };
        hooks.has_saved_credentials = [] { return true; };
        // base, user and password are copied into the lambda because the constructor's reference
        // parameters may be gone when the workflow calls it. The bool argument is ignored.
        // on_client sees the client before the workflow does, so a test can hook its exchanges
        // before the first request goes out.
        hooks.client = [this, base, user, password](bool) {
            ++clients_made;
            auto client = std::make_unique<CardDAVClient>(base, user, password);
            if (on_client)
                on_client(*client);
            return client;
        };
        hooks.current_group = [this] { return group; };
        hooks.icloud_account = [this] { return icloud; };
        // The file lies in this rig's own temporary folder and does not exist yet. That is what
        // lets cache_written() tell whether a step wrote the cache at all.
        store.set_cache_file(cache_dir.filePath(QStringLiteral("cache.json")));
        // As the window's list does: the current contact is shown again after a change.
        QObject::connect(&store, &ContactStore::changed, &detail, [this] {
            // Passing false shows the record read-only, so a change of the store closes an open
            // form. With no current contact, as after a delete, this handler leaves the pane
            // alone.
            if (current)
                detail.show_contact(current, false);
        });
        // The hooks are moved in, so they must be complete before this line; setting one on the
        // local object afterwards would not reach the workflow.
        flow = std::make_unique<EditorWorkflow>(nullptr, store, detail, &sync, *boxes, std::move(hooks));
        // Neither this connection nor the next has a context object. They end with the sender,
        // flow, which is destroyed before the fields that the lambdas write to.
        QObject::connect(flow.get(), &EditorWorkflow::status_changed,
                         [this](const QString& text) { status = text; });
        // Closes the circle with hooks.current_contact: what the workflow announces here is what
        // it gets back the next time it asks.
        QObject::connect(flow.get(), &EditorWorkflow::current_contact_changed,
                         [this](const ContactPtr& contact) { current = contact; });
        // As the window wires it: the synchronisation's hold follows the pane.
        QObject::connect(&detail, &ContactDetailWidget::edit_mode_changed, &sync,
                         &SyncController::set_editor_open);
    }

    // The cache file cannot be written from now on (its folder is missing).
    void fail_cache_writes() {
        // Only the path changes; contacts in memory stay as they are. Nothing here creates the
        // folder, so opening the file for writing fails. cache_written() and cached() look at this
        // new path from then on.
        store.set_cache_file(cache_dir.filePath(QStringLiteral("missing/cache.json")));
    }
    bool cache_written() const { return QFileInfo::exists(store.cache_file()); }
    // The flat list as the cache file holds it (new record objects).
    ContactList cached() const {
        ContactStore file;
        file.set_cache_file(store.cache_file());
        file.load_cache(PhotoLookup());
        return file.all_contacts();
    }
    // True when some record in the cache file equals the current contact by value; false with no
    // current contact. The list is kept in a local so that begin() and end() belong to the same
    // list.
    bool cached_as_current() const {
        const ContactList on_disk = cached();
        return current && std::any_of(on_disk.begin(), on_disk.end(),
                                      [this](const ContactPtr& c) { return *c == *current; });
    }

    // A form that changes the first phone number (or adds one) and rebuilds the card as saving does.
    void type_phone(const QString& number) {
        flow->set_form(
            [number](const ContactRecord& source) {
                // The edit is made on a new record. The source must stay unchanged, since a
                // refused save leaves it as the current contact; the 412 and redirect tests check
                // that its phones are still empty.
                auto edited = make_contact(source);
                if (edited->phones.isEmpty())
                    edited->phones.append({QStringLiteral("Mobiltelefon"), number});
                else
                    edited->phones[0].value = number;
                // Comes after the phone change, because the card text is built from the edited
                // record. The source is passed too, as the state before the edit.
                edited->raw_vcard = resave_vcard(*edited, source, false);
                return edited;
            },
            [number] { return QStringLiteral("Phone: ") + number; });
    }

    void set_books(AddressBookList books) { store.set_addressbooks(std::move(books)); }
    // Imitates a click in the list: the current contact is set directly, without a signal from the
    // workflow, and shown read-only. The index must be within the store's flat list, as at() does
    // not accept one outside it.
    ContactPtr select(int index) {
        current = store.all_contacts().at(index);
        detail.show_contact(current, false);
        return current;
    }
    // Number of recorded boxes of one kind, whatever their place in the list.
    int count(const char* kind) const {
        int n = 0;
        for (const Box& b : boxes->boxes)
            n += b.kind == QLatin1String(kind) ? 1 : 0;
        return n;
    }
};

// Builds a multistatus answer for one resource. With etag "\"e1\"" the property stands under a
// propstat of 200; with an empty etag the same answer carries an empty getetag under a propstat of
// 404, which is how WebDAV says that a property does not exist while the resource does.
QByteArray propfind_etag(const QByteArray& href, const QByteArray& etag) {
    const QByteArray prop =
        etag.isEmpty() ? QByteArray("<d:getetag/>") : "<d:getetag>" + etag + "</d:getetag>";
    const QByteArray status = etag.isEmpty() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK";
    return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>" + href +
           "</d:href><d:propstat><d:prop>" + prop + "</d:prop><d:status>" + status +
           "</d:status></d:propstat></d:response></d:multistatus>";
}

// One card /book/<uid>.vcf (ETag "e1", book "B") on the scripted server, shown and selected.
ContactPtr show_one_card(Rig& rig, const FakeHttpServer& srv, const QString& uid,
                         const QString& first_name = QString()) {
    auto c = make_contact({});
    c->uid = uid;
    c->href = srv.url(QStringLiteral("/book/") + uid + QStringLiteral(".vcf"));
    c->etag = QStringLiteral("\"e1\"");
    c->first_name = first_name;
    c->addressbook_name = QStringLiteral("B");
    // The card text is built once the fields above are set, since it is made from them. Tests
    // later serve this string as the server's copy, that is, the card before any edit.
    c->raw_vcard = build_vcard(*c);
    rig.set_books({AddressBookRecord(QStringLiteral("B"), srv.url(QStringLiteral("/book/")), {c})});
    rig.select(0);
    return c;
}

// An empty etag leaves the header out altogether, in place of sending one with an empty value.
FakeAnswer card_answer(const QString& card, const QByteArray& etag) {
    FakeAnswer a = FakeAnswer::with_body(200, "text/vcard; charset=utf-8", card.toUtf8());
    if (!etag.isEmpty())
        a.header("ETag", etag);
    return a;
}

// The card's property lines, sorted, without the given properties; item groups are dropped
// from the names, since a changed value may move to a new group.
QStringList props_without(const QString& card, const QStringList& drop) {
    static const QRegularExpression group_re(QStringLiteral("^item[0-9]+\\."),
                                             QRegularExpression::CaseInsensitiveOption);
    QString unfolded = card;
    // Unfolding has to come before the split. Otherwise the rest of a folded value would look like
    // a property of its own, and a long dropped property would leave its tail in the result.
    unfolded.replace(QStringLiteral("\r\n "), QString());
    QStringList out;
    for (QString line : unfolded.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        line.remove(group_re);
        const QString name = line.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(';'), 0, 0).toUpper();
        if (!drop.contains(name))
            out.append(line);
    }
    out.sort();
    return out;
}

// The item group of the first line holding text ("" when none or ungrouped).
QString group_of(const QString& card, const QString& text) {
    for (const QString& line : card.split(QStringLiteral("\r\n"))) {
        if (line.contains(text))
            return line.section(QLatin1Char('.'), 0, 0);
    }
    return QString();
}

// The conflict and reload boxes say "iCloud" only to an iCloud account.
void conflict_boxes_data() {
    QTest::addColumn<bool>("icloud");
    QTest::addColumn<QString>("text_key");
    QTest::newRow("own server") << false << QStringLiteral("save_conflict_text_server");
    QTest::newRow("iCloud") << true << QStringLiteral("save_conflict_text");
}

}  // namespace

// The tests share one Radicale server and its book, and cards stay there from test to test, so
// each takes a new uid and its own Rig. Tests that need a particular refusal, redirect or absent
// ETag start a FakeHttpServer of their own and script it path by path.
class TstEditorWorkflow : public QObject {
    Q_OBJECT

  private:
    // Exists from initTestCase to cleanupTestCase; the helpers below dereference it unchecked and
    // so belong inside test functions.
    std::unique_ptr<CardDAVServer> rad_;
    // Raised before use, so a number is used once per run. It also numbers the second address
    // book, not just the cards.
    int serial_ = 0;

    QString card_url(const QString& uid) const { return rad_->book_url() + uid + QStringLiteral(".vcf"); }
    // A card on Radicale, read into the rig's one book; returns the record.
    ContactPtr put_and_load(Rig& rig, const QString& uid, const QString& card) {
        // Integer division keeps the class of the status: 201 and 204 both give 2, 412 gives 4.
        // The same check is used for the other PUTs in these tests.
        if (rad_->put_card(card_url(uid), card) / 100 != 2)
            return nullptr;
        CardDAVClient client(rad_->base_url(), rad_->username(), rad_->password());
        client.trust_addressbooks({rad_->book_url()});
        ContactPtr record = client.fetch_contact_by_href(card_url(uid), QStringLiteral("Kontakte"));
        // Replaces all books of the rig by this one, so the loaded card is the only contact and
        // index 0 below is certain to be it.
        rig.set_books({AddressBookRecord(QStringLiteral("Kontakte"), rad_->book_url(), {record})});
        rig.select(0);
        return record;
    }
    // Given out by pointer because the hooks and connections inside a Rig hold its address.
    std::unique_ptr<Rig> rad_rig() {
        return std::make_unique<Rig>(rad_->base_url(), rad_->username(), rad_->password());
    }
    QString fresh_uid() { return QStringLiteral("card-%1").arg(++serial_); }

  private Q_SLOTS:
    void initTestCase() {
        rad_ = std::make_unique<CardDAVServer>(CardDAVServer::Kind::Radicale);
        QString why;
        // Qt Test runs none of the test functions when this one fails, so a server that does not
        // start gives one clear message instead of a failure per test.
        QVERIFY2(rad_->start(&why), qPrintable(why));
    }
    void cleanupTestCase() { rad_.reset(); }
    // Called by Qt Test after every test function and data row. Override cursors form a stack, so
    // one wait cursor set without being restored on some path, an error path included, is caught
    // here for whichever test took that path.
    void cleanup() { QCOMPARE(QApplication::overrideCursor(), nullptr); }

    // The card on the server still has the ETag of the record, so the check made when editing
    // starts finds nothing to load. Comparing pointers proves that the form works on the same
    // record object.
    void edit_unchanged_card_opens_without_reload() {
        auto rig = rad_rig();
        const QString uid = fresh_uid();
        const ContactPtr record =
            put_and_load(*rig, uid, make_card(uid, QStringLiteral("Ada"), QStringLiteral("Lovelace")));
        QVERIFY(record);
        rig->flow->toggle_edit_mode();
        QVERIFY(rig->detail.is_edit_mode());
        QVERIFY(rig->sync.editor_open());
        QCOMPARE(rig->current, record);  // not reloaded
        QVERIFY(rig->boxes->boxes.isEmpty());
        QCOMPARE(rig->status, en("edit_mode_on"));
        // editing_etag() is an optional: when it is unset, value_or gives an empty string, which
        // does not equal a filled ETag.
        QCOMPARE(rig->flow->editing_etag().value_or(QString()), record->etag);
        rig->flow->toggle_edit_mode();  // cancel: no server call, read-only again
        QVERIFY(!rig->detail.is_edit_mode() && !rig->sync.editor_open());
        QCOMPARE(rig->status, en("edit_mode_off"));
    }

    void edit_card_changed_elsewhere_reloads_data() { conflict_boxes_data(); }
    // The second PUT gives the server's card a new ETag behind the rig's back. The first toggle
    // notices this, loads the card and stays read-only so that the user sees the new data; it
    // takes the second toggle to open the form.
    void edit_card_changed_elsewhere_reloads() {
        QFETCH(bool, icloud);
        QFETCH(QString, text_key);
        auto rig = rad_rig();
        rig->icloud = icloud;
        const QString uid = fresh_uid();
        QVERIFY(put_and_load(*rig, uid, make_card(uid, QStringLiteral("Ada"), QStringLiteral("Lovelace"))));
        QCOMPARE(
            rad_->put_card(card_url(uid), make_card(uid, QStringLiteral("Ada"), QStringLiteral("Byron"))) /
                100,
            2);
        rig->flow->toggle_edit_mode();
        QVERIFY(!rig->detail.is_edit_mode());
        QCOMPARE(rig->current->last_name, QStringLiteral("Byron"));
        // Compared by pointer: the store's list and the window's selection must hold one and the
        // same reloaded record, or a later edit would work on an object that the list does not
        // show.
        QCOMPARE(rig->store.all_contacts().front(), rig->current);
        QCOMPARE(rig->current->etag.toUtf8(), rad_->etag_of(card_url(uid)));
        QCOMPARE(rig->count("information"), 1);
        QCOMPARE(rig->boxes->boxes[0].title, en("save_conflict_title"));
        QCOMPARE(rig->boxes->boxes[0].text, en(qPrintable(text_key)));
        // Written out because the text holds a number, here the one card that was reloaded.
        QCOMPARE(rig->status, QStringLiteral("Synchronization finished: 1 contacts loaded."));
        QVERIFY(rig->cache_written());
        rig->flow->toggle_edit_mode();  // the reloaded ETag matches now
        QVERIFY(rig->detail.is_edit_mode());
    }

    // An edit of the phone number keeps every other property of the server's card.
    void save_round_trips_rich_card() {
        auto rig = rad_rig();
        const QString uid = fresh_uid();
        const QString card =
            make_card(uid, QStringLiteral("Grace"), QStringLiteral("Hopper"),
                      {QStringLiteral("N:Hopper;Grace;Brewster;Rear Adm.;"),
                       QStringLiteral("TITLE:Rear Admiral"), QStringLiteral("NICKNAME:Amazing Grace"),
                       QStringLiteral("IMPP;X-SERVICE-TYPE=Skype:skype:grace.h"),
                       QStringLiteral("X-SOCIALPROFILE;type=twitter:https://twitter.com/grace"),
                       QStringLiteral("item1.X-ABDATE;type=pref:1930-06-15"),
                       QStringLiteral("item1.X-ABLabel:_$!<Anniversary>!$_"),
                       QStringLiteral("item2.TEL:+1 555 0100"), QStringLiteral("item2.X-ABLabel:Navy"),
                       QStringLiteral("item3.EMAIL;type=INTERNET:grace@navy.example"),
                       QStringLiteral("item3.X-ABLabel:Office")});
        // make_card writes its own N; drop it so only the prefixed one stays.
        QString with_prefix = card;
        // Matches the exact line make_card is expected to write for Grace Hopper. The prefixed N
        // passed as an extra line begins differently after "Grace;", so it is not touched.
        with_prefix.remove(QStringLiteral("N:Hopper;Grace;;;\r\n"));
        const ContactPtr record = put_and_load(*rig, uid, with_prefix);
        QVERIFY(record);
        // The reference is the card as the server gives it out, not the text that was sent. A
        // server may reformat a card when storing it, and such differences must not be blamed on
        // the save.
        const QByteArray before = rad_->request("GET", card_url(uid)).body;
        rig->flow->toggle_edit_mode();
        rig->type_phone(QStringLiteral("+1 555 0199"));
        rig->flow->save_current_contact();
        // value(0) gives an empty Box when the list is empty, whereas an index would not be
        // allowed there. This matters because QVERIFY2 may evaluate its message even when the
        // check passes.
        QVERIFY2(rig->boxes->boxes.isEmpty(), qPrintable(rig->boxes->boxes.value(0).text));
        QCOMPARE(rig->status, en("save_success"));
        QVERIFY(!rig->detail.is_edit_mode());
        const QString after = QString::fromUtf8(rad_->request("GET", card_url(uid)).body);
        QVERIFY2(after.contains(QStringLiteral("+1 555 0199")), qPrintable(after));
        QVERIFY(!after.contains(QStringLiteral("+1 555 0100")));
        // TEL is the property that was edited; REV and PRODID may be written anew by a save.
        // Everything else has to match line for line.
        const QStringList ignored = {QStringLiteral("TEL"), QStringLiteral("REV"), QStringLiteral("PRODID")};
        QCOMPARE(props_without(after, ignored), props_without(QString::fromUtf8(before), ignored));
        // The changed number keeps its custom label in its own item group.
        const QString tel_group = group_of(after, QStringLiteral("+1 555 0199"));
        QVERIFY(!tel_group.isEmpty());
        // The group is looked up through the new number and not assumed to be item2, since saving
        // may renumber groups. What counts is that number and label share one; if they did not,
        // the label "Navy" would no longer belong to the number.
        QVERIFY(after.contains(tel_group + QStringLiteral(".X-ABLABEL:Navy"), Qt::CaseInsensitive));
        // The read-back is what the list, the store and the cache hold.
        QCOMPARE(rig->current->etag.toUtf8(), rad_->etag_of(card_url(uid)));
        QCOMPARE(rig->current->phones.value(0).value, QStringLiteral("+1 555 0199"));
        QCOMPARE(rig->store.all_contacts().front(), rig->current);
        QCOMPARE(rig->store.addressbooks().front().contacts.front(), rig->current);
        // The cache holds other objects than memory, hence the comparison by value, while the
        // three checks above compare pointers.
        QVERIFY(*rig->cached().front() == *rig->current);
    }

    // Through the real form: one phone changed changes that value on the server and
    // nothing else; saved unchanged, the card is the same but for REV.
    void real_form_changes_exactly_what_was_typed() {
        auto rig = rad_rig();
        const QString uid = fresh_uid();
        QString card = QString::fromUtf8(read_fixture(QStringLiteral("producers/property_rich.vcf")));
        // The fixture's UID is replaced by the one in the card's URL, so that both agree and no
        // other card in the shared book has the same UID.
        card.replace(QStringLiteral("UID:8b1d5d4e-6c3e-4a56-9f59-000000000101"),
                     QStringLiteral("UID:") + uid);
        QVERIFY(put_and_load(*rig, uid, card));
        // Fetches the card anew at each call and gives its unfolded lines in the server's order.
        // Unlike props_without it does not sort and leaves out only REV and empty lines, so moved
        // lines and renamed groups count as changes too.
        const auto lines = [this, &uid] {
            QStringList out =
                _unfold_vcard_lines(QString::fromUtf8(rad_->request("GET", card_url(uid)).body));
            out.removeIf([](const QString& l) { return l.isEmpty() || l.startsWith(QLatin1String("REV:")); });
            return out;
        };
        const QStringList before = lines();
        QVERIFY2(before.join(u'\n').contains(QStringLiteral("Ferienhaus")), qPrintable(before.join(u'\n')));

        rig->flow->toggle_edit_mode();
        QVERIFY(rig->detail.is_edit_mode());
        // The row belongs to the form, so a guarded pointer is used that turns null if the form
        // deletes it. It also stays null when no row holds the number, which the check after the
        // loop catches before the pointer is used.
        QPointer<PhoneEditRow> mobile;
        for (const auto& row : rig->detail.edit_form().phone_rows) {
            if (row->data().value == QStringLiteral("+49 171 5550101"))
                mobile = row;
        }
        QVERIFY(mobile);
        mobile->value_edit()->setText(QStringLiteral("+49 171 5550102"));
        rig->flow->save_current_contact();
        QVERIFY2(rig->boxes->boxes.isEmpty(), qPrintable(rig->boxes->boxes.value(0).text));
        QCOMPARE(rig->status, en("save_success"));
        // The server's own form of the line, with the one value changed.
        QStringList expected = before;
        // Anchored at both ends: the line must start with TEL, with any parameters, and end in
        // exactly this number. An index of -1 is stopped by the next check before it is used on
        // the list.
        const qsizetype at =
            expected.indexOf(QRegularExpression(QStringLiteral("^TEL.*:\\+49 171 5550101$")));
        QVERIFY(at >= 0);
        // With the one value replaced, ending 5550101 becoming 5550102, the list is what the
        // server must now give. Any other difference makes the comparison of the whole lists fail.
        expected[at].replace(QStringLiteral("5550101"), QStringLiteral("5550102"));
        const QStringList changed = lines();
        QCOMPARE(changed, expected);
        QCOMPARE(rig->current->display_name, QStringLiteral("Wiebke Keeperfrau"));

        // Second round with nothing typed: opening and saving alone must not alter a line, apart
        // from the REV that lines() leaves out.
        rig->flow->toggle_edit_mode();
        QVERIFY(rig->detail.is_edit_mode());
        rig->flow->save_current_contact();
        QVERIFY2(rig->boxes->boxes.isEmpty(), qPrintable(rig->boxes->boxes.value(0).text));
        QCOMPARE(lines(), changed);
    }

    // The conflict box holds every typed field in full, the notes too.
    void conflict_keeps_the_typed_note_in_full() {
        auto rig = rad_rig();
        const QString uid = fresh_uid();
        QVERIFY(put_and_load(*rig, uid, make_card(uid, QStringLiteral("Alan"), QStringLiteral("Turing"))));
        rig->flow->toggle_edit_mode();
        QVERIFY(rig->detail.is_edit_mode());
        const QString note = QStringLiteral("Zeile eins\nZeile zwei mit allem, was getippt wurde");
        qobject_cast<QPlainTextEdit*>(rig->detail.edit_form().edit_notes->editor())->setPlainText(note);
        // Sent after the editor has opened. Done earlier, the change would be found by the toggle,
        // which would reload the card and open no form at all.
        QCOMPARE(rad_->put_card(card_url(uid),
                                make_card(uid, QStringLiteral("Alan M."), QStringLiteral("Turing"))) /
                     100,
                 2);
        rig->flow->save_current_contact();
        QCOMPARE(rig->count("warning"), 1);
        QVERIFY2(rig->boxes->boxes.front().detail.contains(note),
                 qPrintable(rig->boxes->boxes.front().detail));
    }

    void conflict_on_save_sends_nothing_and_keeps_typed_values_data() { conflict_boxes_data(); }
    // Someone else changes the card while the form is open. The save must find this before
    // sending, show the typed values in the box so they can be copied, and then replace the form
    // by the server's version.
    void conflict_on_save_sends_nothing_and_keeps_typed_values() {
        QFETCH(bool, icloud);
        QFETCH(QString, text_key);
        auto rig = rad_rig();
        rig->icloud = icloud;
        const QString uid = fresh_uid();
        QVERIFY(put_and_load(*rig, uid, make_card(uid, QStringLiteral("Alan"), QStringLiteral("Turing"))));
        rig->flow->toggle_edit_mode();
        QVERIFY(rig->detail.is_edit_mode());
        const QString elsewhere = make_card(uid, QStringLiteral("Alan M."), QStringLiteral("Turing"));
        QCOMPARE(rad_->put_card(card_url(uid), elsewhere) / 100, 2);
        // Read after the foreign change, so from here on any further write to the card would show
        // up as a different ETag.
        const QByteArray server_etag = rad_->etag_of(card_url(uid));
        rig->type_phone(QStringLiteral("+44 20 7946 0000"));
        rig->flow->save_current_contact();
        QCOMPARE(rad_->etag_of(card_url(uid)), server_etag);  // no PUT
        QCOMPARE(rig->count("warning"), 1);
        const Box& box = rig->boxes->boxes.front();
        QCOMPARE(box.title, en("save_conflict_title"));
        QCOMPARE(box.text, en(qPrintable(text_key)));
        QVERIFY(box.detail.contains(QStringLiteral("+44 20 7946 0000")));
        // The box appears while the wait cursor is still set; cleanup() then checks that it has
        // been restored once the save has returned.
        QVERIFY(box.wait_cursor);
        QCOMPARE(rig->status, en("save_failed_status"));
        // The form is closed in this case, unlike after a refused PUT: the pane shows the other
        // client's record, and the typed number lives on in the box's detail.
        QVERIFY(!rig->detail.is_edit_mode() && !rig->sync.editor_open());
        QCOMPARE(rig->current->first_name, QStringLiteral("Alan M."));
    }

    // The check uses the ETag the edit began with, even when the window's record was replaced
    // meanwhile by one carrying the server's newer ETag.
    void conflict_check_uses_etag_of_edit_start() {
        auto rig = rad_rig();
        const QString uid = fresh_uid();
        QVERIFY(
            put_and_load(*rig, uid, make_card(uid, QStringLiteral("Edsger"), QStringLiteral("Dijkstra"))));
        rig->flow->toggle_edit_mode();
        QCOMPARE(rad_->put_card(card_url(uid),
                                make_card(uid, QStringLiteral("E. W."), QStringLiteral("Dijkstra"))) /
                     100,
                 2);
        auto newer = make_contact(*rig->current);
        newer->etag = QString::fromUtf8(rad_->etag_of(card_url(uid)));
        {
            // Replaced behind the open form: no refresh closes it.
            const QSignalBlocker quiet(&rig->store);
            rig->store.replace_contact_in_memory(rig->current, newer);
        }
        rig->current = newer;
        rig->type_phone(QStringLiteral("+31 20 000"));
        rig->flow->save_current_contact();
        QCOMPARE(rig->count("warning"), 1);
        QVERIFY(!QString::fromUtf8(rad_->request("GET", card_url(uid)).body)
                     .contains(QStringLiteral("+31 20 000")));
    }

    // A group that an Apple-style group card gives: (un)ticking it changes that card on the
    // server, read again and written back with If-Match on its ETag, byte for byte otherwise.
    void group_card_membership_follows_the_tick_data() {
        QTest::addColumn<bool>("member_before");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("card_changed_meanwhile");
        QTest::newRow("untick") << true << false << false;
        QTest::newRow("tick") << false << true << false;
        QTest::newRow("untick, the group card changed meanwhile") << true << false << true;
    }

    void group_card_membership_follows_the_tick() {
        QFETCH(bool, member_before);
        QFETCH(bool, ticked);
        QFETCH(bool, card_changed_meanwhile);
        auto rig = rad_rig();
        const QString uid = fresh_uid();
        // The uid in the name keeps the rows apart, as group cards of earlier rows stay in the
        // shared book.
        const QString team = QStringLiteral("Team ") + uid;
        const QString group_url = card_url(QStringLiteral("group-") + uid);
        // Used both to build the group card and to work out the expected one, line break included,
        // so adding or removing it leaves no empty line behind.
        const QString member_line =
            QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:") + uid + QStringLiteral("\r\n");
        // "someone-else" is a member in every row and must still be one at the end, so a save that
        // rebuilt the member list from this contact alone would be noticed.
        const QString group_card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:") + team +
                                   QStringLiteral(";;;;\r\nFN:") + team +
                                   QStringLiteral(
                                       "\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                                       "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:someone-else\r\n") +
                                   (member_before ? member_line : QString()) + QStringLiteral("UID:group-") +
                                   uid + QStringLiteral("\r\nEND:VCARD\r\n");
        QCOMPARE(rad_->put_card(group_url, group_card) / 100, 2);
        const ContactPtr record =
            put_and_load(*rig, uid, make_card(uid, QStringLiteral("Grace"), QStringLiteral("Hopper")));
        QVERIFY(record);
        // Reading the single contact card cannot tell of this membership, since only the group
        // card names it. record is the object the store holds, so the form, opened later, finds
        // the group on it and starts with the box ticked.
        if (member_before)
            record->groups.append(team);  // as a synchronisation gives it
        // Beside it an ordinary group, which lives in the contact's CATEGORIES.
        const QString club = QStringLiteral("Club ") + uid;
        // Set before the editor opens, so that the form has a box for both names; the count after
        // the loop relies on this.
        rig->detail.set_available_groups({club, team});
        rig->select(0);
        rig->flow->toggle_edit_mode();
        QVERIFY(rig->detail.is_edit_mode());
        // The user's own form: a note typed, the group card's group (un)ticked, the club ticked.
        const EditFormWidgets& form = rig->detail.edit_form();
        qobject_cast<QPlainTextEdit*>(form.edit_notes->editor())->setPlainText(QStringLiteral("Notiz 0142"));
        // Without this count the loop would pass quietly if the form had no box for one of the
        // groups.
        int boxes_set = 0;
        for (const QPointer<QCheckBox>& box : form.group_checkboxes) {
            if (box->text() == team || box->text() == club) {
                QCOMPARE(box->isChecked(), box->text() == team && member_before);
                // The club is ticked in every row. The team's box gets the row's value: "untick"
                // starts checked and ends unchecked, "tick" the other way round.
                box->setChecked(box->text() == club || ticked);
                ++boxes_set;
            }
        }
        QCOMPARE(boxes_set, 2);

        QByteArray served;  // the group card as the GET before the PUT gave it
        QByteArray sent;    // what was PUT there
        // Set after the editor has opened, so only clients made for the save are watched. The
        // lambdas hold references to locals of this function, which is enough because the save
        // below runs and ends within it.
        rig->on_client = [&](CardDAVClient& client) {
            client.on_exchange = [&](const QString& method, const QString& url, const QByteArray& body,
                                     const HttpResponse& response) {
                if (url != group_url)
                    return;
                if (method == QLatin1String("GET")) {
                    // A later GET overwrites an earlier one, so this ends up as the text on which
                    // the PUT was based.
                    served = response.body;
                    // Runs between the workflow's read of the group card and its write. The extra
                    // NOTE gives the card a new ETag, so the If-Match taken from the GET no longer
                    // fits and the server answers 412. replace() works in place, hence the copy of
                    // group_card.
                    if (card_changed_meanwhile)  // another client wins the race to the group card
                        rad_->put_card(group_url,
                                       QString(group_card)
                                           .replace(QStringLiteral("FN:"), QStringLiteral("NOTE:x\r\nFN:")));
                } else if (method == QLatin1String("PUT")) {
                    // Recorded whatever the answer was, so the body can be checked in the refused
                    // case too.
                    sent = body;
                }
            };
        };
        rig->flow->save_current_contact();

        QCOMPARE(rig->status, en("save_success"));  // the contact's own save stays in every case
        const QString contact_card = QString::fromUtf8(rad_->request("GET", card_url(uid)).body);
        QVERIFY(contact_card.contains(QStringLiteral("0142")));
        // The group card's group is never a CATEGORIES value; the ordinary group is one.
        const QStringList categories = parse_vcard(contact_card).groups;
        QVERIFY2(!categories.contains(team), qPrintable(contact_card));
        QVERIFY2(categories.contains(club), qPrintable(contact_card));
        QVERIFY(!served.isEmpty());
        const QString before_text = QString::fromUtf8(served);
        // Derived from the served text and not from group_card, because the server may store a
        // card in its own form. A tick puts the member line directly before END:VCARD; an untick
        // takes out exactly that line.
        const QString expected =
            ticked ? QString(before_text)
                         .replace(QStringLiteral("END:VCARD"), member_line + QStringLiteral("END:VCARD"))
                   : QString(before_text).remove(member_line);
        // Guards the test itself: if the served card wrote the member line in another way,
        // remove() would find nothing and the comparison below would demand an unchanged card.
        QVERIFY(expected != before_text);
        QCOMPARE(QString::fromUtf8(sent), expected);
        CardDAVClient reader(rad_->base_url(), rad_->username(), rad_->password());
        reader.trust_addressbooks({rad_->book_url()});
        const ContactPtr on_server = reader.fetch_contact_by_href(group_url);
        QVERIFY(on_server->member_uids.contains(QStringLiteral("someone-else")));
        // After the 412 the server keeps the old membership. In the third row the box was
        // unticked, yet the contact is still a member: member_before is true, so member_now is
        // true.
        const bool member_now = card_changed_meanwhile ? member_before : ticked;
        QCOMPARE(on_server->member_uids.contains(uid), member_now);
        // The local record follows what the server holds, not what was ticked, so the pane does
        // not claim a change that was refused.
        QCOMPARE(rig->current->groups.contains(team), member_now);
        QCOMPARE(rig->store.all_contacts().front(), rig->current);
        if (card_changed_meanwhile) {
            QCOMPARE(rig->count("warning"), 1);
            QCOMPARE(rig->boxes->boxes[0].title, en("group_card_failed_title"));
            // The message names the group before the reason, for example "Team card-9:
            // Serverfehler 412".
            QVERIFY2(rig->boxes->boxes[0].text.contains(team + QStringLiteral(": Serverfehler 412")),
                     qPrintable(rig->boxes->boxes[0].text));
        } else {
            QVERIFY2(rig->boxes->boxes.isEmpty(), qPrintable(rig->boxes->boxes.value(0).text));
        }
    }

    void create_goes_into_the_right_book_data() {
        QTest::addColumn<bool>("group_on_second_book");
        QTest::newRow("all contacts: first book") << false;
        QTest::newRow("book selected: that book") << true;
    }
    // The selected group decides the book: a group named like a book sends the new contact there,
    // "all contacts" means the first one. The test follows the contact from the local record,
    // which has no href, to the card on the server.
    void create_goes_into_the_right_book() {
        QFETCH(bool, group_on_second_book);
        // A new path for each row; the display name "Arbeit" is what the rig's group is matched
        // with, and it may repeat.
        const QString second =
            rad_->make_book(QStringLiteral("work%1").arg(++serial_), QStringLiteral("Arbeit"));
        QVERIFY(!second.isEmpty());
        auto rig = rad_rig();
        rig->set_books({AddressBookRecord(QStringLiteral("Kontakte"), rad_->book_url(), {}),
                        AddressBookRecord(QStringLiteral("Arbeit"), second, {})});
        if (group_on_second_book)
            rig->group = QStringLiteral("Arbeit");
        rig->flow->new_contact();
        QVERIFY(rig->detail.is_edit_mode());
        const ContactPtr fresh = rig->current;
        QCOMPARE(rig->store.all_contacts().front(), fresh);
        QVERIFY(fresh->href.isEmpty());
        // The uid is made locally, as a random UUID, before any server is asked. It has to be
        // unique by itself because the card's URL is formed from it.
        QCOMPARE(QUuid::fromString(fresh->uid).version(), QUuid::Random);
        const QString book = group_on_second_book ? QStringLiteral("Arbeit") : QStringLiteral("Kontakte");
        const QString book_url = group_on_second_book ? second : rad_->book_url();
        QCOMPARE(fresh->addressbook_name, book);
        // The new contact carries its book's name as a group from the start, and the check after
        // the save expects that name to stay in first place.
        QCOMPARE(fresh->groups, QStringList{book});
        QCOMPARE(rig->status, en("new_contact_success"));
        rig->type_phone(QStringLiteral("+49 30 1234"));
        rig->flow->save_current_contact();
        QVERIFY2(rig->boxes->boxes.isEmpty(), qPrintable(rig->boxes->boxes.value(0).text));
        // The card's address is the book's URL, the uid and ".vcf"; the book URL must therefore
        // end in a slash.
        const QString url = book_url + fresh->uid + QStringLiteral(".vcf");
        QCOMPARE(rig->current->href, url);
        QCOMPARE(rig->current->etag.toUtf8(), rad_->etag_of(url));
        QCOMPARE(rig->current->groups.value(0), book);
        QVERIFY(QString::fromUtf8(rad_->request("GET", url).body).contains(QStringLiteral("+49 30 1234")));
        // A second PUT of the same uid is refused: the create used If-None-Match: *.
        CardDAVClient client(rad_->base_url(), rad_->username(), rad_->password());
        client.trust_addressbooks({book_url});
        QVERIFY_THROWS_EXCEPTION(std::exception, client.create_contact(book_url, *rig->current));
        const int book_index = group_on_second_book ? 1 : 0;
        // Both books started without contacts in the rig, even if the server's book holds cards of
        // other tests, so the list must consist of this one record.
        QCOMPARE(rig->store.addressbooks()[book_index].contacts, ContactList{rig->current});
        QVERIFY(*rig->cached().front() == *rig->current);
    }

    // The question is answered with yes by default. The card disappears from the server, the flat
    // list and the book, and the workflow clears the selection through its signal.
    void delete_with_if_match() {
        auto rig = rad_rig();
        const QString uid = fresh_uid();
        QVERIFY(put_and_load(*rig, uid, make_card(uid, QStringLiteral("Barbara"), QStringLiteral("Liskov"))));
        rig->flow->delete_current_contact();
        QCOMPARE(rig->boxes->boxes.size(), 1);
        QCOMPARE(rig->boxes->boxes[0].kind, QStringLiteral("question"));
        QCOMPARE(rad_->request("GET", card_url(uid)).status, 404);
        QVERIFY(rig->store.all_contacts().isEmpty() && rig->store.addressbooks()[0].contacts.isEmpty());
        QVERIFY(!rig->current);
        QCOMPARE(rig->status, en("delete_success"));
        QVERIFY(rig->cache_written());
    }

    // The record still has the old ETag, so the server refuses the delete with 412. Nothing local
    // may change then: same list, same selected object, and no cache file, which shows that the
    // workflow stopped before touching the store.
    void delete_of_card_changed_elsewhere_keeps_it() {
        auto rig = rad_rig();
        const QString uid = fresh_uid();
        const ContactPtr record =
            put_and_load(*rig, uid, make_card(uid, QStringLiteral("Ken"), QStringLiteral("Thompson")));
        QVERIFY(record);
        QCOMPARE(
            rad_->put_card(card_url(uid), make_card(uid, QStringLiteral("Ken"), QStringLiteral("T."))) / 100,
            2);
        rig->flow->delete_current_contact();
        QCOMPARE(rig->count("critical"), 1);
        QCOMPARE(rig->boxes->boxes.last().title, en("delete_failed_title"));
        QVERIFY(rig->boxes->boxes.last().text.startsWith(QStringLiteral("Serverfehler 412")));
        QVERIFY(rig->boxes->boxes.last().wait_cursor);
        QCOMPARE(rad_->request("GET", card_url(uid)).status, 200);
        QCOMPARE(rig->store.all_contacts(), ContactList{record});
        QCOMPARE(rig->current, record);
        QVERIFY(!rig->cache_written());
    }

    // The name tests text on the way in, the organization text on the way out, and the photo
    // binary data both ways.
    void umlauts_and_photo_round_trip() {
        auto rig = rad_rig();
        const QString uid = fresh_uid();
        QVERIFY(put_and_load(*rig, uid,
                             make_card(uid, QStringLiteral("J\u00fcrgen"), QStringLiteral("M\u00fcller"))));
        QCOMPARE(rig->current->last_name, QStringLiteral("M\u00fcller"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 88);
        const QString photo = QString::fromLatin1(jpeg.toBase64());
        rig->flow->toggle_edit_mode();
        rig->flow->set_form(
            [photo](const ContactRecord& source) {
                auto edited = make_contact(source);
                edited->organization = QStringLiteral("Stra\u00dfenbau \u00c4rger GmbH");
                edited->photo_b64 = photo;
                // Passes true where type_phone passes false; this is the edit that replaces the
                // photo.
                edited->raw_vcard = resave_vcard(*edited, source, true);
                return edited;
            },
            {});
        rig->flow->save_current_contact();
        QVERIFY2(rig->boxes->boxes.isEmpty(), qPrintable(rig->boxes->boxes.value(0).text));
        const QString after = QString::fromUtf8(rad_->request("GET", card_url(uid)).body);
        QVERIFY(after.contains(QStringLiteral("Stra\u00dfenbau \u00c4rger GmbH")));
        QCOMPARE(rig->current->organization, QStringLiteral("Stra\u00dfenbau \u00c4rger GmbH"));
        QCOMPARE(rig->current->last_name, QStringLiteral("M\u00fcller"));
        // Decoded before comparing, so the test is about the picture's bytes and not about how the
        // base64 text is laid out.
        QCOMPARE(QByteArray::fromBase64(rig->current->photo_b64.toLatin1()), jpeg);
    }

    // --- the scripted server

    void fake_412_between_check_and_put_keeps_the_form() {
        FakeHttpServer srv;
        QString why;
        QVERIFY2(srv.start(&why), qPrintable(why));
        Rig rig(srv.url(QStringLiteral("/")), QStringLiteral("u"), QStringLiteral("p"));
        const ContactPtr c = show_one_card(rig, srv, QStringLiteral("x1"), QStringLiteral("Kept"));
        // The same answer serves both the check on opening the editor and the one made before the
        // save.
        srv.on(QStringLiteral("/book/x1.vcf"), FakeAnswer::xml(207, propfind_etag("/book/x1.vcf", "\"e1\"")),
               QStringLiteral("PROPFIND"));
        srv.on(QStringLiteral("/book/x1.vcf"), FakeAnswer::empty(412), QStringLiteral("PUT"));
        rig.flow->toggle_edit_mode();
        rig.type_phone(QStringLiteral("+1 222"));
        rig.flow->save_current_contact();
        QCOMPARE(rig.count("critical"), 1);
        QVERIFY(rig.boxes->boxes[0].text.startsWith(QStringLiteral("Serverfehler 412")));
        QCOMPARE(rig.status, en("save_failed_status"));
        QVERIFY(rig.detail.is_edit_mode());
        QCOMPARE(rig.current, c);
        QVERIFY(c->phones.isEmpty());
        const FakeRequest put = srv.last_request();
        // The PUT being the last request shows that nothing was fetched or sent again after the
        // refusal.
        QCOMPARE(put.method, QStringLiteral("PUT"));
        QCOMPARE(put.header("If-Match"), QByteArray("\"e1\""));
        // The form is still there: a second save sends again.
        srv.on(QStringLiteral("/book/x1.vcf"), FakeAnswer::empty(204).header("ETag", "\"e2\""),
               QStringLiteral("PUT"));
        srv.on(QStringLiteral("/book/x1.vcf"), card_answer(c->raw_vcard, "\"e2\""), QStringLiteral("GET"));
        rig.flow->save_current_contact();
        QCOMPARE(rig.status, en("save_success"));
        QCOMPARE(rig.current->etag, QStringLiteral("\"e2\""));
    }

    // A save that the server redirects to another origin is no save: nothing is sent there and
    // the typed values stay in the form.
    void fake_save_redirected_elsewhere_keeps_the_form() {
        FakeHttpServer srv;
        FakeHttpServer elsewhere;
        QString why;
        QVERIFY2(srv.start(&why), qPrintable(why));
        QVERIFY2(elsewhere.start(&why), qPrintable(why));
        // The other server would accept anything with 201 and an ETag. If the PUT did arrive there
        // the save would seem to have worked, so the failure below comes from the client's refusal
        // to follow.
        elsewhere.set_default(FakeAnswer::empty(201).header("ETag", "\"x\""));
        Rig rig(srv.url(QStringLiteral("/")), QStringLiteral("u"), QStringLiteral("p"));
        const ContactPtr c = show_one_card(rig, srv, QStringLiteral("x1"), QStringLiteral("Kept"));
        srv.on(QStringLiteral("/book/x1.vcf"), FakeAnswer::xml(207, propfind_etag("/book/x1.vcf", "\"e1\"")),
               QStringLiteral("PROPFIND"));
        srv.on(QStringLiteral("/book/x1.vcf"),
               FakeAnswer::redirect(307, elsewhere.url(QStringLiteral("/book/x1.vcf")).toUtf8()),
               QStringLiteral("PUT"));
        rig.flow->toggle_edit_mode();
        rig.type_phone(QStringLiteral("+1 222"));
        rig.flow->save_current_contact();
        QCOMPARE(rig.count("critical"), 1);
        QCOMPARE(rig.boxes->boxes[0].text,
                 QStringLiteral("Der Server hat das Speichern nach %1 umgeleitet; es "
                                "wurde nichts gespeichert.")
                     .arg(elsewhere.url(QStringLiteral("/book/x1.vcf"))));
        QCOMPARE(rig.status, en("save_failed_status"));
        QVERIFY(rig.detail.is_edit_mode());
        QCOMPARE(rig.current, c);
        QVERIFY(c->phones.isEmpty());
        QVERIFY(elsewhere.requests().isEmpty());
    }

    // A PUT answer without ETag, a failing PROPFIND after it and a failing GET: the edited values
    // with an empty ETag are what memory and cache keep.
    void fake_put_without_etag_and_failing_reads() {
        FakeHttpServer srv;
        QString why;
        QVERIFY2(srv.start(&why), qPrintable(why));
        Rig rig(srv.url(QStringLiteral("/")), QStringLiteral("u"), QStringLiteral("p"));
        const ContactPtr c = show_one_card(rig, srv, QStringLiteral("x2"));
        // The three PROPFIND answers are used in turn: opening the editor, the check before the
        // save, and the question for the new ETag after a PUT that named none. One more or one
        // fewer request before the PUT would shift them.
        srv.on_sequence(
            QStringLiteral("/book/x2.vcf"),
            {FakeAnswer::xml(207, propfind_etag("/book/x2.vcf", "\"e1\"")),
             FakeAnswer::xml(207, propfind_etag("/book/x2.vcf", "\"e1\"")), FakeAnswer::empty(500)},
            QStringLiteral("PROPFIND"));
        srv.on(QStringLiteral("/book/x2.vcf"), FakeAnswer::empty(204), QStringLiteral("PUT"));
        srv.on(QStringLiteral("/book/x2.vcf"), FakeAnswer::empty(500), QStringLiteral("GET"));
        rig.flow->toggle_edit_mode();
        rig.type_phone(QStringLiteral("+1 333"));
        rig.flow->save_current_contact();
        QVERIFY2(rig.boxes->boxes.isEmpty(), qPrintable(rig.boxes->boxes.value(0).text));
        QCOMPARE(rig.status, en("save_success"));
        QVERIFY(rig.current->etag.isEmpty());
        QCOMPARE(rig.current->phones.value(0).value, QStringLiteral("+1 333"));
        QCOMPARE(rig.store.all_contacts().front(), rig.current);
        QCOMPARE(rig.cached().front()->phones.value(0).value, QStringLiteral("+1 333"));
        QVERIFY(!rig.current->raw_vcard.isEmpty());
    }

    // The GET returns the card text built before the edit, which has no photo, as from a server
    // that accepts a card and leaves the picture out. The ETag is taken from the server, the photo
    // from the form, and the cache gets both.
    void fake_server_dropping_the_photo_keeps_it_locally() {
        FakeHttpServer srv;
        QString why;
        QVERIFY2(srv.start(&why), qPrintable(why));
        Rig rig(srv.url(QStringLiteral("/")), QStringLiteral("u"), QStringLiteral("p"));
        const ContactPtr c = show_one_card(rig, srv, QStringLiteral("x3"), QStringLiteral("Pic"));
        srv.on(QStringLiteral("/book/x3.vcf"), FakeAnswer::xml(207, propfind_etag("/book/x3.vcf", "\"e1\"")),
               QStringLiteral("PROPFIND"));
        srv.on(QStringLiteral("/book/x3.vcf"), FakeAnswer::empty(204).header("ETag", "\"e2\""),
               QStringLiteral("PUT"));
        srv.on(QStringLiteral("/book/x3.vcf"), card_answer(c->raw_vcard, "\"e2\""), QStringLiteral("GET"));
        rig.flow->toggle_edit_mode();
        rig.flow->set_form(
            [](const ContactRecord& source) {
                auto edited = make_contact(source);
                edited->photo_b64 = QStringLiteral("AAAA");
                edited->raw_vcard = build_vcard(*edited);
                return edited;
            },
            {});
        rig.flow->save_current_contact();
        QCOMPARE(rig.current->photo_b64, QStringLiteral("AAAA"));
        QCOMPARE(rig.current->etag, QStringLiteral("\"e2\""));
        QCOMPARE(rig.cached().front()->photo_b64, QStringLiteral("AAAA"));
    }

    // The answer says that the card exists and has no ETag to report. That is no sign of a change,
    // so the editor opens; the single request shows that no reload was tried.
    void fake_propfind_without_getetag_opens_editor() {
        FakeHttpServer srv;
        QString why;
        QVERIFY2(srv.start(&why), qPrintable(why));
        Rig rig(srv.url(QStringLiteral("/")), QStringLiteral("u"), QStringLiteral("p"));
        auto c = make_contact({});
        c->uid = QStringLiteral("x4");
        c->href = srv.url(QStringLiteral("/book/x4.vcf"));
        c->etag = QStringLiteral("\"e1\"");
        rig.set_books({AddressBookRecord(QStringLiteral("B"), srv.url(QStringLiteral("/book/")), {c})});
        rig.select(0);
        srv.on(QStringLiteral("/book/x4.vcf"), FakeAnswer::xml(207, propfind_etag("/book/x4.vcf", "")),
               QStringLiteral("PROPFIND"));
        rig.flow->toggle_edit_mode();
        QVERIFY(rig.detail.is_edit_mode());
        QCOMPARE(rig.current, c);
        QCOMPARE(srv.requests().size(), 1);
        QVERIFY(rig.boxes->boxes.isEmpty());
    }

    // After the server took the save or the delete, a cache failure is reported on its own.
    void cache_failure_after_server_accepted() {
        FakeHttpServer srv;
        QString why;
        QVERIFY2(srv.start(&why), qPrintable(why));
        Rig rig(srv.url(QStringLiteral("/")), QStringLiteral("u"), QStringLiteral("p"));
        auto c = make_contact({});
        c->uid = QStringLiteral("x5");
        c->href = srv.url(QStringLiteral("/book/x5.vcf"));
        c->etag = QStringLiteral("\"e1\"");
        c->raw_vcard = build_vcard(*c);
        rig.set_books({AddressBookRecord(QStringLiteral("B"), srv.url(QStringLiteral("/book/")), {c})});
        rig.select(0);
        srv.on(QStringLiteral("/book/x5.vcf"), FakeAnswer::xml(207, propfind_etag("/book/x5.vcf", "\"e1\"")),
               QStringLiteral("PROPFIND"));
        srv.on(QStringLiteral("/book/x5.vcf"), FakeAnswer::empty(204).header("ETag", "\"e2\""),
               QStringLiteral("PUT"));
        // With the read-back failing, the new record has to come from the edited values, which is
        // why the typed number is expected below.
        srv.on(QStringLiteral("/book/x5.vcf"), FakeAnswer::empty(500), QStringLiteral("GET"));
        srv.on(QStringLiteral("/book/x5.vcf"), FakeAnswer::empty(204), QStringLiteral("DELETE"));
        // Must come before the save; the first write of the cache is the one that has to fail.
        rig.fail_cache_writes();
        rig.flow->toggle_edit_mode();
        rig.type_phone(QStringLiteral("+1 444"));
        rig.flow->save_current_contact();
        QCOMPARE(rig.boxes->boxes.size(), 1);
        QCOMPARE(rig.boxes->boxes[0].kind, QStringLiteral("warning"));
        // The reason (the cache file's folder is missing) follows the text.
        const QString saved_prefix =
            QStringLiteral("Saved on the server; the local cache could not be written: ");
        QVERIFY2(rig.boxes->boxes[0].text.startsWith(saved_prefix), qPrintable(rig.boxes->boxes[0].text));
        QVERIFY(rig.boxes->boxes[0].text.size() > saved_prefix.size());
        QVERIFY(rig.boxes->boxes[0].wait_cursor);
        QCOMPARE(rig.status, en("save_success"));
        QVERIFY(!rig.detail.is_edit_mode());  // views refreshed
        QCOMPARE(rig.current->phones.value(0).value, QStringLiteral("+1 444"));
        QCOMPARE(rig.detail.current_contact(), rig.current);

        // Emptied so that the indices below count from the delete: box 0 is its question, box 1
        // the warning about the cache.
        rig.boxes->boxes.clear();
        rig.flow->delete_current_contact();
        QCOMPARE(rig.boxes->boxes.size(), 2);
        const QString deleted_prefix =
            QStringLiteral("Deleted on the server; the local cache could not be written: ");
        QVERIFY2(rig.boxes->boxes[1].text.startsWith(deleted_prefix), qPrintable(rig.boxes->boxes[1].text));
        QVERIFY(rig.boxes->boxes[1].text.size() > deleted_prefix.size());
        QVERIFY(rig.store.all_contacts().isEmpty());
        // Rig's own handler does nothing without a current contact, so the pane does not owe its
        // emptiness to the test's wiring.
        QVERIFY(!rig.detail.current_contact());
        QCOMPARE(rig.status, en("delete_success"));
    }

    // --- window state seams

    void toggle_follows_the_view_after_a_read_only_refresh() {
        Rig rig(QStringLiteral("http://127.0.0.1:1"), QString(), QString());
        auto c = make_contact({});
        c->uid = QStringLiteral("n1");
        rig.set_books({AddressBookRecord(QStringLiteral("B"), QString(), {c})});
        rig.select(0);
        rig.flow->toggle_edit_mode();
        QVERIFY(rig.detail.is_edit_mode() && rig.sync.editor_open());
        rig.detail.show_contact(c, false);  // a list refresh shows the record read-only
        QVERIFY(!rig.sync.editor_open());
        rig.flow->toggle_edit_mode();  // what the user sees decides: the editor opens
        QVERIFY(rig.detail.is_edit_mode() && rig.sync.editor_open());
        QCOMPARE(rig.status, en("edit_mode_on"));
        rig.flow->toggle_edit_mode();
        QVERIFY(!rig.detail.is_edit_mode());
        QCOMPARE(rig.clients_made, 0);  // no href: no server check
    }

    // The current contact can vanish between the user's click and the action. Both actions must
    // then do nothing, without even asking.
    void save_and_delete_guard_a_cleared_contact() {
        Rig rig(QStringLiteral("http://127.0.0.1:1"), QString(), QString());
        auto c = make_contact({});
        c->uid = QStringLiteral("n2");
        c->href = QStringLiteral("http://127.0.0.1:1/B/n2.vcf");  // on the server: never dropped
        rig.set_books({AddressBookRecord(QStringLiteral("B"), QString(), {c})});
        rig.select(0);
        rig.flow->toggle_edit_mode();
        rig.current = nullptr;  // a full synchronisation started
        rig.flow->save_current_contact();
        rig.flow->delete_current_contact();
        QVERIFY(rig.boxes->boxes.isEmpty());
        QCOMPARE(rig.store.all_contacts().size(), 1);
        // Cleared while the question box is open: nothing is removed.
        rig.select(0);
        // The contact disappears after the question was put, yet the answer is still yes. The
        // delete must therefore ask for the current contact again after the box and not rely on
        // the one it saw before.
        rig.boxes->on_question = [&rig] { rig.current = nullptr; };
        rig.flow->delete_current_contact();
        QCOMPARE(rig.store.all_contacts().size(), 1);
        QVERIFY(!rig.cache_written());
    }

    // With no book there is no place for a new contact, so nothing is added and the selection
    // stays empty. Looking up a book for a record throws here instead of returning one, so callers
    // have to be ready for the exception.
    void new_contact_without_book_warns() {
        Rig rig(QStringLiteral("http://127.0.0.1:1"), QString(), QString());
        rig.flow->new_contact();
        QCOMPARE(rig.count("warning"), 1);
        QCOMPARE(rig.boxes->boxes[0].title, en("new_contact_title"));
        QCOMPARE(rig.boxes->boxes[0].text,
                 en("missing_data_text") + QStringLiteral("\n\nPlease log in and sync first."));
        QVERIFY(rig.store.all_contacts().isEmpty() && !rig.current);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, rig.flow->find_addressbook_for_contact(ContactRecord()));
    }

    // Through the window with a real client: New puts the contact on top in edit mode, Save
    // creates it on the server and shows the server's read-back.
    void window_new_contact_is_created_on_the_server() {
        WindowEnv env;
        QVERIFY(env.valid());
        const QByteArray cache = "{\"addressbooks\": [{\"name\": \"Kontakte\", \"href\": \"" +
                                 rad_->book_url().toUtf8() + "\", \"contacts\": []}]}";
        // Written before the window is made, because the window reads its cache while starting;
        // the check on the number of books confirms that it did.
        WindowEnv::write(env.cache_file(), cache);
        MainWindow w(QStringLiteral("en"), env.settings_file());
        QCOMPARE(w.store().addressbooks().size(), 1);
        auto owned_boxes = std::make_unique<EditorBoxes>();
        // Ownership goes to the window, so the plain pointer is taken first. It is good for as
        // long as the window keeps this notifier.
        EditorBoxes* boxes = owned_boxes.get();
        w.set_notifier(std::move(owned_boxes));
        EditorWorkflow& flow = w.editor();
        flow.set_credentials_check([] { return true; });
        const QString base = rad_->base_url(), user = rad_->username(), password = rad_->password();
        flow.set_client_factory(
            [base, user, password](bool) { return std::make_unique<CardDAVClient>(base, user, password); });
        w.new_contact();
        QVERIFY(w.current_contact());
        QCOMPARE(w.store().all_contacts().front(), w.current_contact());
        QVERIFY(w.is_edit_mode());
        QCOMPARE(w.statusBar()->currentMessage(), en("new_contact_success"));
        // Noted before the save, as the address where the card must appear is made from it.
        const QString uid = w.current_contact()->uid;
        flow.set_form(
            [](const ContactRecord& source) {
                auto edited = make_contact(source);
                // Emptied before build_vcard runs, so that no earlier display name goes into the
                // card beside the two name parts typed here.
                edited->display_name.clear();
                edited->first_name = QStringLiteral("Neue");
                edited->last_name = QStringLiteral("Person");
                edited->raw_vcard = build_vcard(*edited);
                return edited;
            },
            {});
        w.save_current_contact();
        QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->boxes.value(0).text));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        const QString url = rad_->book_url() + uid + QStringLiteral(".vcf");
        QVERIFY(w.current_contact());
        QCOMPARE(w.current_contact()->href, url);
        QCOMPARE(w.current_contact()->etag.toUtf8(), rad_->etag_of(url));
        QCOMPARE(w.current_contact()->last_name, QStringLiteral("Person"));
        QVERIFY(!w.is_edit_mode());
        QCOMPARE(w.statusBar()->currentMessage(), en("save_success"));
        QVERIFY(QString::fromUtf8(rad_->request("GET", url).body).contains(QStringLiteral("N:Person;Neue")));
    }

    // The window asks its stored account: "iCloud" in the reload box only for an iCloud server.
    void window_reload_box_names_the_server_data() {
        // The second row declares the loopback address to be an iCloud domain, so the scripted
        // server counts as an iCloud account without any outside connection.
        QTest::addColumn<QString>("icloud_domain");
        QTest::addColumn<QString>("text_key");
        QTest::newRow("own server") << QString() << QStringLiteral("save_conflict_text_server");
        QTest::newRow("an iCloud account")
            << QStringLiteral("127.0.0.1") << QStringLiteral("save_conflict_text");
    }

    void window_reload_box_names_the_server() {
        QFETCH(QString, icloud_domain);
        QFETCH(QString, text_key);
        FakeHttpServer srv;
        QString why;
        QVERIFY2(srv.start(&why), qPrintable(why));
        WindowEnv env;
        QVERIFY(env.valid());
        // The cached record carries "e1" and the server reports "e2", so the first toggle must
        // reload and show the box whose text is tested.
        ContactRecord r;
        r.uid = QStringLiteral("a");
        r.display_name = QStringLiteral("Anna");
        r.href = srv.url(QStringLiteral("/book/a.vcf"));
        r.etag = QStringLiteral("\"e1\"");
        r.addressbook_name = QStringLiteral("Kontakte");
        r.raw_vcard = build_vcard(r);
        write_cache_file(env.cache_file(),
                         {AddressBookRecord(QStringLiteral("Kontakte"), srv.url(QStringLiteral("/book/")),
                                            {make_contact(r)})},
                         QStringLiteral("en"));
        srv.on(QStringLiteral("/book/a.vcf"), FakeAnswer::xml(207, propfind_etag("/book/a.vcf", "\"e2\"")),
               QStringLiteral("PROPFIND"));
        srv.on(
            QStringLiteral("/book/a.vcf"),
            card_answer(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a\r\nFN:Anna B\r\nN:B;Anna;;;\r\n"
                                       "END:VCARD\r\n"),
                        "\"e2\""),
            QStringLiteral("GET"));
        // Changes a setting outside the window that later tests would see as well. The guard on
        // the next line puts it back even when a failed check leaves the function early.
        set_icloud_domain(icloud_domain);
        const auto reset = qScopeGuard([] { set_icloud_domain(QString()); });
        MainWindow w(QStringLiteral("en"), env.settings_file());
        w.save_credentials(srv.url(QStringLiteral("/")), QStringLiteral("u"), QStringLiteral("p"));
        // The editor exists before the boxes are set: it follows the window's new ones.
        w.editor();
        auto boxes = std::make_unique<RecordingNotifier>();
        // Moving the unique_ptr hands over ownership and leaves the object where it is, so the
        // reference stays good while the window keeps this notifier.
        RecordingNotifier& recorded = *boxes;
        w.set_notifier(std::move(boxes));
        // Nothing was selected by the test: the window has picked its one cached contact by
        // itself, and toggling relies on that.
        QCOMPARE(w.current_contact()->uid, QStringLiteral("a"));
        w.toggle_edit_mode();
        QVERIFY(!w.is_edit_mode());
        QCOMPARE(recorded.messages.size(), 1);
        QCOMPARE(recorded.messages[0].text, en(qPrintable(text_key)));
        QCOMPARE(w.current_contact()->display_name, QStringLiteral("Anna B"));
    }

    // Server answers and typed values can contain markup. A box that guessed the format would
    // render "<b>" as bold, so the message box must be told to show plain text.
    void message_boxes_are_plain_text() {
        MessageBoxNotifier notifier;
        QString seen_detail;
        // Starts with a value other than the expected one, so the test fails if no visible box is
        // found.
        Qt::TextFormat format = Qt::AutoText;
        // Queued before the call below, which blocks until the box is closed. The timer fires in
        // the box's own event loop, reads what is needed and accepts the box; without that accept
        // the call would not return.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    format = box->textFormat();
                    seen_detail = box->detailedText();
                    box->accept();
                }
            }
        });
        notifier.warning(nullptr, QStringLiteral("T"), QStringLiteral("<b>Serverfehler 500</b>"),
                         QStringLiteral("<i>typed</i>"));
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(seen_detail, QStringLiteral("<i>typed</i>"));
    }

    // A group that only a group card gives (the contact's own card names none) survives a
    // save and a reload of that one card, which read back no groups from the server.
    void group_card_membership_survives_save_and_reload() {
        auto rig = rad_rig();
        const QString uid = fresh_uid();
        const QString group_uid = fresh_uid();
        const QString group = QStringLiteral("Laufgruppe ") + group_uid;
        const QStringList tel = {QStringLiteral("TEL;type=CELL:+49 170 1111111")};
        QCOMPARE(rad_->put_card(card_url(uid),
                                make_card(uid, QStringLiteral("Edsger"), QStringLiteral("Dijkstra"), tel)) /
                     100,
                 2);
        const QString group_card = QStringList{QStringLiteral("BEGIN:VCARD"),
                                               QStringLiteral("VERSION:3.0"),
                                               QStringLiteral("UID:") + group_uid,
                                               QStringLiteral("N:") + group,
                                               QStringLiteral("FN:") + group,
                                               QStringLiteral("X-ADDRESSBOOKSERVER-KIND:group"),
                                               QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:") + uid,
                                               QStringLiteral("END:VCARD")}
                                       .join(QStringLiteral("\r\n")) +
                                   QStringLiteral("\r\n");
        QCOMPARE(rad_->put_card(card_url(group_uid), group_card) / 100, 2);

        CardDAVClient client(rad_->base_url(), rad_->username(), rad_->password());
        // A full synchronisation is used because it reads the group card as well; put_and_load
        // fetches one contact and would leave groups without this name.
        rig->set_books(client.sync_all());
        const ContactList all = rig->store.all_contacts();
        // Searched by uid, as the shared book also holds cards left by other tests and the
        // position is not known.
        const auto it =
            std::find_if(all.cbegin(), all.cend(), [&](const ContactPtr& c) { return c->uid == uid; });
        QVERIFY(it != all.cend());
        rig->current = *it;
        rig->detail.show_contact(rig->current, false);
        QVERIFY2(rig->current->groups.contains(group), qPrintable(rig->current->groups.join(u',')));

        // Save an edited number: the card read back names no group.
        rig->flow->toggle_edit_mode();
        QVERIFY(rig->detail.is_edit_mode());
        rig->type_phone(QStringLiteral("+49 170 2222222"));
        rig->flow->save_current_contact();
        QVERIFY2(rig->boxes->boxes.isEmpty(), qPrintable(rig->boxes->boxes.value(0).text));
        QVERIFY(rad_->request("GET", card_url(uid)).body.contains("+49 170 2222222"));
        QCOMPARE(rig->current->phones.value(0).value, QStringLiteral("+49 170 2222222"));
        // The group is still there although the contact's own card, just read back, does not name
        // it.
        QVERIFY2(rig->current->groups.contains(group), qPrintable(rig->current->groups.join(u',')));

        // Changed elsewhere: opening the editor reloads the card alone.
        QCOMPARE(rad_->put_card(card_url(uid), make_card(uid, QStringLiteral("Edsger W."),
                                                         QStringLiteral("Dijkstra"), tel)) /
                     100,
                 2);
        rig->flow->toggle_edit_mode();
        QVERIFY(!rig->detail.is_edit_mode());
        QCOMPARE(rig->current->first_name, QStringLiteral("Edsger W."));
        QVERIFY2(rig->current->groups.contains(group), qPrintable(rig->current->groups.join(u',')));
        // The group has to reach the cache file too; otherwise it would be lost at the next start
        // even though the pane shows it now.
        QVERIFY(rig->cached_as_current());

        // Leave the shared book as the other tests expect it.
        QCOMPARE(rad_->request("DELETE", card_url(group_uid)).status / 100, 2);
        QCOMPARE(rad_->request("DELETE", card_url(uid)).status / 100, 2);
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// below it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstEditorWorkflow)
#include "tst_editor_workflow.moc"
