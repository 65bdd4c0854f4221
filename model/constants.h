#pragma once

#include <QString>

// Module-wide constants read by the model and the server client (the client's own are in
// carddav/carddav_constants.h). The paths are fixed once by start-up, before any window exists.
namespace quillon {

inline const QString APP_NAME = QStringLiteral("Quillon");

// Folder of the program file, handed in by start-up (the model does not ask the platform);
// empty until then.
QString SCRIPT_DIR();
void set_script_dir(const QString& dir);

// SCRIPT_DIR joined with "contact_pics"; may not exist.
QString CONTACT_PICS_DIR();

}  // namespace quillon
