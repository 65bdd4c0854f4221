// Colours of the main regions in the normal and the glass look, as a user sees them.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <functional>

#include "tests/support/test_env.h"
#include "tests/support/window_env.h"
#include "ui/common/palette.h"
#include "ui/common/style_sheet.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/detail/copyable_value_label.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"

using namespace quillon;
using quillon::test::find_child;

namespace {

// The widget drawn on its own: its own background, without what lies behind it.
QColor own_pixel(QWidget* widget, QPoint at) {
    // The point is used directly as a picture pixel, so widget coordinates and image pixels have
    // to match, as they do at a device pixel ratio of 1. The image keeps its alpha, which the
    // glass checks rely on.
    return widget->grab().toImage().pixelColor(at);
}

// Draws the whole window and maps the widget's point into it, so the result is the widget blended
// with the parents behind it. Use own_pixel() to judge one widget's own rule.
QColor window_pixel(MainWindow& window, QWidget* widget, QPoint at) {
    return window.grab().toImage().pixelColor(widget->mapTo(&window, at));
}

// Compares channel by channel, alpha included, so an opaque colour never matches a see-through
// one. With the default tolerance a wanted red of 21 accepts 19 to 23.
bool near(const QColor& got, const QColor& want, int tolerance = 2) {
    return qAbs(got.red() - want.red()) <= tolerance && qAbs(got.green() - want.green()) <= tolerance &&
           qAbs(got.blue() - want.blue()) <= tolerance && qAbs(got.alpha() - want.alpha()) <= tolerance;
}

QString describe(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Points on empty parts of each region.
struct Regions {
    // The window owns these widgets, so a Regions value must not be used after its window is gone.
    QWidget* toolbar;
    QWidget* status;
    QWidget* side_panel;
    QWidget* mid_panel;
    QWidget* detail;
    // Each point is in the coordinates of its own widget. group_list_at belongs to the GroupList
    // panel, which has no pointer here and is looked up where it is needed.
    QPoint toolbar_at, status_at, side_at, mid_at, group_list_at, detail_at;
};

// The points are worked out from the current sizes, so the window has to be shown and laid out
// before this is called.
Regions regions(MainWindow& w) {
    Regions r{};
    r.toolbar = w.findChild<QToolBar*>();
    r.status = w.statusBar();
    r.side_panel = w.findChild<QWidget*>(QStringLiteral("ContactsSidePanel"));
    r.mid_panel = w.findChild<QWidget*>(QStringLiteral("ContactsMidPanel"));
    r.detail = find_child<quillon::ContactDetailWidget>(w, "ContactsDetail");
    r.toolbar_at = QPoint(r.toolbar->width() - 4, r.toolbar->height() / 2);
    // Stays 30 pixels away from the right end, where a status bar may draw its size grip.
    r.status_at = QPoint(r.status->width() - 30, r.status->height() / 2);
    r.side_at = QPoint(5, r.side_panel->height() / 2);  // inside the 14 px margin
    r.mid_at = QPoint(5, r.mid_panel->height() / 2);
    // Ten pixels above the bottom edge, which is empty as long as the rows do not fill the list.
    r.group_list_at = QPoint(10, find_child<quillon::ListPanel>(w, "GroupList")->height() - 10);
    r.detail_at = QPoint(10, r.detail->height() - 10);
    return r;
}

// A macro and not a function, so that a failure is reported at the line of the check and ends the
// calling test. Both arguments appear twice in it, so they must be free of side effects.
#define COMPARE_COLOR(got, want)  \
    QVERIFY2(near((got), (want)), \
             qPrintable(QStringLiteral("got %1, want %2").arg(describe(got), describe(want))))

// The setting has to be stored before apply_background_mode() is called, which then brings the
// running window in line with it. The events are drained so that the restyling is finished before
// pixels are read.
void set_blur(MainWindow& w, bool on) {
    w.settings()->setValue(QStringLiteral("gui/background_blur"), on);
    w.settings()->sync();
    w.apply_background_mode();
    QCoreApplication::processEvents();
}

}  // namespace

// Two kinds of check complete each other: pixels taken from drawn widgets show what the rules lead
// to, and the two sheet tests compare the rule text itself. Most expected colours are written out
// as numbers, so a changed palette value is noticed here.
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
    void disabled_new_action_looks_disabled();
    void keyboard_focus_is_visible();
    void menus_and_combo_popups_are_dark_and_framed();
};

