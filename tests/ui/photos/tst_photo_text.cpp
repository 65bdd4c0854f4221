// Photo text, the picture-path rule and the avatar label's clicks and drops.
#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "ui/photos/clickable_label.h"
#include "ui/photos/photo_text.h"

using namespace quillon;

namespace {

// Sends a press and tells whether QLabel's own handling ran: it ignores presses it
// does not use, while an event starts accepted.
bool press_reaches_base(QWidget* w, Qt::MouseButton button) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), button, button,
                      Qt::NoModifier);
    // sendEvent returns after the label has handled the press, so the accepted flag read next is
    // final.
    QApplication::sendEvent(w, &press);
    return !press.isAccepted();
}

// The caller owns the result. The drag and drop events keep only a pointer to it, so it has to
// outlive them; the tests hold it in a unique_ptr declared before the events.
QMimeData* mime_with(const QList<QUrl>& urls) {
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

}  // namespace

// The encoder and the path rule are checked as plain functions, the label through events sent
// straight to it, with no window shown and no real drag. Signal spies record clicked and
// dropped_file, and the accepted flag of an event shows whether the label took it.
class TstPhotoText : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void encode_null_is_empty() { QCOMPARE(encode_pixmap_to_b64(QPixmap()), QString()); }

    // The default format has to give base64 in one piece: no line breaks, padded to a multiple of
    // four characters, and decoding to a JPEG of the same size.
    void encode_gives_one_line_jpeg() {
        // Unequal, odd sides would show a swap of width and height or a rounded size.
        QPixmap pix(37, 21);
        pix.fill(Qt::red);
        const QString text = encode_pixmap_to_b64(pix);
        QVERIFY(text.startsWith(QLatin1String("/9j/")));
        QCOMPARE(text.size() % 4, 0);
        QVERIFY(!text.contains(QLatin1Char('\n')));
        const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
        QPixmap back;
        QVERIFY(back.loadFromData(bytes, "JPEG"));
        QCOMPARE(back.size(), QSize(37, 21));
    }

    // A format Qt cannot write gives an empty text, the same answer as a null pixmap, so a caller
    // needs one check for both.
    void encode_unwritable_format_is_empty() {
        QPixmap pix(4, 4);
        pix.fill(Qt::blue);
        QCOMPARE(encode_pixmap_to_b64(pix, QStringLiteral("NOSUCHFORMAT")), QString());
    }

    void is_image_file_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        QTest::newRow("upper JPG") << "/home/u/Photo.JPG" << true;
        QTest::newRow("heic") << "/home/u/face.HEIC" << true;
        QTest::newRow("jpeg") << "a.jpeg" << true;
        QTest::newRow("webp") << "a.webp" << true;
        QTest::newRow("tiff") << "a.tiff" << true;
        // The rule accepts tiff but not the short form tif.
        QTest::newRow("tif") << "/scans/scan.tif" << false;
        // Only the last extension counts.
        QTest::newRow("zip after png") << "photo.png.zip" << false;
        QTest::newRow("no dot") << "/home/u/photo" << false;
        // A name is needed before the extension: .png alone is refused, and so is a name made of
        // dots only.
        QTest::newRow("only extension") << "/home/u/.png" << false;
        QTest::newRow("dots before extension") << "/home/u/...png" << false;
        // Dots before the last separator belong to a folder, so this name has no extension.
        QTest::newRow("dot in folder only") << "/home/u/my.pictures/face" << false;
        // Backslashes count as separators whatever platform the test runs on, also mixed with
        // slashes as in the c.Bmp row.
        QTest::newRow("backslash path") << "C:\\Users\\u\\Bilder\\Urlaub.png" << true;
        QTest::newRow("backslash folder dot") << "C:\\my.pictures\\face" << false;
        QTest::newRow("backslash only extension") << "C:\\Bilder\\.gif" << false;
        QTest::newRow("mixed separators") << "C:\\a/b\\c.Bmp" << true;
        QTest::newRow("empty") << "" << false;
    }
    void is_image_file() {
        QFETCH(QString, path);
        QFETCH(bool, expected);
        // The qualifier is needed: inside the class, the plain name finds this slot, which takes
        // no arguments and hides the function under test.
        QCOMPARE(quillon::is_image_file(path), expected);
    }

    // clicked comes with the press; no release is sent. The base handling must run for the left
    // button too, so the signal adds to QLabel's behaviour and does not replace it.
    void left_press_clicks_others_do_not() {
        ClickableLabel label;
        label.resize(78, 78);
        QSignalSpy clicked(&label, &ClickableLabel::clicked);
        QVERIFY(press_reaches_base(&label, Qt::RightButton));
        QVERIFY(press_reaches_base(&label, Qt::MiddleButton));
        QCOMPARE(clicked.count(), 0);
        QVERIFY(press_reaches_base(&label, Qt::LeftButton));
        QCOMPARE(clicked.count(), 1);
    }

    void accepts_drops() { QVERIFY(ClickableLabel().acceptDrops()); }

    void drop_reports_first_picture() {
        // Only lends a folder for the paths. None of the three files is created, so the choice
        // rests on their names.
        QTemporaryDir dir;
        const QString text_file = dir.filePath(QStringLiteral("notes.txt"));
        const QString png = dir.filePath(QStringLiteral("face.png"));
        const QString second = dir.filePath(QStringLiteral("other.jpg"));
        ClickableLabel label;
        QSignalSpy dropped(&label, &ClickableLabel::dropped_file);

        std::unique_ptr<QMimeData> mime(mime_with(
            {QUrl::fromLocalFile(text_file), QUrl::fromLocalFile(png), QUrl::fromLocalFile(second)}));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so the acceptance checked below can come only from the label.
        enter.setAccepted(false);
        QApplication::sendEvent(&label, &enter);
        QVERIFY(enter.isAccepted());

        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QApplication::sendEvent(&label, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(dropped.count(), 1);
        // notes.txt comes first but is no picture, and other.jpg comes after the first match, so
        // face.png is reported, as a plain path and not as a URL.
        QCOMPARE(dropped.at(0).at(0).toString(), png);
    }

    // Both rows look like pictures by name. The links end in .png and .jpg but are not local
    // files; the text holds a path but the data has no URL list.
    void drop_without_local_picture_is_ignored_data() {
        QTest::addColumn<bool>("with_urls");
        QTest::newRow("web links") << true;
        QTest::newRow("plain text") << false;
    }
    void drop_without_local_picture_is_ignored() {
        QFETCH(bool, with_urls);
        ClickableLabel label;
        QSignalSpy dropped(&label, &ClickableLabel::dropped_file);
        std::unique_ptr<QMimeData> mime(new QMimeData);
        if (with_urls) {
            mime->setUrls({QUrl(QStringLiteral("https://example.com/face.png")),
                           QUrl(QStringLiteral("http://example.com/a.jpg"))});
        } else {
            mime->setText(QStringLiteral("/tmp/face.png"));
        }
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // Set beforehand, so the label has to refuse the event itself and not just leave it alone.
        enter.setAccepted(true);
        QApplication::sendEvent(&label, &enter);
        QVERIFY(!enter.isAccepted());
        // Qt delivers no drop after a refused enter; the label finds nothing in it either.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &drop);
        QCOMPARE(dropped.count(), 0);
        QCOMPARE(ClickableLabel::first_image_path(mime.get()), QString());
    }

    // The path is made up, yet the enter is accepted and the signal sent: the label goes by the
    // name and leaves a failed load to whoever receives dropped_file.
    void unreadable_picture_is_still_reported() {
        ClickableLabel label;
        QSignalSpy dropped(&label, &ClickableLabel::dropped_file);
        std::unique_ptr<QMimeData> mime(
            mime_with({QUrl::fromLocalFile(QStringLiteral("/nowhere/broken.png"))}));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &drop);
        QCOMPARE(dropped.count(), 1);
    }
};

QTEST_MAIN(TstPhotoText)
#include "tst_photo_text.moc"
