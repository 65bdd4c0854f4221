#pragma once

#include <QMap>
#include <QString>

// Constants of the server client.
namespace quillon {

// Seconds for connecting and for each wait for data; no limit on a whole exchange.
inline constexpr int TIMEOUT = 25;

// XML namespace prefixes used in every element path of the server client.
inline const QMap<QString, QString> NS = {
    {QStringLiteral("d"), QStringLiteral("DAV:")},
    {QStringLiteral("card"), QStringLiteral("urn:ietf:params:xml:ns:carddav")},
};

}  // namespace quillon
