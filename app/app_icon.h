#pragma once

#include <QIcon>
#include <QPixmap>
#include <QStringList>

namespace quillon {

// Candidate icon files under the resource folder, in order of preference.
const QStringList& APP_ICON_CANDIDATES();  // icons/appicon_300.ico, icons/logo.png, icons/logo2.ico

// True when the file exists and can be decoded as an image (QIcon(path).isNull()
// cannot tell: it is false for missing and corrupt files alike).
bool icon_file_loadable(const QString& path);

// The 256x256 painted fallback: a radial gradient square, #5EDB6A at (128, 76.8) to #28A745.
QPixmap paint_fallback_icon();

// The first loadable candidate, else the painted fallback; never null. Needs a QGuiApplication.
QIcon make_app_icon();

}  // namespace quillon
