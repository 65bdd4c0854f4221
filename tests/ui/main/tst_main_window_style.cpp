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

// One rule of a sheet: its selectors (normalised to ", " between them) and its
// "property: value" pairs joined by "; ", in their order.
struct Rule {
    QString selectors;
    QString properties;
};

QList<Rule> parse_rules(const QString& sheet) {
    const auto squeeze = [](const QString& text) { return text.simplified(); };
    QList<Rule> rules;
    static const QRegularExpression rule_re(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
    for (auto it = rule_re.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList selectors;
        for (const QString& selector : m.captured(1).split(QLatin1Char(',')))
            selectors << squeeze(selector);
        QStringList properties;
        for (const QString& declaration : m.captured(2).split(QLatin1Char(';'))) {
            if (declaration.trimmed().isEmpty())
                continue;
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            if (colon < 0) {
                properties << squeeze(declaration);
                continue;
            }
            properties << squeeze(declaration.left(colon)) + QStringLiteral(": ") +
                              squeeze(declaration.mid(colon + 1));
        }
        rules.append({selectors.join(QStringLiteral(", ")), properties.join(QStringLiteral("; "))});
    }
    return rules;
}

void set_blur(MainWindow& w, bool on) {
    w.settings()->setValue(QStringLiteral("gui/background_blur"), on);
    w.settings()->sync();
    w.apply_background_mode();
    QCoreApplication::processEvents();
}

}  // namespace

class tst_main_window_style : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void normal_look_is_opaque_dark_palette();
    void glass_look_from_settings_at_start();
    void glass_toggled_at_run_time_restyles_every_region();
    void glass_keeps_detail_buttons_and_fields_styled();
    void disabled_detail_buttons_share_one_look();
    void sheet_rules_in_order();
    void sheet_rule_text_data();
    void sheet_rule_text();
};

