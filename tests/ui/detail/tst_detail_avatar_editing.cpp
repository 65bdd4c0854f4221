// The avatar while a contact is edited: the crop dialog through its file-chooser seam,
// dropped files, and which results the pane keeps.
#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "detail_test_util.h"
#include "tests/support/window_env.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/photos/clickable_label.h"
#include "ui/photos/photo_crop_dialog.h"

using namespace quillon;
using namespace Qt::StringLiterals;
using namespace quillon::test;

namespace {

// Tests how a contact's photo is changed in the detail pane, by the crop dialog or by a dropped
// file, and when the result is kept. A click on the avatar runs the dialog modally, so
// answer_dialog must queue the test's steps before the click, and chosen_ must name the picture
// before the open button is pressed. Results are read from edited_photo_b64: no value means
// untouched, an empty string means removed, anything else is the new picture in base64. The
// avatar's pixmap is checked beside it, as the pane has to show what it holds.
QString write_image(const QTemporaryDir& dir, const QString& name, QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// Data that is no picture gives a null image of size 0 by 0, so the size checks of the callers
// fail on it too.
QImage decoded(const QString& photo_b64) {
    return QImage::fromData(QByteArray::fromBase64(photo_b64.toLatin1()));
}

// Answers the next photo dialog with `answer` once it is open; records that it opened.
void answer_dialog(bool* opened, const std::function<void(PhotoCropDialog*)>& answer) {
    // A zero timer fires on the next pass of an event loop. Once the click has opened the dialog,
    // that is the dialog's own loop, while the test itself still waits inside the click.
    QTimer::singleShot(0, [opened, answer] {
        auto* dialog = qobject_cast<PhotoCropDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        *opened = true;
        answer(dialog);
    });
}

// The dialog's button box must contain the wanted button, since button() returns null for one it
// lacks.
void press(PhotoCropDialog* dialog, QDialogButtonBox::StandardButton button) {
    dialog->findChild<QDialogButtonBox*>()->button(button)->click();
}

// Reads the pixmap now on the label, so it tells what the user sees, independently of the pending
// value in edited_photo_b64.
QColor avatar_centre(const ContactDetailWidget& w) {
    return find_child<ClickableLabel>(w, "ContactAvatar")->pixmap().toImage().pixelColor(39, 39);
}

}  // namespace

class TstDetailAvatarEditing : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();
    void outside_edit_mode_nothing();
    void cancel_keeps_state();
    void ok_gives_new_photo_and_reopens_on_it();
    void remove_gives_empty_photo();
    void result_only_for_same_contact();
    void dropped_files();
    void set_language_and_groups_keep_pending_photo();

  private:
    // One directory serves the whole run and is removed with the test object. The tests therefore
    // write their pictures under different file names.
    QTemporaryDir dir_;
    // The path handed out by the chooser installed in init. It is read when the dialog asks, so a
    // test can set it after init has run.
    QString chosen_;
};

// The chooser belongs to the dialog class, not to one dialog, so it covers the dialogs that the
// pane creates itself.
void TstDetailAvatarEditing::init() {
    chosen_.clear();
    PhotoCropDialog::set_file_chooser([this](QWidget*, const QString&, const QString&) { return chosen_; });
}

// The installed chooser captures this; replacing it with an empty function leaves no reference to
// the test object behind.
void TstDetailAvatarEditing::cleanup() {
    PhotoCropDialog::set_file_chooser({});
}

void TstDetailAvatarEditing::outside_edit_mode_nothing() {
    ContactDetailWidget w(table(QStringLiteral("de")), QStringLiteral("de"));
    w.show_contact(make_contact(), false);
    bool opened = false;
    answer_dialog(&opened, [](PhotoCropDialog* d) { press(d, QDialogButtonBox::Ok); });
    Q_EMIT find_child<ClickableLabel>(w, "ContactAvatar")->clicked();
    // With no dialog the queued answer is still pending here. Running it now uses it up: it finds
    // no active photo dialog and leaves opened false.
    QCoreApplication::processEvents();
    QVERIFY(!opened);
    // A drop is ignored in display mode as well, even though the file is a valid picture.
    Q_EMIT find_child<ClickableLabel>(w, "ContactAvatar")
        ->dropped_file(write_image(dir_, QStringLiteral("a.png"), {20, 20}, Qt::red));
    QVERIFY(!w.edited_photo_b64().has_value());
    // No contact at all while editing: nothing either.
    w.show_contact(nullptr, true);
    Q_EMIT find_child<ClickableLabel>(w, "ContactAvatar")->clicked();
    QCoreApplication::processEvents();
    QVERIFY(!opened);
}