void TstMainWindowStyle::normal_look_is_opaque_dark_palette() {
    test::WindowEnv env;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    // The glass rules of the sheet depend on this property, so it is checked before any colour.
    QCOMPARE(w.property("contactBlur").toBool(), false);
    const Regions r = regions(w);
    // A QColor made from three values has alpha 255, so each of these comparisons also shows that
    // the region is opaque.
    COMPARE_COLOR(window_pixel(w, r.toolbar, r.toolbar_at), QColor(0x15, 0x15, 0x18));
    COMPARE_COLOR(window_pixel(w, r.status, r.status_at), QColor(0x15, 0x15, 0x18));
    COMPARE_COLOR(window_pixel(w, r.side_panel, r.side_at), QColor(0x11, 0x11, 0x13));
    COMPARE_COLOR(window_pixel(w, r.mid_panel, r.mid_at), QColor(0x11, 0x11, 0x13));
    COMPARE_COLOR(window_pixel(w, find_child<quillon::ListPanel>(w, "GroupList"), r.group_list_at),
                  QColor(0x14, 0x14, 0x17));
    COMPARE_COLOR(window_pixel(w, r.detail, r.detail_at), QColor(0x11, 0x11, 0x13));
    QVERIFY(find_child<QWidget>(w, "BlurRoot")->styleSheet().isEmpty());
    QVERIFY(!find_child<QWidget>(w, "BlurRoot")->testAttribute(Qt::WA_TranslucentBackground));
    // The window itself is translucent even in the normal look. This has to be settled before the
    // native window is created, and it lets the glass look be switched on later; here the opaque
    // regions cover it.
    QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));
}

