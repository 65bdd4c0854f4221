/*
 * Holds the client's process-wide settings in function-local statics, all guarded by one mutex.
 * Getters copy a value out under the lock and setters replace it under the same lock, with
 * unusable byte limits falling back to the defaults. load_carddav_settings reads the INI file and
 * passes each value through these setters. is_icloud_account builds on the stored domain to
 * classify a server URL.
 */
#include "carddav/carddav_settings.h"

#include <QSettings>

#include <mutex>

#include "carddav/uri.h"
#include "model/text_util.h"

namespace quillon {

const char* const DEFAULT_ICLOUD_PHOTO_GATEWAY_HOST = "gateway.icloud.com";

namespace {
const char* const DEFAULT_ICLOUD_DOMAIN = "icloud.com";
}

namespace {

// Not recursive: a getter or setter called while this lock is held would deadlock.
std::mutex& settings_mutex() {
    static std::mutex m;
    return m;
}

// Like the other value accessors below, this hands out a bare reference without locking, so the
// caller must hold settings_mutex() for as long as it uses it.
QString& extra_ca_value() {
    static QString v;
    return v;
}

QString& gateway_value() {
    static QString v = QString::fromLatin1(DEFAULT_ICLOUD_PHOTO_GATEWAY_HOST);
    return v;
}

QString& domain_value() {
    static QString v = QString::fromLatin1(DEFAULT_ICLOUD_DOMAIN);
    return v;
}

qint64& max_answer_value() {
    static qint64 v = DEFAULT_MAX_ANSWER_BYTES;
    return v;
}

qint64& max_photo_value() {
    static qint64 v = DEFAULT_MAX_PHOTO_BYTES;
    return v;
}

qint64& max_photos_per_sync_value() {
    static qint64 v = DEFAULT_MAX_PHOTOS_PER_SYNC_BYTES;
    return v;
}

// A whole number of MiB from the settings file, in bytes; 0 when missing or unusable.
qint64 mib_setting(const QSettings& s, const QString& key) {
    bool ok = false;
    const qint64 mib = trim_ws(s.value(key).toString()).toLongLong(&ok);
    // The upper bound keeps the product below 2^60, within qint64. "10" gives 10485760; "1.5",
    // "-3" or an empty text give 0, which the limit setters turn into their default.
    return ok && mib > 0 && mib < (qint64(1) << 40) ? mib * 1024 * 1024 : 0;
}

}  // namespace

qint64 max_photo_bytes() {
    std::lock_guard<std::mutex> lock(settings_mutex());
    return max_photo_value();
}

void set_max_photo_bytes(qint64 bytes) {
    std::lock_guard<std::mutex> lock(settings_mutex());
    max_photo_value() = bytes > 0 ? bytes : DEFAULT_MAX_PHOTO_BYTES;
}

qint64 max_photos_per_sync_bytes() {
    std::lock_guard<std::mutex> lock(settings_mutex());
    return max_photos_per_sync_value();
}

void set_max_photos_per_sync_bytes(qint64 bytes) {
    std::lock_guard<std::mutex> lock(settings_mutex());
    max_photos_per_sync_value() = bytes > 0 ? bytes : DEFAULT_MAX_PHOTOS_PER_SYNC_BYTES;
}

QString extra_ca_file() {
    std::lock_guard<std::mutex> lock(settings_mutex());
    return extra_ca_value();
}

void set_extra_ca_file(const QString& path) {
    std::lock_guard<std::mutex> lock(settings_mutex());
    extra_ca_value() = path;
}

QString ICLOUD_PHOTO_GATEWAY_HOST() {
    std::lock_guard<std::mutex> lock(settings_mutex());
    return gateway_value();
}

void set_icloud_photo_gateway_host(const QString& host) {
    std::lock_guard<std::mutex> lock(settings_mutex());
    // An empty host is stored as it is, unlike an empty domain; fetch_contacts then carries no
    // cached pictures over.
    gateway_value() = host;
}

QString ICLOUD_DOMAIN() {
    std::lock_guard<std::mutex> lock(settings_mutex());
    return domain_value();
}

void set_icloud_domain(const QString& domain) {
    std::lock_guard<std::mutex> lock(settings_mutex());
    // The fallback keeps an empty text from being stored, so a missing key still leaves a domain
    // to compare with.
    domain_value() = domain.isEmpty() ? QString::fromLatin1(DEFAULT_ICLOUD_DOMAIN) : domain;
}

bool is_icloud_account(const QString& server_url) {
    // The host itself, never a substring of the URL: "icloud.com.evil.example" or a path
    // naming the domain must not get the password sent to the photo gateway.
    const QString domain = ICLOUD_DOMAIN().toLower();
    QString host = origin_of(server_url).host;
    if (host.endsWith(QLatin1Char('.'))) {
        host.chop(1);  // the absolute form of a DNS name is the same host
    }
    return !domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}

qint64 max_answer_bytes() {
    std::lock_guard<std::mutex> lock(settings_mutex());
    return max_answer_value();
}

void set_max_answer_bytes(qint64 bytes) {
    std::lock_guard<std::mutex> lock(settings_mutex());
    max_answer_value() = bytes > 0 ? bytes : DEFAULT_MAX_ANSWER_BYTES;
}

// Sets every value, so loading again resets keys that have since gone from the file. Each setter
// locks on its own; a thread reading meanwhile can see new values beside old ones.
void load_carddav_settings(const QString& ini_path) {
    QSettings s(ini_path, QSettings::IniFormat);
    const QString ca = s.value(QStringLiteral("carddav/extra_ca_file")).toString().trimmed();
    const QString gw = s.value(QStringLiteral("carddav/icloud_photo_gateway_host")).toString().trimmed();
    set_extra_ca_file(ca);
    // The default is chosen here because the setter accepts an empty host.
    set_icloud_photo_gateway_host(gw.isEmpty() ? QString::fromLatin1(DEFAULT_ICLOUD_PHOTO_GATEWAY_HOST) : gw);
    set_icloud_domain(trim_ws(s.value(QStringLiteral("carddav/icloud_domain")).toString()));
    // The three limits rely on 0 meaning "use the default" in their setters.
    set_max_answer_bytes(mib_setting(s, QStringLiteral("carddav/max_answer_mib")));
    set_max_photo_bytes(mib_setting(s, QStringLiteral("carddav/max_photo_mib")));
    set_max_photos_per_sync_bytes(mib_setting(s, QStringLiteral("carddav/max_photos_per_sync_mib")));
}

}  // namespace quillon
