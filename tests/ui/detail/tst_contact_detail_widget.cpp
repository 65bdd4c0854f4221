// The detail pane's frame: empty state, button states, avatar, language and groups,
// and the deferred clearing of its layouts.
#include <QBuffer>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "detail_test_util.h"
#include "tests/support/window_env.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/detail/detail_avatar.h"

using namespace quillon;
using namespace quillon::test;

using quillon::test::find_child;

namespace {

// Makes a one-coloured PNG in memory, in the base64 form a record's photo_b64 holds. PNG is
// lossless, so tests can compare shown pixels with the exact colour.
QString photo_b64(int width, int height, QColor color = Qt::red) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// The uid comes from the name, so contacts with different names are different records. Each one
// carries the group Familie, whether or not the widget has been told of that group.
ContactPtr contact_named(const QString& name) {
    ContactRecord record;
    record.uid = QStringLiteral("uid-") + name;
    record.display_name = name;
    record.organization = QStringLiteral("Acme");
    record.groups = {QStringLiteral("Familie")};
    return make_contact(record);
}

// buttons() fills this by position, so the order of the fields must match the order of its
// initialisers.
struct ButtonState {
    bool edit_visible, edit_enabled, save_visible, save_enabled, delete_visible, delete_enabled;
};

// The widgets are never shown in these tests, so isVisible() would be false for all buttons.
// isVisibleTo() asks whether the button would appear if its action bar did.
ButtonState buttons(const ContactDetailWidget& w) {
    return {find_child<QToolButton>(w, "ContactActionButton")
                ->isVisibleTo(find_child<QWidget>(w, "ContactActions")),
            find_child<QToolButton>(w, "ContactActionButton")->isEnabled(),
            find_child<QToolButton>(w, "ContactPrimaryActionButton")
                ->isVisibleTo(find_child<QWidget>(w, "ContactActions")),
            find_child<QToolButton>(w, "ContactPrimaryActionButton")->isEnabled(),
            find_child<QToolButton>(w, "ContactDangerActionButton")
                ->isVisibleTo(find_child<QWidget>(w, "ContactActions")),
            find_child<QToolButton>(w, "ContactDangerActionButton")->isEnabled()};
}

// Reads the form's own list and not the child widgets, because the boxes of a cleared form remain
// children until their deferred deletion has run.
QStringList checkbox_texts(const ContactDetailWidget& w) {
    QStringList out;
    for (const QPointer<QCheckBox>& box : w.edit_form().group_checkboxes)
        out << box->text();
    return out;
}

}  // namespace

// The tests reach the widget's parts by object name, so renaming one in the widget, such as
// ContactActionButton, means changing it here as well.
class TstContactDetailWidget : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void new_widget_shows_empty_state();
    void four_button_states();
    void buttons_emit_their_signals();
    void untitled_contact_and_initials_data();
    void untitled_contact_and_initials();
    void avatar_photo_sizes_data();
    void avatar_photo_sizes();
    void avatar_cursor_and_tooltip_follow_mode();
    void set_language_rebuilds_in_new_language();
    void set_available_groups_keeps_pending_photo();
    void show_contact_drops_pending_photo();
    void clear_layout_defers_and_recurses();
};