void TstMainWindowStyle::glass_look_from_settings_at_start() {
    test::WindowEnv env;
    env.write_settings("[gui]\nbackground_blur=true\n");
    MainWindow w;
    // Already true before the show, so the first paint uses the glass look.
    QCOMPARE(w.property("contactBlur").toBool(), true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    const Regions r = regions(w);
    // Each region on its own carries the glass alpha of its rule.
    QCOMPARE(own_pixel(r.detail, r.detail_at).alpha(), 180);
    // The detail pane lies inside this scroll area, so both need the glass alpha; an opaque scroll
    // area would hide the desktop behind the pane. The point is two pixels in from the bottom left
    // corner.
    QCOMPARE(own_pixel(find_child<QScrollArea>(w, "ContactsDetailScroll"),
                       QPoint(2, find_child<QScrollArea>(w, "ContactsDetailScroll")->height() - 2))
                 .alpha(),
             180);
    // Here it is enough that the region is not opaque; the exact values of the tool bar and status
    // bar follow below.
    QVERIFY(own_pixel(r.toolbar, r.toolbar_at).alpha() < 255);
    QVERIFY(own_pixel(r.status, r.status_at).alpha() < 255);
    QVERIFY(own_pixel(r.side_panel, r.side_at).alpha() < 255);
    QVERIFY(own_pixel(find_child<quillon::ListPanel>(w, "GroupList"), r.group_list_at).alpha() < 255);
    // Seen in the window, tool bar and status bar let the desktop through.
    COMPARE_COLOR(window_pixel(w, r.toolbar, r.toolbar_at), QColor(22, 22, 25, 165));
    // The picture does not contain the desktop, so an alpha of 165, about 65 percent, means that
    // no opaque parent was drawn behind the bar.
    COMPARE_COLOR(window_pixel(w, r.status, r.status_at), QColor(22, 22, 25, 165));
    QVERIFY(find_child<QWidget>(w, "BlurRoot")->testAttribute(Qt::WA_TranslucentBackground));
}

void TstMainWindowStyle::glass_toggled_at_run_time_restyles_every_region() {
    test::WindowEnv env;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    // Taken once for both switches, since changing the look does not resize the window.
    const Regions r = regions(w);

    set_blur(w, true);
    QCOMPARE(w.property("contactBlur").toBool(), true);
    // Qt does not apply property selectors again by itself when a property changes. A region that
    // is not polished again keeps its old colours, and the message names which one it was. Each
    // widget is drawn alone so that no other region can hide the mistake.
    QVERIFY2(own_pixel(r.toolbar, r.toolbar_at).alpha() < 255, "tool bar kept the opaque look");
    QVERIFY2(own_pixel(r.status, r.status_at).alpha() < 255, "status bar kept the opaque look");
    QVERIFY2(own_pixel(r.side_panel, r.side_at).alpha() < 255, "groups pane kept the opaque look");
    QVERIFY2(own_pixel(r.mid_panel, r.mid_at).alpha() < 255, "contacts pane kept the opaque look");
    QVERIFY2(own_pixel(find_child<quillon::ListPanel>(w, "GroupList"), r.group_list_at).alpha() < 255,
             "list kept the opaque look");
    QCOMPARE(own_pixel(r.detail, r.detail_at).alpha(), 180);

    // The way back is tested too: every region must return to its exact opaque colour, with no
    // glass rule or attribute left on the central widget.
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
    // A plain field without a style of its own, so its colour comes from the inherited sheets. It
    // is added before the show, because a child created later would stay hidden until shown.
    auto* field = new QLineEdit(find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"));
    field->setGeometry(0, 0, 200, 40);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    QToolButton* save = find_child<QToolButton>(
        *find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"), "ContactPrimaryActionButton");
    // Disabled, the button would have the grey look shared by all three detail buttons, and its
    // blue could not be checked.
    save->setEnabled(true);
    // Three pixels down is below the border and above the label, so only the fill is measured.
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
        // The three buttons have different colours when enabled, so one common grey shows that the
        // disabled rule wins over each button's own rule.
        button->setEnabled(false);
        COMPARE_COLOR(own_pixel(button, QPoint(button->width() / 2, 3)), QColor(0x1A, 0x1A, 0x1D));
        // Enabled again so that the check after the loop sees the delete button's normal colour.
        button->setEnabled(true);
    }
    QToolButton* del = find_child<QToolButton>(*find_child<quillon::ContactDetailWidget>(w, "ContactsDetail"),
                                               "ContactDangerActionButton");
    // The dark red is back, so the grey above came from the disabled state and not from a lost
    // button rule.
    COMPARE_COLOR(own_pixel(del, QPoint(del->width() / 2, 3)), QColor(0x3A, 0x1C, 0x1C));
}

void TstMainWindowStyle::sheet_rules_in_order() {
    // 53 rules; the disabled look follows every hover rule of the detail buttons, the focus
    // rules follow the buttons' own borders, the glass variants come last so that they win
    // over the base colours.
    const QString sheet = main_style_sheet();
    // Each rule opens one brace, so counting the braces counts the rules. Adding or removing a
    // rule means changing this number.
    QCOMPARE(sheet.count(QLatin1Char('{')), 53);
    QVERIFY(sheet.indexOf(QStringLiteral("ContactActionButton:disabled")) <
            sheet.indexOf(QStringLiteral("QToolButton#ContactActionButton:focus")));
    QVERIFY(sheet.indexOf(QStringLiteral("QToolTip {")) < sheet.indexOf(QStringLiteral("contactBlur")));
    // The last hover rule is compared with the first disabled rule, which puts all hover rules of
    // this button ahead. Otherwise a disabled button would light up under the mouse.
    QVERIFY(sheet.lastIndexOf(QStringLiteral("ContactDangerActionButton:hover")) <
            sheet.indexOf(QStringLiteral("ContactActionButton:disabled")));
    QVERIFY(sheet.indexOf(QStringLiteral("QStatusBar {")) < sheet.indexOf(QStringLiteral("contactBlur")));
    // The general background must be the first rule, so that the later rules can override it.
    QVERIFY(sheet.trimmed().startsWith(QStringLiteral("QMainWindow, QWidget { background: #111113;")));
}

void TstMainWindowStyle::sheet_matches_fixture() {
    // Every selector, property and value of the sheet: a later rule of equal weight wins,
    // so a changed value or a swapped pair changes what the user sees.
    QCOMPARE(main_style_sheet(),
             QString::fromUtf8(test::read_fixture(QStringLiteral("ui_main_style_sheet.qss"))));
}

namespace {

// The brightest grey level in a part of a picture.
int brightest(const QImage& image, const QRect& part) {
    // An empty part skips both loops and gives 0. QRect's bottom() and right() are the last pixels
    // inside, hence the <= in the loops.
    int best = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            best = std::max(best, qGray(image.pixel(x, y)));
    return best;
}

// Runs inspect on the first popup that opens after open() has been called.
void with_popup(const std::function<void()>& open, const std::function<void(QWidget*)>& inspect) {
    bool seen = false;
    // open() may block in an event loop of its own, as QMenu::exec() does. A timer still fires
    // inside that loop, so the popup can be inspected and closed from there. If open() returns at
    // once, the timer runs during the wait at the end.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        // No popup yet; the next tick, 10 ms later, looks again.
        if (!popup || !popup->isVisible())
            return;
        // Stopped before events are processed, since another tick could otherwise run inspect a
        // second time on the same popup.
        poll.stop();
        QCoreApplication::processEvents();
        inspect(popup);
        seen = true;
        // Closing the popup also ends a blocking open(). A check that fails in inspect returns
        // from inspect only, so this line is still reached.
        popup->close();
    });
    // Must run before open(), which may not return until the popup has been closed.
    poll.start();
    open();
    // Fails after the usual time limit if no popup ever opened. The wait also keeps seen and poll
    // alive while the timer's lambda refers to them.
    QTRY_VERIFY(seen);
}

}  // namespace

