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

// Domain of the iCloud service ("icloud.com"): an account whose server URL's host is that domain
// or ends in "." and the domain (any letter case) is an iCloud account. Settings key
// "carddav/icloud_domain".
QString ICLOUD_DOMAIN();
void set_icloud_domain(const QString& domain);
bool is_icloud_account(const QString& server_url);

// Most decoded bytes of one server answer (default 512 MiB); a larger one fails the request.
// Settings key "carddav/max_answer_mib" (whole MiB).
inline constexpr qint64 DEFAULT_MAX_ANSWER_BYTES = qint64(512) * 1024 * 1024;
qint64 max_answer_bytes();
void set_max_answer_bytes(qint64 bytes);

// Most bytes of one picture fetched from a link in a card (default 10 MiB); a larger one is
// skipped and the card kept without it. Settings key "carddav/max_photo_mib" (whole MiB).
inline constexpr qint64 DEFAULT_MAX_PHOTO_BYTES = qint64(10) * 1024 * 1024;
qint64 max_photo_bytes();
void set_max_photo_bytes(qint64 bytes);

// Most bytes of all pictures fetched from links by one client, i.e. one synchronisation
// (default 256 MiB); links past it are skipped. Settings key "carddav/max_photos_per_sync_mib".
inline constexpr qint64 DEFAULT_MAX_PHOTOS_PER_SYNC_BYTES = qint64(256) * 1024 * 1024;
qint64 max_photos_per_sync_bytes();
void set_max_photos_per_sync_bytes(qint64 bytes);

// Reads the keys from the INI file; a missing or empty key keeps the built-in default
// (no extra CA file; the default gateway host, domain and answer limit).
void load_carddav_settings(const QString& ini_path);

}  // namespace quillon
