#pragma once

#include <QString>

#include <stdexcept>

// Errors of the server client. Both carry the text the user sees (UTF-8 in what()).
namespace quillon {

// A final status outside the accepted set. Message: "Serverfehler <code>: <first 500 code points of
// the response text>".
class StatusError final : public std::runtime_error {
  public:
    StatusError(int status, const QString& response_text);
    int status() const { return status_; }
    QString message() const { return QString::fromUtf8(what()); }

  private:
    int status_;
};

// Anything that kept a request from getting a final answer: a bad URL, no connection, a refused
// certificate, a time-out, too many redirects, credentials that cannot be encoded, an answer past
// the size limit.
class TransportError final : public std::runtime_error {
  public:
    enum class Kind {
        InvalidUrl,
        Connection,
        Certificate,
        Timeout,
        TooManyRedirects,
        Credentials,
        TooLarge,
        Other
    };

    TransportError(Kind kind, const QString& message);
    Kind kind() const { return kind_; }
    QString message() const { return QString::fromUtf8(what()); }

  private:
    Kind kind_;
};

// The message text of the status error, as StatusError builds it.
QString status_error_text(int status, const QString& response_text);

}  // namespace quillon