void TstMainWindowStyle::disabled_new_action_looks_disabled() {
    test::WindowEnv env;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* action = find_child<QAction>(w, "NewAction");
    // The tool bar creates the button for the action, so it is fetched through the action. The
    // cast gives null for any other kind of widget.
    auto* button = qobject_cast<QToolButton*>(w.findChild<QToolBar*>()->widgetForAction(action));
    QVERIFY(button);
    // The label under the icon: light while enabled, dim while a sync holds it.
    const QRect label(4, button->height() * 3 / 5, button->width() - 8, button->height() * 2 / 5 - 4);
    // Letters have soft edges, so the brightest pixel stands for the text colour. Enabled it must
    // exceed 208, disabled it must stay below 128, which leaves a clear gap between the two.
    QVERIFY(brightest(button->grab().toImage(), label) > 0xD0);
    // The action is disabled and not the button, as the button follows its action.
    action->setEnabled(false);
    QCoreApplication::processEvents();
    const int dim = brightest(button->grab().toImage(), label);
    QVERIFY2(dim < 0x80, qPrintable(QString::number(dim)));
    COMPARE_COLOR(own_pixel(button, QPoint(button->width() / 2, 0)), QColor(0x1F, 0x1F, 0x22));
}

void TstMainWindowStyle::keyboard_focus_is_visible() {
    test::WindowEnv env;
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Widgets receive the keyboard focus only in the active window.
    QApplication::setActiveWindow(&w);
    auto* groups = find_child<quillon::ListPanel>(w, "GroupList");
    auto* contacts = find_child<quillon::ListPanel>(w, "ContactList");
    // The leftmost column at half height, where the frame is drawn. The same point is used for
    // both lists.
    const QPoint edge(0, groups->height() / 2);
    contacts->setFocus(Qt::TabFocusReason);
    // The focus may arrive only after some events, so this waits instead of checking once.
    QTRY_VERIFY(contacts->hasFocus());
    COMPARE_COLOR(own_pixel(groups, edge), QColor(0x14, 0x14, 0x17));
    COMPARE_COLOR(own_pixel(contacts, edge), palette::ACCENT);
    // Moving the focus back shows that the frame disappears from the list that lost it.
    groups->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(groups->hasFocus());
    COMPARE_COLOR(own_pixel(groups, edge), palette::ACCENT);
    COMPARE_COLOR(own_pixel(contacts, edge), QColor(0x14, 0x14, 0x17));

    // The detail pane's buttons: the accent on the neutral and danger ones, light on the blue one.
    auto* detail = find_child<quillon::ContactDetailWidget>(w, "ContactsDetail");
    // The top row of pixels is the border, unlike the fill three pixels down that the other button
    // tests read.
    const auto top_edge = [](QToolButton* b) { return own_pixel(b, QPoint(b->width() / 2, 0)); };
    for (const char* name :
         {"ContactActionButton", "ContactDangerActionButton", "ContactPrimaryActionButton"}) {
        auto* button = find_child<QToolButton>(*detail, name);
        // A disabled or hidden button cannot take the focus, whatever state the detail pane left
        // it in.
        button->setEnabled(true);
        button->setVisible(true);
        // Read while the focus is still on another widget, so that the two colours differ only
        // through the focus.
        const QColor before = top_edge(button);
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        const QColor focused = top_edge(button);
        QVERIFY2(focused != before, name);
        COMPARE_COLOR(focused, QLatin1String(name) == QLatin1String("ContactPrimaryActionButton")
                                   ? palette::TEXT
                                   : palette::ACCENT);
    }
}

