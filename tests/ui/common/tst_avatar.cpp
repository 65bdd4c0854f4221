// The round contact picture: photo cut to the circle, or the disc with the initial,
// and the cache that paints each one once.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "ui/common/avatar.h"

using namespace quillon;

namespace {

const QColor RED(255, 0, 0);
const QColor GREEN(0, 255, 0);
const QColor BLUE(0, 0, 255);

// Three vertical stripes: left, middle and right, at the given columns.
QString striped_png(int width, int height, int left_end, int right_start) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        const QColor c = x < left_end ? RED : (x >= right_start ? BLUE : GREEN);
        for (int y = 0; y < height; ++y) {
            image.setPixelColor(x, y, c);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

QImage image_of(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance && a.alpha() == 255;
}

bool corners_transparent(const QImage& image) {
    const int m = image.width() - 1;
    return image.pixelColor(0, 0).alpha() == 0 && image.pixelColor(m, 0).alpha() == 0 &&
           image.pixelColor(0, m).alpha() == 0 && image.pixelColor(m, m).alpha() == 0;
}

// Pixels close to the initial's colour anywhere in the picture.
int light_pixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).lightness() > 180) {
                ++n;
            }
        }
    }
    return n;
}

}  // namespace

class TstAvatar : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void photo_cut_data();
    void photo_cut();
    void unscaled_photo_offset();
    void initial_data();
    void initial();
    void disc();
    void cache_paints_once();
};

void TstAvatar::photo_cut_data() {
    QTest::addColumn<QString>("photo");
    QTest::addColumn<int>("size");
    QTest::addColumn<QColor>("left");
    QTest::addColumn<QColor>("right");

    // 300x200 -> 60x40 cut at x 10: stripes 0-19, 20-39, 40-59 show as 0-9 red, 10-29 green, 30-39 blue.
    QTest::newRow("300x200") << striped_png(300, 200, 100, 200) << 40 << RED << BLUE;
    // 20x10 -> 80x40 cut at x 20: only the middle stripe (20..59 after scaling) shows.
    QTest::newRow("20x10") << striped_png(20, 10, 5, 15) << 40 << GREEN << GREEN;
    // A larger size is painted the same way (the detail view).
    QTest::newRow("300x200 at 96") << striped_png(300, 200, 100, 200) << 96 << RED << BLUE;
}

void TstAvatar::photo_cut() {
    QFETCH(QString, photo);
    QFETCH(int, size);
    QFETCH(QColor, left);
    QFETCH(QColor, right);
    const QImage image = image_of(make_list_avatar(QStringLiteral("Anna"), photo, size));
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(corners_transparent(image));
    const int mid = size / 2;
    QVERIFY(near(image.pixelColor(mid, mid), GREEN));
    QVERIFY2(near(image.pixelColor(size / 10, mid), left),
             qPrintable(image.pixelColor(size / 10, mid).name()));
    QVERIFY2(near(image.pixelColor(size - 1 - size / 10, mid), right),
             qPrintable(image.pixelColor(size - 1 - size / 10, mid).name()));
}

