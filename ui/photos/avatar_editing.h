#pragma once

#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The avatar's photo changes while a contact is edited. The detail view keeps its
// edited photo (no value / "" / new photo text) and redraws the avatar itself.
namespace quillon {

// Runs the crop dialog (parent, language) starting from `edited_photo` when it has a
// value, else from `stored_photo`. Gives the new edited photo ("" for removed), or
// std::nullopt when nothing is to change: Cancel, OK on an empty crop area without
// Remove, or `still_editing()` false after the dialog closed (the view moved on to
// another contact or left the editor while the dialog was open).
std::optional<QString> run_avatar_photo_dialog(QWidget* parent, const QString& language,
                                               const std::optional<QString>& edited_photo,
                                               const QString& stored_photo,
                                               const std::function<bool()>& still_editing);

// A dropped picture scaled to cover 512x512 (shorter side 512, proportions kept).
QPixmap scale_dropped_photo(const QPixmap& pix);

// The photo for a dropped file: the scaled picture and its JPEG photo text, or
// std::nullopt when the file does not load as a picture.
struct DroppedPhoto {
    QPixmap pixmap;
    QString photo_b64;
};
std::optional<DroppedPhoto> photo_from_dropped_file(const QString& path);

}  // namespace quillon
