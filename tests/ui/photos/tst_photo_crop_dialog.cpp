// The photo dialog and the avatar editing around it, driven through the file-chooser hook.
#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "tests/support/window_env.h"
#include "ui/photos/avatar_editing.h"
#include "ui/photos/photo_crop_dialog.h"
#include "ui/photos/photo_crop_widget.h"
#include "ui/photos/photo_text.h"

using namespace quillon;

namespace {

// One flat colour means a crop taken at any position or zoom gives the same pixels, so the tests
// can check colour without knowing the exact crop.
QPixmap filled(int w, int h, QColor colour) {
    QPixmap pix(w, h);
    pix.fill(colour);
    return pix;
}

// Gives a photo in the Base64 text form that the dialog and the stored contact data use. The
// default 64 by 48 is deliberately not square, so a square result shows that cropping took place.
QString photo_of(QColor colour, int w = 64, int h = 48) {
    return encode_pixmap_to_b64(filled(w, h, colour));
}

// Reverse of photo_of. Text that does not decode leaves a null image of size 0 by 0, so a later
// size comparison fails instead of passing by accident.
QImage image_of(const QString& photo_b64) {
    QImage image;
    image.loadFromData(QByteArray::fromBase64(photo_b64.toLatin1()));
    return image;
}

// Runs `act` on the modal dialog once it is shown.
void when_shown(const std::function<void(PhotoCropDialog*)>& act) {
    // Call this before the function that opens the dialog: that call blocks, and the zero timer
    // fires inside its nested event loop. `act` is captured by copy because when_shown has
    // returned by then. `act` also has to end the dialog, or the blocking call does not come back.
    // A failed QVERIFY here leaves only the lambda, not the test function.
    QTimer::singleShot(0, qApp, [act] {
        auto* dialog = qobject_cast<PhotoCropDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        act(dialog);
    });
}

void press_ok(PhotoCropDialog* dialog) {
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}
void press_cancel(PhotoCropDialog* dialog) {
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
}

PhotoCropWidget* crop_area(const PhotoCropDialog& d) {
    return test::find_child<PhotoCropWidget>(d, "PhotoCropWidget");
}
QPushButton* open_button(const PhotoCropDialog& d) {
    return test::find_child<QPushButton>(d, "PhotoOpenButton");
}
QPushButton* remove_button(const PhotoCropDialog& d) {
    return test::find_child<QPushButton>(d, "PhotoRemoveButton");
}

// Each channel may differ by at most 11. For Qt::red (255, 0, 0), a pixel of (250, 4, 3) passes,
// while (243, 0, 0) fails because its difference is exactly 12.
bool same_colour(QRgb a, QColor b) {
    // JPEG moves colours a little.
    return qAbs(qRed(a) - b.red()) < 12 && qAbs(qGreen(a) - b.green()) < 12 && qAbs(qBlue(a) - b.blue()) < 12;
}

}  // namespace

