/*
 * Drives a Python child process that plays the HTTP(S) server, exchanging data with it through two
 * files in a temporary folder. Routes live in memory here, and each change rewrites the whole of
 * script.json from them; log.jsonl carries the received requests back and is parsed again on each
 * query. The port travels separately, as one line on the child's standard output during launch, so
 * origins and URLs are usable only after a successful start. Routes may be set before or after
 * starting, and they survive a stop and restart, while the log begins empty with each launch.
 */
#include "tests/support/fake_http_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillon::test {

namespace {

// Headers become an array of pairs rather than an object, which keeps their order and lets a name
// occur twice. The body goes as base64 because a JSON string holds text and could not carry
// arbitrary bytes unchanged.
QJsonObject answer_json(const FakeAnswer& a) {
    QJsonArray headers;
    for (const auto& h : a.headers)
        headers.append(QJsonArray{QString::fromLatin1(h.first), QString::fromUtf8(h.second)});
    QJsonObject o;
    o.insert(QStringLiteral("status"), a.status);
    o.insert(QStringLiteral("headers"), headers);
    o.insert(QStringLiteral("body_b64"), QString::fromLatin1(a.body.toBase64()));
    o.insert(QStringLiteral("encoding"), a.encoding);
    o.insert(QStringLiteral("stall_ms"), a.stall_ms);
    o.insert(QStringLiteral("trickle_ms"), a.trickle_ms);
    o.insert(QStringLiteral("close"), a.close);
    o.insert(QStringLiteral("no_length"), a.no_length);
    return o;
}

// QUILLON_SOURCE_DIR must be defined as a string literal at build time, since it is joined to the
// path by literal concatenation.
QString script_path() {
    return QStringLiteral(QUILLON_SOURCE_DIR "/tests/support/fake_http_server.py");
}

}  // namespace

// An empty content_type leaves the header out of the answer instead of adding one with an empty
// value.
FakeAnswer FakeAnswer::with_body(int status, const QByteArray& content_type, const QByteArray& body) {
    FakeAnswer a;
    a.status = status;
    if (!content_type.isEmpty())
        a.header("Content-Type", content_type);
    a.body = body;
    return a;
}

FakeAnswer FakeAnswer::xml(int status, const QByteArray& body) {
    return with_body(status, "application/xml; charset=utf-8", body);
}

FakeAnswer FakeAnswer::redirect(int status, const QByteArray& location) {
    FakeAnswer a;
    a.status = status;
    a.header("Location", location);
    return a;
}

FakeAnswer FakeAnswer::empty(int status) {
    FakeAnswer a;
    a.status = status;
    return a;
}

// Tells an absent header from one sent with an empty value, which header() returns alike.
bool FakeRequest::has_header(const QByteArray& name) const {
    return header_count(name) > 0;
}

// With duplicates the first one in arrival order wins; header_count() shows whether there were
// more.
QByteArray FakeRequest::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

int FakeRequest::header_count(const QByteArray& name) const {
    int n = 0;
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}

