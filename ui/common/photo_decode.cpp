/*
 * Turns photo text into a pixmap in stages, first a check for empty text or a link, then base64
 * decoding, then image loading, and stops with std::nullopt at the first that fails.
 */
#include "ui/common/photo_decode.h"

#include "model/photo.h"

namespace quillon {

std::optional<QPixmap> decode_photo(const QString& photo_b64) {
    if (photo_b64.isEmpty() || _is_photo_link(photo_b64)) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = _lenient_b64decode(photo_b64);
    if (!bytes || bytes->isEmpty()) {
        return std::nullopt;
    }
    QPixmap pixmap;
    if (!pixmap.loadFromData(*bytes)) {
        return std::nullopt;
    }
    return pixmap;
}

}  // namespace quillon
