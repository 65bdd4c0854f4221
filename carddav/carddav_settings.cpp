#include "carddav/carddav_settings.h"

#include <QSettings>

#include <mutex>

namespace quillon {

const char* const DEFAULT_ICLOUD_PHOTO_GATEWAY_HOST = "gateway.icloud.com";

namespace {

std::mutex& settings_mutex() {
    static std::mutex m;
    return m;
}

QString& extra_ca_value() {
    static QString v;
    return v;
}

QString& gateway_value() {
    static QString v = QString::fromLatin1(DEFAULT_ICLOUD_PHOTO_GATEWAY_HOST);
    return v;
}

}  // namespace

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
    gateway_value() = host;
}

void load_carddav_settings(const QString& ini_path) {
    QSettings s(ini_path, QSettings::IniFormat);
    const QString ca = s.value(QStringLiteral("carddav/extra_ca_file")).toString().trimmed();
    const QString gw = s.value(QStringLiteral("carddav/icloud_photo_gateway_host")).toString().trimmed();
    set_extra_ca_file(ca);
    set_icloud_photo_gateway_host(gw.isEmpty() ? QString::fromLatin1(DEFAULT_ICLOUD_PHOTO_GATEWAY_HOST) : gw);
}

}  // namespace quillon
