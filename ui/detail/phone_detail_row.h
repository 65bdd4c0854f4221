#pragma once

// The card's row for one phone number: the call button beside the label and the
// number. The row owns the pulse timer and hands each step to its button.
#include <QString>
#include <QWidget>

class QTimer;

namespace quillon {

class CallPulseButton;
class Notifier;

class PhoneDetailRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhoneDetailRow)

  public:
    // notifier (not owned) shows the warning of a failed start; null means plain message boxes.
    PhoneDetailRow(const QString& title, const QString& value, const QString& language,
                   Notifier* notifier = nullptr);
    void set_notifier(Notifier* notifier) { notifier_ = notifier; }

    static constexpr int PULSE_INTERVAL_MS = 95;
    static constexpr int PULSE_STEPS = 18;

  private:
    void _update_pulse();
    void _dial_number();

    QString value_;
    QString language_;
    Notifier* notifier_ = nullptr;
    bool _dialer_available = false;
    int _pulse_phase = 0;
    CallPulseButton* call_btn_ = nullptr;
    QTimer* _pulse_timer = nullptr;
};

}  // namespace quillon
