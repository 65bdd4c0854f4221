// The crop canvas: the fit rule, the preview and crop geometry, zoom, drag and the crop pixels.
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWheelEvent>

#include "ui/photos/photo_crop_widget.h"

using namespace quillon;

namespace {

// Each picture is one flat colour, so its size is the only thing that shapes the geometry and any
// pixel of it can stand for all the others.
QPixmap filled(int w, int h, QColor colour = Qt::red) {
    QPixmap pix(w, h);
    // A new QPixmap holds uninitialised data, so it has to be filled before a test compares
    // colours.
    pix.fill(colour);
    return pix;
}

// Delivers one wheel step through sendEvent, which runs the handler before it returns, so a caller
// can read the new scale on its next line. The values go in as the angle delta (dx horizontal, dy
// vertical) and the pixel delta stays null. The position (190, 190) is the middle of the 380 x 380
// canvas.
void wheel(QWidget* w, int dy, int dx = 0) {
    QWheelEvent event(QPointF(190, 190), w->mapToGlobal(QPointF(190, 190)), QPoint(), QPoint(dx, dy),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// The widget's scale after one set_image of a w x h picture and n wheel steps.
double scale_after(int w, int h, const QList<int>& steps) {
    // Nothing is checked in here: QCOMPARE leaves by a bare return on failure and would not
    // compile in a function that returns a double.
    PhotoCropWidget widget;
    widget.set_image(filled(w, h));
    for (const int dy : steps) {
        wheel(&widget, dy);
    }
    return widget.scale();
}

}  // namespace

// Every case works on a fresh widget, so no zoom, offset or picture carries over. The expected
// numbers follow one chain: set_image scales the shorter side to the circle's diameter of 320, the
// wheel multiplies that scale, a drag adds to the offset, and the crop is the preview's geometry
// enlarged by out_size / 320.
class TstPhotoCropWidget : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Without a picture, wheel and left press must have no effect: the scale stays at 1.0, no drag
    // begins and the hand stays open.
    void starts_empty() {
        PhotoCropWidget widget;
        QCOMPARE(widget.size(), QSize(380, 380));
        QCOMPARE(widget.circle_r, 160);
        QVERIFY(!widget.has_image());
        QVERIFY(!widget.get_cropped_pixmap().has_value());
        QCOMPARE(widget.cursor().shape(), Qt::OpenHandCursor);
        wheel(&widget, 120);
        QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QCOMPARE(widget.scale(), 1.0);
        QVERIFY(!widget.dragging());
        QCOMPARE(widget.cursor().shape(), Qt::OpenHandCursor);
        // The placeholder paints without a picture.
        QVERIFY(!widget.grab().isNull());
    }

    void geometry_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<int>("out_size");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRect>("preview");
        QTest::addColumn<QRect>("crop");
        // The scale 320 / 300 makes the preview 426.67 x 320, cut to 426 x 320. Centred on the 380
        // canvas, its corner is (380 - 426) / 2 = -23 and (380 - 320) / 2 = 30. The crop is 512 /
        // 320 = 1.6 times larger: 682.67 is cut to 682, and (512 - 682) / 2 = -85.
        QTest::newRow("400x300") << QSize(400, 300) << QPoint() << 512 << 320.0 / 300
                                 << QRect(-23, 30, 426, 320) << QRect(-85, 0, 682, 512);
        QTest::newRow("300x400") << QSize(300, 400) << QPoint() << 512 << 320.0 / 300
                                 << QRect(30, -23, 320, 426) << QRect(0, -85, 512, 682);
        QTest::newRow("1000x1000") << QSize(1000, 1000) << QPoint() << 512 << 0.32 << QRect(30, 30, 320, 320)
                                   << QRect(0, 0, 512, 512);
        // The drag moves the preview corner from (-23, 30) to (7, 20). In the crop it counts 1.6
        // times, as (48, -16), so the corner goes from (-85, 0) to (-37, -16).
        QTest::newRow("400x300 dragged") << QSize(400, 300) << QPoint(30, -10) << 512 << 320.0 / 300
                                         << QRect(7, 20, 426, 320) << QRect(-37, -16, 682, 512);
        // At 256 the factor is 256 / 320 = 0.8, so a drag of 10 canvas pixels becomes 8 in the
        // crop.
        QTest::newRow("crop of 256") << QSize(1000, 1000) << QPoint(10, 0) << 256 << 0.32
                                     << QRect(40, 30, 320, 320) << QRect(8, 0, 256, 256);
    }
    void geometry() {
        QFETCH(QSize, source);
        QFETCH(QPoint, drag);
        QFETCH(int, out_size);
        QFETCH(double, scale);
        QFETCH(QRect, preview);
        QFETCH(QRect, crop);
        PhotoCropWidget widget;
        widget.set_image(filled(source.width(), source.height()));
        QCOMPARE(widget.scale(), scale);
        // Rows with a null drag send no mouse events, so they check the centred position that
        // set_image leaves.
        if (!drag.isNull()) {
            // Only the way from press to move counts, not where the press lands, so the offset
            // must equal drag exactly.
            QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
            QTest::mouseMove(&widget, QPoint(100, 100) + drag);
            QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100) + drag);
        }
        QCOMPARE(widget.offset(), drag);
        QCOMPARE(widget.preview_rect(), preview);
        QCOMPARE(widget.crop_rect(out_size), crop);
        const std::optional<QPixmap> cropped = widget.get_cropped_pixmap(out_size);
        QVERIFY(cropped.has_value());
        QCOMPARE(cropped->size(), QSize(out_size, out_size));
    }

    // The rows fix the wheel rule: a positive dy multiplies the scale by 1.12 and any other, zero
    // included, by 0.89, whatever its size. The result is held between 0.05 and 20.0.
    void wheel_factors_and_clamps_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<double>("expected");
        // 320 / 320 = 1.0 at the start.
        QTest::newRow("one up") << QSize(320, 320) << QList<int>{120} << 1.12;
        QTest::newRow("one down") << QSize(320, 320) << QList<int>{-120} << 0.89;
        QTest::newRow("small delta counts once") << QSize(320, 320) << QList<int>{1} << 1.12;
        QTest::newRow("zero delta zooms out") << QSize(320, 320) << QList<int>{0} << 0.89;
        // The two factors are not inverses: up then down ends at 0.9968, not at 1.0.
        QTest::newRow("up then down") << QSize(320, 320) << QList<int>{120, -120} << 1.12 * 0.89;
        // Shorter side 10: starts at 32.0, above the wheel's range.
        QTest::newRow("above range, up") << QSize(10, 40) << QList<int>{120} << 20.0;
        // set_image does not clamp, so 320 / 10 = 32.0 stands until the first wheel step. Even a
        // step down gives 28.48, which is still cut to 20.0.
        QTest::newRow("above range, down") << QSize(10, 40) << QList<int>{-120} << 20.0;
        // 0.89^25 is about 0.054 and 0.89^26 about 0.048, so the floor is met at step 26 and the
        // other 34 must stay there.
        QTest::newRow("many down") << QSize(320, 320) << QList<int>(60, -120) << 0.05;
    }
    void wheel_factors_and_clamps() {
        QFETCH(QSize, source);
        QFETCH(QList<int>, steps);
        QFETCH(double, expected);
        QCOMPARE(scale_after(source.width(), source.height(), steps), expected);
    }

    void wheel_clamps_at_the_ends() {
        // 1.12^26 ~ 19.04: the next step gives 20.0, not 21.3.
        PhotoCropWidget widget;
        widget.set_image(filled(320, 320));
        for (int i = 0; i < 30; ++i) {
            wheel(&widget, 120);
        }
        QCOMPARE(widget.scale(), 20.0);
        wheel(&widget, 120);
        QCOMPARE(widget.scale(), 20.0);
        wheel(&widget, 0, 120);  // horizontal scroll: zooms out
        // The clamp keeps 20.0 itself and not the larger product, so the first step down takes
        // effect at once.
        QCOMPARE(widget.scale(), 20.0 * 0.89);
    }

    void drag_rules() {
        PhotoCropWidget widget;
        widget.set_image(filled(400, 300));
        // A right press starts no drag.
        QTest::mousePress(&widget, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
        QVERIFY(!widget.dragging());
        QTest::mouseMove(&widget, QPoint(80, 80));
        QCOMPARE(widget.offset(), QPoint());
        QTest::mouseRelease(&widget, Qt::RightButton, Qt::NoModifier, QPoint(80, 80));

        QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QVERIFY(widget.dragging());
        QCOMPARE(widget.cursor().shape(), Qt::ClosedHandCursor);
        QTest::mouseMove(&widget, QPoint(300, 20));
        // (300, 20) - (50, 50) = (250, -30). The offset is not held to the canvas or to the
        // picture's edges.
        QCOMPARE(widget.offset(), QPoint(250, -30));
        // Releasing another button ends the drag too.
        QTest::mouseRelease(&widget, Qt::RightButton, Qt::NoModifier, QPoint(300, 20));
        QVERIFY(!widget.dragging());
        QCOMPARE(widget.cursor().shape(), Qt::OpenHandCursor);

        // A second drag starts from the offset reached.
        QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTest::mouseMove(&widget, QPoint(20, 15));
        QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
        QCOMPARE(widget.offset(), QPoint(260, -25));

        // A new picture resets zoom and position.
        wheel(&widget, 120);
        // The zoom and the offset (260, -25) from above are still in place here, so anything left
        // over would show.
        widget.set_image(filled(1000, 1000));
        QCOMPARE(widget.scale(), 0.32);
        QCOMPARE(widget.offset(), QPoint());
    }

    void crop_pixels() {
        PhotoCropWidget widget;
        // In the crop this picture spans x from -85 to 597 and y from 0 to 512, so it covers the
        // whole square, corners included.
        widget.set_image(filled(400, 300, QColor(10, 200, 30)));
        const QImage crop = widget.get_cropped_pixmap(512)->toImage();
        QCOMPARE(crop.size(), QSize(512, 512));
        // The square crop: the circle is only the guide on screen.
        for (const QPoint at : {QPoint(0, 0), QPoint(511, 0), QPoint(0, 511), QPoint(511, 511),
                                QPoint(40, 40), QPoint(256, 256), QPoint(256, 3)}) {
            QCOMPARE(crop.pixelColor(at), QColor(10, 200, 30));
        }

        // Dragged wholly out of the frame: the canvas colour, opaque, everywhere.
        QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        // 5000 canvas pixels are 8000 in the crop, far beyond its 512, so nothing of the picture
        // is left in it.
        QTest::mouseMove(&widget, QPoint(10 + 5000, 10));
        QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(10 + 5000, 10));
        const QImage gone = widget.get_cropped_pixmap(512)->toImage();
        // A step of 7 keeps the loop short and still meets the last row and column, as 73 x 7 =
        // 511.
        for (int y = 0; y < gone.height(); y += 7) {
            for (int x = 0; x < gone.width(); x += 7) {
                QCOMPARE(gone.pixelColor(x, y), QColor(0x1D, 0x1D, 0x21));
            }
        }
    }

    // A cleared widget must answer with nullopt, the same as one that never had a picture.
    void clearing_empties_the_crop() {
        PhotoCropWidget widget;
        widget.set_image(filled(50, 50));
        widget.clear_image();
        QVERIFY(!widget.get_cropped_pixmap().has_value());
        widget.set_image(QPixmap());  // a null picture is no picture
        QVERIFY(!widget.has_image());
    }
};

QTEST_MAIN(TstPhotoCropWidget)
#include "tst_photo_crop_widget.moc"
