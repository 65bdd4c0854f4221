#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A scripted HTTP(S) server for client tests: a small Python 3 process (fake_http_server.py) on
// 127.0.0.1 with a free port. Tests give it canned answers per path and read back every request
// exactly as it arrived on the wire (method, raw target, headers, body). It answers from its own
// threads, so a test may block in a libcurl call while the server works. Two instances are two
// origins (cross-origin redirects, picture hosts).
//
//   FakeHttpServer srv;
//   QVERIFY2(srv.start(&why), qPrintable(why));          // fail, never skip
//   srv.on("/dav/", FakeAnswer::xml(207, body));
//   srv.on("/old", FakeAnswer::redirect(301, srv.url("/dav/")));
//   ... run the client against srv.url("/dav/") ...
//   QCOMPARE(srv.requests().size(), 2);
//   QCOMPARE(srv.requests().at(0).header("Depth"), "0");
namespace quillon::test {

struct FakeAnswer {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;  // sent in this order; Content-Length is added
    QByteArray body;                               // plain bytes; compressed when encoding is set
    QString encoding;                              // "", "gzip", "deflate" (zlib), "deflate-raw"
    int stall_ms = 0;                              // wait before sending anything (time-out tests)
    int trickle_ms = 0;                            // send the body one byte at a time with this pause
    bool close = false;                            // "Connection: close" and close after the answer
    bool no_length = false;                        // no Content-Length: the body ends with the connection

    FakeAnswer& header(const QByteArray& name, const QByteArray& value) {
        headers.append({name, value});
        return *this;
    }

    // status + Content-Type + body. Content types are given whole ("text/xml" names no charset).
    static FakeAnswer with_body(int status, const QByteArray& content_type, const QByteArray& body);
    static FakeAnswer xml(int status, const QByteArray& body);  // "application/xml; charset=utf-8"
    static FakeAnswer redirect(int status, const QByteArray& location);
    static FakeAnswer empty(int status);
};

struct FakeRequest {
    QString method;
    QByteArray target;                             // raw request target, escapes as sent
    QList<QPair<QByteArray, QByteArray>> headers;  // in arrival order, raw bytes
    QByteArray body;
    int client_port = 0;  // same port = same (reused) connection
    bool tls = false;

    bool has_header(const QByteArray& name) const;    // case-insensitive name
    QByteArray header(const QByteArray& name) const;  // "" when absent
    int header_count(const QByteArray& name) const;
};

class FakeHttpServer {
  public:
    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // Starts plain HTTP; false with a reason when the server cannot start.
    bool start(QString* error = nullptr);
    // Starts HTTPS with a PEM certificate and key (see make_self_signed_cert).
    bool start_tls(const QString& cert_file, const QString& key_file, QString* error = nullptr);
    void stop();

    int port() const { return port_; }
    QString origin() const;                  // "http://127.0.0.1:PORT" or "https://..."
    QString url(const QString& path) const;  // origin() + path (path starts with "/")

    // Answers requests to path (raw target or its path without query; method "" = any method).
    // Replaces an earlier route of the same path and method. A sequence answers its n-th hit with its
    // n-th answer and repeats the last. prefix: every path beginning with path.
    void on(const QString& path, const FakeAnswer& answer, const QString& method = QString(),
            bool prefix = false);
    void on_sequence(const QString& path, const QList<FakeAnswer>& answers,
                     const QString& method = QString());
    void set_default(const FakeAnswer& answer);  // when no route matches; built-in: 404 text/plain
    // TLS only: each new connection waits this long before the handshake (slow connection set-up).
    void set_handshake_delay_ms(int ms);
    void clear_routes();

    QList<FakeRequest> requests() const;  // every request so far, in order of arrival
    FakeRequest last_request() const;     // empty when none
    void clear_requests();

  private:
    struct Route {
        int id;
        QString method;
        QString path;
        bool prefix;
        QList<FakeAnswer> answers;
    };
    void write_script();
    bool launch(const QStringList& extra, bool tls, QString* error);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> proc_;
    QList<Route> routes_;
    std::optional<FakeAnswer> default_;
    int next_id_ = 1;
    int handshake_delay_ms_ = 0;
    int port_ = 0;
    bool tls_ = false;
};

// Writes a self-signed certificate for "localhost" and 127.0.0.1 (cert.pem, key.pem) into dir with
// the openssl command. False with a reason when that fails.
bool make_self_signed_cert(const QString& dir, QString* cert_file, QString* key_file,
                           QString* error = nullptr);

// The Python 3 interpreter used for test helper scripts ("" when none is found).
QString python3_program();

}  // namespace quillon::test
