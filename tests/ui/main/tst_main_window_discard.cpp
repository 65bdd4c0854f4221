// Leaving a form that holds changes: a row click, a search keystroke, a group click, a
// language switch or a full synchronisation ask first. "Keep editing" leaves the form and
// the selection as they were; "Discard" lets the action go on, and a new contact that was
// never saved leaves the lists.
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <algorithm>

#include "sync/cache.h"
#include "sync/contact_store.h"
#include "tests/support/recording_notifier.h"
#include "tests/support/window_env.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/detail/editor_rows.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"
#include "window_sync_seams.h"

using namespace quillon;
using quillon::test::find_child;

namespace {

// A real main window runs on a cache of three contacts, and the tests bring changes into its edit
// form and set off the actions that would close it. The fixture puts a gated server behind the
// synchronisation and, unless told otherwise, swaps the window's message boxes for a recorder that
// answers at once with a preset choice. The checks then compare form, selection, store and shown
// list, in places again after the event loop has run, since item views finish a click late. Tests
// without the recorder answer the real modal box from a timer that is armed beforehand.
const QString BOOK_HREF = QStringLiteral("http://127.0.0.1:9/u/book/");

ContactPtr person(const QString& uid, const QString& first, const QString& last,
                  const QStringList& groups = {}) {
    ContactRecord r;
    r.uid = uid;
    r.first_name = first;
    r.last_name = last;
    r.display_name = first + QLatin1Char(' ') + last;
    r.href = BOOK_HREF + uid + QStringLiteral(".vcf");
    r.etag = QStringLiteral("\"1\"");
    r.addressbook_name = QStringLiteral("Kontakte");
    r.groups = QStringList{QStringLiteral("Kontakte")} + groups;
    return make_contact(r);
}

// Anna alone is in Freunde, so choosing that group leaves one row; the counts below rely on it.
AddressBookList people() {
    return {AddressBookRecord(QStringLiteral("Kontakte"), BOOK_HREF,
                              {person(QStringLiteral("a"), QStringLiteral("Anna"), QStringLiteral("Alt"),
                                      {QStringLiteral("Freunde")}),
                               person(QStringLiteral("b"), QStringLiteral("Bert"), QStringLiteral("Berg")),
                               person(QStringLiteral("c"), QStringLiteral("Carl"), QStringLiteral("Cole"))})};
}

ContactDetailWidget* detail(MainWindow& w) {
    return find_child<ContactDetailWidget>(w, "ContactsDetail");
}

// Gives null when the form has no first-name row or its editor is not a line edit.
QLineEdit* first_name_field(MainWindow& w) {
    const EditFormWidgets& form = detail(w)->edit_form();
    return form.edit_first_name ? qobject_cast<QLineEdit*>(form.edit_first_name->editor()) : nullptr;
}

// Asks the store and not the shown list, so a search or group filter has no say in the answer.
bool listed(const MainWindow& w, const ContactPtr& contact) {
    return std::find(w.store().all_contacts().cbegin(), w.store().all_contacts().cend(), contact) !=
           w.store().all_contacts().cend();
}

QStringList list_texts(MainWindow& w) {
    auto* list = find_child<ListPanel>(w, "ContactList");
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The window with three cached contacts, a scripted server and recorded boxes.
struct Fixture {
    test::WindowEnv env;
    test::ScriptedServer server;  // outlives the window and its worker
    std::unique_ptr<MainWindow> w;
    // Borrowed: the window owns the recorder, so the pointer is good while w lives, and it stays
    // null when nothing is recorded.
    RecordingNotifier* boxes = nullptr;

    explicit Fixture(const QString& lang, bool record = true) {
        // The cache has to be on disk before the window is built, as the window takes its first
        // contacts from it.
        write_cache_file(env.cache_file(), people(), lang);
        w = std::make_unique<MainWindow>(lang, env.settings_file());
        // Holds a synchronisation at the server until release is set, so a test can look at the
        // window while it is running.
        server.gated = true;
        server.books = people();
        test::use_scripted_server(*w, server);
        if (record) {
            auto notifier = std::make_unique<RecordingNotifier>();
            boxes = notifier.get();
            w->set_notifier(std::move(notifier));
        }
    }
    ~Fixture() {
        // Opens the gate first, so a worker still waiting there can finish, and then ends the
        // window while the server exists.
        server.release = true;
        w.reset();
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
};

// The actions that close the form.
void trigger(MainWindow& w, const QString& what) {
    auto* list = find_child<ListPanel>(w, "ContactList");
    if (what == QLatin1String("row")) {
        // A mouse click on another row: currentItemChanged, then itemClicked.
        QListWidgetItem* other = list->item(list->currentRow() == 0 ? 1 : 0);
        list->setCurrentItem(other);
        w.on_contact_item_clicked(other);
    } else if (what == QLatin1String("mouse on a row")) {
        // The press changes the current row and goes on selecting it once the slot returns.
        QListWidgetItem* other = list->item(list->currentRow() == 0 ? 1 : 0);
        // Real mouse events run the view's whole press and release handling, which the direct
        // calls of the "row" action leave out.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(other).center());
    } else if (what == QLatin1String("mouse on a group")) {
        auto* groups = find_child<ListPanel>(w, "GroupList");
        // The row text goes on with a count, so the name is matched as a prefix.
        QListWidgetItem* row = groups->findItems(QStringLiteral("Freunde"), Qt::MatchStartsWith).value(0);
        QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, groups->visualItemRect(row).center());
    } else if (what == QLatin1String("search")) {
        QTest::keyClicks(find_child<QLineEdit>(w, "SearchFilterEdit"), QStringLiteral("e"));
    } else if (what == QLatin1String("group")) {
        auto* groups = find_child<ListPanel>(w, "GroupList");
        groups->setCurrentItem(groups->findItems(QStringLiteral("Freunde"), Qt::MatchStartsWith).value(0));
    } else if (what == QLatin1String("language")) {
        w.change_language(QStringLiteral("de"));
    } else if (what == QLatin1String("full sync")) {
        w.force_sync_contacts();
    }
}

}  // namespace

class TstMainWindowDiscard : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void closing_a_changed_form_asks_data();
    void closing_a_changed_form_asks();
    void an_untouched_form_closes_without_a_question();
    void cancel_drops_an_unsaved_new_contact();
    void no_stale_row_shows_while_a_box_is_open();
    void the_real_box_and_a_result_that_waits_data();
    void the_real_box_and_a_result_that_waits();
};

