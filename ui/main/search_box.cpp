/*
 * Shows through style sheets whether a filter is set and pulses the clear button while it is.
 * Typing goes through on_text_changed, which asks the guard, remembers the accepted text in
 * applied_text_, updates the look and emits filter_changed. clear() takes the same steps with the
 * line edit's signals blocked, so that one clear gives one refresh. While the timer runs,
 * update_pulse moves phase_ on and turns it into a colour level.
 */
#include "ui/main/search_box.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <cmath>

#include "model/text_util.h"
#include "ui/common/palette.h"

namespace quillon {

namespace {

// The border goes in before palette::sheet runs, so a colour name in it, such as @control, is
// handled with the others.
QString edit_sheet(const char* border) {
    return palette::sheet(QStringLiteral("QLineEdit#SearchFilterEdit {background: @field;border: ") +
                          QLatin1String(border) +
                          QStringLiteral(";border-radius: 10px;padding: 8px 12px;color: @text;"
                                         "selection-background-color: @accent;font-size: 14px;}"));
}

struct Rgb {
    int r;
    int g;
    int b;
};

// light + (dark - light) * level per channel, truncated toward zero.
Rgb mix(const Rgb& from, const Rgb& to, double level) {
    // Half way from 255 to 118 is 255 - 68.5 = 186.5, which gives 186.
    const auto channel = [level](int a, int b) { return static_cast<int>(a + (b - a) * level); };
    return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)};
}

QString rgb_text(const Rgb& c) {
    return QString::number(c.r) + QLatin1Char(',') + QString::number(c.g) + QLatin1Char(',') +
           QString::number(c.b);
}

// The text stops inside the border's open "rgb(", so tail must begin with the closing bracket and
// finish the rule.
QString clear_sheet(const Rgb& background, const Rgb& border, const QString& tail) {
    return QStringLiteral("QToolButton#SearchClearButton { background:rgb(") + rgb_text(background) +
           QStringLiteral("); color:white; border:1px solid rgb(") + rgb_text(border) + tail;
}

// Setting a style sheet polishes the widget again and lays out its window, even for
// the same text: a keystroke that keeps the look sets nothing.
void set_sheet(QWidget* widget, const QString& sheet) {
    if (widget->styleSheet() != sheet) {
        widget->setStyleSheet(sheet);
    }
}

double clamped(double level) {
    return level < 0.0 ? 0.0 : (level > 1.0 ? 1.0 : level);
}

}  // namespace

SearchBox::SearchBox(QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit()),
      clear_button_(new QToolButton()),
      blink_timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("SearchWrap"));
    // The layout belongs to this widget, so addWidget makes it the parent of the line edit and the
    // button, which were created without one.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    edit_->setObjectName(QStringLiteral("SearchFilterEdit"));
    edit_->setMinimumWidth(320);
    edit_->setClearButtonEnabled(false);
    layout->addWidget(edit_, 1);

    clear_button_->setObjectName(QStringLiteral("SearchClearButton"));
    clear_button_->setText(QStringLiteral("\u2715"));
    clear_button_->setFixedSize(18, 18);
    // An explicit hide lasts when the box itself is shown later; the button appears with the first
    // set filter.
    clear_button_->hide();
    clear_button_->setStyleSheet(clear_style(0.2));
    layout->addWidget(clear_button_, 0);

    blink_timer_->setObjectName(QStringLiteral("SearchBlinkTimer"));
    blink_timer_->setInterval(BLINK_INTERVAL_MS);
    blink_timer_->setSingleShot(false);

    connect(edit_, &QLineEdit::textChanged, this, [this] { on_text_changed(); });
    connect(clear_button_, &QToolButton::clicked, this, [this] { on_clear_clicked(); });
    connect(blink_timer_, &QTimer::timeout, this, [this] { update_pulse(); });
}

void SearchBox::set_texts(const QString& placeholder, const QString& clear_tooltip) {
    edit_->setPlaceholderText(placeholder);
    clear_button_->setToolTip(clear_tooltip);
}

QString SearchBox::text() const {
    return edit_->text();
}

bool SearchBox::filter_active() const {
    return !trim_ws(edit_->text()).isEmpty();
}

void SearchBox::apply_chrome(bool active) {
    set_sheet(edit_, active ? active_stylesheet() : neutral_stylesheet());
}

void SearchBox::start_pulse() {
    // Phase 0 is the light end of the pulse, so each accepted change to a set filter lights the
    // button up again.
    phase_ = 0.0;
    set_sheet(clear_button_, clear_pulse_style(0.0));
    // Typing keeps the timer's period; only the phase starts again.
    if (!blink_timer_->isActive()) {
        blink_timer_->start();
    }
}