void TstDetailAvatarEditing::cancel_keeps_state() {
    ContactDetailWidget w(table(QStringLiteral("de")), QStringLiteral("de"));
    w.show_contact(make_contact(), true);
    const QImage before = find_child<ClickableLabel>(w, "ContactAvatar")->pixmap().toImage();
    chosen_ = write_image(dir_, QStringLiteral("c.png"), {64, 64}, Qt::green);
    bool opened = false;
    // The picture is loaded first, so Cancel has something to discard. Neither the pending value
    // nor the shown pixmap may change.
    answer_dialog(&opened, [](PhotoCropDialog* d) {
        find_child<QPushButton>(*d, "PhotoOpenButton")->click();
        press(d, QDialogButtonBox::Cancel);
    });
    Q_EMIT find_child<ClickableLabel>(w, "ContactAvatar")->clicked();
    QVERIFY(opened);
    QVERIFY(!w.edited_photo_b64().has_value());
    QCOMPARE(find_child<ClickableLabel>(w, "ContactAvatar")->pixmap().toImage(), before);
}

void TstDetailAvatarEditing::ok_gives_new_photo_and_reopens_on_it() {
    ContactDetailWidget w(table(QStringLiteral("en")), QStringLiteral("en"));
    ContactRecord r;
    r.display_name = QStringLiteral("Anna");
    w.show_contact(make_contact(r), true);
    chosen_ = write_image(dir_, QStringLiteral("g.png"), {300, 200}, Qt::green);
    bool opened = false;
    answer_dialog(&opened, [](PhotoCropDialog* d) {
        find_child<QPushButton>(*d, "PhotoOpenButton")->click();
        press(d, QDialogButtonBox::Ok);
    });
    Q_EMIT find_child<ClickableLabel>(w, "ContactAvatar")->clicked();
    QVERIFY(opened);
    QVERIFY(w.edited_photo_b64() && !w.edited_photo_b64()->isEmpty());
    // The 300 by 200 picture comes back as a square of 512, so the dialog's result has been
    // cropped and enlarged.
    QCOMPARE(decoded(*w.edited_photo_b64()).size(), QSize(512, 512));
    // Qt::green has a green value of 255; the limit of 200 leaves room for losses in scaling and
    // encoding.
    QCOMPARE(avatar_centre(w).green() > 200, true);
    const QString first = *w.edited_photo_b64();

    // The second opening starts from the first result: OK alone keeps a (re-encoded) green photo.
    opened = false;
    answer_dialog(&opened, [](PhotoCropDialog* d) { press(d, QDialogButtonBox::Ok); });
    Q_EMIT find_child<ClickableLabel>(w, "ContactAvatar")->clicked();
    QVERIFY(opened);
    QVERIFY(w.edited_photo_b64() && !w.edited_photo_b64()->isEmpty());
    QVERIFY(decoded(*w.edited_photo_b64()).pixelColor(256, 256).green() > 200);
    // The pending photo reaches the contact through get_edited_contact, which must carry over the
    // very same string.
    QCOMPARE(w.get_edited_contact(*w.current_contact()).photo_b64, *w.edited_photo_b64());
    Q_UNUSED(first);
}

void TstDetailAvatarEditing::remove_gives_empty_photo() {
    ContactDetailWidget w(table(QStringLiteral("de")), QStringLiteral("de"));
    ContactRecord r;
    r.display_name = QStringLiteral("Bob");
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // QImage::save needs a device open for writing; the bytes land in png, which then serves as
    // the contact's stored photo.
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    r.photo_b64 = QString::fromLatin1(png.toBase64());
    w.show_contact(make_contact(r), true);
    QCOMPARE(avatar_centre(w), QColor(Qt::red));
    bool opened = false;
    // No button of the box is pressed afterwards: removing ends the dialog by itself and counts as
    // a result.
    answer_dialog(&opened,
                  [](PhotoCropDialog* d) { find_child<QPushButton>(*d, "PhotoRemoveButton")->click(); });
    Q_EMIT find_child<ClickableLabel>(w, "ContactAvatar")->clicked();
    QVERIFY(opened);
    // An optional that holds an empty string is a removal. An optional without a value would mean
    // that the photo was not touched, and the old one would stay.
    QCOMPARE(w.edited_photo_b64(), std::optional<QString>(QString()));
    // The initial's disc is shown.
    QCOMPARE(avatar_centre(w) == QColor(Qt::red), false);
    const ContactRecord out = w.get_edited_contact(*w.current_contact());
    QVERIFY(out.photo_b64.isEmpty());
    // The removal must reach the raw card text too, not just the photo field of the record.
    QVERIFY(!out.raw_vcard.contains(QStringLiteral("PHOTO")));
}

