// Colours of the main regions in the normal and the glass look, as a user sees them.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "tests/support/test_env.h"
#include "tests/support/window_env.h"
#include "ui/common/style_sheet.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"

using namespace quillon;
using quillon::test::find_child;

namespace {

// The widget drawn on its own: its own background, without what lies behind it.
QColor own_pixel(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

QColor window_pixel(MainWindow& window, QWidget* widget, QPoint at) {
    return window.grab().toImage().pixelColor(widget->mapTo(&window, at));
}

bool near(const QColor& got, const QColor& want, int tolerance = 2) {
    return qAbs(got.red() - want.red()) <= tolerance && qAbs(got.green() - want.green()) <= tolerance &&
           qAbs(got.blue() - want.blue()) <= tolerance && qAbs(got.alpha() - want.alpha()) <= tolerance;
}

QString describe(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Points on empty parts of each region.
struct Regions {
    QWidget* toolbar;
    QWidget* status;
    QWidget* side_panel;
    QWidget* mid_panel;
    QWidget* detail;
    QPoint toolbar_at, status_at, side_at, mid_at, group_list_at, detail_at;
};

Regions regions(MainWindow& w) {
    Regions r{};
    r.toolbar = w.findChild<QToolBar*>();
    r.status = w.statusBar();
    r.side_panel = w.findChild<QWidget*>(QStringLiteral("ContactsSidePanel"));
    r.mid_panel = w.findChild<QWidget*>(QStringLiteral("ContactsMidPanel"));
    r.detail = find_child<quillon::ContactDetailWidget>(w, "ContactsDetail");
    r.toolbar_at = QPoint(r.toolbar->width() - 4, r.toolbar->height() / 2);
    r.status_at = QPoint(r.status->width() - 30, r.status->height() / 2);
    r.side_at = QPoint(5, r.side_panel->height() / 2);  // inside the 14 px margin
    r.mid_at = QPoint(5, r.mid_panel->height() / 2);
    r.group_list_at = QPoint(10, find_child<quillon::ListPanel>(w, "GroupList")->height() - 10);
    r.detail_at = QPoint(10, r.detail->height() - 10);
    return r;
}

#define COMPARE_COLOR(got, want)  \
    QVERIFY2(near((got), (want)), \
             qPrintable(QStringLiteral("got %1, want %2").arg(describe(got), describe(want))))

void set_blur(MainWindow& w, bool on) {
    w.settings()->setValue(QStringLiteral("gui/background_blur"), on);
    w.settings()->sync();
    w.apply_background_mode();
    QCoreApplication::processEvents();
}

}  // namespace

class TstMainWindowStyle : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void normal_look_is_opaque_dark_palette();
    void glass_look_from_settings_at_start();
    void glass_toggled_at_run_time_restyles_every_region();
    void glass_keeps_detail_buttons_and_fields_styled();
    void disabled_detail_buttons_share_one_look();
    void sheet_rules_in_order();
    void sheet_matches_fixture();
};

void TstMainWindowStyle::normal_look_is_opaque_dark_palette() {
    test::WindowEnv env;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    QCOMPARE(w.property("contactBlur").toBool(), false);
    const Regions r = regions(w);
    COMPARE_COLOR(window_pixel(w, r.toolbar, r.toolbar_at), QColor(0x15, 0x15, 0x18));
    COMPARE_COLOR(window_pixel(w, r.status, r.status_at), QColor(0x15, 0x15, 0x18));
    COMPARE_COLOR(window_pixel(w, r.side_panel, r.side_at), QColor(0x11, 0x11, 0x13));
    COMPARE_COLOR(window_pixel(w, r.mid_panel, r.mid_at), QColor(0x11, 0x11, 0x13));
    COMPARE_COLOR(window_pixel(w, find_child<quillon::ListPanel>(w, "GroupList"), r.group_list_at),
                  QColor(0x14, 0x14, 0x17));
    COMPARE_COLOR(window_pixel(w, r.detail, r.detail_at), QColor(0x11, 0x11, 0x13));
    QVERIFY(find_child<QWidget>(w, "BlurRoot")->styleSheet().isEmpty());
    QVERIFY(!find_child<QWidget>(w, "BlurRoot")->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
}

void TstMainWindowStyle::glass_look_from_settings_at_start() {
    test::WindowEnv env;
    env.write_settings("[gui]\nbackground_blur=true\n");
    MainWindow w;
    QCOMPARE(w.property("contactBlur").toBool(), true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    const Regions r = regions(w);
    // Each region on its own carries the glass alpha of its rule.
    QCOMPARE(own_pixel(r.detail, r.detail_at).alpha(), 180);
    QCOMPARE(own_pixel(find_child<QScrollArea>(w, "ContactsDetailScroll"),
                       QPoint(2, find_child<QScrollArea>(w, "ContactsDetailScroll")->height() - 2))
                 .alpha(),
             180);
    QVERIFY(own_pixel(r.toolbar, r.toolbar_at).alpha() < 255);
    QVERIFY(own_pixel(r.status, r.status_at).alpha() < 255);
    QVERIFY(own_pixel(r.side_panel, r.side_at).alpha() < 255);
    QVERIFY(own_pixel(find_child<quillon::ListPanel>(w, "GroupList"), r.group_list_at).alpha() < 255);
    // Seen in the window, tool bar and status bar let the desktop through.
    COMPARE_COLOR(window_pixel(w, r.toolbar, r.toolbar_at), QColor(22, 22, 25, 165));
    COMPARE_COLOR(window_pixel(w, r.status, r.status_at), QColor(22, 22, 25, 165));
    QVERIFY(find_child<QWidget>(w, "BlurRoot")->testAttribute(Qt::WA_TranslucentBackground));
}

void TstMainWindowStyle::glass_toggled_at_run_time_restyles_every_region() {
    test::WindowEnv env;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    const Regions r = regions(w);

    set_blur(w, true);
    QCOMPARE(w.property("contactBlur").toBool(), true);
    QVERIFY2(own_pixel(r.toolbar, r.toolbar_at).alpha() < 255, "tool bar kept the opaque look");
    QVERIFY2(own_pixel(r.status, r.status_at).alpha() < 255, "status bar kept the opaque look");
    QVERIFY2(own_pixel(r.side_panel, r.side_at).alpha() < 255, "groups pane kept the opaque look");
    QVERIFY2(own_pixel(r.mid_panel, r.mid_at).alpha() < 255, "contacts pane kept the opaque look");
    QVERIFY2(own_pixel(find_child<quillon::ListPanel>(w, "GroupList"), r.group_list_at).alpha() < 255,
             "list kept the opaque look");
    QCOMPARE(own_pixel(r.detail, r.detail_at).alpha(), 180);

    set_blur(w, false);
    QCOMPARE(w.property("contactBlur").toBool(), false);
    COMPARE_COLOR(own_pixel(r.toolbar, r.toolbar_at), QColor(0x15, 0x15, 0x18));
    COMPARE_COLOR(own_pixel(r.status, r.status_at), QColor(0x15, 0x15, 0x18));
    COMPARE_COLOR(own_pixel(r.side_panel, r.side_at), QColor(0x11, 0x11, 0x13));
    COMPARE_COLOR(own_pixel(find_child<quillon::ListPanel>(w, "GroupList"), r.group_list_at),
                  QColor(0x14, 0x14, 0x17));
    COMPARE_COLOR(own_pixel(r.detail, r.detail_at), QColor(0x11, 0x11, 0x13));
    QVERIFY(find_child<QWidget>(w, "BlurRoot")->styleSheet().isEmpty());
    QVERIFY(!find_child<QWidget>(w, "BlurRoot")->testAttribute(Qt::WA_TranslucentBackground));
}

void TstMainWindowStyle::glass_keeps_detail_buttons_and_fields_styled() {
    // The glass background of the central widget must not reach the widgets inside it.
    test::WindowEnv env;
    env.write_settings("[gui]\nbackground_blur=true\n");
    MainWindow w;
    auto* field = new QLineEdit(find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"));
    field->setGeometry(0, 0, 200, 40);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    QToolButton* save = find_child<QToolButton>(
        *find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"), "ContactPrimaryActionButton");
    save->setEnabled(true);
    COMPARE_COLOR(own_pixel(save, QPoint(save->width() / 2, 3)), QColor(0x0A, 0x84, 0xFF));
    COMPARE_COLOR(own_pixel(field, QPoint(field->width() / 2, field->height() / 2)),
                  QColor(0x1D, 0x1D, 0x21));
}

void TstMainWindowStyle::disabled_detail_buttons_share_one_look() {
    test::WindowEnv env;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (QToolButton* button :
         {find_child<QToolButton>(*find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"),
                                  "ContactActionButton"),
          find_child<QToolButton>(*find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"),
                                  "ContactPrimaryActionButton"),
          find_child<QToolButton>(*find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"),
                                  "ContactDangerActionButton")}) {
        button->setEnabled(false);
        COMPARE_COLOR(own_pixel(button, QPoint(button->width() / 2, 3)), QColor(0x1A, 0x1A, 0x1D));
        button->setEnabled(true);
    }
    QToolButton* del = find_child<QToolButton>(*find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"),
                                               "ContactDangerActionButton");
    COMPARE_COLOR(own_pixel(del, QPoint(del->width() / 2, 3)), QColor(0x3A, 0x1C, 0x1C));
}

void TstMainWindowStyle::sheet_rules_in_order() {
    // 36 rules; the disabled look follows every hover rule of the detail buttons, the glass
    // variants come last so that they win over the base colours.
    const QString sheet = main_style_sheet();
    QCOMPARE(sheet.count(QLatin1Char('{')), 36);
    QVERIFY(sheet.lastIndexOf(QStringLiteral("ContactDangerActionButton:hover")) <
            sheet.indexOf(QStringLiteral("ContactActionButton:disabled")));
    QVERIFY(sheet.indexOf(QStringLiteral("QStatusBar {")) < sheet.indexOf(QStringLiteral("contactBlur")));
    QVERIFY(sheet.trimmed().startsWith(QStringLiteral("QMainWindow, QWidget { background: #111113;")));
}

void TstMainWindowStyle::sheet_matches_fixture() {
    // Every selector, property and value of the sheet: a later rule of equal weight wins,
    // so a changed value or a swapped pair changes what the user sees.
    QCOMPARE(main_style_sheet(),
             QString::fromUtf8(test::read_fixture(QStringLiteral("ui_main_style_sheet.qss"))));
}

QTEST_MAIN(TstMainWindowStyle)
#include "tst_main_window_style.moc"
