// The contact list rebuild: rows, count line, re-selection of the current contact,
// and no selection signal while the list is rebuilt.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

#include "ui/main/contact_list_controller.h"

using namespace quillon;

namespace {

// Drives ContactListController on a real list widget and label and checks what a rebuild leaves
// behind: rows in the given order, the count text, the selected row and the avatar icons. init()
// sets up a new list, controller and signal spies for each test function or data row, and
// cleanup() checks the spies before deleting them. The rule that a rebuild emits no selection
// signal is thus tested by all of these tests at once, whatever else they look at.
const QString NO_NAME = QStringLiteral("No name");
const QString COUNT = QStringLiteral("{count} Contacts");

// Each call makes a new object, so two persons with the same uid are still different records to an
// identity check.
ContactPtr person(const QString& uid, const QString& name) {
    ContactRecord r;
    r.uid = uid;
    r.display_name = name;
    return make_contact(r);
}

}  // namespace

class TstContactListController : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function, and around each row of a
    // data-driven one.
    void init();
    void cleanup();
    void rows_and_count();
    void empty_result();
    void selection_data();
    void selection();
    void repeated_rebuild_reuses_avatars();
    void rows_follow_every_rebuild_data();
    void rows_follow_every_rebuild();
    void avatars_are_painted_for_shown_rows_only();
    void a_cut_off_name_has_its_full_text_as_tooltip();

  private:
    QListWidget* list_ = nullptr;
    QLabel* count_ = nullptr;
    ContactListController* controller_ = nullptr;
    QSignalSpy* changed_ = nullptr;
    QSignalSpy* clicked_ = nullptr;
};

void TstContactListController::init() {
    list_ = new QListWidget;
    // The icon size matches the 40 by 40 pixmaps that the tests ask for.
    list_->setIconSize(QSize(40, 40));
    count_ = new QLabel;
    controller_ = new ContactListController(list_, count_);
    // The spies listen to the list from before the first rebuild, so they also see a signal from
    // filling an empty list.
    changed_ = new QSignalSpy(list_, &QListWidget::currentItemChanged);
    clicked_ = new QSignalSpy(list_, &QListWidget::itemClicked);
    list_->show();
}

void TstContactListController::cleanup() {
    // The rebuild never lets a selection slot run.
    QCOMPARE(changed_->count(), 0);
    QCOMPARE(clicked_->count(), 0);
    // Blocking signals during a rebuild must not outlast it, or later clicks of the user would go
    // unheard.
    QVERIFY(!list_->signalsBlocked());
    // The spies and the controller go first, since they were set up on the widgets deleted after
    // them.
    delete clicked_;
    delete changed_;
    delete controller_;
    delete count_;
    delete list_;
}

void TstContactListController::rows_and_count() {
    const ContactPtr anna = person(QStringLiteral("a"), QStringLiteral("Anna"));
    const ContactPtr nameless = person(QStringLiteral("n"), QString());
    const ContactPtr bert = person(QStringLiteral("b"), QStringLiteral("Bert"));
    // With no current contact the rebuild selects row 0 and returns its record. Bert comes first
    // here, which also shows that the controller keeps the order it is given and does not sort.
    QCOMPARE(controller_->rebuild({bert, nameless, anna}, ContactPtr(), NO_NAME, COUNT), bert);
    QCOMPARE(list_->count(), 3);
    QCOMPARE(list_->item(0)->text(), QStringLiteral("Bert"));
    QCOMPARE(list_->item(1)->text(), NO_NAME);
    QCOMPARE(list_->item(2)->text(), QStringLiteral("Anna"));
    QCOMPARE(ContactListController::contact_of(list_->item(1)), nameless);  // the same object
    // The hint fixes the row height at 58 and leaves the width at 0.
    QCOMPARE(list_->item(0)->sizeHint(), QSize(0, 58));
    QVERIFY(!list_->item(0)->icon().isNull());
    QCOMPARE(list_->item(0)->icon().pixmap(40, 40).size(), QSize(40, 40));
    QCOMPARE(count_->text(), QStringLiteral("3 Contacts"));
    QCOMPARE(list_->currentRow(), 0);

    // Bert is no longer listed, which must not disturb the rebuild. The count template is passed
    // with each call, so a change of language shows at once.
    controller_->rebuild({anna}, bert, NO_NAME, QStringLiteral("{count} Kontakte"));
    QCOMPARE(count_->text(), QStringLiteral("1 Kontakte"));
}

void TstContactListController::empty_result() {
    const ContactPtr anna = person(QStringLiteral("a"), QStringLiteral("Anna"));
    controller_->rebuild({anna}, ContactPtr(), NO_NAME, COUNT);
    // Anna was shown before and is passed as current, yet with no rows left the result is a null
    // handle and the list has no current item.
    QCOMPARE(controller_->rebuild({}, anna, NO_NAME, COUNT), ContactPtr());
    QCOMPARE(list_->count(), 0);
    QCOMPARE(list_->currentItem(), nullptr);
    QCOMPARE(count_->text(), QStringLiteral("0 Contacts"));
}

