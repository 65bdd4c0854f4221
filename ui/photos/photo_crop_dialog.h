#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;

namespace quillon {

class PhotoCropWidget;

// Asks for a picture file: (parent, caption, filter) -> path, empty when cancelled.
using PhotoFileChooser = std::function<QString(QWidget*, const QString&, const QString&)>;

// The modal photo dialog: load, move and zoom a picture under the circle, or remove it.
class PhotoCropDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhotoCropDialog)

  public:
    explicit PhotoCropDialog(QWidget* parent = nullptr, const QString& language = QStringLiteral("de"));

    // Shows photo text in the crop area; text that does not decode leaves it as it was.
    void set_existing_photo(const QString& photo_b64);

    // After an accepted exec: "" when removed, the 512x512 crop as JPEG photo text,
    // or std::nullopt when the crop area is empty without Remove (the photo stays as
    // it was: it may be stored in a form Qt cannot show, or be a link).
    std::optional<QString> get_photo_b64() const;

    // The file dialog used by the open button; tests replace it. An empty function
    // restores QFileDialog::getOpenFileName.
    static void set_file_chooser(PhotoFileChooser chooser);

  private:
    void _open_file();
    void _remove_photo();

    QString language;
    // Object names PhotoCropWidget, PhotoOpenButton and PhotoRemoveButton.
    PhotoCropWidget* crop_widget = nullptr;
    QPushButton* btn_open = nullptr;
    QPushButton* btn_remove = nullptr;

    bool _removed = false;
};

}  // namespace quillon
