/*
 * Runs a real CardDAV server as a child process and gives tests the means to talk to it. start()
 * makes a temporary folder, picks a port, has launch() set up and start the chosen server, and
 * then polls until it answers HTTP. The URLs are built from the server kind and that port, so they
 * are of use only after start(). request() carries all HTTP traffic, including that of put_card(),
 * etag_of() and make_book(). stop() ends the process but keeps the folder, so the log can still be
 * read afterwards.
 */
#include "tests/support/carddav_servers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>

#include <csignal>
#endif

namespace quillon::test {

namespace {

// Shared by all kinds except Xandikos. The name also stands as plain text in the URLs, the folders
// and the SQL below, so it cannot be changed here alone.
const char* const RADICALE_USER = "alice";
const char* const RADICALE_PASSWORD = "alice-pw";

QString support_file(const char* name) {
    return QStringLiteral(QUILLON_SOURCE_DIR "/tests/support/") + QString::fromLatin1(name);
}

// Listening on port 0 lets the system choose a free port. The probe is closed before the server
// binds, so another process may take the port in between, which is why start() tries more than
// once. 0 means failure.
quint16 free_port() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Creates missing parent folders and replaces an existing file. A short write counts as failure.
bool write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return f.write(bytes) == bytes.size();
}

// The name and e-mail are passed with -c, so a commit works on a machine without any git
// configuration. Output and errors share one channel, which puts git's own message into the error
// text.
bool run_git(const QString& folder, const QStringList& args, QString* error) {
    QProcess git;
    git.setWorkingDirectory(folder);
    git.setProcessChannelMode(QProcess::MergedChannels);
    git.start(QStringLiteral("git"),
              QStringList{QStringLiteral("-c"), QStringLiteral("user.name=test"), QStringLiteral("-c"),
                          QStringLiteral("user.email=test@example.org")} +
                  args);
    // waitForFinished() also gives false when git could not be started, so a missing program ends
    // up here as well.
    if (!git.waitForFinished(30000) || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0) {
        if (error) {
            *error = QStringLiteral("git %1 failed: %2")
                         .arg(args.join(QLatin1Char(' ')), QString::fromUtf8(git.readAll()));
        }
        return false;
    }
    return true;
}

}  // namespace

CardDAVServer::CardDAVServer(Kind kind) : kind_(kind) {}

// The body runs before the members are destroyed, so the server has ended by the time its
// temporary folder is removed.
CardDAVServer::~CardDAVServer() {
    stop();
}

QString CardDAVServer::name() const {
    // In this switch and those of the URLs, the last kind breaks out to the return at the end, so
    // every path returns a value.
    switch (kind_) {
        case Kind::Radicale:
            return QStringLiteral("radicale");
        case Kind::Xandikos:
            return QStringLiteral("xandikos");
        case Kind::Cyrus:
            return QStringLiteral("cyrus");
        case Kind::SabreDAV:
            break;
    }
    return QStringLiteral("sabredav");
}

QString CardDAVServer::base_url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QString CardDAVServer::username() const {
    return kind_ == Kind::Xandikos ? QStringLiteral("user") : QString::fromLatin1(RADICALE_USER);
}

QString CardDAVServer::password() const {
    // request() sends no login to Xandikos, so this password is never used there.
    return kind_ == Kind::Xandikos ? QStringLiteral("unused") : QString::fromLatin1(RADICALE_PASSWORD);
}

QString CardDAVServer::principal_url() const {
    switch (kind_) {
        case Kind::Radicale:
            return base_url() + QStringLiteral("/alice/");
        case Kind::Xandikos:
            return base_url() + QStringLiteral("/user/");
        case Kind::Cyrus:
            return base_url() + QStringLiteral("/dav/principals/user/alice/");
        case Kind::SabreDAV:
            break;
    }
    return base_url() + QStringLiteral("/principals/alice/");
}

