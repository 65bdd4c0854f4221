#pragma once

#include <QPixmap>
#include <QString>

// Photo text as the program writes it, and the picture test for file paths.
namespace quillon {

// Base64 (one line, "=" padded, no prefix) of the pixmap written in `fmt` at `quality`;
// empty for a null pixmap or a format that cannot be written.
QString encode_pixmap_to_b64(const QPixmap& pix, const QString& fmt = QStringLiteral("JPEG"),
                             int quality = 88);

// True when the last path component ("/" or "\" separated) has a picture extension
// (.jpg .jpeg .png .bmp .gif .tiff .webp .heic, any case). The file is not looked at.
bool is_image_file(const QString& path);

}  // namespace quillon