void TstMainWindowDiscard::closing_a_changed_form_asks_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("fresh");  // a new contact, never saved
    QTest::addColumn<bool>("discard");
    // Seven actions, two kinds of contact and two answers make 28 rows.
    for (const char* what :
         {"row", "mouse on a row", "search", "group", "mouse on a group", "language", "full sync"}) {
        for (const bool fresh : {false, true}) {
            for (const bool discard : {false, true}) {
                QTest::addRow("%s, %s, %s", what, fresh ? "new contact" : "stored contact",
                              discard ? "discard" : "keep editing")
                    << QString::fromLatin1(what) << fresh << discard;
            }
        }
    }
}

void TstMainWindowDiscard::closing_a_changed_form_asks() {
    QFETCH(QString, what);
    QFETCH(bool, fresh);
    QFETCH(bool, discard);
    Fixture f(QStringLiteral("en"));
    MainWindow& w = *f.w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* list = find_child<ListPanel>(w, "ContactList");
    auto* groups = find_child<ListPanel>(w, "GroupList");
    if (fresh)
        w.new_contact();
    else
        w.toggle_edit_mode();
    QVERIFY(w.is_edit_mode());
    // Kept before the action, because after a discard the window may show another contact or none.
    const ContactPtr edited = w.current_contact();
    const QString stored_first = edited->first_name;
    const int row_before = list->currentRow();
    const int group_row_before = groups->currentRow();
    QVERIFY(first_name_field(w));
    QTest::keyClicks(first_name_field(w), QStringLiteral("xy"));
    const QString typed = first_name_field(w)->text();
    QVERIFY(detail(w)->has_unsaved_changes());

    // The answer has to be set before the action, which asks and continues within the one call.
    f.boxes->answer = discard;
    trigger(w, what);
    QCOMPARE(f.boxes->questions.size(), 1);
    QCOMPARE(f.boxes->questions[0].title, QStringLiteral("Unsaved changes"));
    QCOMPARE(f.boxes->questions[0].text, QStringLiteral("Discard the changes?"));
    // The recorder puts the two button texts into detail, act first and keep second.
    QCOMPARE(f.boxes->questions[0].detail, QStringLiteral("Discard|Keep editing"));
    QCOMPARE(edited->first_name, stored_first);  // nothing reaches the record either way

    if (!discard) {
        QVERIFY(w.is_edit_mode());
        QCOMPARE(detail(w)->current_contact(), edited);
        QCOMPARE(w.current_contact(), edited);
        QCOMPARE(first_name_field(w)->text(), typed);
        QCOMPARE(list->currentRow(), row_before);
        QCOMPARE(groups->currentRow(), group_row_before);
        QCOMPARE(find_child<QLineEdit>(w, "SearchFilterEdit")->text(), QString());
        QCOMPARE(w.current_group(), QStringLiteral("All Contacts"));
        QCOMPARE(w.language(), QStringLiteral("en"));
        QVERIFY(!w.is_sync_running());
        QVERIFY(listed(w, edited));
        // Lets posted events and zero-delay timers run; a late one that closed the form or dropped
        // the new contact would show here.
        QTest::qWait(1);
        QVERIFY(w.is_edit_mode() && listed(w, edited));
        QCOMPARE(f.boxes->questions.size(), 1);  // a click's second signal asks no more
        QCOMPARE(list->currentRow(), row_before);
        // Current row and selection are separate states of an item view: a press can have its
        // current row put back and still leave the clicked row selected.
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem*>{list->item(row_before)});
        QCOMPARE(groups->currentRow(), group_row_before);
        QCOMPARE(groups->selectedItems(), QList<QListWidgetItem*>{groups->item(group_row_before)});
        return;
    }
    QVERIFY(!w.is_edit_mode());
    // The gate is still shut, so a full synchronisation is seen running, with no contact shown.
    if (what == QLatin1String("full sync"))
        QVERIFY(w.is_sync_running() && !w.current_contact());
    else if (what == QLatin1String("language"))
        QCOMPARE(w.language(), QStringLiteral("de"));
    else if (what.contains(QLatin1String("group")))
        QCOMPARE(w.current_group(), QStringLiteral("Freunde"));
    else if (what == QLatin1String("search"))
        QCOMPARE(find_child<QLineEdit>(w, "SearchFilterEdit")->text(), QStringLiteral("e"));
    else
        QVERIFY(w.current_contact() != edited);
    if (fresh) {
        QVERIFY(!listed(w, edited));
        // Both texts are excluded because the language action ends in German. The check waits, as
        // the list may be refilled from the event loop.
        QTRY_VERIFY(!list_texts(w).contains(QStringLiteral("New contact")) &&
                    !list_texts(w).contains(QStringLiteral("Neuer Kontakt")));
        // Freunde holds Anna alone, which leaves one row for either group action; the others show
        // the three stored contacts.
        QCOMPARE(list_texts(w).size(), what.contains(QLatin1String("group")) ? 1 : 3);
        QTRY_VERIFY(w.statusBar()->currentMessage() != QStringLiteral("New contact created."));
    } else {
        // Discarding drops what was typed; the stored contact itself remains.
        QVERIFY(listed(w, edited));
    }
}