// For Radicale the home is the same URL as the principal. The other kinds keep the two apart.
QString CardDAVServer::home_url() const {
    switch (kind_) {
        case Kind::Radicale:
            return base_url() + QStringLiteral("/alice/");
        case Kind::Xandikos:
            return base_url() + QStringLiteral("/user/contacts/");
        case Kind::Cyrus:
            return base_url() + QStringLiteral("/dav/addressbooks/user/alice/");
        case Kind::SabreDAV:
            break;
    }
    return base_url() + QStringLiteral("/addressbooks/alice/");
}

// Ends in a slash like the home URL, since bulk_write() appends the card's file name directly. The
// last segment must match the book that launch() sets up or that the server makes by itself.
QString CardDAVServer::book_url() const {
    switch (kind_) {
        case Kind::Radicale:
            return home_url() + QStringLiteral("contacts/");
        case Kind::Xandikos:
            return home_url() + QStringLiteral("addressbook/");
        case Kind::Cyrus:
            return home_url() + QStringLiteral("Default/");
        case Kind::SabreDAV:
            break;
    }
    return home_url() + QStringLiteral("kontakte/");
}

// The value goes into a file instead of a launch argument, so it can be set while the server runs.
// Before the first start() there is no folder, and the call does nothing.
void CardDAVServer::set_well_known_status(int status) {
    if (dir_) {
        write_file(dir_->filePath(QStringLiteral("sabre/well_known_status")), QByteArray::number(status));
    }
}

// Prepares the files for one kind and starts the process without waiting for it. True means only
// that the start was asked for, and start() finds out whether it worked. It may run up to three
// times on the same folder, each time with a new port.
bool CardDAVServer::launch(QString* error) {
    const QString port = QString::number(port_);
    switch (kind_) {
        case Kind::Radicale: {
            const QString root = dir_->filePath(QStringLiteral("rad"));
            QDir().mkpath(root + QStringLiteral("/collections/collection-root/alice/contacts"));
            write_file(root + QStringLiteral("/users"),
                       QByteArray(RADICALE_USER) + ':' + RADICALE_PASSWORD + '\n');
            // This file makes the folder an address book for Radicale, so the book exists before
            // the first request.
            write_file(root + QStringLiteral("/collections/collection-root/alice/contacts/.Radicale.props"),
                       R"({"tag": "VADDRESSBOOK", "D:displayname": "Kontakte"})");
            // The port is part of the configuration, so the file has to be written anew for each
            // attempt.
            const QString config = QStringLiteral(
                                       "[server]\nhosts = 127.0.0.1:%1\n"
                                       "[auth]\ntype = htpasswd\nhtpasswd_filename = %2/users\n"
                                       "htpasswd_encryption = plain\ndelay = 0\n"
                                       "[rights]\ntype = owner_only\n"
                                       "[storage]\nfilesystem_folder = %2/collections\n"
                                       "[web]\ntype = none\n[logging]\nlevel = warning\n")
                                       .arg(port, root);
            write_file(root + QStringLiteral("/config"), config.toUtf8());
            proc_->start(QStringLiteral("radicale"),
                         {QStringLiteral("--config"), root + QStringLiteral("/config")});
            return true;
        }
        case Kind::Xandikos:
            // With --defaults Xandikos creates its first collections itself, so no files are
            // prepared here.
            proc_->start(
                QStringLiteral("xandikos"),
                {QStringLiteral("-d"), dir_->filePath(QStringLiteral("xan")), QStringLiteral("--defaults"),
                 QStringLiteral("-l"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), port});
            return true;
        case Kind::Cyrus: {
            // A folder of its own per attempt: the script hands it to the cyrus user.
            const QString root = dir_->filePath(QStringLiteral("cyrus-") + port);
            // The port is part of the folder name, and start() looks for the ready file under the
            // same name: port 40001 gives cyrus-40001/ready.
            proc_->start(QStringLiteral("/bin/sh"),
                         {support_file("cyrus_server.sh"), root, port, QString::number(second_port_),
                          QString::fromLatin1(RADICALE_USER), QString::fromLatin1(RADICALE_PASSWORD)});
            return true;
        }
        case Kind::SabreDAV: {
            const QString root = dir_->filePath(QStringLiteral("sabre"));
            QDir().mkpath(root);
            // The database does not depend on the port, so a further attempt uses the one already
            // made.
            if (!QFile::exists(root + QStringLiteral("/db.sqlite"))) {
                // The schema of the package's examples with one user and one book.
                const QString sql = QStringLiteral("/usr/share/doc/php-sabre-dav/examples/sql/sqlite.");
                QByteArray schema;
                for (const char* part : {"principals", "users", "addressbooks"}) {
                    QFile f(sql + QString::fromLatin1(part) + QStringLiteral(".sql"));
                    if (!f.open(QIODevice::ReadOnly)) {
                        if (error) {
                            *error = QStringLiteral("cannot read ") + f.fileName();
                        }
                        return false;
                    }
                    for (const QByteArray& line : f.readAll().split('\n')) {
                        // The sample data is dropped by the way a line starts: INSERT opens the
                        // statement and ('admin' its row. The table definitions pass through.
                        if (!line.startsWith("INSERT") && !line.startsWith("('admin'")) {
                            schema += line + '\n';
                        }
                    }
                }
                // These values must agree with the URLs: principals/alice is the path of
                // principal_url(), and the uri kontakte is the last segment of book_url().
                schema +=
                    "INSERT INTO principals (uri,email,displayname) VALUES "
                    "('principals/alice','alice@example.org','Alice');\n"
                    "INSERT INTO addressbooks (principaluri,displayname,uri,description,ctag) VALUES "
                    "('principals/alice','Kontakte','kontakte','',1);\n";
                write_file(root + QStringLiteral("/schema.sql"), schema);
                QProcess php;
                php.setProcessChannelMode(QProcess::MergedChannels);
                php.start(QStringLiteral("php"),
                          {QStringLiteral("-r"),
                           QStringLiteral("$p = new PDO('sqlite:' . $argv[1] . '/db.sqlite'); "
                                          "$p->exec(file_get_contents($argv[1] . '/schema.sql'));"),
                           root});
                // Covers a missing php program, a run of more than 30 seconds and a script that
                // fails.
                if (!php.waitForFinished(30000) || php.exitCode() != 0) {
                    if (error) {
                        *error = QStringLiteral("php schema: ") + QString::fromUtf8(php.readAll());
                    }
                    return false;
                }
            }
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Added to a copy of the system environment, so the child keeps PATH and the rest.
            env.insert(QStringLiteral("QUILLON_SABRE_DIR"), root);
            proc_->setProcessEnvironment(env);
            proc_->setWorkingDirectory(root);
            // The script given after -S is PHP's router, which is called for each request to the
            // built-in web server.
            proc_->start(QStringLiteral("php"), {QStringLiteral("-S"), QStringLiteral("127.0.0.1:") + port,
                                                 support_file("sabredav_server.php")});
            return true;
        }
    }
    return false;
}

