#include "carddav/carddav_errors.h"

#include "model/text_util.h"

namespace quillon {

QString status_error_text(int status, const QString& response_text) {
    return QStringLiteral("Serverfehler ") + QString::number(status) + QStringLiteral(": ") +
           cp_left(response_text, 500);
}

StatusError::StatusError(int status, const QString& response_text)
    : std::runtime_error(status_error_text(status, response_text).toStdString()), status_(status) {}

TransportError::TransportError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind) {}

}  // namespace quillon
