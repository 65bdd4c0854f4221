#pragma once

// The round call button of a phone row: a pulsing green ring, a blue disc, twelve
// turning dots and the receiver glyph; a grey disc while it is disabled. It only
// paints the animation step its row last handed over.
#include <QToolButton>

class QPaintEvent;

namespace quillon {

class CallPulseButton final : public QToolButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallPulseButton)

  public:
    explicit CallPulseButton(QWidget* parent = nullptr);

    int pulse_phase() const { return pulse_phase_; }
    // Stored as given (no range test); the repaint follows through the event loop.
    void set_pulse_phase(int phase);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int pulse_phase_ = 0;
};

}  // namespace quillon