void tst_main_window_style::normal_look_is_opaque_dark_palette() {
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

void tst_main_window_style::glass_look_from_settings_at_start() {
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

void tst_main_window_style::glass_toggled_at_run_time_restyles_every_region() {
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

void tst_main_window_style::glass_keeps_detail_buttons_and_fields_styled() {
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

void tst_main_window_style::disabled_detail_buttons_share_one_look() {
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

void tst_main_window_style::sheet_rules_in_order() {
    // 36 rules; the disabled look follows every hover rule of the detail buttons, the glass
    // variants come last so that they win over the base colours.
    const QString sheet = main_style_sheet();
    QCOMPARE(sheet.count(QLatin1Char('{')), 36);
    QVERIFY(sheet.lastIndexOf(QStringLiteral("ContactDangerActionButton:hover")) <
            sheet.indexOf(QStringLiteral("ContactActionButton:disabled")));
    QVERIFY(sheet.indexOf(QStringLiteral("QStatusBar {")) < sheet.indexOf(QStringLiteral("contactBlur")));
    QVERIFY(sheet.trimmed().startsWith(QStringLiteral("QMainWindow, QWidget { background: #111113;")));
}

void tst_main_window_style::sheet_rule_text_data() {
    QTest::addColumn<QString>("selectors");
    QTest::addColumn<QString>("properties");
    QTest::newRow("1") << QStringLiteral("QMainWindow, QWidget")
                       << QStringLiteral("background: #111113; color: #F5F5F7");
    QTest::newRow("2")
        << QStringLiteral("QToolBar")
        << QStringLiteral(
               "background: #151518; border-bottom: 1px solid #232326; spacing: 8px; padding: 6px 10px");
    QTest::newRow("3") << QStringLiteral("QToolButton")
                       << QStringLiteral(
                              "background: transparent; color: #F5F5F7; border: 1px solid #2A2A2D; "
                              "border-radius: 8px; padding: 6px 10px; font-size: 13px");
    QTest::newRow("4") << QStringLiteral("QToolButton:hover") << QStringLiteral("background: #1D1D21");
    QTest::newRow("5") << QStringLiteral("QWidget#SearchWrap") << QStringLiteral("background: transparent");
    QTest::newRow("6") << QStringLiteral("QToolButton#SearchClearButton")
                       << QStringLiteral(
                              "background: #581A1A; color: white; border: 1px solid #7E3535; border-radius: "
                              "9px; font-weight: 700; font-size: 10px; padding: 0px");
    QTest::newRow("7") << QStringLiteral("QToolButton#SearchClearButton:hover")
                       << QStringLiteral("background: #C83232");
    QTest::newRow("8") << QStringLiteral(
                              "QToolButton#ContactActionButton, QToolButton#ContactPrimaryActionButton, "
                              "QToolButton#ContactDangerActionButton")
                       << QStringLiteral(
                              "border-radius: 8px; padding: 7px 12px; font-size: 14px; min-height: 28px");
    QTest::newRow("9") << QStringLiteral("QToolButton#ContactActionButton")
                       << QStringLiteral("background: #242428; border: 1px solid #3A3A40; color: #F5F5F7");
    QTest::newRow("10") << QStringLiteral("QToolButton#ContactActionButton:hover")
                        << QStringLiteral("background: #303036");
    QTest::newRow("11")
        << QStringLiteral("QToolButton#ContactPrimaryActionButton")
        << QStringLiteral("background: #0A84FF; border: 1px solid #59ADFF; color: #FFFFFF; font-weight: 700");
    QTest::newRow("12") << QStringLiteral("QToolButton#ContactPrimaryActionButton:hover")
                        << QStringLiteral("background: #2292FF");
    QTest::newRow("13")
        << QStringLiteral("QToolButton#ContactDangerActionButton")
        << QStringLiteral("background: #3A1C1C; border: 1px solid #7E2D2D; color: #FF6B6B; font-weight: 600");
    QTest::newRow("14") << QStringLiteral("QToolButton#ContactDangerActionButton:hover")
                        << QStringLiteral("background: #502222; border-color: #A03838; color: #FF8585");
    QTest::newRow("15")
        << QStringLiteral(
               "QToolButton#ContactActionButton:disabled, QToolButton#ContactPrimaryActionButton:disabled, "
               "QToolButton#ContactDangerActionButton:disabled")
        << QStringLiteral("background: #1A1A1D; border: 1px solid #29292D; color: #696970");
    QTest::newRow("16")
        << QStringLiteral("QLineEdit, QComboBox")
        << QStringLiteral(
               "background: #1D1D21; border: 1px solid #2C2C31; border-radius: 10px; padding: 8px 12px; "
               "color: #F5F5F7; selection-background-color: #0A84FF; font-size: 14px");
    QTest::newRow("17") << QStringLiteral("QComboBox QAbstractItemView")
                        << QStringLiteral(
                               "background: #1D1D21; color: #F5F5F7; selection-background-color: #0A84FF");
    QTest::newRow("18") << QStringLiteral("QListWidget")
                        << QStringLiteral(
                               "background: #141417; border: none; outline: none; font-size: 18px");
    QTest::newRow("19") << QStringLiteral("QListWidget::item")
                        << QStringLiteral("padding: 12px 14px; border-radius: 10px; margin: 1px 0px");
    QTest::newRow("20") << QStringLiteral("QListWidget::item:selected")
                        << QStringLiteral("background: #0A84FF; color: white");
    QTest::newRow("21") << QStringLiteral("QListWidget::item:hover:!selected")
                        << QStringLiteral("background: #1D1D21");
    QTest::newRow("22") << QStringLiteral("QStatusBar")
                        << QStringLiteral("background: #151518; color: #A1A1AA");
    QTest::newRow("23") << QStringLiteral("QDialog") << QStringLiteral("background: #111113");
    QTest::newRow("24") << QStringLiteral("QPlainTextEdit")
                        << QStringLiteral(
                               "background: #1D1D21; border: 1px solid #2C2C31; border-radius: 10px; color: "
                               "#F5F5F7; padding: 8px 10px; font-size: 15px");
    QTest::newRow("25") << QStringLiteral("QSplitter::handle") << QStringLiteral("background: #2C2C31");
    QTest::newRow("26") << QStringLiteral("QSplitter::handle:hover") << QStringLiteral("background: #3E3E45");
    QTest::newRow("27") << QStringLiteral("QScrollArea")
                        << QStringLiteral("border: none; background: transparent");
    QTest::newRow("28") << QStringLiteral("QScrollBar:vertical")
                        << QStringLiteral("background: #111113; width: 8px; border-radius: 4px");
    QTest::newRow("29") << QStringLiteral("QScrollBar::handle:vertical")
                        << QStringLiteral("background: #3A3A3C; border-radius: 4px; min-height: 30px");
    QTest::newRow("30") << QStringLiteral("QScrollBar::handle:vertical:hover")
                        << QStringLiteral("background: #5A5A5E");
    QTest::newRow("31") << QStringLiteral("QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical")
                        << QStringLiteral("height: 0px");
    QTest::newRow("32")
        << QStringLiteral(
               "QMainWindow[contactBlur=\"true\"], QMainWindow[contactBlur=\"true\"] QWidget#BlurRoot")
        << QStringLiteral("background: rgba(17, 17, 19, 55)");
    QTest::newRow("33") << QStringLiteral("QMainWindow[contactBlur=\"true\"] QToolBar")
                        << QStringLiteral("background: rgba(21, 21, 24, 165)");
    QTest::newRow("34") << QStringLiteral(
                               "QMainWindow[contactBlur=\"true\"] QWidget#ContactsSidePanel, "
                               "QMainWindow[contactBlur=\"true\"] QWidget#ContactsMidPanel, "
                               "QMainWindow[contactBlur=\"true\"] QWidget#ContactsDetail, "
                               "QMainWindow[contactBlur=\"true\"] QScrollArea#ContactsDetailScroll")
                        << QStringLiteral("background: rgba(17, 17, 19, 180)");
    QTest::newRow("35") << QStringLiteral("QMainWindow[contactBlur=\"true\"] QListWidget")
                        << QStringLiteral("background: rgba(20, 20, 23, 165)");
    QTest::newRow("36") << QStringLiteral("QMainWindow[contactBlur=\"true\"] QStatusBar")
                        << QStringLiteral("background: rgba(21, 21, 24, 165)");
}

void tst_main_window_style::sheet_rule_text() {
    // Every selector, property and value of the sheet, rule by rule: a later rule of equal
    // weight wins, so a changed value or a swapped pair changes what the user sees.
    QFETCH(QString, selectors);
    QFETCH(QString, properties);
    const QList<Rule> rules = parse_rules(main_style_sheet());
    QCOMPARE(rules.size(), 36);
    const int index = QString::fromLatin1(QTest::currentDataTag()).toInt() - 1;
    QCOMPARE(rules.at(index).selectors, selectors);
    QCOMPARE(rules.at(index).properties, properties);
}

QTEST_MAIN(tst_main_window_style)
#include "tst_main_window_style.moc"
