#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Real CardDAV servers on loopback for integration tests: each fixture starts its
// own process on a free port with a temporary storage folder and stops it again.
// Radicale (Basic auth), Xandikos (no auth), Cyrus IMAP's CardDAV module (Basic auth against a
// private sasldb, gzip answers) and SabreDAV under php -S (Basic auth, a /.well-known/carddav
// redirect of a chosen status in front).
namespace quillon::test {

// A raw answer of the fixture's own HTTP helper (independent of the client under test).
struct RawResponse {
    int status = 0;                        // 0 when no answer arrived
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
    QString error;
};

class CardDAVServer {
  public:
    enum class Kind { Radicale, Xandikos, Cyrus, SabreDAV };

    explicit CardDAVServer(Kind kind);
    ~CardDAVServer();
    CardDAVServer(const CardDAVServer&) = delete;
    CardDAVServer& operator=(const CardDAVServer&) = delete;

    // Starts the server and waits until it answers HTTP. Returns false with a reason.
    bool start(QString* error);
    void stop();
    bool running() const;

    Kind kind() const { return kind_; }
    QString name() const;      // "radicale", "xandikos", "cyrus" or "sabredav"
    QString base_url() const;  // http://127.0.0.1:PORT
    QString username() const;  // alice; Xandikos: any (no auth)
    QString password() const;
    QString storage_dir() const { return dir_ ? dir_->path() : QString(); }
    // The end of the server's own log, for failure messages.
    QString log_tail() const;

    // The address book every fixture starts with, as an absolute URL ending in "/".
    QString book_url() const;
    // The principal and the address-book home that discovery finds, absolute, ending in "/".
    QString principal_url() const;
    QString home_url() const;
    // SabreDAV: the status (301, 302, 303, 307, 308) of its /.well-known/carddav redirect to "/".
    void set_well_known_status(int status);
    // Creates another address book (extended MKCOL); returns its URL or "" on failure.
    QString make_book(const QString& segment, const QString& display_name);

    // Writes cards straight into the storage of a book (fast bulk load): name -> card text.
    // Radicale serves them at once; Xandikos needs them committed, which this does; Cyrus and
    // SabreDAV get one PUT per card.
    bool bulk_write(const QString& book_url, const QMap<QString, QString>& files, QString* error);

    // One HTTP request with the fixture's credentials.
    RawResponse request(const QByteArray& method, const QString& url, const QByteArray& body = {},
                        const QMap<QByteArray, QByteArray>& headers = {}) const;
    // PUT of a card; returns the status.
    int put_card(const QString& url, const QString& vcard, const QByteArray& if_match = {});
    // Current ETag of a card via GET ("" when none).
    QByteArray etag_of(const QString& url) const;

  private:
    QString book_folder(const QString& book_url) const;
    bool launch(QString* error);

    Kind kind_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> proc_;
    quint16 port_ = 0;
    quint16 second_port_ = 0;  // Cyrus: the IMAP port of the one login that makes the INBOX
};

// A small vCard 3.0 text with CRLF line ends.
QString make_card(const QString& uid, const QString& given, const QString& family,
                  const QStringList& extra_lines = {});

}  // namespace quillon::test