void TstMainWindowDiscard::an_untouched_form_closes_without_a_question() {
    Fixture f(QStringLiteral("en"));
    MainWindow& w = *f.w;
    w.toggle_edit_mode();
    QVERIFY(w.is_edit_mode() && !detail(w)->has_unsaved_changes());
    trigger(w, QStringLiteral("row"));
    QVERIFY(f.boxes->questions.isEmpty());
    QVERIFY(!w.is_edit_mode());

    // A typed change that is typed back is no change; a picked photo is one.
    w.toggle_edit_mode();
    // The answer goes from true back to false, so it comes from comparing contents and not from a
    // flag that the first key sets.
    QTest::keyClicks(first_name_field(w), QStringLiteral("z"));
    QVERIFY(detail(w)->has_unsaved_changes());
    QTest::keyClick(first_name_field(w), Qt::Key_Backspace);
    QVERIFY(!detail(w)->has_unsaved_changes());
    QPixmap red(40, 40);
    red.fill(Qt::red);
    detail(w)->_set_avatar_from_pixmap(red);
    QVERIFY(detail(w)->has_unsaved_changes());
}

void TstMainWindowDiscard::cancel_drops_an_unsaved_new_contact() {
    Fixture f(QStringLiteral("en"));
    MainWindow& w = *f.w;
    w.new_contact();
    const ContactPtr fresh = w.current_contact();
    QVERIFY(listed(w, fresh));
    // A new contact is put at the front of the first address book as well as into the flat list;
    // dropping it has to undo both.
    QCOMPARE(w.store().addressbooks().front().contacts.front(), fresh);
    w.toggle_edit_mode();  // the form's Cancel
    QVERIFY(!w.is_edit_mode());
    QVERIFY(!listed(w, fresh));
    QVERIFY(!w.store().addressbooks().front().contacts.contains(fresh));
    QTRY_COMPARE(list_texts(w).size(), 3);
    QVERIFY(!list_texts(w).contains(QStringLiteral("New contact")));
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("New contact discarded."));
    QVERIFY(w.current_contact() && w.current_contact() != fresh);

    // New while another new contact is open: the first one goes, the second one stays.
    w.new_contact();
    const ContactPtr first = w.current_contact();
    w.new_contact();
    QVERIFY(!listed(w, first));
    QVERIFY(listed(w, w.current_contact()) && w.is_edit_mode());
    QCOMPARE(list_texts(w).count(QStringLiteral("New contact")), 1);
    // Gives a late cleanup of the first contact the chance to run; it must not close the form of
    // the second.
    QTest::qWait(1);
    QVERIFY(w.is_edit_mode());
}

