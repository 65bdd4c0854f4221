/*
 * Turns a left mouse press or a dropped picture file into a signal. Drag entry and drop both ask
 * first_image_path(), so a drag is accepted only when it carries a path the drop can report.
 */
#include "ui/photos/clickable_label.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "ui/photos/photo_text.h"

namespace quillon {

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {
    setAcceptDrops(true);
}

QString ClickableLabel::first_image_path(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) {
        return QString();
    }
    const QList<QUrl> urls = mime->urls();
    for (const QUrl& url : urls) {
        // Empty for a URL that is not a local file, so a web link is passed over and the search
        // goes on.
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && is_image_file(path)) {
            return path;
        }
    }
    return QString();
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    // Reported on the press, not the release; QLabel still gets the event for every button.
    if (event->button() == Qt::LeftButton) {
        Q_EMIT clicked();
    }
    QLabel::mousePressEvent(event);
}

void ClickableLabel::dragEnterEvent(QDragEnterEvent* event) {
    if (!first_image_path(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ClickableLabel::dropEvent(QDropEvent* event) {
    const QString path = first_image_path(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    Q_EMIT dropped_file(path);
    event->acceptProposedAction();
}

}  // namespace quillon