void TstContactDetailWidget::new_widget_shows_empty_state() {
    for (const QString& code : {QStringLiteral("de"), QStringLiteral("en")}) {
        ContactDetailWidget w(table(code), code);
        QCOMPARE(find_child<QLabel>(w, "ContactTitle")->text(),
                 builtin_text(code, QStringLiteral("no_contact_selected")));
        QVERIFY(find_child<QLabel>(w, "ContactOrganization")->text().isEmpty());
        QVERIFY(!w.current_contact());
        QVERIFY(!w.is_edit_mode());
        QVERIFY(!w.edited_photo_b64().has_value());
        // The grey disc: centre grey, corners transparent.
        const QImage avatar = find_child<QLabel>(w, "ContactAvatar")->pixmap().toImage();
        QCOMPARE(avatar.size(), QSize(78, 78));
        QCOMPARE(avatar.pixelColor(0, 0).alpha(), 0);
        // This point is 31 pixels left of the centre of the 78 pixel image: inside the disc, yet
        // away from the middle where an initial would be drawn.
        QCOMPARE(avatar.pixelColor(8, 39), QColor(QStringLiteral("#3A3A3C")));
        // The hint is the only item in the empty state, with no rows or stretch beside it.
        QCOMPARE(find_child<QVBoxLayout>(w, "ContactDisplayLayout")->count(), 1);
        auto* hint =
            qobject_cast<QLabel*>(find_child<QVBoxLayout>(w, "ContactDisplayLayout")->itemAt(0)->widget());
        QVERIFY(hint);
        QCOMPARE(hint->text(), builtin_text(code, QStringLiteral("select_contact_hint")));
        // isHidden() reports the widget's own hidden flag, so it gives a usable answer although
        // the pane was never shown.
        QVERIFY(find_child<QWidget>(w, "ContactEditForm")->isHidden());
        QVERIFY(!find_child<QWidget>(w, "ContactDisplay")->isHidden());
        const ButtonState s = buttons(w);
        // Edit keeps its place but is disabled, whereas save and delete disappear.
        QVERIFY(s.edit_visible && !s.edit_enabled);
        QVERIFY(!s.save_visible && !s.delete_visible);
        QCOMPARE(find_child<QToolButton>(w, "ContactActionButton")->text(),
                 builtin_text(code, QStringLiteral("toolbar_edit")));
        QCOMPARE(find_child<QToolButton>(w, "ContactActionButton")->toolTip(),
                 find_child<QToolButton>(w, "ContactActionButton")->text());
    }
}

// One widget passes through the states in turn, so each check also shows that nothing is left over
// from the state before.
void TstContactDetailWidget::four_button_states() {
    ContactDetailWidget w(table(QStringLiteral("en")), QStringLiteral("en"));
    const ContactPtr c = contact_named(QStringLiteral("Anna"));

    w.show_contact(c, false);
    ButtonState s = buttons(w);
    QVERIFY(s.edit_visible && s.edit_enabled && !s.save_visible && s.delete_visible && s.delete_enabled);
    QCOMPARE(w.current_contact(), c);  // the same object, not a copy

    // Entering edit mode swaps the edit button for the save button; delete stays usable in both
    // modes.
    w.show_contact(c, true);
    s = buttons(w);
    QVERIFY(!s.edit_visible && s.save_visible && s.save_enabled && s.delete_visible && s.delete_enabled);
    QVERIFY(find_child<QWidget>(w, "ContactDisplay")->isHidden() &&
            !find_child<QWidget>(w, "ContactEditForm")->isHidden());

    // The empty state leaves edit mode: nothing is left to edit or save.
    QSignalSpy mode_changes(&w, &ContactDetailWidget::edit_mode_changed);
    // The spy was created after edit mode began, so it records only the change that leaves it.
    w.show_placeholder();
    s = buttons(w);
    QVERIFY(s.edit_visible && !s.edit_enabled && !s.save_visible && !s.delete_visible);
    QVERIFY(!w.is_edit_mode());
    QCOMPARE(mode_changes.size(), 1);
    // takeFirst() also empties the spy. The isEmpty() check further down therefore covers both
    // calls with a null contact: edit mode is already off, so they must not signal again.
    QCOMPARE(mode_changes.takeFirst().at(0).toBool(), false);

    w.show_contact(nullptr, false);
    s = buttons(w);
    QVERIFY(s.edit_visible && !s.edit_enabled && !s.save_visible && !s.delete_visible);

    // show_contact(none, true) is the empty state too: nothing to edit.
    w.show_contact(nullptr, true);
    s = buttons(w);
    QVERIFY(s.edit_visible && !s.edit_enabled && !s.save_visible && !s.delete_visible);
    QVERIFY(!w.is_edit_mode());
    QVERIFY(mode_changes.isEmpty());
    QCOMPARE(find_child<QLabel>(w, "ContactTitle")->text(), QStringLiteral("No contact selected"));
}

void TstContactDetailWidget::buttons_emit_their_signals() {
    ContactDetailWidget w(table(QStringLiteral("en")), QStringLiteral("en"));
    QSignalSpy edit(&w, &ContactDetailWidget::edit_requested);
    QSignalSpy save(&w, &ContactDetailWidget::save_requested);
    QSignalSpy del(&w, &ContactDetailWidget::delete_requested);
    w.show_contact(contact_named(QStringLiteral("Anna")), false);
    find_child<QToolButton>(w, "ContactActionButton")->click();
    find_child<QToolButton>(w, "ContactDangerActionButton")->click();
    // Save belongs to edit mode, so the same contact is shown again for editing before the button
    // is clicked.
    w.show_contact(w.current_contact(), true);
    find_child<QToolButton>(w, "ContactPrimaryActionButton")->click();
    // The counts are compared after all three clicks, so a button that also fired another one's
    // signal would be noticed.
    QCOMPARE(edit.count(), 1);
    QCOMPARE(save.count(), 1);
    QCOMPARE(del.count(), 1);
}