void TstContactListController::selection_data() {
    QTest::addColumn<QStringList>("rows");     // uid=name per row, uid may be empty
    QTest::addColumn<int>("current_row");      // the current record among the rows, or -1
    QTest::addColumn<QString>("current_uid");  // else a record outside them with this uid (null: none)
    QTest::addColumn<int>("expected");

    // Bert and Carl share the uid "u" on rows 1 and 2, so a search by uid alone stops at row 1.
    const QStringList shared{QStringLiteral("x=Anna"), QStringLiteral("u=Bert"), QStringLiteral("u=Carl")};
    QTest::newRow("no current") << shared << -1 << QString() << 0;
    QTest::newRow("same record at another row") << shared << 0 << QString() << 0;
    // Identity first: the record itself, not the upper row sharing its uid.
    QTest::newRow("identity before uid") << shared << 2 << QString() << 2;
    QTest::newRow("replaced record by uid, upper row") << shared << -1 << QStringLiteral("u") << 1;
    QTest::newRow("replaced record by uid") << shared << -1 << QStringLiteral("x") << 0;
    QTest::newRow("dropped falls back to row 0") << shared << -1 << QStringLiteral("gone") << 0;
    const QStringList uidless{QStringLiteral("a=Anna"), QStringLiteral("=Bert"), QStringLiteral("=Carl")};
    // An empty uid identifies nothing: no jump to another uid-less record.
    QTest::newRow("uid-less dropped") << uidless << -1 << QStringLiteral("") << 0;
    QTest::newRow("uid-less still listed") << uidless << 2 << QString() << 2;
}

void TstContactListController::selection() {
    QFETCH(QStringList, rows);
    QFETCH(int, current_row);
    QFETCH(QString, current_uid);
    QFETCH(int, expected);
    ContactList contacts;
    for (const QString& row : rows) {
        // "u=Bert" splits into uid "u" and name "Bert", and "=Bert" into an empty uid and "Bert".
        contacts.append(person(row.section(QLatin1Char('='), 0, 0), row.section(QLatin1Char('='), 1)));
    }
    // The previous rebuild showed a different order with row 0 current.
    ContactList previous = contacts;
    // After this rebuild Carl is current on row 0, so the next one has to set the selection itself
    // and cannot pass by leaving it alone.
    std::reverse(previous.begin(), previous.end());
    controller_->rebuild(previous, ContactPtr(), NO_NAME, COUNT);

    ContactPtr current;
    if (current_row >= 0) {
        current = contacts.at(current_row);
    } else if (!current_uid.isNull()) {
        // The name differs from those in the rows and the object is new, so only the uid can lead
        // to a match.
        current = person(current_uid, QStringLiteral("Replaced"));
    }
    // The choice of the row is checked on its own first, so a failure tells a wrong choice from a
    // wrong update of the widget.
    QCOMPARE(ContactListController::row_to_select(contacts, current), expected);
    const ContactPtr shown = controller_->rebuild(contacts, current, NO_NAME, COUNT);
    QCOMPARE(list_->currentRow(), expected);
    QCOMPARE(shown, contacts.at(expected));
    QCOMPARE(ContactListController::contact_of(list_->currentItem()), shown);
}

void TstContactListController::repeated_rebuild_reuses_avatars() {
    ContactList contacts;
    for (int i = 0; i < 50; ++i) {
        contacts.append(person(QString::number(i), QStringLiteral("Name %1").arg(i)));
    }
    controller_->rebuild(contacts, ContactPtr(), NO_NAME, COUNT);
    // An equal cache key after the second rebuild means that the same icon was used again and not
    // painted anew. The names all begin with N, so one avatar serves the 50 rows.
    const qint64 key = list_->item(7)->icon().cacheKey();
    QCOMPARE(controller_->avatars().size(), 1);  // one initial, one disc
    controller_->rebuild(contacts, contacts.at(3), NO_NAME, COUNT);
    QCOMPARE(list_->item(7)->icon().cacheKey(), key);
    QCOMPARE(list_->currentRow(), 3);
}

// Growing, shrinking and passing through zero cover rows that are added, dropped or taken over
// from the previous rebuild.
void TstContactListController::rows_follow_every_rebuild_data() {
    QTest::addColumn<QList<int>>("sizes");  // successive rebuilds, each with a new order
    QTest::newRow("grow") << QList<int>{3, 40, 200};
    QTest::newRow("shrink") << QList<int>{200, 40, 3, 0};
    QTest::newRow("shrink to empty and grow") << QList<int>{50, 0, 50, 7, 120};
}

