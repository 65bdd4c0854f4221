#pragma once

// The card's row for one phone number: the call button beside the label and the
// number. The row owns the pulse timer and hands each step to its button.
#include <QString>
#include <QWidget>

class QTimer;

namespace quillon {

class CallPulseButton;

class PhoneDetailRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhoneDetailRow)

  public:
    PhoneDetailRow(const QString& title, const QString& value, const QString& language);

    static constexpr int PULSE_INTERVAL_MS = 95;
    static constexpr int PULSE_STEPS = 18;

  private:
    void _update_pulse();
    void _dial_number();

    QString value_;
    QString language_;
    bool _dialer_available = false;
    int _pulse_phase = 0;
    CallPulseButton* call_btn_ = nullptr;
    QTimer* _pulse_timer = nullptr;
};

}  // namespace quillon