// The dialog's result is tied to the contact and the edit mode in force when it closes. The three
// cases change what the pane shows while the dialog is open, then press OK: another uid, the same
// contact outside the editor, and a new record with the same uid.
void TstDetailAvatarEditing::result_only_for_same_contact() {
    ContactDetailWidget w(table(QStringLiteral("de")), QStringLiteral("de"));
    ContactRecord a;
    a.uid = QStringLiteral("a");
    ContactRecord b;
    b.uid = QStringLiteral("b");
    const ContactPtr pa = make_contact(a);
    const ContactPtr pb = make_contact(b);
    chosen_ = write_image(dir_, QStringLiteral("x.png"), {64, 64}, Qt::blue);

    // Another contact shown while the dialog was open: the result is dropped.
    w.show_contact(pa, true);
    bool opened = false;
    answer_dialog(&opened, [&w, pb](PhotoCropDialog* d) {
        find_child<QPushButton>(*d, "PhotoOpenButton")->click();
        // Runs inside the dialog's modal loop, so the pane has already moved on to "b" when OK
        // delivers the picture chosen for "a".
        w.show_contact(pb, true);
        press(d, QDialogButtonBox::Ok);
    });
    Q_EMIT find_child<ClickableLabel>(w, "ContactAvatar")->clicked();
    QVERIFY(opened);
    QVERIFY(!w.edited_photo_b64().has_value());

    // The editor left while the dialog was open: dropped too.
    w.show_contact(pa, true);
    opened = false;
    answer_dialog(&opened, [&w, pa](PhotoCropDialog* d) {
        find_child<QPushButton>(*d, "PhotoOpenButton")->click();
        w.show_contact(pa, false);
        press(d, QDialogButtonBox::Ok);
    });
    Q_EMIT find_child<ClickableLabel>(w, "ContactAvatar")->clicked();
    QVERIFY(opened);
    QVERIFY(!w.edited_photo_b64().has_value());

    // The same contact re-shown by a sync (a new record object): kept.
    w.show_contact(pa, true);
    opened = false;
    answer_dialog(&opened, [&w, a](PhotoCropDialog* d) {
        find_child<QPushButton>(*d, "PhotoOpenButton")->click();
        // The record has a new address in memory but equal content, so the pane cannot decide by
        // comparing pointers.
        w.show_contact(make_contact(a), true);
        press(d, QDialogButtonBox::Ok);
    });
    Q_EMIT find_child<ClickableLabel>(w, "ContactAvatar")->clicked();
    QVERIFY(opened);
    QVERIFY(w.edited_photo_b64() && !w.edited_photo_b64()->isEmpty());
}

void TstDetailAvatarEditing::dropped_files() {
    ContactDetailWidget w(table(QStringLiteral("de")), QStringLiteral("de"));
    w.show_contact(make_contact(), true);
    auto* avatar = find_child<ClickableLabel>(w, "ContactAvatar");
    Q_EMIT avatar->dropped_file(write_image(dir_, QStringLiteral("wide.png"), {1000, 500}, Qt::yellow));
    QVERIFY(w.edited_photo_b64());
    // A dropped file is not cropped: 1000 by 500 is scaled by 1.024 until the shorter side is 512,
    // which makes the longer side 1024.
    QCOMPARE(decoded(*w.edited_photo_b64()).size(), QSize(1024, 512));
    Q_EMIT avatar->dropped_file(write_image(dir_, QStringLiteral("small.png"), {100, 100}, Qt::cyan));
    // Small pictures are enlarged by the same rule, here by 5.12, and the second drop replaces the
    // first.
    QCOMPARE(decoded(*w.edited_photo_b64()).size(), QSize(512, 512));
    const std::optional<QString> kept = w.edited_photo_b64();
    // A picture name that does not load changes nothing.
    const QString broken = dir_.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing writes the buffered bytes to disk before the pane tries to read the file.
    file.close();
    Q_EMIT avatar->dropped_file(broken);
    QCOMPARE(w.edited_photo_b64(), kept);
}

void TstDetailAvatarEditing::set_language_and_groups_keep_pending_photo() {
    ContactDetailWidget w(table(QStringLiteral("de")), QStringLiteral("de"));
    w.show_contact(make_contact(), true);
    Q_EMIT find_child<ClickableLabel>(w, "ContactAvatar")
        ->dropped_file(write_image(dir_, QStringLiteral("p.png"), {80, 80}, Qt::magenta));
    const std::optional<QString> pending = w.edited_photo_b64();
    QVERIFY(pending);
    w.set_language(table(QStringLiteral("en")), QStringLiteral("en"));
    QCOMPARE(w.edited_photo_b64(), pending);
    // Shows that the form really was put into English, so the kept photo is not due to a switch
    // that did nothing.
    QCOMPARE(w.edit_form().add_phone_btn->text(), QStringLiteral("Add number"));
    // Magenta is full red and full blue; both must survive on the avatar after the language
    // switch.
    QVERIFY(avatar_centre(w).red() > 200 && avatar_centre(w).blue() > 200);
    w.set_available_groups({QStringLiteral("G")});
    QCOMPARE(w.edited_photo_b64(), pending);
    // One checkbox for the one group proves that the group list was rebuilt while the photo stayed
    // pending.
    QCOMPARE(w.edit_form().group_checkboxes.size(), 1);
    // Outside the editor a language switch is a new display: nothing pending remains.
    w.show_contact(w.current_contact(), false);
    w.set_language(table(QStringLiteral("de")), QStringLiteral("de"));
    QVERIFY(!w.edited_photo_b64());
}

QTEST_MAIN(TstDetailAvatarEditing)
#include "tst_detail_avatar_editing.moc"
