/*
 * Paints the call button by hand from one integer phase, with the style's own frame switched off
 * in the constructor. There is no timer here: a caller moves the phase on, the setter asks for a
 * repaint, and paintEvent derives both the ring's pulse and the dots' angle from it.
 */
#include "ui/detail/call_pulse_button.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <cmath>

#include "ui/common/palette.h"

namespace quillon {

namespace {
constexpr double PI = 3.14159265358979323846;
}

CallPulseButton::CallPulseButton(QWidget* parent) : QToolButton(parent) {
    setFixedSize(42, 42);
    setText(QString());
    setStyleSheet(QStringLiteral("QToolButton { border:0; background:transparent; outline:0; }"));
}

void CallPulseButton::set_pulse_phase(int phase) {
    pulse_phase_ = phase;
    update();
}

void CallPulseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF c(width() / 2.0, height() / 2.0);
    // Runs between 0 and 1 once per 18 phases: phase 0 gives 0.5, phase 4 about 0.99.
    const double wave = (std::sin(pulse_phase_ / 18.0 * 2.0 * PI) + 1.0) / 2.0;

    if (!isEnabled()) {
        painter.setBrush(palette::PLACEHOLDER);
        painter.setPen(QPen(palette::CALL_IDLE_EDGE, 1));
        painter.drawEllipse(3, 3, width() - 6, height() - 6);
        painter.setPen(palette::TEXT_MUTED);
    } else {
        QColor ring = palette::CALL_RING;
        // Alpha stays within 95 to 180; at wave 0.5 it is 95 + 42 = 137.
        ring.setAlpha(95 + static_cast<int>(85.0 * wave));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring, 4 + static_cast<int>(2.0 * wave)));
        painter.drawEllipse(3, 3, width() - 6, height() - 6);

        painter.setBrush(palette::ACCENT);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(5, 5, width() - 10, height() - 10);

        for (int i = 0; i < 12; ++i) {
            // Dots sit 30 degrees apart and turn 3 degrees per phase. With every third dot larger,
            // the pattern repeats after 30 phases and the ring after 18, so a phase counter wraps
            // without a jump only at multiples of 90.
            const double theta = (30.0 * i + 3.0 * pulse_phase_) * PI / 180.0;
            const QPointF centre(c.x() + 17.0 * std::cos(theta), c.y() + 17.0 * std::sin(theta));
            const bool major = i % 3 == 0;
            QColor dot = palette::WHITE;
            dot.setAlpha(major ? 145 : 95);
            painter.setBrush(dot);
            const double radius = major ? 1.25 : 1.0;
            painter.drawEllipse(centre, radius, radius);
        }
        painter.setPen(palette::WHITE);
    }

    QFont font(QStringLiteral("Segoe UI Emoji"));
    font.setPointSize(17);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, width(), height() - 1), Qt::AlignCenter, QStringLiteral("\U0001F4DE"));
    painter.end();
}

}  // namespace quillon