// The rows of the contact shown before are deleted only once the outer event loop runs; a
// box's own loop must not show them under the new ones.
void TstMainWindowDiscard::no_stale_row_shows_while_a_box_is_open() {
    // No recorder here: the real message box runs its own event loop, which is where leftover rows
    // could show.
    Fixture f(QStringLiteral("en"), false);
    MainWindow& w = *f.w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* display = find_child<QWidget>(w, "ContactDisplay");
    auto* layout = find_child<QLayout>(w, "ContactDisplayLayout");
    const auto stale_rows = [display, layout] {
        QStringList out;
        // A leftover row is a visible direct child that the layout no longer knows, for which
        // indexOf gives -1.
        for (QWidget* child : display->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisible() && layout->indexOf(child) < 0)
                out << QString::fromLatin1(child->metaObject()->className());
        }
        return out;
    };
    QCOMPARE(stale_rows(), QStringList());
    const int rows_of_anna = layout->count();
    // Without rows the empty list above would prove nothing.
    QVERIFY(rows_of_anna > 0);

    bool probed = false;
    // Armed before the box opens, since the call that opens it returns after it is closed; the
    // timer fires inside the box's own loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // If no box is up, probed stays false and the final check fails instead of passing
        // unnoticed.
        if (!box)
            return;
        probed = true;
        const auto close_box = qScopeGuard([box] { box->accept(); });  // also when a check fails
        QCOMPARE(stale_rows(), QStringList());
        QCOMPARE(display->grab().size(), display->size());  // painted with the open box
    });
    trigger(w, QStringLiteral("row"));  // the rows of another contact, then a box at once
    QVERIFY(detail(w)->current_contact()->first_name != QStringLiteral("Anna"));
    w.notifier().information(&w, QStringLiteral("Box"), QStringLiteral("open"));
    QVERIFY(probed);
}

