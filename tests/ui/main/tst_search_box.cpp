// The search box: states and their exact sheets, the clear button's colours,
// the pulse, and the notice after a restore from minimised.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "tests/support/window_env.h"
#include "ui/main/search_box.h"

using namespace quillon;

namespace {

// Holds whole style sheets as expected text and compares them character for character with what
// SearchBox puts on its line edit and its clear button. init builds a box for each test, looks up
// its parts by object name and counts filter_changed signals in refreshes_, which shows how often
// a change was announced. The tests then type, clear, step the pulse by hand through update_pulse
// or start the timed notice, and check sheet, visibility, blink timer and phase together.
const QString NEUTRAL = QStringLiteral(
    "QLineEdit#SearchFilterEdit {background: #1D1D21;border: 1px solid #2C2C31;border-radius: 10px;padding: "
    "8px "
    "12px;color: #F5F5F7;selection-background-color: #0A84FF;font-size: 14px;}");
const QString ACTIVE = QStringLiteral(
    "QLineEdit#SearchFilterEdit {background: #1D1D21;border: 1px solid #B84848;border-radius: 10px;padding: "
    "8px "
    "12px;color: #F5F5F7;selection-background-color: #0A84FF;font-size: 14px;}");
// Differs from ACTIVE in the border alone: two pixels instead of one and a lighter red.
const QString NOTICE = QStringLiteral(
    "QLineEdit#SearchFilterEdit {background: #1D1D21;border: 2px solid #E85050;border-radius: 10px;padding: "
    "8px "
    "12px;color: #F5F5F7;selection-background-color: #0A84FF;font-size: 14px;}");

// Both arguments are decimal triples such as "104,30,29", put between the brackets of rgb(). The
// joined literals leave no space between the closing brace and the hover rule; the comparison
// depends on that.
QString idle(const char* background, const char* border) {
    return QStringLiteral("QToolButton#SearchClearButton { background:rgb(") + QLatin1String(background) +
           QStringLiteral("); color:white; border:1px solid rgb(") + QLatin1String(border) +
           QStringLiteral(
               "); border-radius:9px; font-weight:700; font-size:10px; padding:0px; "
               "}QToolButton#SearchClearButton:hover { background:#C83232; }");
}

QString pulse(const char* background, const char* border) {
    return QStringLiteral("QToolButton#SearchClearButton { background:rgb(") + QLatin1String(background) +
           QStringLiteral("); color:white; border:1px solid rgb(") + QLatin1String(border) +
           QStringLiteral(
               "); border-radius:9px; font-weight:700; font-size:10px; padding:0px; "
               "}QToolButton#SearchClearButton:hover { background:#E04040; border:1px solid #FF7070; }");
}

}  // namespace

class TstSearchBox : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();
    void colours_data();
    void colours();
    void typing();
    void blanks_are_no_filter();
    void clear_button();
    void deleting_by_hand_looks_like_clear();
    void notice_after_restore();
    void notice_then_emptied();
    void notice_without_filter();
    void refused_change_keeps_the_filter();

  private:
    QLineEdit* edit_ = nullptr;
    QToolButton* clear_ = nullptr;
    QTimer* blink_ = nullptr;
    SearchBox* box_ = nullptr;
    int refreshes_ = 0;
};

void TstSearchBox::init() {
    box_ = new SearchBox;
    edit_ = test::find_child<QLineEdit>(*box_, "SearchFilterEdit");
    clear_ = test::find_child<QToolButton>(*box_, "SearchClearButton");
    blink_ = test::find_child<QTimer>(*box_, "SearchBlinkTimer");
    refreshes_ = 0;
    connect(box_, &SearchBox::filter_changed, box_, [this] { ++refreshes_; });
    box_->show();
}

void TstSearchBox::cleanup() {
    delete box_;
}

