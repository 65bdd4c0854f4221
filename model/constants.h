#pragma once

#include <QMap>
#include <QString>

// Module-wide constants read by the model and the server client. The paths
// are fixed once by start-up, before any window exists.
namespace quillon {

inline const QString APP_NAME = QStringLiteral("Quillon");

// Seconds for connecting and for each wait for data; no limit on a whole exchange.
inline constexpr int TIMEOUT = 25;

// XML namespace prefixes used in every element path of the server client.
inline const QMap<QString, QString> NS = {
    {QStringLiteral("d"), QStringLiteral("DAV:")},
    {QStringLiteral("card"), QStringLiteral("urn:ietf:params:xml:ns:carddav")},
};

// The vCard codec is compiled in, so structured reading and writing are always there.
inline constexpr bool HAS_VCARD = true;

// Folder of the program file, handed in by start-up (the model does not ask the platform);
// empty until then.
QString SCRIPT_DIR();
void set_script_dir(const QString& dir);

// SCRIPT_DIR joined with "contact_pics"; may not exist.
QString CONTACT_PICS_DIR();

}  // namespace quillon
