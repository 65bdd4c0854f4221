#pragma once

// Program-wide constants of the application layer. The values shared with the
// model (APP_NAME, SCRIPT_DIR(), CONTACT_PICS_DIR()) are defined once, in model/constants.h;
// the server client's (TIMEOUT, NS) in carddav/carddav_constants.h.
#include <QString>

#include "model/constants.h"

namespace quillon {

// The program's version text (shown in the window title, the settings dialog
// and the backup manifest).
inline const QString APP_VERSION = QStringLiteral("1.0.14.0");

// Windows application user model id (taskbar grouping, notifications).
inline const QString APP_ID = QStringLiteral("TarnwickSoftware.Quillon");

// Base name of the local activation server. The name actually listened on is
// per user and per data folder: see activation_server_name() in single_instance.h.
inline const QString APP_SERVER_NAME = QStringLiteral("TarnwickSoftware.Quillon.activate");

// Qt organisation name (QCoreApplication::organizationName).
inline const QString ORG_NAME = QStringLiteral("TarnwickSoftware");

// Root of the iCloud contacts CardDAV service: scheme and host, no path, no trailing slash.
inline const QString DEFAULT_CARD_DAV_URL = QStringLiteral("https://contacts.icloud.com");

// Delay of the automatic synchronisation after the main window is built.
inline constexpr int AUTO_SYNC_ON_START_DELAY_MS = 700;

// Text of the notice when another instance runs already (German in every UI language).
inline const QString ALREADY_RUNNING_TEXT = QStringLiteral("Die Kontakte-App l\u00e4uft bereits.");

}  // namespace quillon