// There is no process object before start() or after stop(), so the pointer is tested first.
bool CardDAVServer::running() const {
    return proc_ && proc_->state() == QProcess::Running;
}

bool CardDAVServer::start(QString* error) {
    // The reason arrives as a finished string, so it may come from the process or the log even
    // though stop() then deletes the process object.
    auto fail = [&](const QString& why) {
        if (error) {
            *error = QStringLiteral("%1 did not start: %2").arg(name(), why);
        }
        stop();
        return false;
    };
    // Each start() begins with an empty folder, while the attempts of the loop below share it.
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) {
        return fail(QStringLiteral("no temporary folder"));
    }
    // A port found free may be taken before the server binds it: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = free_port();
        if (port_ == 0) {
            return fail(QStringLiteral("no free port"));
        }
        proc_ = std::make_unique<QProcess>();
        proc_->setProcessChannelMode(QProcess::MergedChannels);
        // Writing to a file means that no pipe has to be emptied while the server runs. Append
        // keeps the output of earlier attempts for log_tail().
        proc_->setStandardOutputFile(dir_->filePath(QStringLiteral("server.log")), QIODevice::Append);
        proc_->setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_LINUX
        // A test binary that aborts must not leave its server running.
        proc_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
        if (kind_ == Kind::Cyrus) {
            second_port_ = free_port();
        }
        QString why;
        if (!launch(&why)) {
            return fail(why);
        }
        // This shows only that the program could be executed, not that it listens yet.
        if (!proc_->waitForStarted(10000)) {
            return fail(proc_->errorString());
        }
        // Poll until the port answers HTTP, or the process ends (port taken, bad config).
        const QDeadlineTimer deadline(30000);
        bool ready = false;
        while (!deadline.hasExpired() && proc_->state() == QProcess::Running) {
            // Cyrus is ready once its script has made the user's INBOX.
            if (kind_ == Kind::Cyrus &&
                !QFile::exists(dir_->filePath(QStringLiteral("cyrus-%1/ready").arg(port_)))) {
                QThread::msleep(50);
                continue;
            }
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port_);
            // A plain connection comes first, as it fails quickly while nothing listens. The HTTP
            // request has a much longer time limit.
            if (probe.waitForConnected(200)) {
                probe.disconnectFromHost();
                const RawResponse r = request("OPTIONS", base_url() + QStringLiteral("/"));
                // Any HTTP status will do, even an error such as 401, as it proves that the server
                // handles requests. 0 means that no HTTP answer came.
                if (r.status > 0) {
                    ready = true;
                    break;
                }
            }
            QThread::msleep(50);
        }
        if (ready) {
            return true;
        }
        // A server that is still running has not failed for a taken port, so a new one would not
        // help. Only a process that ended leads to another attempt.
        if (proc_->state() == QProcess::Running) {
            return fail(QStringLiteral("no answer on port %1 within 30 s").arg(port_));
        }
        proc_->waitForFinished(1000);
    }
    // Reached when the process ended in all three attempts. The log then holds the output of each,
    // and its end is reported.
    return fail(QStringLiteral("process ended: ") + log_tail());
}