void TstAvatar::unscaled_photo_offset() {
    // 45x40 keeps its size; the cut starts at column 2 (2.5 rounded down).
    QImage image(45, 40, QImage::Format_RGB32);
    for (int x = 0; x < 45; ++x) {
        for (int y = 0; y < 40; ++y) {
            image.setPixelColor(x, y, QColor(x * 5, 0, 0));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QImage avatar =
        image_of(make_list_avatar(QStringLiteral("x"), QString::fromLatin1(bytes.toBase64())));
    QCOMPARE(avatar.pixelColor(20, 20), QColor(22 * 5, 0, 0));
    QCOMPARE(avatar.pixelColor(8, 20), QColor(10 * 5, 0, 0));
    QCOMPARE(avatar.pixelColor(37, 20), QColor(39 * 5, 0, 0));
}

void TstAvatar::initial_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QStringLiteral("?");
    QTest::newRow("lower case") << QStringLiteral("anna") << QStringLiteral("A");
    QTest::newRow("sharp s in full") << QString::fromUtf8("ßanne") << QStringLiteral("SS");
    QTest::newRow("umlaut") << QString::fromUtf8("ötzi") << QString::fromUtf8("Ö");
    QTest::newRow("leading blank kept") << QStringLiteral(" Bob") << QStringLiteral(" ");
    QTest::newRow("emoji whole") << QString::fromUtf8("😀 Party") << QString::fromUtf8("😀");
    QTest::newRow("supplementary letter upper-cased") << QString::fromUtf8("𐐨x") << QString::fromUtf8("𐐀");
}

void TstAvatar::initial() {
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(avatar_initial(title), expected);
}

void TstAvatar::disc() {
    const QImage anna = image_of(make_list_avatar(QStringLiteral("anna"), QString()));
    QCOMPARE(anna.size(), QSize(40, 40));
    QVERIFY(corners_transparent(anna));
    // The disc around the letter, the letter in the light text colour.
    QCOMPARE(anna.pixelColor(6, 20), QColor(0x3A, 0x3A, 0x3C));
    QCOMPARE(anna.pixelColor(20, 4), QColor(0x3A, 0x3A, 0x3C));
    QVERIFY(light_pixels(anna) > 20);
    bool exact_text_colour = false;
    for (int y = 0; y < 40 && !exact_text_colour; ++y) {
        for (int x = 0; x < 40; ++x) {
            exact_text_colour = exact_text_colour || anna.pixelColor(x, y) == QColor(0xF5, 0xF5, 0xF7);
        }
    }
    QVERIFY(exact_text_colour);

    // Text that is no image gives the disc, without an error.
    QCOMPARE(image_of(make_list_avatar(QStringLiteral("anna"), QStringLiteral("not an image!"))), anna);
    QCOMPARE(image_of(make_list_avatar(QStringLiteral("anna"), QStringLiteral("aGVsbG8="))), anna);

    const QImage unknown = image_of(make_list_avatar(QString(), QString()));
    QVERIFY(light_pixels(unknown) > 5);
    QVERIFY(unknown != anna);
    // A blank first character draws no letter.
    QCOMPARE(light_pixels(image_of(make_list_avatar(QStringLiteral(" anna"), QString()))), 0);
}

void TstAvatar::cache_paints_once() {
    AvatarCache cache;
    const QString photo = striped_png(300, 200, 100, 200);
    QString same_photo = photo;  // another record holding the same text
    const QPixmap first = cache.pixmap(QStringLiteral("Anna"), photo);
    QCOMPARE(cache.pixmap(QStringLiteral("Anna"), same_photo).cacheKey(), first.cacheKey());
    QCOMPARE(image_of(first), image_of(make_list_avatar(QStringLiteral("Anna"), photo)));
    // Discs depend on the initial only.
    const QPixmap a1 = cache.pixmap(QStringLiteral("Anna"), QString());
    QCOMPARE(cache.pixmap(QStringLiteral("alex"), QString()).cacheKey(), a1.cacheKey());
    QVERIFY(cache.pixmap(QStringLiteral("Bert"), QString()).cacheKey() != a1.cacheKey());
    QCOMPARE(cache.icon(QStringLiteral("Anna"), QString()).cacheKey(),
             cache.icon(QStringLiteral("Axel"), QString()).cacheKey());
    // A selected list row shows the picture untinted.
    for (const QString& text : {photo, QString()}) {
        const QIcon icon = cache.icon(QStringLiteral("Anna"), text);
        QCOMPARE(image_of(icon.pixmap(QSize(40, 40), QIcon::Selected)),
                 image_of(cache.pixmap(QStringLiteral("Anna"), text)));
    }
    // Undecodable photo text falls back to the title's disc.
    QCOMPARE(cache.pixmap(QStringLiteral("Anna"), QStringLiteral("broken")).cacheKey(), a1.cacheKey());
    // Sizes are kept apart.
    QCOMPARE(cache.pixmap(QStringLiteral("Anna"), photo, 96).size(), QSize(96, 96));
    QCOMPARE(cache.pixmap(QStringLiteral("Anna"), photo).size(), QSize(40, 40));

    // An edited photo is a new text: painted anew, never the old picture.
    same_photo = striped_png(20, 10, 5, 15);
    const QImage edited = image_of(cache.pixmap(QStringLiteral("Anna"), same_photo));
    QVERIFY(near(edited.pixelColor(4, 20), GREEN));

    // Texts no record holds any more are dropped.
    const qsizetype before = cache.size();
    {
        QString gone = striped_png(45, 40, 4, 42);
        cache.pixmap(QStringLiteral("Anna"), gone);
        QCOMPARE(cache.size(), before + 1);
    }
    cache.prune();
    QCOMPARE(cache.size(), before);
}

QTEST_MAIN(TstAvatar)
#include "tst_avatar.moc"
