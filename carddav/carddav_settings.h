#pragma once

#include <QString>

// Process-wide settings of the server client. Start-up sets them once; reads are thread-safe.
namespace quillon {

// Built-in host of the iCloud photo gateway, used when the settings file names none.
extern const char* const DEFAULT_ICLOUD_PHOTO_GATEWAY_HOST;

// PEM file with extra CA certificates trusted beside the system roots ("" = none).
// Settings key "carddav/extra_ca_file".
QString extra_ca_file();
void set_extra_ca_file(const QString& path);

// Host name of the iCloud photo gateway. Settings key "carddav/icloud_photo_gateway_host".
QString ICLOUD_PHOTO_GATEWAY_HOST();
void set_icloud_photo_gateway_host(const QString& host);

// Reads both keys from the INI file; a missing or empty key keeps the built-in default
// (no extra CA file; the default gateway host).
void load_carddav_settings(const QString& ini_path);

}  // namespace quillon
