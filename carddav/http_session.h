#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class QXmlStreamReader;

// One authenticated HTTP session of the server client, on one libcurl easy handle, so that a client
// blocks only its own thread and keeps its connection alive. A session is used by one thread at a
// time; sessions share nothing. Every call blocks until the exchange ends.
namespace quillon {

// Header map: names compare without regard to case, the first spelling and the order are kept.
class HttpHeaders {
  public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<QPair<QString, QString>> items);

    // Replaces an entry of the same name (any case) in place, else appends.
    void set(const QString& name, const QString& value);
    // Appends to an existing value with ", " (repeated response headers), else appends.
    void add(const QString& name, const QString& value);
    void remove(const QString& name);
    bool contains(const QString& name) const;
    QString value(const QString& name, const QString& fallback = QString()) const;
    const QList<QPair<QString, QString>>& items() const { return items_; }
    bool isEmpty() const { return items_.isEmpty(); }
    int size() const { return static_cast<int>(items_.size()); }

  private:
    QList<QPair<QString, QString>> items_;
};

struct HttpResponse {
    int status = 0;       // status of the last response (after redirects)
    HttpHeaders headers;  // of the last response; repeated names joined with ", "
    QByteArray body;      // after gzip/deflate decoding
    QString text;         // body decoded by decode_response_text (response_text.h)
    QString url;          // the URL that gave the last response, as sent
    int redirects = 0;    // redirects followed
    qint64 received = 0;  // decoded body bytes of the last response (also when a sink took them)
    // Whether the request that gave the last response carried the account's credentials: only
    // such an answer speaks for the account (a redirect to an outside origin got none).
    bool with_credentials = false;

    QString content_type() const { return headers.value(QStringLiteral("Content-Type")); }
};

// Feeds a response to an XML reader by XML's own rules unless its Content-Type names a charset.
void add_xml_data(QXmlStreamReader& reader, const HttpResponse& response);

// Takes the body of the final response while it arrives, instead of HttpResponse::body.
struct BodySink {
    // Asked once per final response (never for a redirect that is followed) as soon as its status
    // and headers are known, before any byte of its body; `head` is the response without body
    // (status, headers, url, redirects). True: the body goes to `chunk` while it arrives and is
    // not kept (HttpResponse::body and text stay empty, `received` counts it). False: as
    // without a sink (say false for answers that become a status error: the text of the error
    // comes from HttpResponse::text). Unset: true for 2xx.
    std::function<bool(const HttpResponse& head)> accept;
    // The body in order, gzip/deflate already decoded; the pieces joined are the body. Unset: no sink.
    std::function<void(const char* data, std::size_t size)> chunk;
};

enum class RequestKind {
    ByOrigin,   // credentials and cookies only to trusted origins (the normal case)
    Untrusted,  // never credentials or cookies, whatever the origin (outside links)
};

// Behaviour on the wire:
// - default headers beneath the request's (a request header replaces a default of the same name):
//   User-Agent "Quillon/1.0", Accept-Encoding "gzip, deflate" (bodies decoded), Accept "*/*",
//   Connection "keep-alive", Depth "1";
// - "Authorization: Basic ..." (user and password as ISO-8859-1) only to trusted origins, never over
//   http to a host that the account reaches by https, and dropped by a redirect to another host or
//   (on the same host) to another scheme or port, except http:80 -> https:443;
// - cookies are kept in memory (never on disk) and sent only where the credentials may go; requests
//   to other origins (and any later hop of a redirect chain that passed one) go over a second handle
//   without credentials and without the cookie store;
// - header names must be tokens and values free of control characters (defaults included), else
//   the request is refused before anything is sent;
// - Content-Length: the body size; "0" without body except for GET and HEAD, which carry none; a
//   caller's Content-Length or Transfer-Encoding is ignored (the body always goes out whole);
// - redirects 301/302/303/307/308 with Location followed by the session itself (at most 30):
//   303 turns every method but HEAD into GET, 301/302 only POST; a request that becomes GET loses
//   its body and Content-Length/Content-Type/Transfer-Encoding; every other request (PROPFIND,
//   REPORT, PUT, ...) keeps method, body and headers; a PUT or DELETE is never sent on to another
//   origin (http:80 -> https:443 on the same host aside): TransportError WriteRedirected;
// - an https account (set_https_only) never sends credentials or cookies over plain http;
// - the decoded body of one response is at most max_answer_bytes() (carddav_settings.h): past it,
//   also for a compressed body that expands past it, the exchange fails with TransportError
//   TooLarge; a streamed body is not kept beside what the sink makes of it;
// - time-out (default TIMEOUT seconds) for connecting and, separately, for each wait for data; no limit
//   on the whole exchange; no retries;
// - TLS always verified; an extra CA file is trusted beside the system roots;
// - the system proxy: the standard environment variables, else (Windows) the Internet settings of
//   the user with their bypass list (system_proxy.h).
// Throws TransportError (carddav_errors.h) for every failure that gives no final answer. Any status,
// 4xx and 5xx included, is returned, not thrown.
class HttpSession final {
  public:
    HttpSession(const QString& username, const QString& password);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    void set_default_header(const QString& name, const QString& value);

    // Trusts the origin (scheme, host, port) of an absolute URL for credentials and cookies.
    // A URL without scheme or host is ignored. A bare host name (no "://") is trusted over https.
    void add_trusted_origin(const QString& url);
    // Whether a request to this URL would carry the credentials (before any redirect rule).
    bool sends_credentials_to(const QString& url) const;
    // For an https account: no credentials or cookies over plain http to any host, and http
    // origins are never trusted (those trusted already are dropped).
    void set_https_only(bool on);

    // Most decoded body bytes of one response. Default max_answer_bytes() at construction;
    // 0 or less restores that.
    void set_max_answer_bytes(qint64 bytes);
    qint64 answer_limit() const;

    // Set from any thread, ends the exchange under way within about a second and refuses every
    // later one (TransportError Aborted). Outlives the session for whoever holds it.
    std::shared_ptr<std::atomic<bool>> abort_flag() const;

    // Time-out for connecting and for each wait for data. Default TIMEOUT seconds.
    void set_timeout_ms(int ms);
    void set_timeout_seconds(int seconds) { set_timeout_ms(seconds * 1000); }

    // PEM file of extra CA certificates beside the system roots. Defaults to extra_ca_file()
    // (carddav_settings.h) at construction; "" for none.
    void set_extra_ca_file(const QString& path);

    // Sends one request (following redirects) and returns the final response.
    // body: std::nullopt for none; an empty array is an empty body (Content-Length "0").
    HttpResponse send(const QString& method, const QString& url,
                      const std::optional<QByteArray>& body = std::nullopt,
                      const HttpHeaders& headers = HttpHeaders(), RequestKind kind = RequestKind::ByOrigin);
    // The same, with the final body handed to a sink while it arrives (see BodySink). An exception
    // thrown by the sink ends the exchange and leaves send() unchanged.
    HttpResponse send(const QString& method, const QString& url, const std::optional<QByteArray>& body,
                      const HttpHeaders& headers, RequestKind kind, const BodySink& sink);

  private:
    struct Impl;
    struct Hop;
    // The default headers beneath the request's, with or without the credentials.
    HttpHeaders headers_for(const HttpHeaders& request_headers, bool with_auth) const;
    // Turns a hop into the next one after a redirect answer (method, body, credentials).
    void follow_redirect(Hop& hop, int status, const QString& wire, const QString& location) const;

    std::unique_ptr<Impl> d_;
};

}  // namespace quillon