// Asks the process to end and kills it only after 10 seconds. Calling it twice or without a start
// is harmless, and the folder stays for log_tail().
void CardDAVServer::stop() {
    if (proc_) {
        if (proc_->state() != QProcess::NotRunning) {
            proc_->terminate();
            if (!proc_->waitForFinished(10000)) {
                proc_->kill();
                proc_->waitForFinished(5000);
            }
        }
        proc_.reset();
    }
}

QString CardDAVServer::log_tail() const {
    if (!dir_) {
        return QString();
    }
    QFile log(dir_->filePath(QStringLiteral("server.log")));
    if (!log.open(QIODevice::ReadOnly)) {
        return QString();
    }
    // Cuts by bytes, so the first character may be damaged if the cut falls inside it.
    return QString::fromUtf8(log.readAll().right(3000));
}

// Sends one request and waits for the answer in a local event loop. The network manager is new
// each time, so no connection or cookie carries over from one request to the next.
RawResponse CardDAVServer::request(const QByteArray& method, const QString& url, const QByteArray& body,
                                   const QMap<QByteArray, QByteArray>& headers) const {
    RawResponse out;
    QNetworkAccessManager nam;
    // Redirects are not followed, so a caller sees the 3xx status and its Location header.
    nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest req{QUrl(url, QUrl::StrictMode)};
    // After 30 seconds without progress the request is aborted. That also emits finished(), so the
    // loop below cannot wait for ever.
    req.setTransferTimeout(30000);
    if (kind_ != Kind::Xandikos) {
        // The login is sent at once, without waiting for a 401.
        req.setRawHeader("Authorization",
                         "Basic " + (username() + QLatin1Char(':') + password()).toLatin1().toBase64());
    }
    // Set after the login, so a caller can replace the Authorization header with its own.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        req.setRawHeader(it.key(), it.value());
    }
    if (!body.isEmpty() && !headers.contains("Content-Type")) {
        req.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    }
    QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Without an HTTP answer the attribute is missing and toInt() gives 0. A status such as 404 is
    // a normal result and leaves the error text empty.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& pair : reply->rawHeaderPairs()) {
        // Names are stored in lower case, since servers spell them differently. Lookups must use
        // that form, as etag_of() does with "etag".
        out.headers.insert(pair.first.toLower(), pair.second);
    }
    out.body = reply->readAll();
    if (out.status == 0) {
        out.error = reply->errorString();
    }
    reply->deleteLater();
    return out;
}

