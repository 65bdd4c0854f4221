/*
 * Paints a placeholder picture off screen in layers: a transparent square, then the disc, then the
 * letter, so the corners outside the circle stay see-through.
 */
#include "ui/detail/detail_avatar.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include "ui/common/palette.h"

namespace quillon {

QPixmap paint_initial_disc(const QString& title, int size, int point_size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::PLACEHOLDER);
    painter.drawEllipse(0, 0, size, size);
    QFont font = QGuiApplication::font();
    font.setPointSize(point_size);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette::TEXT);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, avatar_initial(title));
    // The painter has to let go of the pixmap before it is handed to the caller.
    painter.end();
    return pixmap;
}

}  // namespace quillon
