/*
 * Checks which icon file the program picks and what it paints when none can be loaded. Each row of
 * chosen_icon copies fixtures under candidate names into a temporary folder, makes that folder the
 * resource base and recognises the winner by the colour of one pixel. The base is shared by the
 * whole process, so cleanup() resets it between tests. The other tests cover the candidate order,
 * the loadability check, the painted gradient and the icons in the source tree.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_icon.h"
#include "app_core/paths.h"
#include "tests/support/test_env.h"

using namespace quillon;

using IconFiles = QMap<QString, QString>;  // candidate path -> fixture name
// Lets the map travel as a test data column. The alias is used because the comma in QMap<QString,
// QString> would split the macro's argument.
Q_DECLARE_METATYPE(IconFiles)

class TstAppIcon : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Qt Test calls this after each data row too, when the row's temporary folder is already
    // deleted and must not stay the base.
    void cleanup() { set_resource_base_dir(QString()); }
    void candidates();
    void loadable_data();
    void loadable();
    void chosen_icon_data();
    void chosen_icon();
    void painted_fallback();
    void shipped_icons_load();
};

void TstAppIcon::candidates() {
    // The order matters as well as the names: chosen_icon expects an earlier loadable file to win.
    QCOMPARE(APP_ICON_CANDIDATES(),
             QStringList({QStringLiteral("icons/appicon_300.ico"), QStringLiteral("icons/logo.png"),
                          QStringLiteral("icons/logo2.ico")}));
}

void TstAppIcon::loadable_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("expected");
    QTest::newRow("png") << "app_icon_red_32.png" << true;
    QTest::newRow("ico") << "app_icon_blue_48.ico" << true;
    // The suffix alone must not decide; the content has to decode as an image.
    QTest::newRow("text named .ico") << "app_icon_not_an_image.ico" << false;
    QTest::newRow("truncated png") << "app_icon_truncated.png" << false;
    QTest::newRow("missing") << "no_such_icon.png" << false;
}

void TstAppIcon::loadable() {
    QFETCH(QString, fixture);
    QFETCH(bool, expected);
    QCOMPARE(icon_file_loadable(test::data_dir() + QLatin1Char('/') + fixture), expected);
}

void TstAppIcon::chosen_icon_data() {
    QTest::addColumn<IconFiles>("files");
    QTest::addColumn<QString>("expected");  // colour name of the icon, "fallback" for the painted one
    QTest::newRow("no icons folder") << IconFiles{} << "fallback";
    QTest::newRow("all three: first wins")
        << IconFiles{{QStringLiteral("icons/appicon_300.ico"), QStringLiteral("app_icon_blue_48.ico")},
                     {QStringLiteral("icons/logo.png"), QStringLiteral("app_icon_red_32.png")},
                     {QStringLiteral("icons/logo2.ico"), QStringLiteral("app_icon_green_16.ico")}}
        << "#0000ff";
    QTest::newRow("corrupt first: second")
        << IconFiles{{QStringLiteral("icons/appicon_300.ico"), QStringLiteral("app_icon_not_an_image.ico")},
                     {QStringLiteral("icons/logo.png"), QStringLiteral("app_icon_red_32.png")}}
        << "#ff0000";
    // The first candidate is absent and the second is broken, so one row covers both reasons for
    // moving on.
    QTest::newRow("truncated second: third")
        << IconFiles{{QStringLiteral("icons/logo.png"), QStringLiteral("app_icon_truncated.png")},
                     {QStringLiteral("icons/logo2.ico"), QStringLiteral("app_icon_green_16.ico")}}
        << "#00ff00";
    QTest::newRow("all broken: fallback")
        << IconFiles{{QStringLiteral("icons/appicon_300.ico"), QStringLiteral("app_icon_not_an_image.ico")},
                     {QStringLiteral("icons/logo.png"), QStringLiteral("app_icon_truncated.png")}}
        << "fallback";
}

void TstAppIcon::chosen_icon() {
    QFETCH(IconFiles, files);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        // mkpath also succeeds when the folder exists, so a call per file does no harm. Without
        // files the loop is skipped and there is no icons folder at all, which is the first row's
        // case.
        QDir(tmp.path()).mkpath(QStringLiteral("icons"));
        QVERIFY(QFile::copy(test::data_dir() + QLatin1Char('/') + it.value(),
                            tmp.path() + QLatin1Char('/') + it.key()));
    }
    set_resource_base_dir(tmp.path());
    const QIcon icon = make_app_icon();
    QVERIFY(!icon.isNull());
    if (expected == QLatin1String("fallback")) {
        // The painted icon offers exactly one size, 256 x 256; its end colour in the lower left
        // corner confirms it.
        QCOMPARE(icon.availableSizes(), QList<QSize>({QSize(256, 256)}));
        const QImage img = icon.pixmap(256, 256).toImage();
        QCOMPARE(img.pixelColor(0, 255).name(), QStringLiteral("#28a745"));
    } else {
        const QImage img = icon.pixmap(16, 16).toImage();
        QCOMPARE(img.pixelColor(8, 8).name(), expected);
    }
}

void TstAppIcon::painted_fallback() {
    const QImage img = paint_fallback_icon().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(img.size(), QSize(256, 256));
    // Centre of the gradient at (128, 76.8), end colour at 204.8 and beyond.
    QCOMPARE(img.pixelColor(128, 77).name(), QStringLiteral("#5edb6a"));
    // Pixel (0, 255) lies sqrt(128² + 178.2²), about 219, from the centre. That is past 204.8, so
    // the pure end colour is expected.
    QCOMPARE(img.pixelColor(0, 255).name(), QStringLiteral("#28a745"));
    QCOMPARE(img.pixelColor(255, 255).name(), QStringLiteral("#28a745"));
    // Upper corners lie inside the radius: between the two colours.
    const QColor top = img.pixelColor(0, 0);
    // Pixel (0, 0) is about 149 from the centre, 73 % of the radius. A linear blend from green 219
    // (0xDB) to 167 (0xA7) gives about 181 there.
    QVERIFY(top.green() < 0xDB && top.green() > 0xA7);
    // The step of 5 still meets both edges, 0 and 255, so transparent corners would be noticed.
    for (int y = 0; y < 256; y += 5) {
        for (int x = 0; x < 256; x += 5) {
            QCOMPARE(img.pixelColor(x, y).alpha(), 255);
        }
    }
}

void TstAppIcon::shipped_icons_load() {
    for (const QString& c : APP_ICON_CANDIDATES()) {
        // Looks in the source tree, not under the resource base; the candidate's name is the
        // failure message, so a broken file is named.
        QVERIFY2(icon_file_loadable(QStringLiteral(QUILLON_SOURCE_DIR "/") + c), qPrintable(c));
    }
}

// Pixmaps need a GUI application, which this main creates.
QTEST_MAIN(TstAppIcon)
#include "tst_app_icon.moc"
