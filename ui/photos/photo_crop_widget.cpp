/*
 * Keeps one picture with a scale and an offset from the centre, and derives both the screen view
 * and the exported square from those values. The mouse and wheel handlers change that state and
 * ask for a repaint; preview_rect turns it into widget coordinates, and crop_rect enlarges the
 * same geometry to the output size. Without a picture, presses and wheel turns do nothing and the
 * canvas shows the hint text.
 */
#include "ui/photos/photo_crop_widget.h"

#include <QColor>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QWheelEvent>

#include <algorithm>

#include "app_core/translator.h"
#include "ui/common/palette.h"

namespace quillon {

namespace {
constexpr int kCanvasSize = 380;
constexpr double kZoomIn = 1.12;
constexpr double kZoomOut = 0.89;
constexpr double kMinScale = 0.05;
constexpr double kMaxScale = 20.0;
}  // namespace

PhotoCropWidget::PhotoCropWidget(QWidget* parent)
    : QWidget(parent), _empty_text(translator().get(QStringLiteral("photo_choose_image"))) {
    setFixedSize(kCanvasSize, kCanvasSize);
    setCursor(Qt::OpenHandCursor);
}

void PhotoCropWidget::set_image(const QPixmap& pixmap) {
    if (pixmap.isNull()) {
        clear_image();
        return;
    }
    _image = pixmap;
    // The shorter side spans the circle's diameter: a 1600x800 picture gets 320 / 800 = 0.4 and
    // shows as 640x320, so the circle starts fully covered.
    _scale = (2.0 * circle_r) / static_cast<double>(std::min(pixmap.width(), pixmap.height()));
    _offset = QPoint(0, 0);
    update();
}

void PhotoCropWidget::set_empty_text(const QString& text) {
    _empty_text = text;
    update();
}

void PhotoCropWidget::clear_image() {
    _image.reset();
    update();
}

QRect PhotoCropWidget::preview_rect() const {
    if (!_image) {
        return QRect();
    }
    const int cx = width() / 2;
    const int cy = height() / 2;
    const int iw = static_cast<int>(_image->width() * _scale);
    const int ih = static_cast<int>(_image->height() * _scale);
    return QRect(cx - iw / 2 + _offset.x(), cy - ih / 2 + _offset.y(), iw, ih);
}

QRect PhotoCropWidget::crop_rect(int out_size) const {
    if (!_image) {
        return QRect();
    }
    // Maps the circle's radius to half the output side: for 512 it is 256 / 160 = 1.6, so a
    // centred 640x320 preview becomes 1024x512 at (-256, 0), and a 10 px drag moves the crop by
    // 16.
    const double factor = (out_size / 2.0) / circle_r;
    const int iw = static_cast<int>((_image->width() * _scale) * factor);
    const int ih = static_cast<int>((_image->height() * _scale) * factor);
    const double c = out_size / 2.0;
    const int x = static_cast<int>(c - iw / 2.0 + _offset.x() * factor);
    const int y = static_cast<int>(c - ih / 2.0 + _offset.y() * factor);
    return QRect(x, y, iw, ih);
}

std::optional<QPixmap> PhotoCropWidget::get_cropped_pixmap(int out_size) const {
    if (!_image) {
        return std::nullopt;
    }
    // The whole square: the circle only guides the eye. A transparent corner would turn
    // black in the JPEG that every client shows. Where the picture does not reach, the
    // canvas colour the user saw behind it.
    QPixmap result(out_size, out_size);
    result.fill(palette::FIELD);
    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(crop_rect(out_size), *_image);
    painter.end();
    return result;
}

void PhotoCropWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const int cx = width() / 2;
    const int cy = height() / 2;
    painter.fillRect(rect(), palette::FIELD);
    if (_image) {
        painter.drawPixmap(preview_rect(), *_image);
    }
    QPainterPath outer;
    outer.addRect(QRectF(rect()));
    QPainterPath circle;
    circle.addEllipse(QPointF(cx, cy), circle_r, circle_r);
    // Subtracting the circle leaves a hole in the mask, so the picture stays clear inside and
    // dimmed outside.
    painter.fillPath(outer.subtracted(circle), QColor(0, 0, 0, 170));
    painter.setPen(QPen(QColor(QStringLiteral("white")), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(cx, cy), circle_r, circle_r);
    if (!_image) {
        painter.setPen(palette::TEXT_MUTED);
        QFont font;
        font.setPointSize(13);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, _empty_text);
    }
}

void PhotoCropWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _image) {
        _drag_start = event->position().toPoint();
        _offset_start = _offset;
        setCursor(Qt::ClosedHandCursor);
    }
}

void PhotoCropWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!_drag_start) {
        return;
    }
    // Measured from the press point, not the last move, so rounding to whole pixels does not build
    // up: a press at (100, 100) moved to (130, 90) adds (30, -10) to _offset_start.
    _offset = _offset_start + (event->position().toPoint() - *_drag_start);
    update();
}

void PhotoCropWidget::mouseReleaseEvent(QMouseEvent* /*event*/) {
    _drag_start.reset();
    setCursor(Qt::OpenHandCursor);
}

void PhotoCropWidget::wheelEvent(QWheelEvent* event) {
    if (!_image) {
        return;
    }
    const double factor = event->angleDelta().y() > 0 ? kZoomIn : kZoomOut;
    // The offset is left alone, so zooming keeps the picture's centre in place. One step in and
    // one out gives 1.12 * 0.89 = 0.9968 of the old scale, not exactly 1.
    _scale = std::max(kMinScale, std::min(kMaxScale, _scale * factor));
    update();
}

}  // namespace quillon
