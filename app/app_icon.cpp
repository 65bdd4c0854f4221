/*
 * Chooses the icon that represents the application. make_app_icon() walks the candidate names in
 * order, resolves each against the resource folder and skips files that cannot be decoded before
 * it builds a QIcon. When no candidate passes, it paints a gradient square instead, so a missing
 * icon folder does not stop start-up.
 */
#include "app/app_icon.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRadialGradient>

#include "app_core/paths.h"

namespace quillon {

const QStringList& APP_ICON_CANDIDATES() {
    static const QStringList list = {QStringLiteral("icons/appicon_300.ico"),
                                     QStringLiteral("icons/logo.png"), QStringLiteral("icons/logo2.ico")};
    return list;
}

bool icon_file_loadable(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    // canRead() only sniffs the header; decode one frame so a truncated file falls through too.
    QImageReader reader(path);
    if (!reader.canRead()) {
        return false;
    }
    return !reader.read().isNull();
}

QPixmap paint_fallback_icon() {
    QPixmap pixmap(256, 256);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The centre lies at 50% of the width and 30% of the height; the radius is 80% of 256. The
    // bottom corners are about 220 away, beyond 204.8, so they take the plain end colour.
    QRadialGradient gradient(QPointF(128.0, 76.8), 204.8);
    gradient.setColorAt(0.0, QColor(QStringLiteral("#5EDB6A")));
    gradient.setColorAt(1.0, QColor(QStringLiteral("#28A745")));
    painter.fillRect(QRectF(0, 0, 256, 256), QBrush(gradient));
    // The painter must let go of the pixmap before it is returned.
    painter.end();
    return pixmap;
}

QIcon make_app_icon() {
    for (const QString& candidate : APP_ICON_CANDIDATES()) {
        const QString path = resource_path(candidate);
        if (!icon_file_loadable(path)) {
            continue;
        }
        QIcon icon(path);
        if (!icon.isNull() && !icon.availableSizes().isEmpty()) {
            return icon;
        }
        // Some formats give no size list; a non-null pixmap is proof enough.
        const QIcon from_image(QPixmap::fromImage(QImageReader(path).read()));
        if (!from_image.isNull()) {
            return from_image;
        }
    }
    return QIcon(paint_fallback_icon());
}

}  // namespace quillon
