#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

namespace quillon {

// A 380x380 canvas: the picture behind a dark mask with a circular window; drag to
// move, wheel to zoom; the crop is rendered from the source pixels, never the preview.
class PhotoCropWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoCropWidget)

  public:
    explicit PhotoCropWidget(QWidget* parent = nullptr);

    // Takes a new source picture, fitted to the circle and centred. A null pixmap
    // clears the picture instead (the fit would divide by zero).
    void set_image(const QPixmap& pixmap);
    void clear_image();
    bool has_image() const { return _image.has_value(); }
    // The text shown on the empty canvas (the program's language by default).
    void set_empty_text(const QString& text);
    const QString& empty_text() const { return _empty_text; }

    // The crop, out_size square and opaque (the circle is a guide on screen only);
    // std::nullopt without a picture.
    std::optional<QPixmap> get_cropped_pixmap(int out_size = 512) const;

    double scale() const { return _scale; }
    QPoint offset() const { return _offset; }
    bool dragging() const { return _drag_start.has_value(); }
    // Where the picture is drawn in the widget, and in a crop of out_size.
    QRect preview_rect() const;
    QRect crop_rect(int out_size) const;

    int circle_r = 160;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    std::optional<QPixmap> _image;
    double _scale = 1.0;
    QPoint _offset;
    std::optional<QPoint> _drag_start;
    QPoint _offset_start;
    QString _empty_text;
};

}  // namespace quillon