void TstMainWindowDiscard::the_real_box_and_a_result_that_waits_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("discard");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("act");
    QTest::addColumn<QString>("keep");
    const QString de_title = QString::fromUtf8("Ungespeicherte Änderungen");
    const QString de_question = QString::fromUtf8("Änderungen verwerfen?");
    QTest::newRow("de, keep editing") << QStringLiteral("de") << false << de_title << de_question
                                      << QStringLiteral("Verwerfen") << QStringLiteral("Weiter bearbeiten");
    QTest::newRow("de, discard") << QStringLiteral("de") << true << de_title << de_question
                                 << QStringLiteral("Verwerfen") << QStringLiteral("Weiter bearbeiten");
    QTest::newRow("en, keep editing") << QStringLiteral("en") << false << QStringLiteral("Unsaved changes")
                                      << QStringLiteral("Discard the changes?") << QStringLiteral("Discard")
                                      << QStringLiteral("Keep editing");
    QTest::newRow("en, discard") << QStringLiteral("en") << true << QStringLiteral("Unsaved changes")
                                 << QStringLiteral("Discard the changes?") << QStringLiteral("Discard")
                                 << QStringLiteral("Keep editing");
}

// The window's own message box, answered from a zero-delay timer; a synchronisation that
// finishes while it is open waits for the answer.
void TstMainWindowDiscard::the_real_box_and_a_result_that_waits() {
    QFETCH(QString, lang);
    QFETCH(bool, discard);
    QFETCH(QString, title);
    QFETCH(QString, question);
    QFETCH(QString, act);
    QFETCH(QString, keep);
    Fixture f(lang, false);
    MainWindow& w = *f.w;
    ContactPtr dora = person(QStringLiteral("d"), QStringLiteral("Dora"), QStringLiteral("Dahl"));
    // Dora is known to the server alone, so the store tells whether the result was taken in: 3
    // contacts before, 4 after.
    f.server.books.front().contacts.append(dora);
    w.toggle_edit_mode();
    QTest::keyClicks(first_name_field(w), QStringLiteral("xy"));
    w.sync_contacts();
    // The worker has to be at the gate before the question opens. This wait runs the event loop,
    // so the timer below is armed after it and not before, or it would fire with no box to answer.
    QTRY_VERIFY(f.server.started);

    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = true;
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(box->text(), question);
        // Plain text keeps markup characters in a text from being rendered as rich text.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        auto* act_button = box->findChild<QPushButton*>(QStringLiteral("ChooseActButton"));
        auto* keep_button = box->findChild<QPushButton*>(QStringLiteral("ChooseKeepButton"));
        QVERIFY(act_button && keep_button);
        // Answered however the checks below end (a failed one returns early).
        const auto answer = qScopeGuard([&] { (discard ? act_button : keep_button)->click(); });
        QCOMPARE(act_button->text(), act);
        QCOMPARE(keep_button->text(), keep);
        // Enter then keeps the changes, the answer that loses nothing.
        QCOMPARE(box->defaultButton(), keep_button);
        // The result arrives while the question is open: it is held, the lists stay.
        f.server.release = true;
        // The waiting check keeps handling events inside the box's loop, so the finished result
        // can be delivered while the question is still open.
        QTRY_VERIFY_WITH_TIMEOUT(w.sync_controller().has_held_result(), 10000);
        QCOMPARE(w.store().all_contacts().size(), 3);
        // A held result counts as an unfinished synchronisation.
        QVERIFY(w.is_sync_running());
    });
    trigger(w, QStringLiteral("row"));
    // A failed check in the timer's lambda returns from the lambda alone; this one catches a box
    // that did not open.
    QVERIFY(seen);
    if (!discard) {
        QVERIFY(w.is_edit_mode());
        // Anna plus the typed xy: the synchronisation has not touched the field.
        QCOMPARE(first_name_field(w)->text(), QStringLiteral("Annaxy"));
        QTest::qWait(1);
        // Closing the box is not enough to let the result in; with the form still open it stays
        // held and the store stays at 3.
        QVERIFY(w.sync_controller().has_held_result());
        QCOMPARE(w.store().all_contacts().size(), 3);
        return;
    }
    QVERIFY(!w.is_edit_mode());
    // With the form gone the held result is applied, which ends the synchronisation and brings
    // Dora in as the fourth contact.
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QCOMPARE(w.store().all_contacts().size(), 4);
    QCOMPARE(list_texts(w).size(), 4);
}

QTEST_MAIN(TstMainWindowDiscard)
#include "tst_main_window_discard.moc"