// Tests the dialog in two ways. Some build a PhotoCropDialog directly and click its buttons
// without running it modally; the others call run_avatar_photo_dialog, with the user's actions
// queued beforehand through when_shown. In its result, no value means "change nothing", an empty
// string means "photo removed", and other text is the new photo. The file chooser is replaced for
// the whole run, so no native window opens.
class TstPhotoCropDialog : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString picture_path_;
    QString broken_path_;
    // Two entries for each chooser call: the caption, then the filter.
    QStringList chooser_captions_;
    // The path the fake chooser returns. Empty stands for a chooser that was cancelled.
    QString next_choice_;

  private Q_SLOTS:
    // Runs once before all tests. It writes one readable picture and one file that has a .png name
    // but plain text inside, so loading has to fail on content and not on the extension.
    void initTestCase() {
        picture_path_ = dir_.filePath(QStringLiteral("blue.png"));
        QVERIFY(filled(300, 200, Qt::blue).save(picture_path_, "PNG"));
        broken_path_ = dir_.filePath(QStringLiteral("broken.png"));
        QFile broken(broken_path_);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("no picture here");
        broken.close();
        // The hook is static and the lambda holds `this`, so it outlives a single dialog and must
        // be taken out again before this object goes away; cleanupTestCase does that.
        PhotoCropDialog::set_file_chooser([this](QWidget*, const QString& caption, const QString& filter) {
            chooser_captions_ << caption << filter;
            return next_choice_;
        });
    }
    void cleanupTestCase() { PhotoCropDialog::set_file_chooser({}); }
    // Runs before every test and every data row, so entries 0 and 1 of the captions come from the
    // current row's click and no chosen path leaks into the next test.
    void init() {
        chooser_captions_.clear();
        next_choice_.clear();
    }

    // The "filter" column holds only the leading word; the test appends the file patterns, which
    // are the same in all languages.
    void texts_follow_language_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("empty");
        QTest::newRow("de") << "de" << QString::fromUtf8("Kontaktbild ändern")
                            << QString::fromUtf8("📂  Bild öffnen…") << QString::fromUtf8("🗑  Entfernen")
                            << QString::fromUtf8("Bild auswählen") << "Bilder"
                            << QString::fromUtf8("Scrollen = Zoom  ·  Ziehen = Position")
                            << QString::fromUtf8("Bild auswählen ↑");
        QTest::newRow("en") << "en"
                            << "Change Contact Photo" << QString::fromUtf8("📂  Open image…")
                            << QString::fromUtf8("🗑  Remove") << "Select image"
                            << "Images" << QString::fromUtf8("Scroll = zoom  ·  Drag = position")
                            << QString::fromUtf8("Choose image ↑");
        // A language without its own texts falls back to English, so this row repeats the "en"
        // values.
        QTest::newRow("fr") << "fr"
                            << "Change Contact Photo" << QString::fromUtf8("📂  Open image…")
                            << QString::fromUtf8("🗑  Remove") << "Select image"
                            << "Images" << QString::fromUtf8("Scroll = zoom  ·  Drag = position")
                            << QString::fromUtf8("Choose image ↑");
    }
    void texts_follow_language() {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, open);
        QFETCH(QString, remove);
        QFETCH(QString, caption);
        QFETCH(QString, filter);
        QFETCH(QString, hint);
        QFETCH(QString, empty);
        // Never shown or run modally, so its buttons can be clicked directly without when_shown.
        PhotoCropDialog dialog(nullptr, language);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("PhotoCropHint"))->text(), hint);
        QCOMPARE(crop_area(dialog)->empty_text(), empty);
        QCOMPARE(open_button(dialog)->text(), open);
        QCOMPARE(remove_button(dialog)->text(), remove);
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.minimumWidth(), 440);
        open_button(dialog)->click();  // the chooser answers "" (cancelled)
        // value() gives an empty string when the list is too short, so a chooser that was never
        // called shows up as a failed comparison and not as an out-of-range access.
        QCOMPARE(chooser_captions_.value(0), caption);
        QCOMPARE(chooser_captions_.value(1),
                 filter + QStringLiteral(" (*.jpg *.jpeg *.png *.bmp *.gif *.tiff *.webp *.heic)"));
        QVERIFY(!crop_area(dialog)->has_image());
    }

    // Loads a new file and drags it 40 pixels right and 10 down before cancelling, so there are
    // real changes to throw away.
    void cancel_keeps_the_state() {
        next_choice_ = picture_path_;
        when_shown([](PhotoCropDialog* d) {
            open_button(*d)->click();
            QVERIFY(crop_area(*d)->has_image());
            QTest::mousePress(crop_area(*d), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
            QTest::mouseMove(crop_area(*d), QPoint(90, 60));
            QTest::mouseRelease(crop_area(*d), Qt::LeftButton, Qt::NoModifier, QPoint(90, 60));
            press_cancel(d);
        });
        // The arguments after the language are the photo edited earlier in this session (none
        // here), the stored photo, and a callback that says whether the result is still wanted.
        const auto result = run_avatar_photo_dialog(nullptr, QStringLiteral("en"), std::nullopt,
                                                    photo_of(Qt::red), [] { return true; });
        QVERIFY(!result.has_value());
    }

    void ok_untouched_gives_512_jpeg_of_the_shown_photo() {
        when_shown([](PhotoCropDialog* d) {
            QVERIFY(crop_area(*d)->has_image());
            press_ok(d);
        });
        const auto result = run_avatar_photo_dialog(nullptr, QStringLiteral("de"), std::nullopt,
                                                    photo_of(Qt::red), [] { return true; });
        QVERIFY(result.has_value());
        // Base64 text of a JPEG begins with these characters, so this checks the format before
        // decoding.
        QVERIFY(result->startsWith(QLatin1String("/9j/")));
        const QImage image = image_of(*result);
        // The 64 by 48 source has to be both cropped to a square and enlarged to reach this size.
        QCOMPARE(image.size(), QSize(512, 512));
        QVERIFY(same_colour(image.pixel(256, 256), Qt::red));
        // The square is saved, not the circle: no black corners in any client.
        for (const QPoint corner : {QPoint(1, 1), QPoint(510, 1), QPoint(1, 510), QPoint(510, 510)})
            QVERIFY2(same_colour(image.pixel(corner), Qt::red),
                     qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
    }

    // Nobody presses OK here: if Remove did not close the dialog by itself, the call would not
    // return.
    void remove_gives_empty_text_and_closes_at_once() {
        when_shown([](PhotoCropDialog* d) { remove_button(*d)->click(); });
        const auto result = run_avatar_photo_dialog(nullptr, QStringLiteral("de"), std::nullopt,
                                                    photo_of(Qt::red), [] { return true; });
        // Compares with an optional that holds an empty string. An optional without a value is not
        // equal to it, so "removed" cannot be confused with "cancelled".
        QCOMPARE(result, std::optional<QString>(QString()));
    }

    void reopen_shows_the_photo_edited_before() {
        // The edited photo wins over the stored one, also when it is "removed".
        QColor seen;
        // Capturing `seen` by reference works because the lambda runs while the call below is
        // still blocking, so the variable is alive.
        when_shown([&seen](PhotoCropDialog* d) {
            seen = crop_area(*d)->get_cropped_pixmap(512)->toImage().pixelColor(256, 256);
            press_cancel(d);
        });
        run_avatar_photo_dialog(nullptr, QStringLiteral("de"), photo_of(Qt::green), photo_of(Qt::red),
                                [] { return true; });
        QVERIFY(same_colour(seen.rgb(), Qt::green));

        // Starts as true so that the check fails if the lambda never runs.
        bool had_image = true;
        when_shown([&had_image](PhotoCropDialog* d) {
            had_image = crop_area(*d)->has_image();
            press_cancel(d);
        });
        // The edited value is present but empty, meaning removed earlier. It must hide the red
        // stored photo instead of falling back to it.
        run_avatar_photo_dialog(nullptr, QStringLiteral("de"), QString(), photo_of(Qt::red),
                                [] { return true; });
        QVERIFY(!had_image);
    }

    // Starts with no photo at all, so the blue in the result can only come from the chosen file.
    void loaded_file_replaces_the_picture_and_clears_remove() {
        next_choice_ = picture_path_;
        when_shown([](PhotoCropDialog* d) {
            open_button(*d)->click();
            press_ok(d);
        });
        const auto result = run_avatar_photo_dialog(nullptr, QStringLiteral("de"), std::nullopt, QString(),
                                                    [] { return true; });
        QVERIFY(result.has_value());
        QVERIFY(same_colour(image_of(*result).pixel(256, 256), Qt::blue));
    }

    void unreadable_file_changes_nothing() {
        next_choice_ = broken_path_;
        PhotoCropDialog dialog;
        dialog.set_existing_photo(photo_of(Qt::red));
        open_button(dialog)->click();
        QVERIFY(crop_area(dialog)->has_image());
        QVERIFY(same_colour(crop_area(dialog)->get_cropped_pixmap(64)->toImage().pixel(32, 32), Qt::red));
        // Still 0, the value of a dialog that was not accepted: a failed load must not close it
        // with OK.
        QCOMPARE(dialog.result(), 0);
    }

    // A photo Qt cannot show (HEIC bytes, a link whose download failed) opens as an
    // empty area; OK without Remove must not delete it.
    void ok_on_empty_area_keeps_the_photo_data() {
        QTest::addColumn<std::optional<QString>>("edited");
        QTest::addColumn<QString>("stored");
        QTest::newRow("no photo") << std::optional<QString>() << QString();
        // The length of 16 is given because the data starts with zero bytes, and without it
        // QByteArray would stop at the first one and be empty. The literal is split after \x18
        // because the following "f" is a hex digit and would otherwise become part of the escape.
        QTest::newRow("undecodable bytes") << std::optional<QString>()
                                           << QString::fromLatin1(QByteArray("\0\0\0\x18"
                                                                             "ftypheic....",
                                                                             16)
                                                                      .toBase64());
        QTest::newRow("link") << std::optional<QString>() << QStringLiteral("https://p1.example/photo.jpg");
        // A valid red photo is stored, yet the area is empty because the earlier removal wins. OK
        // then reports no new change, and the removal made before stands.
        QTest::newRow("removed before") << std::optional<QString>(QString()) << photo_of(Qt::red);
    }
    // All rows expect the same outcome as Cancel: no value, never an empty string, since an empty
    // string would delete the photo.
    void ok_on_empty_area_keeps_the_photo() {
        QFETCH(std::optional<QString>, edited);
        QFETCH(QString, stored);
        bool had_image = true;
        when_shown([&had_image](PhotoCropDialog* d) {
            had_image = crop_area(*d)->has_image();
            press_ok(d);
        });
        const auto result =
            run_avatar_photo_dialog(nullptr, QStringLiteral("de"), edited, stored, [] { return true; });
        QVERIFY(!had_image);
        QVERIFY(!result.has_value());
    }

    // Counterpart to the OK case: with the same link and the same empty area, an explicit Remove
    // must still come back as an empty string.
    void remove_on_empty_area_still_removes() {
        when_shown([](PhotoCropDialog* d) { remove_button(*d)->click(); });
        const auto result =
            run_avatar_photo_dialog(nullptr, QStringLiteral("de"), std::nullopt,
                                    QStringLiteral("https://p1.example/photo.jpg"), [] { return true; });
        QCOMPARE(result, std::optional<QString>(QString()));
    }

    // Remove would normally return a value, so an empty result here is due to the callback saying
    // no. The counter also checks that it is asked exactly once.
    void result_dropped_when_view_moved_on() {
        int asked = 0;
        when_shown([](PhotoCropDialog* d) { remove_button(*d)->click(); });
        const auto result =
            run_avatar_photo_dialog(nullptr, QStringLiteral("de"), std::nullopt, photo_of(Qt::red), [&asked] {
                ++asked;
                return false;
            });
        QVERIFY(!result.has_value());
        QCOMPARE(asked, 1);
    }

    // Deleting the parent widget destroys its child dialog while the nested event loop is still
    // running. The call must then return without a value and without touching the dead dialog. The
    // parent is on the heap because the lambda deletes it.
    void parent_deleted_while_open() {
        auto* parent = new QWidget;
        when_shown([parent](PhotoCropDialog*) { delete parent; });
        const auto result = run_avatar_photo_dialog(parent, QStringLiteral("de"), std::nullopt, QString(),
                                                    [] { return true; });
        QVERIFY(!result.has_value());
    }

    // The shorter side becomes 512 and the ratio is kept, with nothing cropped. 1000 by 500 is
    // scaled by 1.024 to 1024 by 512; 100 by 100 is enlarged; for 300 by 600 the width is the
    // shorter side, giving 512 by 1024.
    void drops_cover_512_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("wide") << QSize(1000, 500) << QSize(1024, 512);
        QTest::newRow("small square") << QSize(100, 100) << QSize(512, 512);
        QTest::newRow("tall") << QSize(300, 600) << QSize(512, 1024);
    }
    void drops_cover_512() {
        QFETCH(QSize, source);
        QFETCH(QSize, expected);
        // Each row overwrites the same file, so the picture must be read afresh from disk every
        // time.
        const QString path = dir_.filePath(QStringLiteral("drop.png"));
        QVERIFY(filled(source.width(), source.height(), Qt::yellow).save(path, "PNG"));
        const std::optional<DroppedPhoto> photo = photo_from_dropped_file(path);
        QVERIFY(photo.has_value());
        QCOMPARE(photo->pixmap.size(), expected);
        QVERIFY(photo->photo_b64.startsWith(QLatin1String("/9j/")));
        // The encoded text must have the same size as the pixmap, so what is displayed and what is
        // saved agree.
        QCOMPARE(image_of(photo->photo_b64).size(), expected);
    }

    // Covers both ways to fail: a file that exists but does not decode, and a path with no file.
    void unreadable_drop_changes_nothing() {
        QVERIFY(!photo_from_dropped_file(broken_path_).has_value());
        QVERIFY(!photo_from_dropped_file(dir_.filePath(QStringLiteral("missing.jpg"))).has_value());
    }
};

// Creates the QApplication that widgets need. The .moc include after it is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstPhotoCropDialog)
#include "tst_photo_crop_dialog.moc"