void TstContactDetailWidget::untitled_contact_and_initials_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("initial");
    QTest::newRow("plain") << QStringLiteral("anna") << QStringLiteral("A");
    QTest::newRow("accent") << QStringLiteral("\u00e9mile") << QStringLiteral("\u00c9");
    // The upper-case form of this letter is two letters long, so the initial may be longer than
    // the one character taken from the title.
    QTest::newRow("sharp s") << QStringLiteral("\u00dfler") << QStringLiteral("SS");
    // The emoji takes two UTF-16 units. Taking only the first QChar would leave half a surrogate
    // pair, which cannot be drawn.
    QTest::newRow("emoji") << QStringLiteral("\U0001F600 party") << QStringLiteral("\U0001F600");
    QTest::newRow("empty") << QString() << QStringLiteral("?");
}

void TstContactDetailWidget::untitled_contact_and_initials() {
    QFETCH(QString, title);
    QFETCH(QString, initial);
    QCOMPARE(avatar_initial(title), initial);
    // A record without any title falls back to the unknown-contact text and its initial.
    ContactDetailWidget w(table(QStringLiteral("de")), QStringLiteral("de"));
    w.show_contact(make_contact(), false);
    QCOMPARE(find_child<QLabel>(w, "ContactTitle")->text(), QStringLiteral("Unbekannter Kontakt"));
    // An empty title alone would give a question mark. The U shows that the fallback text is set
    // first and the initial can be taken from that.
    QCOMPARE(avatar_initial(find_child<QLabel>(w, "ContactTitle")->text()), QStringLiteral("U"));
}

void TstContactDetailWidget::avatar_photo_sizes_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("scaled");
    // The shorter side is scaled to 78 and the longer one keeps the proportion: 200 x 100 times
    // 0.78 is 156 x 78. The small square shows that photos are enlarged as well.
    QTest::newRow("wide") << 200 << 100 << QSize(156, 78);
    QTest::newRow("tall") << 100 << 200 << QSize(78, 156);
    QTest::newRow("small square") << 10 << 10 << QSize(78, 78);
}

void TstContactDetailWidget::avatar_photo_sizes() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, scaled);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QCOMPARE(ContactDetailWidget::make_avatar(QStringLiteral("x"), QPixmap::fromImage(image)).size(), scaled);

    ContactDetailWidget w(table(QStringLiteral("en")), QStringLiteral("en"));
    ContactPtr c = contact_named(QStringLiteral("Anna"));
    // Here the photo enters as text in the record, so decoding is covered along with scaling; the
    // direct make_avatar() call above gets a finished pixmap.
    c->photo_b64 = photo_b64(width, height, Qt::green);
    w.show_contact(c, false);
    QCOMPARE(find_child<QLabel>(w, "ContactAvatar")->pixmap().size(), scaled);
    // Not clipped to a circle: the corner is the photo's colour.
    QCOMPARE(find_child<QLabel>(w, "ContactAvatar")->pixmap().toImage().pixelColor(0, 0), QColor(Qt::green));
}