void TstSearchBox::colours_data() {
    QTest::addColumn<double>("level");
    QTest::addColumn<QString>("idle_sheet");
    QTest::addColumn<QString>("pulse_sheet");
    // Colours run linearly between the rows for 0 and 1, with the fraction cut off: idle red is 88
    // + 82 * 0.2 = 104.4, so 104, and its blue 26 + 18 * 0.2 = 29.6, so 29. The pulse colours run
    // the other way, from light to dark.
    QTest::newRow("0.2") << 0.2 << idle("104,30,29", "156,60,58") << pulse("227,145,145", "222,108,108");
    QTest::newRow("0") << 0.0 << idle("88,26,26", "132,48,48") << pulse("255,175,175", "255,130,130");
    // Unclamped, the idle red would be 88 - 82 * 3 = -158, which is no colour value.
    QTest::newRow("below 0 clamps") << -3.0 << idle("88,26,26", "132,48,48")
                                    << pulse("255,175,175", "255,130,130");
    QTest::newRow("1") << 1.0 << idle("170,48,44", "255,110,102") << pulse("118,28,28", "90,22,22");
    QTest::newRow("above 1 clamps") << 7.5 << idle("170,48,44", "255,110,102")
                                    << pulse("118,28,28", "90,22,22");
    // Truncation toward zero: 255 - 137 * 0.5 = 186.5.
    QTest::newRow("0.5") << 0.5 << idle("129,37,35", "193,79,75") << pulse("186,101,101", "172,76,76");
}

void TstSearchBox::colours() {
    QFETCH(double, level);
    QFETCH(QString, idle_sheet);
    QFETCH(QString, pulse_sheet);
    QCOMPARE(SearchBox::clear_style(level), idle_sheet);
    QCOMPARE(SearchBox::clear_pulse_style(level), pulse_sheet);
}

void TstSearchBox::typing() {
    edit_->setText(QStringLiteral("a"));
    QCOMPARE(edit_->styleSheet(), ACTIVE);
    QVERIFY(!clear_->isHidden());
    QCOMPARE(clear_->styleSheet(), SearchBox::clear_pulse_style(0.0));
    QVERIFY(blink_->isActive());
    QCOMPARE(refreshes_, 1);

    const int timer_id = blink_->timerId();
    box_->update_pulse();
    box_->update_pulse();
    // Shows that the phase has left zero, as the reset checked below would otherwise prove
    // nothing.
    QVERIFY(box_->pulse_phase() > 0.3);
    edit_->setText(QStringLiteral("an"));
    // The pulse starts again at its light end; the timer keeps running undisturbed.
    QCOMPARE(box_->pulse_phase(), 0.0);
    QCOMPARE(clear_->styleSheet(), SearchBox::clear_pulse_style(0.0));
    // A QTimer started again normally gets another id, so an equal id means that typing did not
    // restart it.
    QCOMPARE(blink_->timerId(), timer_id);
    QCOMPARE(refreshes_, 2);
}

void TstSearchBox::blanks_are_no_filter() {
    edit_->setText(QStringLiteral("  \t"));
    QCOMPARE(edit_->styleSheet(), NEUTRAL);
    QVERIFY(clear_->isHidden());
    QVERIFY(!blink_->isActive());
    // The text did change, so the signal is sent once although the filter stays inactive.
    QCOMPARE(refreshes_, 1);
    QVERIFY(!box_->filter_active());
}

void TstSearchBox::clear_button() {
    edit_->setText(QStringLiteral("anna"));
    box_->update_pulse();
    edit_->setFocus();
    QSignalSpy changes(edit_, &QLineEdit::textChanged);
    refreshes_ = 0;
    QTest::mouseClick(clear_, Qt::LeftButton);
    QCOMPARE(edit_->text(), QString());
    // The button empties the field with the field's signals blocked and announces the change
    // itself, which gives one refresh. The block has to be lifted afterwards, or later typing
    // would go unnoticed.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(refreshes_, 1);
    QCOMPARE(edit_->styleSheet(), NEUTRAL);
    QVERIFY(clear_->isHidden());
    QCOMPARE(clear_->styleSheet(), idle("104,30,29", "156,60,58"));
    QVERIFY(!blink_->isActive());
    QCOMPARE(box_->pulse_phase(), 0.0);
    QVERIFY(!edit_->signalsBlocked());
}

void TstSearchBox::deleting_by_hand_looks_like_clear() {
    edit_->setText(QStringLiteral("anna"));
    box_->update_pulse();
    edit_->setText(QString());
    QCOMPARE(edit_->styleSheet(), NEUTRAL);
    QVERIFY(clear_->isHidden());
    QCOMPARE(clear_->styleSheet(), SearchBox::clear_style(0.2));
    QVERIFY(!blink_->isActive());
    QCOMPARE(box_->pulse_phase(), 0.0);
    // One refresh for the name and one for emptying the field; this path goes through textChanged,
    // yet must end in the same state as the button.
    QCOMPARE(refreshes_, 2);
}

