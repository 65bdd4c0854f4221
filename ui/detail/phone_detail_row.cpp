/*
 * Shows one phone number with a button that dials it and pulses while a dialer is present. The
 * constructor asks for the dialer once, and that answer decides whether the button is enabled,
 * which tooltip it has and whether the timer runs. Each timeout moves the phase on and passes it
 * to the button; a click hands the number to the dialer, and a failed start ends in a warning.
 */
#include "ui/detail/phone_detail_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/common/notifier.h"
#include "ui/common/palette.h"
#include "ui/detail/call_pulse_button.h"
#include "ui/detail/copyable_value_label.h"
#include "ui/detail/dialer.h"

namespace quillon {

namespace {
// Any language code other than exactly "de" gets the English text.
QString pick(const QString& language, const char16_t* german, const char16_t* english) {
    return QString::fromUtf16(language == QLatin1String("de") ? german : english);
}
}  // namespace

PhoneDetailRow::PhoneDetailRow(const QString& title, const QString& value, const QString& language,
                               Notifier* notifier)
    : QWidget(nullptr), value_(value), language_(language), notifier_(notifier) {
    // Taken once: a start script that appears later counts from the next rendering.
    _dialer_available = is_ringmoor_available();
    _pulse_phase = 0;

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 10, 0, 10);
    root->setSpacing(14);

    // Created without a parent: adding it to root, the layout of this row, makes the row its
    // owner. The two labels get theirs when text_wrap is added to root.
    call_btn_ = new CallPulseButton();
    call_btn_->setCursor(_dialer_available ? Qt::PointingHandCursor : Qt::ArrowCursor);
    call_btn_->setEnabled(_dialer_available);
    connect(call_btn_, &CallPulseButton::clicked, this, [this] { _dial_number(); });
    call_btn_->setToolTip(_dialer_available
                              ? pick(language_, u"Mit Ringmoor anrufen", u"Call with Ringmoor")
                              : pick(language_, u"Ringmoor nicht gefunden", u"Ringmoor not found"));

    auto* text_wrap = new QVBoxLayout();
    text_wrap->setContentsMargins(0, 0, 0, 0);
    text_wrap->setSpacing(3);
    auto* title_label = new QLabel(title);
    // Without this QLabel guesses the format, and a title that looks like markup would be rendered
    // instead of shown as written.
    title_label->setTextFormat(Qt::PlainText);
    title_label->setStyleSheet(palette::sheet(QStringLiteral("color:@text_muted; font-size:13px;")));
    auto* value_label = new CopyableValueLabel(value_);
    value_label->setWordWrap(true);
    value_label->setStyleSheet(palette::sheet(QStringLiteral("color:@text; font-size:16px;")));
    text_wrap->addWidget(title_label);
    text_wrap->addWidget(value_label);

    // Top alignment keeps the button level with the title when the number wraps.
    root->addWidget(call_btn_, 0, Qt::AlignTop);
    root->addLayout(text_wrap, 1);

    _pulse_timer = new QTimer(this);
    _pulse_timer->setInterval(PULSE_INTERVAL_MS);
    connect(_pulse_timer, &QTimer::timeout, this, [this] { _update_pulse(); });
    // With no dialer the timer stays idle, so a list of such rows causes no regular wake-ups.
    if (_dialer_available) {
        _pulse_timer->start();
    }
    // Sets the first state at once instead of one interval later. With a dialer the phase goes
    // from 0 to 1 here.
    _update_pulse();
}

void PhoneDetailRow::_update_pulse() {
    if (!_dialer_available) {
        call_btn_->update();
        return;
    }
    // Runs through 0 to 17 and wraps: (17 + 1) % 18 is 0. At 95 ms a step, one round takes 1710
    // ms.
    _pulse_phase = (_pulse_phase + 1) % PULSE_STEPS;
    call_btn_->set_pulse_phase(_pulse_phase);
}

void PhoneDetailRow::_dial_number() {
    if (!_dialer_available) {
        return;
    }
    if (!launch_ringmoor(value_)) {
        MessageBoxNotifier boxes;
        // notifier_ is read at the time of the failure, so a later set_notifier() takes effect.
        // The local boxes is declared outside the choice because the reference may bind to it and
        // needs it until the warning returns.
        Notifier& notifier = notifier_ != nullptr ? *notifier_ : boxes;
        notifier.warning(
            this, QStringLiteral("Ringmoor"),
            pick(language_, u"Ringmoor konnte nicht gestartet werden.", u"Ringmoor could not be started."));
    }
}

}  // namespace quillon