void TstContactListController::rows_follow_every_rebuild() {
    QFETCH(QList<int>, sizes);
    ContactList pool;
    for (int i = 0; i < 200; ++i) {
        // Contacts 0, 7, 14 and so on have no name, so a row taken over from an earlier round may
        // have to switch between a name and the placeholder.
        pool.append(person(QString::number(i), i % 7 == 0 ? QString() : QStringLiteral("Name %1").arg(i)));
    }
    int round = 0;
    for (const int size : sizes) {
        ContactList rows;
        for (int i = 0; i < size; ++i) {
            // 37 and 200 have no common factor, so a round never lists a contact twice. Round 0
            // starts with 0, 37, 74 and round 1 with 11, 48, 85.
            rows.append(pool.at((i * 37 + round * 11) % pool.size()));  // a different order each time
        }
        ++round;
        controller_->rebuild(rows, ContactPtr(), NO_NAME, COUNT);
        QCOMPARE(list_->count(), size);
        for (int row = 0; row < size; ++row) {
            const ContactPtr& c = rows.at(row);
            QCOMPARE(ContactListController::contact_of(list_->item(row)), c);
            QCOMPARE(list_->item(row)->text(), c->display_name.isEmpty() ? NO_NAME : c->display_name);
            QCOMPARE(list_->item(row)->sizeHint(), QSize(0, 58));
        }
        QCOMPARE(count_->text(), QStringLiteral("%1 Contacts").arg(size));
        // An empty list has no current row, which Qt reports as -1.
        QCOMPARE(list_->currentRow(), size > 0 ? 0 : -1);
        QCOMPARE(list_->model()->rowCount(), size);
        if (size > 0) {
            // The view knows every row: the last one can be scrolled to and hit.
            QListWidgetItem* last = list_->item(size - 1);
            list_->scrollToItem(last);
            // visualItemRect and itemAt both use viewport coordinates, so the centre of the row
            // can be passed straight on. A view with an outdated layout would return another item
            // or none.
            QCOMPARE(list_->itemAt(list_->visualItemRect(last).center()), last);
        }
    }
}

void TstContactListController::avatars_are_painted_for_shown_rows_only() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ContactList contacts;
    for (int i = 0; i < 400; ++i) {
        ContactRecord r = *person(QString::number(i), QStringLiteral("Name %1").arg(i));
        // With a photo text per record the avatars cannot be shared as those of equal initials
        // are, so the cache size tells how many rows were painted.
        r.photo_b64 = QString::fromLatin1(png.toBase64());  // a text buffer of its own
        contacts.append(make_contact(r));
    }
    list_->resize(300, 400);
    controller_->rebuild(contacts, ContactPtr(), NO_NAME, COUNT);
    QVERIFY(QTest::qWaitForWindowExposed(list_));
    // Painting happens in the event loop, so the first avatars may arrive a little later.
    QTRY_VERIFY(controller_->avatars().size() > 0);
    const qsizetype shown = controller_->avatars().size();
    // A height of 400 at 58 per row shows about 7 rows, so 20 leaves some room and is still far
    // below 400.
    QVERIFY2(shown < 20, qPrintable(QString::number(shown)));
    // A row far down paints its avatar when asked for it.
    QCOMPARE(list_->item(350)->icon().pixmap(40, 40).size(), QSize(40, 40));
    // Exactly one more entry: asking for row 350 paints that row and not those between.
    QCOMPARE(controller_->avatars().size(), shown + 1);
}

void TstContactListController::a_cut_off_name_has_its_full_text_as_tooltip() {
    const QString long_name = QStringLiteral(
        "Maximilian-Alexander Freiherr von und zu Hohenzollern-Sigmaringen "
        "Ehrenvorsitzender des Vereins der Freunde alter Namen");
    const ContactPtr long_one = person(QStringLiteral("l"), long_name);
    const ContactPtr short_one = person(QStringLiteral("s"), QStringLiteral("Ida"));
    list_->resize(280, 400);
    controller_->rebuild({long_one, short_one}, ContactPtr(), NO_NAME, COUNT);
    QVERIFY(QTest::qWaitForWindowExposed(list_));
    // The tooltip is asked from the item after layout, because it depends on whether the name fits
    // the present width.
    QCOMPARE(list_->item(0)->data(Qt::ToolTipRole).toString(), long_name);
    // An invalid value, not an empty string, stands for no tooltip.
    QVERIFY(!list_->item(1)->data(Qt::ToolTipRole).isValid());
    // Wide enough for the whole name: no tooltip.
    list_->resize(4000, 400);
    QTRY_VERIFY(!list_->item(0)->data(Qt::ToolTipRole).isValid());
}

QTEST_MAIN(TstContactListController)
#include "tst_contact_list_controller.moc"