// With an empty if_match the card is written without a condition. The result is the HTTP status,
// or 0 if no answer came.
int CardDAVServer::put_card(const QString& url, const QString& vcard, const QByteArray& if_match) {
    QMap<QByteArray, QByteArray> headers{{"Content-Type", "text/vcard; charset=utf-8"}};
    if (!if_match.isEmpty()) {
        headers.insert("If-Match", if_match);
    }
    return request("PUT", url, vcard.toUtf8(), headers).status;
}

// The value keeps its quotes, so it can be passed straight to put_card() as if_match. It is empty
// when the answer has no such header.
QByteArray CardDAVServer::etag_of(const QString& url) const {
    return request("GET", url).headers.value("etag").trimmed();
}

QString CardDAVServer::make_book(const QString& segment, const QString& display_name) {
    const QString url = home_url() + segment + QLatin1Char('/');
    // The display name is escaped for XML, so "A & B" goes out as "A &amp; B" and cannot break the
    // request.
    const QByteArray body =
        "<d:mkcol xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\"><d:set><d:prop>"
        "<d:resourcetype><d:collection/><card:addressbook/></d:resourcetype><d:displayname>" +
        display_name.toHtmlEscaped().toUtf8() + "</d:displayname></d:prop></d:set></d:mkcol>";
    const RawResponse r = request("MKCOL", url, body);
    // Anything but 201 Created gives an empty string, for example when the book exists already.
    return r.status == 201 ? url : QString();
}

// Maps a book's URL to its folder on disk: for Radicale, /alice/contacts/ lies below
// collection-root. The path is decoded, as the folders carry the plain names. It serves only the
// two kinds whose files bulk_write() writes directly.
QString CardDAVServer::book_folder(const QString& book_url) const {
    QString path = QUrl(book_url).path(QUrl::FullyDecoded);
    if (kind_ == Kind::Radicale) {
        return dir_->filePath(QStringLiteral("rad/collections/collection-root")) + path;
    }
    return dir_->filePath(QStringLiteral("xan")) + path;
}

// Stores many cards, with the file names as keys. It stops at the first failure, and cards written
// before that stay.
bool CardDAVServer::bulk_write(const QString& book_url, const QMap<QString, QString>& files, QString* error) {
    if (kind_ == Kind::Cyrus || kind_ == Kind::SabreDAV) {
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const int status = put_card(book_url + it.key(), it.value());
            // Whole division accepts every 2xx status, such as 201 for a new card and 204 for a
            // replaced one. 0 for no answer fails.
            if (status / 100 != 2) {
                if (error) {
                    *error = QStringLiteral("PUT %1: %2").arg(it.key()).arg(status);
                }
                return false;
            }
        }
        return true;
    }
    const QString folder = book_folder(book_url);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!write_file(folder + QLatin1Char('/') + it.key(), it.value().toUtf8())) {
            if (error) {
                *error = QStringLiteral("cannot write ") + folder + QLatin1Char('/') + it.key();
            }
            return false;
        }
    }
    // Xandikos keeps its collections in git, so files written past it have to be committed. The
    // commit is skipped if add fails. Writing contents that change nothing counts as an error, as
    // git then has nothing to commit and exits with a code other than 0.
    if (kind_ == Kind::Xandikos) {
        return run_git(folder, {QStringLiteral("add"), QStringLiteral("-A")}, error) &&
               run_git(folder,
                       {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                        QStringLiteral("bulk")},
                       error);
    }
    return true;
}

// Nothing is escaped, so a comma or semicolon in a name must come in escaped already. N has the
// family name first and FN the given name: Anna and Meier give N:Meier;Anna;;; and FN:Anna Meier.
// The extra lines go in unchanged before END.
QString make_card(const QString& uid, const QString& given, const QString& family,
                  const QStringList& extra_lines) {
    QStringList lines = {QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"),
                         QStringLiteral("UID:") + uid, QStringLiteral("N:%1;%2;;;").arg(family, given),
                         QStringLiteral("FN:%1 %2").arg(given, family)};
    lines += extra_lines;
    lines += QStringLiteral("END:VCARD");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

}  // namespace quillon::test
