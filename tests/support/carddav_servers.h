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
    enum class Kind { Radicale, Xandikos };

    explicit CardDAVServer(Kind kind);
    ~CardDAVServer();
    CardDAVServer(const CardDAVServer&) = delete;
    CardDAVServer& operator=(const CardDAVServer&) = delete;

    // Starts the server and waits until it answers HTTP. Returns false with a reason.
    bool start(QString* error);
    void stop();
    bool running() const;

    Kind kind() const { return kind_; }
    QString name() const;      // "radicale" or "xandikos"
    QString base_url() const;  // http://127.0.0.1:PORT
    QString username() const;  // Radicale: alice; Xandikos: any (no auth)
    QString password() const;
    QString storage_dir() const { return dir_ ? dir_->path() : QString(); }
    // The end of the server's own log, for failure messages.
    QString log_tail() const;

    // The address book every fixture starts with, as an absolute URL ending in "/".
    QString book_url() const;
    // Creates another address book (extended MKCOL); returns its URL or "" on failure.
    QString make_book(const QString& segment, const QString& display_name);

    // Writes cards straight into the storage of a book (fast bulk load): name -> card text.
    // Radicale serves them at once; Xandikos needs them committed, which this does.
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

    Kind kind_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> proc_;
    quint16 port_ = 0;
};

// A small vCard 3.0 text with CRLF line ends.
QString make_card(const QString& uid, const QString& given, const QString& family,
                  const QStringList& extra_lines = {});

}  // namespace quillon::test
