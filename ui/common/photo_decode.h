#pragma once

// Decoding a card's photo text into a picture: Qt Gui work, kept out of the model.
#include <QPixmap>
#include <QString>

#include <optional>

namespace quillon {

// The picture for photo text; std::nullopt for empty, undecodable or non-image text.
// Needs a QGuiApplication (GUI thread only).
std::optional<QPixmap> decode_photo(const QString& photo_b64);

}  // namespace quillon
