#include "ui/common/painted_icons.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPixmap>

#include "ui/common/palette.h"

namespace quillon {

// One symbol (an emoji) centred in a transparent size x size square.
QIcon make_toolbar_icon(const QString& symbol, int size) {
    QPixmap pixmap(size, size);
    pixmap.setDevicePixelRatio(1.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font(QStringLiteral("Segoe UI Emoji"));
    font.setPointSize(size - 8);
    painter.setFont(font);
    painter.setPen(palette::TEXT);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, symbol);
    painter.end();
    return QIcon(pixmap);
}

// The settings gear: eight spokes around a light disc with a blue hub.
QIcon make_gear_icon(int size) {
    QPixmap pixmap(size, size);
    pixmap.setDevicePixelRatio(1.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(size / 2.0, size / 2.0);
    const QColor outer_color = palette::TEXT;
    const QColor accent = palette::ACCENT;
    QPen pen(outer_color);
    pen.setWidthF(qMax(1.8, 0.08 * size));
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    painter.setPen(pen);
    const double outer_radius = 0.26 * size;
    for (int step = 0; step < 8; ++step) {
        painter.save();
        painter.rotate(step * 45.0);
        // The integer overload: both ends are cut toward zero, as the gear was always drawn.
        painter.drawLine(0, static_cast<int>(-(outer_radius + 0.14 * size)), 0,
                         static_cast<int>(-(outer_radius - 0.01 * size)));
        painter.restore();
    }
    painter.setBrush(outer_color);
    painter.drawEllipse(QPointF(0.0, 0.0), outer_radius, outer_radius);
    painter.setBrush(accent);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(0.0, 0.0), 0.1 * size, 0.1 * size);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace quillon