QString python3_program() {
    // The system interpreter first: tests run with a temporary HOME, which breaks per-user shims.
    for (const QString& p : {QStringLiteral("/usr/bin/python3"), QStringLiteral("/usr/local/bin/python3")})
        if (QFileInfo(p).isExecutable())
            return p;
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

FakeHttpServer::FakeHttpServer() = default;

FakeHttpServer::~FakeHttpServer() {
    stop();
}

bool FakeHttpServer::start(QString* error) {
    return launch({}, false, error);
}

bool FakeHttpServer::start_tls(const QString& cert_file, const QString& key_file, QString* error) {
    return launch({cert_file, key_file}, true, error);
}

// Shared by both start methods; extra is appended to the script's arguments and is empty for plain
// HTTP. Each failure goes through fail, which stores the reason and stops a child that may already
// be running.
bool FakeHttpServer::launch(const QStringList& extra, bool tls, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    // An earlier child must end before its folder goes: assigning dir_ below deletes the old
    // folder with its script and log.
    stop();
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid())
        return fail(QStringLiteral("no temporary folder"));
    // Changes made before the first start had no folder to be written to, so the current routes
    // are written out now, before the child is launched.
    write_script();
    QFile log(dir_->filePath(QStringLiteral("log.jsonl")));
    if (!log.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot create the request log"));
    log.close();
    const QString python = python3_program();
    if (python.isEmpty())
        return fail(QStringLiteral("python3 not found"));
    proc_ = std::make_unique<QProcess>();
    // Standard error goes straight to the test's own output, leaving standard output for the port
    // line alone.
    proc_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{script_path(), dir_->filePath(QStringLiteral("script.json")), log.fileName()};
    args += extra;
    proc_->start(python, args);
    if (!proc_->waitForStarted(10000))
        return fail(QStringLiteral("python3 did not start: ") + proc_->errorString());
    QByteArray out;
    // Output may arrive in pieces, so it is gathered until a full line is there. The 10 seconds
    // apply to each wait, not to the loop as a whole.
    while (!out.contains('\n')) {
        if (!proc_->waitForReadyRead(10000))
            return fail(QStringLiteral("fake server gave no port: ") + QString::fromLocal8Bit(out));
        out += proc_->readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    if (!line.startsWith("PORT "))
        return fail(QStringLiteral("unexpected fake server output: ") + QString::fromLocal8Bit(line));
    // "PORT 8123" gives 8123 from the fifth character on. Text that is no number gives 0, which
    // the check below rejects.
    port_ = line.mid(5).toInt();
    tls_ = tls;
    if (port_ <= 0)
        return fail(QStringLiteral("bad port"));
    return true;
}

// Keeps dir_, so requests() can still read the log after the server has ended. Calling it again,
// or before any start, changes nothing.
void FakeHttpServer::stop() {
    if (proc_) {
        if (proc_->state() != QProcess::NotRunning) {
            proc_->kill();
            proc_->waitForFinished(5000);
        }
        proc_.reset();
    }
    port_ = 0;
}

// Before a start and after a stop the port is 0, so a redirect target built from url() needs a
// running server.
QString FakeHttpServer::origin() const {
    return (tls_ ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
           QString::number(port_);
}

QString FakeHttpServer::url(const QString& path) const {
    return origin() + path;
}

void FakeHttpServer::on(const QString& path, const FakeAnswer& answer, const QString& method, bool prefix) {
    // The prefix flag is not part of the key: an exact route replaces a prefix route of the same
    // path and method. A route for "GET" and one for the empty method stay side by side.
    routes_.removeIf([&](const Route& r) { return r.path == path && r.method == method; });
    routes_.append(Route{next_id_++, method, path, prefix, {answer}});
    write_script();
}

void FakeHttpServer::on_sequence(const QString& path, const QList<FakeAnswer>& answers,
                                 const QString& method) {
    routes_.removeIf([&](const Route& r) { return r.path == path && r.method == method; });
    routes_.append(Route{next_id_++, method, path, false, answers});
    write_script();
}

void FakeHttpServer::set_default(const FakeAnswer& answer) {
    default_ = answer;
    write_script();
}

void FakeHttpServer::set_handshake_delay_ms(int ms) {
    handshake_delay_ms_ = ms;
    write_script();
}

// Drops the default answer too, but leaves the handshake delay as it was.
void FakeHttpServer::clear_routes() {
    routes_.clear();
    default_.reset();
    write_script();
}

// Does nothing until a launch has made the folder; launch then calls it again.
void FakeHttpServer::write_script() {
    if (!dir_)
        return;
    QJsonArray routes;
    for (const Route& r : routes_) {
        QJsonArray answers;
        for (const FakeAnswer& a : r.answers)
            answers.append(answer_json(a));
        QJsonObject o;
        o.insert(QStringLiteral("id"), r.id);
        o.insert(QStringLiteral("method"), r.method);
        o.insert(QStringLiteral("path"), r.path);
        o.insert(QStringLiteral("prefix"), r.prefix);
        o.insert(QStringLiteral("answers"), answers);
        routes.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("routes"), routes);
    // The key is absent when no default was set, which differs from sending an empty answer.
    if (default_)
        root.insert(QStringLiteral("default"), answer_json(*default_));
    root.insert(QStringLiteral("handshake_delay_ms"), handshake_delay_ms_);
    // QSaveFile writes to a temporary file and renames it on commit, so a reader sees either the
    // old script or the new one, not half of it.
    QSaveFile f(dir_->filePath(QStringLiteral("script.json")));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
        f.commit();
    }
}

QList<FakeRequest> FakeHttpServer::requests() const {
    QList<FakeRequest> out;
    if (!dir_)
        return out;
    QFile f(dir_->filePath(QStringLiteral("log.jsonl")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // The newline after the last entry makes split() yield an empty final piece, which must
        // not count as a request.
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        FakeRequest r;
        r.method = o.value(QStringLiteral("method")).toString();
        // http.server hands the raw bytes over as ISO-8859-1 text; toLatin1 gives them back.
        r.target = o.value(QStringLiteral("target")).toString().toLatin1();
        for (const QJsonValue& h : o.value(QStringLiteral("headers")).toArray()) {
            const QJsonArray pair = h.toArray();
            r.headers.append({pair.at(0).toString().toLatin1(), pair.at(1).toString().toLatin1()});
        }
        r.body = QByteArray::fromBase64(o.value(QStringLiteral("body_b64")).toString().toLatin1());
        r.client_port = o.value(QStringLiteral("client_port")).toInt();
        r.tls = o.value(QStringLiteral("tls")).toBool();
        out.append(r);
    }
    return out;
}

// Parses the whole log for one entry; a test that checks several requests does better to keep the
// list from requests().
FakeRequest FakeHttpServer::last_request() const {
    const QList<FakeRequest> all = requests();
    return all.isEmpty() ? FakeRequest() : all.last();
}

void FakeHttpServer::clear_requests() {
    if (!dir_)
        return;
    QFile f(dir_->filePath(QStringLiteral("log.jsonl")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.close();
}

// Overwrites cert.pem and key.pem left in dir by an earlier call. The output pointers are set only
// on success, and each may be null.
bool make_self_signed_cert(const QString& dir, QString* cert_file, QString* key_file, QString* error) {
    const QString cert = QDir(dir).filePath(QStringLiteral("cert.pem"));
    const QString key = QDir(dir).filePath(QStringLiteral("key.pem"));
    QProcess p;
    // Merging the channels puts what openssl prints to standard error into the failure text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("3650"),
             QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error =
                QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(p.readAll()) + p.errorString();
        return false;
    }
    if (cert_file)
        *cert_file = cert;
    if (key_file)
        *key_file = key;
    return true;
}

}  // namespace quillon::test