void TstContactDetailWidget::avatar_cursor_and_tooltip_follow_mode() {
    const ContactPtr c = contact_named(QStringLiteral("Anna"));
    ContactDetailWidget de(table(QStringLiteral("de")), QStringLiteral("de"));
    de.show_contact(c, true);
    QCOMPARE(find_child<QLabel>(de, "ContactAvatar")->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(find_child<QLabel>(de, "ContactAvatar")->toolTip(),
             QStringLiteral("Klicken oder Bild hineinziehen"));
    // The same widget goes back to display mode, so the hand cursor and the tooltip have to be
    // taken away again, not merely left unset.
    de.show_contact(c, false);
    QCOMPARE(find_child<QLabel>(de, "ContactAvatar")->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(find_child<QLabel>(de, "ContactAvatar")->toolTip().isEmpty());
    // All three widgets get the English table; neither DE in capitals nor fr may bring up the
    // German tooltip.
    for (const QString& code : {QStringLiteral("en"), QStringLiteral("DE"), QStringLiteral("fr")}) {
        ContactDetailWidget w(table(QStringLiteral("en")), code);
        w.show_contact(c, true);
        QCOMPARE(find_child<QLabel>(w, "ContactAvatar")->toolTip(), QStringLiteral("Click or drop image"));
    }
    // Invalid photo text gives the disc.
    ContactPtr broken = contact_named(QStringLiteral("Bob"));
    broken->photo_b64 = QStringLiteral("not an image");
    de.show_contact(broken, false);
    // A photo fills its corners, so a transparent corner tells the disc from a picture.
    QCOMPARE(find_child<QLabel>(de, "ContactAvatar")->pixmap().toImage().pixelColor(0, 0).alpha(), 0);
}

void TstContactDetailWidget::set_language_rebuilds_in_new_language() {
    ContactDetailWidget w(table(QStringLiteral("de")), QStringLiteral("de"));
    const ContactPtr c = contact_named(QStringLiteral("Anna"));
    w.show_contact(c, true);
    QImage image(50, 50, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    // This puts a picked photo into the widget without a file dialog or a drop; from here on
    // edited_photo_b64() has a value.
    w._set_avatar_from_pixmap(QPixmap::fromImage(image));
    QVERIFY(w.edited_photo_b64().has_value());

    w.set_language(table(QStringLiteral("en")), QStringLiteral("en"));
    QCOMPARE(w.language(), QStringLiteral("en"));
    QCOMPARE(w.strings(), table(QStringLiteral("en")));
    // The rebuild must go on using the same contact object and stay in edit mode, or a change of
    // language would end the user's editing.
    QCOMPARE(w.current_contact(), c);
    QVERIFY(w.is_edit_mode());
    QCOMPARE(find_child<QToolButton>(w, "ContactPrimaryActionButton")->text(), QStringLiteral("Save"));
    QCOMPARE(find_child<QLabel>(w, "ContactAvatar")->toolTip(), QStringLiteral("Click or drop image"));
    // The form is rebuilt from the record, but the picked photo stays pending and shown.
    QVERIFY(w.edited_photo_b64().has_value());
    QCOMPARE(find_child<QLabel>(w, "ContactAvatar")->pixmap().toImage().pixelColor(0, 0), QColor(Qt::yellow));

    // With no contact the empty state comes back in the new language.
    w.show_placeholder();
    w.set_language(table(QStringLiteral("de")), QStringLiteral("de"));
    QCOMPARE(find_child<QLabel>(w, "ContactTitle")->text(), QStringLiteral("Kein Kontakt ausgew\u00e4hlt"));
}

void TstContactDetailWidget::set_available_groups_keeps_pending_photo() {
    ContactDetailWidget w(table(QStringLiteral("en")), QStringLiteral("en"));
    const ContactPtr c = contact_named(QStringLiteral("Anna"));
    // Display mode: stored, nothing redrawn.
    w.show_contact(c, false);
    // The address of the first row serves as a marker. A redraw would put a new widget there, and
    // since cleared rows are deleted later, the new one could not reuse the old address.
    QWidget* first_row = find_child<QVBoxLayout>(w, "ContactDisplayLayout")->itemAt(0)->widget();
    QStringList groups{QStringLiteral("Familie"), QStringLiteral("Arbeit")};
    w.set_available_groups(groups);
    // Changing the caller's list afterwards must not reach the widget, which holds its own copy.
    groups << QStringLiteral("later");
    QCOMPARE(w.available_groups(), (QStringList{QStringLiteral("Familie"), QStringLiteral("Arbeit")}));
    QCOMPARE(find_child<QVBoxLayout>(w, "ContactDisplayLayout")->itemAt(0)->widget(), first_row);

    w.show_contact(c, true);
    // The groups stored during display mode take effect now, as one box per group in the order of
    // the list.
    QCOMPARE(checkbox_texts(w), (QStringList{QStringLiteral("Familie"), QStringLiteral("Arbeit")}));
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    w._set_avatar_from_pixmap(QPixmap::fromImage(image));
    const std::optional<QString> pending = w.edited_photo_b64();
    QVERIFY(pending && !pending->isEmpty());
    // The pending photo is base64 text of a JPEG, and the 40 x 40 picture has been enlarged to 512
    // x 512 for it.
    QVERIFY(!QImage::fromData(QByteArray::fromBase64(pending->toLatin1()), "JPEG").isNull());
    QCOMPARE(QImage::fromData(QByteArray::fromBase64(pending->toLatin1())).size(), QSize(512, 512));

    // The record still names Familie, but the form offers only the groups in the new list, so a
    // single box remains. In edit mode this call rebuilds the form at once.
    w.set_available_groups({QStringLiteral("Neu")});
    QCOMPARE(checkbox_texts(w), QStringList{QStringLiteral("Neu")});
    QCOMPARE(w.edited_photo_b64(), pending);
    QCOMPARE(find_child<QLabel>(w, "ContactAvatar")->pixmap().toImage().pixelColor(0, 0).alpha(), 255);
    // Until the posted deletions are handled, the two old boxes are still children of the form and
    // would be counted with the new one.
    process_deferred_deletes();
    // The old form is gone once the event loop has run.
    QCOMPARE(find_child<QWidget>(w, "ContactEditForm")->findChildren<QCheckBox*>().size(), 1);
}

void TstContactDetailWidget::show_contact_drops_pending_photo() {
    ContactDetailWidget w(table(QStringLiteral("en")), QStringLiteral("en"));
    const ContactPtr c = contact_named(QStringLiteral("Anna"));
    // The stored photo is green and the picked one yellow, so the corner colour tells which of
    // them is shown.
    c->photo_b64 = photo_b64(20, 20, Qt::green);
    w.show_contact(c, true);
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    w._set_avatar_from_pixmap(QPixmap::fromImage(image));
    // Showing the same contact again in the same mode is enough to drop the picked photo, unlike a
    // change of language or groups, which keeps it.
    w.show_contact(c, true);
    QVERIFY(!w.edited_photo_b64().has_value());
    QCOMPARE(find_child<QLabel>(w, "ContactAvatar")->pixmap().toImage().pixelColor(0, 0), QColor(Qt::green));
}

void TstContactDetailWidget::clear_layout_defers_and_recurses() {
    QWidget container;
    auto* layout = new QVBoxLayout(&container);
    // A QPointer becomes null when its widget is destroyed, which lets the test see exactly when
    // each label goes.
    QPointer<QLabel> direct = new QLabel(QStringLiteral("direct"));
    layout->addWidget(direct);
    // A stretch is a layout item with neither widget nor layout, so clearing must cope with a null
    // widget() and still remove the item.
    layout->addStretch(1);
    auto* nested = new QHBoxLayout();
    QPointer<QLabel> inner = new QLabel(QStringLiteral("inner"));
    nested->addWidget(inner);
    // A second level of nesting shows that clearing follows layouts to any depth it meets here,
    // not just the direct children.
    auto* deeper = new QVBoxLayout();
    QPointer<QLabel> deepest = new QLabel(QStringLiteral("deepest"));
    deeper->addWidget(deepest);
    nested->addLayout(deeper);
    layout->addLayout(nested);

    ContactDetailWidget::clear_layout(layout);
    QCOMPARE(layout->count(), 0);
    // Still alive: a click may still be running inside one of them.
    QVERIFY(direct && inner && deepest);
    // Delivers only the queued DeferredDelete events, so the test controls the moment of deletion
    // without running an event loop.
    process_deferred_deletes();
    QVERIFY(!direct);
    QVERIFY(!inner);
    QVERIFY(!deepest);
    QVERIFY(container.findChildren<QLabel*>().isEmpty());
    // A null layout has to be accepted without a crash.
    ContactDetailWidget::clear_layout(nullptr);

    // Clearing from inside a click of a button in the cleared layout is safe.
    ContactDetailWidget w(table(QStringLiteral("en")), QStringLiteral("en"));
    const ContactPtr c = contact_named(QStringLiteral("Anna"));
    w.show_contact(c, true);
    // This slot plays the owner's part: it answers edit_requested by returning to display mode,
    // which clears the form while the button's click is still running.
    connect(&w, &ContactDetailWidget::edit_requested, &w, [&w, c] { w.show_contact(c, false); });
    QPointer<QPushButton> cancel = w.edit_form().bottom_cancel_btn;
    QVERIFY(cancel);
    cancel->click();
    QVERIFY(!w.is_edit_mode());
    // The button has to outlive its own click, since control returns into it after the slot. It
    // goes only when the deferred deletions are handled.
    QVERIFY(cancel);
    process_deferred_deletes();
    QVERIFY(!cancel);
    QVERIFY(find_child<QWidget>(w, "ContactEditForm")->findChildren<QPushButton*>().isEmpty());
}

QTEST_MAIN(TstContactDetailWidget)
#include "tst_contact_detail_widget.moc"
