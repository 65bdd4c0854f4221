// The emoji toolbar icons and the settings gear, painted at run time.
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtTest>

#include "ui/common/painted_icons.h"

using namespace quillon;

namespace {

QImage only_image(const QIcon& icon) {
    const QList<QSize> sizes = icon.availableSizes();
    if (sizes.size() != 1)
        return {};
    return icon.pixmap(sizes.first()).toImage().convertToFormat(QImage::Format_ARGB32);
}

bool all_transparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != 0)
                return false;
    return true;
}

}  // namespace

class TstPaintedIcons : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void toolbar_icon_is_one_square_pixmap_data();
    void toolbar_icon_is_one_square_pixmap();
    void empty_symbol_gives_transparent_icon();
    void gear_has_blue_hub_light_disc_and_eight_teeth();
    void gear_size_follows_argument();
    void same_arguments_give_equal_pixels();
};

void TstPaintedIcons::toolbar_icon_is_one_square_pixmap_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("default 26") << 26;
    QTest::newRow("calendar 20") << 20;
}

void TstPaintedIcons::toolbar_icon_is_one_square_pixmap() {
    QFETCH(int, size);
    const QIcon icon = size == 26 ? make_toolbar_icon(QStringLiteral("\u2795"))
                                  : make_toolbar_icon(QStringLiteral("\u2795"), size);
    QCOMPARE(icon.availableSizes(), QList<QSize>({QSize(size, size)}));
    const QImage image = only_image(icon);
    QCOMPARE(image.size(), QSize(size, size));
    QCOMPARE(icon.pixmap(QSize(size, size)).devicePixelRatio(), 1.0);
    // Corners stay transparent; something light is drawn in the middle area.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(size - 1, size - 1).alpha(), 0);
    QVERIFY(!all_transparent(image));
}

void TstPaintedIcons::empty_symbol_gives_transparent_icon() {
    const QImage image = only_image(make_toolbar_icon(QString()));
    QCOMPARE(image.size(), QSize(26, 26));
    QVERIFY(all_transparent(image));
}

void TstPaintedIcons::gear_has_blue_hub_light_disc_and_eight_teeth() {
    const QImage image = only_image(make_gear_icon());
    QCOMPARE(image.size(), QSize(26, 26));
    // Hub: #0A84FF, radius 2.6 around (13, 13).
    const QColor hub = image.pixelColor(13, 13);
    QVERIFY2(qAbs(hub.red() - 0x0A) <= 8 && qAbs(hub.green() - 0x84) <= 8 && qAbs(hub.blue() - 0xFF) <= 8,
             qPrintable(hub.name()));
    // Disc: #F5F5F7 between the hub and radius 7.8.
    const QColor disc = image.pixelColor(13 + 5, 13);
    QCOMPARE(disc.name(), QStringLiteral("#f5f5f7"));
    QCOMPARE(disc.alpha(), 255);
    // Teeth straight up, right, down and left (radius 7.8 to 11.04), gaps between them.
    QVERIFY(image.pixelColor(13, 13 - 9).alpha() > 200);
    QVERIFY(image.pixelColor(13 + 9, 13).alpha() > 200);
    QVERIFY(image.pixelColor(13, 13 + 9).alpha() > 200);
    QVERIFY(image.pixelColor(13 - 9, 13).alpha() > 200);
    QVERIFY(image.pixelColor(13 + 4, 13 - 9).alpha() < 60);  // between the 0 and 45 degree teeth
    // Nothing beyond the teeth.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(13, 0).alpha(), 0);
    // The top tooth ends at whole-number y = -10 (not -10.4): with the square cap half a pen
    // width (1.04) beyond it, the stroke starts at y = 1.96, so row 1 stays almost empty
    // while row 2 is covered.
    QVERIFY2(image.pixelColor(12, 1).alpha() < 40,
             qPrintable(QString::number(image.pixelColor(12, 1).alpha())));
    QVERIFY2(image.pixelColor(13, 1).alpha() < 40,
             qPrintable(QString::number(image.pixelColor(13, 1).alpha())));
    QVERIFY(image.pixelColor(12, 2).alpha() > 200);
    QVERIFY(image.pixelColor(13, 2).alpha() > 200);
    // The disc keeps the spokes' pen: its light outline reaches radius 7.8, beyond the fill's
    // 6.76, also between two teeth (22.5 degrees from the top).
    const QColor rim = image.pixelColor(15, 6);
    QVERIFY2(rim.alpha() > 200, qPrintable(QString::number(rim.alpha())));
    QCOMPARE(rim.red(), 0xF5);
}

void TstPaintedIcons::gear_size_follows_argument() {
    const QImage image = only_image(make_gear_icon(20));
    QCOMPARE(image.size(), QSize(20, 20));
    QCOMPARE(image.pixelColor(10, 10).blue(), 255);
}

void TstPaintedIcons::same_arguments_give_equal_pixels() {
    const QIcon a = make_gear_icon();
    const QIcon b = make_gear_icon();
    QVERIFY(a.cacheKey() != b.cacheKey());
    QCOMPARE(only_image(a), only_image(b));
    QCOMPARE(only_image(make_toolbar_icon(QStringLiteral("\U0001F504"))),
             only_image(make_toolbar_icon(QStringLiteral("\U0001F504"))));
}

QTEST_MAIN(TstPaintedIcons)
#include "tst_painted_icons.moc"