void TstMainWindowStyle::menus_and_combo_popups_are_dark_and_framed() {
    // No main window is needed: a popup opened from a child of this widget inherits the sheet set
    // on it.
    QWidget host;
    host.setStyleSheet(main_style_sheet());
    auto* layout = new QVBoxLayout(&host);
    // Created without a parent; adding the label and the combo to the layout hands them to host,
    // which deletes them.
    auto* value = new quillon::CopyableValueLabel(QStringLiteral("+49 30 1234567"));
    auto* combo = new QComboBox();
    combo->addItems({QStringLiteral("Mobile"), QStringLiteral("Home"), QStringLiteral("Work")});
    layout->addWidget(value);
    layout->addWidget(combo);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // The copy menu: a dark panel with a visible frame.
    with_popup(
        [value] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), value->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(value, &event);
        },
        [](QWidget* menu) {
            // Confirms that the popup is the copy menu and not some other popup window.
            QVERIFY(qobject_cast<QMenu*>(menu));
            const QImage image = menu->grab().toImage();
            // The outermost columns left and right are the frame. The third check reads two pixels
            // from the top, inside the frame and above the first entry.
            COMPARE_COLOR(image.pixelColor(0, image.height() / 2), QColor(0x3A, 0x3A, 0x40));
            COMPARE_COLOR(image.pixelColor(image.width() - 1, image.height() / 2), QColor(0x3A, 0x3A, 0x40));
            COMPARE_COLOR(image.pixelColor(image.width() / 2, 2), QColor(0x1D, 0x1D, 0x21));
        });

    // The combo's list: framed, and no light band above or below the items.
    with_popup([combo] { combo->showPopup(); },
               [](QWidget* popup) {
                   const QImage image = popup->grab().toImage();
                   // At most six rows, and never more than a quarter of the height, so that the
                   // two bands cannot meet. A popup 80 pixels high gives 6, one of 16 pixels gives
                   // 4.
                   const int rows = std::min(6, image.height() / 4);
                   // A strip left in a light system colour would be far above 128, while the dark
                   // panel and its frame stay well below.
                   QVERIFY2(brightest(image, QRect(0, 0, image.width(), rows)) < 0x80, "band at the top");
                   QVERIFY2(brightest(image, QRect(0, image.height() - rows, image.width(), rows)) < 0x80,
                            "band at the bottom");
                   COMPARE_COLOR(image.pixelColor(0, image.height() / 2), QColor(0x3A, 0x3A, 0x40));
               });
}

QTEST_MAIN(TstMainWindowStyle)
#include "tst_main_window_style.moc"
