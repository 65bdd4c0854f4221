#pragma once

#include <QLabel>
#include <QString>

class QMimeData;

namespace quillon {

// The contact's avatar: reports left clicks and the first dropped picture file.
class ClickableLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClickableLabel)

  public:
    explicit ClickableLabel(QWidget* parent = nullptr);

    // The local path of the first URL that names a picture file, else empty.
    static QString first_image_path(const QMimeData* mime);

  Q_SIGNALS:
    void clicked();
    void dropped_file(const QString& path);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace quillon