void TstSearchBox::notice_after_restore() {
    blink_->setInterval(60000);  // no tick may move the phase while we look
    edit_->setText(QStringLiteral("anna"));
    box_->update_pulse();
    box_->update_pulse();
    QElapsedTimer clock;
    clock.start();
    box_->pulse_notice();
    QCOMPARE(edit_->styleSheet(), NOTICE);
    QVERIFY(blink_->isActive());  // untouched
    QTRY_COMPARE_WITH_TIMEOUT(edit_->styleSheet(), ACTIVE, 2000);
    // The clock starts before the notice, so it can only read too much; the 5 ms allow for a timer
    // that fires slightly early.
    QVERIFY(clock.elapsed() >= SearchBox::NOTICE_MS - 5);
    QCOMPARE(box_->pulse_phase(), 0.0);
    QCOMPARE(clear_->styleSheet(), SearchBox::clear_pulse_style(0.0));
    QVERIFY(!clear_->isHidden());
    QVERIFY(blink_->isActive());

    // A text change during the notice applies the active sheet at once.
    box_->pulse_notice();
    edit_->setText(QStringLiteral("annab"));
    QCOMPARE(edit_->styleSheet(), ACTIVE);
    // Waits past the end of the notice, so that its late ending is seen not to disturb the sheet.
    QTest::qWait(SearchBox::NOTICE_MS + 50);
    QCOMPARE(edit_->styleSheet(), ACTIVE);
}

void TstSearchBox::notice_then_emptied() {
    edit_->setText(QStringLiteral("anna"));
    box_->pulse_notice();
    {
        // Keeps the box from hearing of the change, so the end of the notice has to look at the
        // text itself to arrive at the neutral state.
        const QSignalBlocker blocker(edit_);
        edit_->clear();
    }
    QTRY_COMPARE_WITH_TIMEOUT(edit_->styleSheet(), NEUTRAL, 2000);
    QVERIFY(clear_->isHidden());
    QVERIFY(!blink_->isActive());
}

void TstSearchBox::notice_without_filter() {
    edit_->setText(QStringLiteral("   "));
    // Three spaces are no filter, so this is the neutral sheet and the notice has nothing to mark.
    const QString before = edit_->styleSheet();
    box_->pulse_notice();
    QCOMPARE(edit_->styleSheet(), before);
    QTest::qWait(SearchBox::NOTICE_MS + 50);
    QCOMPARE(edit_->styleSheet(), before);
    QVERIFY(clear_->isHidden());
    QCOMPARE(refreshes_, 1);
}

void TstSearchBox::refused_change_keeps_the_filter() {
    edit_->setText(QStringLiteral("an"));
    bool allow = false;
    int asked = 0;
    box_->set_change_guard([&] {
        ++asked;
        return allow;
    });
    refreshes_ = 0;
    QTest::keyClicks(edit_, QStringLiteral("x"));
    QCOMPARE(edit_->text(), QStringLiteral("an"));
    QTest::mouseClick(clear_, Qt::LeftButton);
    QCOMPARE(edit_->text(), QStringLiteral("an"));
    // One question for the key and one for the click: putting the old text back must not ask
    // again.
    QCOMPARE(asked, 2);
    QCOMPARE(refreshes_, 0);
    QCOMPARE(edit_->styleSheet(), ACTIVE);
    QVERIFY(!clear_->isHidden());

    // Choosing a group has asked already: it clears without the guard.
    box_->clear_or_refresh();
    QCOMPARE(asked, 2);
    QCOMPARE(edit_->text(), QString());

    allow = true;
    QTest::keyClicks(edit_, QStringLiteral("b"));
    // The text put back after a refusal is the one the list was last filtered by.
    allow = false;
    edit_->setText(QStringLiteral("bc"));
    QCOMPARE(edit_->text(), QStringLiteral("b"));
    // Counted since the reset: the clearing without the guard and the accepted "b"; the refused
    // "bc" adds nothing.
    QCOMPARE(refreshes_, 2);
}

QTEST_MAIN(TstSearchBox)
#include "tst_search_box.moc"