void SearchBox::on_text_changed() {
    if (may_change_ && !may_change_()) {
        // Without the blocker, setText would emit textChanged, and this slot would run and ask the
        // guard a second time.
        const QSignalBlocker blocker(edit_);
        edit_->setText(applied_text_);
        return;
    }
    applied_text_ = edit_->text();
    const bool active = filter_active();
    clear_button_->setVisible(active);
    apply_chrome(active);
    if (active) {
        start_pulse();
    } else {
        blink_timer_->stop();
        phase_ = 0.0;
        set_sheet(clear_button_, clear_style(0.2));
    }
    Q_EMIT filter_changed();
}

void SearchBox::on_clear_clicked() {
    // Asked here because clear() does not ask: clear_or_refresh calls it without the guard.
    if (may_change_ && !may_change_()) {
        return;
    }
    clear();
}

void SearchBox::clear() {
    {
        // Blocked so that on_text_changed stays out: it would ask the guard and emit
        // filter_changed in addition to the emit below.
        const QSignalBlocker blocker(edit_);
        edit_->clear();
    }
    applied_text_ = edit_->text();
    apply_chrome(false);
    clear_button_->hide();
    blink_timer_->stop();
    phase_ = 0.0;
    set_sheet(clear_button_, clear_style(0.2));
    Q_EMIT filter_changed();
}

void SearchBox::clear_or_refresh() {
    if (filter_active()) {
        clear();
    } else {
        // Blanks left in the box become the applied text, so a later refused change puts them
        // back.
        applied_text_ = edit_->text();
        Q_EMIT filter_changed();
    }
}

void SearchBox::update_pulse() {
    phase_ += 0.17;
    if (phase_ >= 1.0) {
        // Subtracting keeps the remainder: six steps from 0 reach 1.02 and go on from 0.02. A
        // cycle takes about 5.9 ticks, or 380 ms.
        phase_ -= 1.0;
    }
    // A triangle wave: phase 0 gives 0, 0.17 gives 0.34, 0.5 gives the peak of 1, and 0.85 is back
    // at 0.3.
    const double level = 1.0 - std::fabs(2.0 * phase_ - 1.0);
    clear_button_->setStyleSheet(clear_pulse_style(level));
}

void SearchBox::pulse_notice() {
    if (!filter_active()) {
        return;
    }
    edit_->setStyleSheet(notice_stylesheet());
    // With this as context, the call is dropped if the box is destroyed first. reassert() checks
    // the filter again, since it may have been cleared in the meantime.
    QTimer::singleShot(NOTICE_MS, this, [this] { reassert(); });
}

void SearchBox::reassert() {
    if (!filter_active()) {
        apply_chrome(false);
        clear_button_->hide();
        blink_timer_->stop();
        return;
    }
    apply_chrome(true);
    clear_button_->show();
    start_pulse();
    edit_->update();
    clear_button_->update();
}

QString SearchBox::neutral_stylesheet() {
    return edit_sheet("1px solid @control");
}

QString SearchBox::active_stylesheet() {
    return edit_sheet("1px solid @filter_edge");
}

QString SearchBox::notice_stylesheet() {
    return edit_sheet("2px solid @filter_edge_notice");
}

// The resting look, brighter as the level rises. At 0.2 the background is 88 + 16.4, 26 + 4.4 and
// 26 + 3.6, truncated to 104,30,29. Clamping keeps the channels in range: the border's red reaches
// exactly 255 at level 1.
QString SearchBox::clear_style(double level) {
    const double l = clamped(level);
    const auto channel = [l](int base, int span) { return static_cast<int>(base + span * l); };
    const Rgb background{channel(88, 82), channel(26, 22), channel(26, 18)};
    const Rgb border{channel(132, 123), channel(48, 62), channel(48, 54)};
    return clear_sheet(background, border,
                       palette::sheet(u"); border-radius:9px; font-weight:700; font-size:10px; padding:0px; }"
                                      "QToolButton#SearchClearButton:hover { background:@clear_hover; }"));
}

// Runs the other way from clear_style: level 0 is light, level 1 dark. The hover rule sets fixed
// colours, so the pulse does not show under the pointer.
QString SearchBox::clear_pulse_style(double level) {
    const double l = clamped(level);
    const Rgb background = mix({255, 175, 175}, {118, 28, 28}, l);
    const Rgb border = mix({255, 130, 130}, {90, 22, 22}, l);
    return clear_sheet(
        background, border,
        palette::sheet(u"); border-radius:9px; font-weight:700; font-size:10px; padding:0px; }"
                       "QToolButton#SearchClearButton:hover { background:@clear_pulse_hover; border:1px "
                       "solid @clear_pulse_hover_edge; }"));
}

}  // namespace quillon
