#pragma once

#include <QString>

#include <stdexcept>

// Errors of the server client. Both carry the text the user sees (UTF-8 in what()).
namespace quillon {

// A final status outside the accepted set. Message: "Serverfehler <code>: <first 500 code points of
// the server's text>" ("Server error" in English). An HTML page gives its title, else its text
// without markup.
class StatusError final : public std::runtime_error {
  public:
    StatusError(int status, const QString& response_text, const QString& content_type = QString());
    int status() const { return status_; }
    QString message() const { return QString::fromUtf8(what()); }
    // The same refusal told as the sign-in being refused (a 401 or 403 of a synchronisation):
    // the message says so before the server's text.
    StatusError as_sign_in_refused() const;

  private:
    StatusError(int status, const QString& message, bool);
    int status_;
    QString server_text_;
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
        WriteRedirected,
        Aborted,
        Other
    };

    TransportError(Kind kind, const QString& message);
    Kind kind() const { return kind_; }
    QString message() const { return QString::fromUtf8(what()); }

  private:
    Kind kind_;
};

// The failure of an answer (or what is read from it) past the size limit, naming its URL.
TransportError answer_too_large_error(const QString& url, qint64 limit_bytes);

// The message text of the status error, as StatusError builds it.
QString status_error_text(int status, const QString& response_text, const QString& content_type = QString());

// What a person reads of an error page: for HTML (by Content-Type, or a text that begins as an
// HTML document) its title, else its text content without markup, white space runs joined;
// other text as it is.
QString readable_error_text(const QString& response_text, const QString& content_type);

}  // namespace quillon
