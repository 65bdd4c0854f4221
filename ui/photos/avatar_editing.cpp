/*
 * Gets a new photo text from the crop dialog or from a picture file and hands it back; nothing is
 * stored here.
 */
#include "ui/photos/avatar_editing.h"

#include <QDialog>
#include <QPointer>

#include "ui/photos/photo_crop_dialog.h"
#include "ui/photos/photo_text.h"

namespace quillon {

std::optional<QString> run_avatar_photo_dialog(QWidget* parent, const QString& language,
                                               const std::optional<QString>& edited_photo,
                                               const QString& stored_photo,
                                               const std::function<bool()>& still_editing) {
    // A QPointer: the parent may delete its children while the nested loop runs.
    QPointer<PhotoCropDialog> dialog = new PhotoCropDialog(parent, language);
    // An edited photo of "" has a value and wins over the stored one, so after a removal the
    // dialog starts empty.
    const QString start = edited_photo ? *edited_photo : stored_photo;
    if (!start.isEmpty()) {
        dialog->set_existing_photo(start);
    }
    const int code = dialog->exec();
    // Must come before any further use of the dialog, which is gone if its parent was deleted
    // during exec().
    if (!dialog) {
        return std::nullopt;
    }
    std::optional<QString> result;
    if (code == QDialog::Accepted && (!still_editing || still_editing())) {
        result = dialog->get_photo_b64();
    }
    delete dialog.data();
    return result;
}

QPixmap scale_dropped_photo(const QPixmap& pix) {
    if (pix.isNull()) {
        return QPixmap();
    }
    // Nothing is cut off, and small pictures grow: 100x200 becomes 512x1024.
    return pix.scaled(512, 512, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

std::optional<DroppedPhoto> photo_from_dropped_file(const QString& path) {
    const QPixmap loaded(path);
    if (loaded.isNull()) {
        return std::nullopt;
    }
    DroppedPhoto photo;
    photo.pixmap = scale_dropped_photo(loaded);
    photo.photo_b64 = encode_pixmap_to_b64(photo.pixmap);
    // An empty text would mean "photo removed" to the caller, so a failed encoding gives no photo
    // instead.
    if (photo.photo_b64.isEmpty()) {
        return std::nullopt;
    }
    return photo;
}

}  // namespace quillon
