#include "carddav/http_session.h"

#include "carddav/carddav_constants.h"
#include "carddav/carddav_errors.h"
#include "carddav/carddav_settings.h"
#include "carddav/client_texts.h"
#include "carddav/response_text.h"
#include "carddav/system_proxy.h"
#include "carddav/uri.h"
#include "model/constants.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>

namespace quillon {

// ---------------------------------------------------------------- HttpHeaders

HttpHeaders::HttpHeaders(std::initializer_list<QPair<QString, QString>> items) {
    for (const auto& it : items)
        set(it.first, it.second);
}

void HttpHeaders::set(const QString& name, const QString& value) {
    for (auto& it : items_) {
        if (it.first.compare(name, Qt::CaseInsensitive) == 0) {
            it.second = value;
            return;
        }
    }
    items_.append({name, value});
}

void HttpHeaders::add(const QString& name, const QString& value) {
    for (auto& it : items_) {
        if (it.first.compare(name, Qt::CaseInsensitive) == 0) {
            it.second += QStringLiteral(", ") + value;
            return;
        }
    }
    items_.append({name, value});
}

void HttpHeaders::remove(const QString& name) {
    items_.removeIf(
        [&](const QPair<QString, QString>& it) { return it.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool HttpHeaders::contains(const QString& name) const {
    for (const auto& it : items_)
        if (it.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString HttpHeaders::value(const QString& name, const QString& fallback) const {
    for (const auto& it : items_)
        if (it.first.compare(name, Qt::CaseInsensitive) == 0)
            return it.second;
    return fallback;
}

void add_xml_data(QXmlStreamReader& reader, const HttpResponse& response) {
    add_xml_data(reader, response.body, response.content_type());
}

// ---------------------------------------------------------------- helpers

namespace {

constexpr int MAX_REDIRECTS = 30;

void ensure_curl_global() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one exchange collects; the callbacks run on the calling thread inside curl_easy_perform.
struct Transfer {
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::chrono::steady_clock::time_point last_activity;
    curl_off_t last_up = 0;
    curl_off_t last_down = 0;
    int timeout_ms = 0;
    bool timed_out = false;
    bool out_of_memory = false;
    qint64 received = 0;  // decoded body bytes of the response being read
    qint64 limit = 0;     // most decoded body bytes of one response
    bool too_large = false;
    const std::atomic<bool>* abort = nullptr;  // set from another thread: end the transfer
    bool aborted = false;
    // Streaming of the final body: the status of the response being read, whether its header
    // block has ended, whether its body goes to the sink, and what the sink threw.
    const BodySink* sink = nullptr;
    QString url;  // as sent
    int redirects = 0;
    int status = 0;
    bool head_done = false;
    bool streaming = false;
    std::exception_ptr sink_error;

    void touch() { last_activity = std::chrono::steady_clock::now(); }
};

// No exception may cross libcurl's C frames: a failed allocation ends the transfer instead.
size_t write_cb(char* ptr, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // libcurl hands over decoded bytes: the limit holds for what a compressed body expands to,
    // and an endless answer ends here.
    t->received += static_cast<qint64>(size * n);
    if (t->received > t->limit) {
        t->too_large = true;
        return 0;
    }
    if (t->streaming) {
        try {
            if (size * n > 0)
                t->sink->chunk(ptr, size * n);
        } catch (...) {
            t->sink_error = std::current_exception();
            return 0;
        }
        t->touch();
        return size * n;  // the sink holds it now; a second copy would double the memory
    }
    try {
        t->body.append(ptr, static_cast<qsizetype>(size * n));
    } catch (...) {
        t->out_of_memory = true;
        return 0;
    }
    t->touch();
    return size * n;
}

QString header_text(const QByteArray& bytes) {
    return is_valid_utf8(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

bool is_redirect_status(int s) {
    return s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
}

HttpHeaders response_headers(const QList<QPair<QByteArray, QByteArray>>& raw) {
    HttpHeaders h;
    for (const auto& it : raw)
        h.add(header_text(it.first), header_text(it.second));
    return h;
}

// The header block of a final response has ended: ask the sink whether its body streams. A
// redirect that send() will follow is no final response.
void decide_streaming(Transfer* t) {
    HttpResponse head;
    head.status = t->status;
    head.headers = response_headers(t->headers);
    if (is_redirect_status(t->status) && !head.headers.value(QStringLiteral("Location")).isEmpty())
        return;
    head.url = t->url;
    head.redirects = t->redirects;
    t->streaming = t->sink->accept ? t->sink->accept(head) : t->status / 100 == 2;
}

size_t read_header_line(Transfer* t, char* ptr, size_t size, size_t n) {
    t->touch();
    QByteArray line(ptr, static_cast<qsizetype>(size * n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        t->headers.clear();  // a new response (an interim 1xx came before)
        t->body.clear();
        t->received = 0;
        const QList<QByteArray> parts = line.split(' ');
        t->status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        t->head_done = false;
        t->streaming = false;
        return size * n;
    }
    if (line.isEmpty()) {
        // End of a header block; trailers of a chunked body end the same way and change nothing.
        if (!t->head_done && t->status >= 200) {
            t->head_done = true;
            if (t->sink) {
                try {
                    decide_streaming(t);
                } catch (...) {
                    t->sink_error = std::current_exception();
                    return 0;
                }
            }
        }
        return size * n;
    }
    if ((line.startsWith(' ') || line.startsWith('\t')) && !t->headers.isEmpty()) {
        // An obsolete folded line continues the value above; it is no header of its own.
        QByteArray& value = t->headers.last().second;
        value += ' ' + line.trimmed();
        value = value.trimmed();
        return size * n;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        t->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return size * n;
}

size_t header_cb(char* ptr, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    try {
        return read_header_line(t, ptr, size, n);
    } catch (...) {
        t->out_of_memory = true;
        return 0;
    }
}

// The connection is up and the request is about to go out: the wait for the answer starts now, so
// the time spent connecting (bounded on its own) does not count against it.
int prereq_cb(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->touch();
    return CURL_PREREQFUNC_OK;
}

// Time-out per wait for data: any byte moving either way restarts the clock.
int progress_cb(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (t->abort && t->abort->load()) {
        t->aborted = true;
        return 1;
    }
    if (dlnow != t->last_down || ulnow != t->last_up) {
        t->last_down = dlnow;
        t->last_up = ulnow;
        t->touch();
        return 0;
    }
    const auto idle = std::chrono::steady_clock::now() - t->last_activity;
    if (idle > std::chrono::milliseconds(t->timeout_ms)) {
        t->timed_out = true;
        return 1;
    }
    return 0;
}

bool is_token(const QString& s) {
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        QStringView(u"!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

// CR, LF and the other controls (TAB aside) would end or corrupt the header line on the wire.
bool is_safe_header_value(const QString& s) {
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || u == 0x7F)
            return false;
    }
    return true;
}

QByteArray system_ca_bundle() {
    QList<QString> candidates;
    char* compiled = nullptr;
    CURL* probe = curl_easy_init();
    if (probe) {
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &compiled) == CURLE_OK && compiled)
            candidates << QString::fromLocal8Bit(compiled);
        curl_easy_cleanup(probe);
    }
    candidates << QStringLiteral("/etc/ssl/certs/ca-certificates.crt")
               << QStringLiteral("/etc/pki/tls/certs/ca-bundle.crt") << QStringLiteral("/etc/ssl/cert.pem");
    for (const QString& path : candidates) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    return QByteArray();
}

}  // namespace

// ---------------------------------------------------------------- HttpSession

namespace {

// The header list of one transfer, freed when the transfer is over (also when it throws).
class CurlHeaderList final {
  public:
    CurlHeaderList() = default;
    ~CurlHeaderList() { curl_slist_free_all(list_); }
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    void append(const QByteArray& line) {
        curl_slist* grown = curl_slist_append(list_, line.constData());
        if (!grown)
            throw std::bad_alloc();
        list_ = grown;
    }
    curl_slist* get() const { return list_; }

  private:
    curl_slist* list_ = nullptr;
};

// Detaches the transfer's buffers from the handle once the transfer is over: the handle lives on
// between transfers, the list and the error buffer do not.
struct HandleRelease final {
    CURL* handle;
    ~HandleRelease() {
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    }
};

// The failure of a transfer that gave no final answer, as the user reads it.
[[noreturn]] void throw_transfer_error(CURLcode rc, const QString& url, const QString& detail,
                                       int timeout_ms) {
    using K = TransportError::Kind;
    switch (rc) {
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_OPERATION_TIMEDOUT:
            // One arg() call: a "%2" escape in the URL must not take the number's place.
            throw TransportError(
                K::Timeout,
                client_text(QStringLiteral("Zeitüberschreitung: %1 hat %2 s lang nicht geantwortet."),
                            QStringLiteral("Time-out: %1 did not answer for %2 s."))
                    .arg(url, QString::number(timeout_ms / 1000.0)));
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            throw TransportError(
                K::Certificate,
                client_text(QStringLiteral("Zertifikat des Servers nicht vertrauenswürdig (%1): %2"),
                            QStringLiteral("The server's certificate is not trusted (%1): %2"))
                    .arg(url, detail));
        case CURLE_SSL_CONNECT_ERROR:
            throw TransportError(K::Certificate,
                                 client_text(QStringLiteral("Sichere Verbindung zu %1 fehlgeschlagen: %2"),
                                             QStringLiteral("Secure connection to %1 failed: %2"))
                                     .arg(url, detail));
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            throw TransportError(K::Connection,
                                 client_text(QStringLiteral("Verbindung zu %1 fehlgeschlagen: %2"),
                                             QStringLiteral("Connection to %1 failed: %2"))
                                     .arg(url, detail));
        // The scheme was checked before; an unsupported protocol here is a server answering in
        // something other than HTTP/1.x, which falls under the generic error below.
        case CURLE_URL_MALFORMAT:
            throw TransportError(K::InvalidUrl, client_text(QStringLiteral("Ungültige URL %1: %2"),
                                                            QStringLiteral("Invalid URL %1: %2"))
                                                    .arg(url, detail));
        case CURLE_BAD_CONTENT_ENCODING:
            throw TransportError(K::Other,
                                 client_text(QStringLiteral("Antwort von %1 kann nicht entpackt werden: %2"),
                                             QStringLiteral("The answer from %1 cannot be decompressed: %2"))
                                     .arg(url, detail));
        default:
            throw TransportError(K::Other, client_text(QStringLiteral("HTTP-Fehler bei %1: %2"),
                                                       QStringLiteral("HTTP error at %1: %2"))
                                               .arg(url, detail));
    }
}

TransportError aborted_error() {
    return TransportError(TransportError::Kind::Aborted,
                          client_text(QStringLiteral("Die Anfrage wurde abgebrochen."),
                                      QStringLiteral("The request was stopped.")));
}

}  // namespace

struct HttpSession::Impl {
    QString username;
    QString password;
    HttpHeaders defaults;
    QList<Origin> trusted;
    QSet<QString> https_hosts;  // hosts the account reaches by https: never credentials over http there
    bool https_only = false;    // an https account: never credentials over http, to any host
    int timeout_ms = TIMEOUT * 1000;
    qint64 max_answer_bytes = 0;
    QString extra_ca_path;
    bool ca_loaded = false;
    QByteArray ca_blob;
    CURL* account = nullptr;  // credentials and cookie store
    CURL* outside = nullptr;  // other origins: no cookie store
    char errbuf[CURL_ERROR_SIZE] = {0};
    std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);

    Impl() = default;
    ~Impl() {
        if (account)
            curl_easy_cleanup(account);
        if (outside)
            curl_easy_cleanup(outside);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    bool is_trusted(const Origin& o) const {
        if (!o.valid())
            return false;
        if (trusted.contains(o))
            return true;
        // An upgrade of a trusted http origin to https on the default ports stays trusted.
        return o.scheme == u"https" && o.port == 443 &&
               trusted.contains(Origin{QStringLiteral("http"), o.host, 80});
    }

    bool credentials_allowed(const Origin& o) const {
        if (!is_trusted(o))
            return false;
        if (o.scheme != u"http")
            return true;
        return !https_only && !https_hosts.contains(o.host);
    }

    QString basic_auth() const {
        const QString pair = username + u':' + password;
        for (const QChar c : pair) {
            if (c.unicode() > 0xFF)
                throw TransportError(
                    TransportError::Kind::Credentials,
                    client_text(QStringLiteral("Benutzername oder Passwort enthält Zeichen außerhalb von "
                                               "ISO-8859-1; sie können nicht gesendet werden."),
                                QStringLiteral("The user name or password holds characters outside "
                                               "ISO-8859-1; they cannot be sent.")));
        }
        return QStringLiteral("Basic ") + QString::fromLatin1(pair.toLatin1().toBase64());
    }

    QByteArray& ca_bundle() {
        if (!ca_loaded) {
            QFile f(extra_ca_path);
            if (!f.open(QIODevice::ReadOnly))
                throw TransportError(
                    TransportError::Kind::Certificate,
                    client_text(QStringLiteral("Zusätzliche Zertifikatsdatei kann nicht gelesen werden: %1"),
                                QStringLiteral("The extra certificate file cannot be read: %1"))
                        .arg(extra_ca_path));
            ca_blob = system_ca_bundle() + "\n" + f.readAll() + "\n";
            ca_loaded = true;
        }
        return ca_blob;
    }

    CURL* handle_for(bool trusted_hop);
    void set_up_transfer(CURL* h, Transfer& t, const QByteArray& url_bytes, bool trusted_hop);
    static void set_up_method(CURL* h, const QString& method, const QByteArray& method_bytes,
                              const std::optional<QByteArray>& body);
    static void set_up_headers(CURL* h, const HttpHeaders& headers, bool sends_body, CurlHeaderList& list,
                               QByteArray& accept_encoding);
    Transfer perform(bool trusted_hop, const QString& method, const QString& url,
                     const std::optional<QByteArray>& body, const HttpHeaders& headers, const BodySink* sink,
                     int redirects, int* status);
};

CURL* HttpSession::Impl::handle_for(bool trusted_hop) {
    CURL*& slot = trusted_hop ? account : outside;
    if (!slot)
        slot = curl_easy_init();
    if (!slot)
        throw TransportError(TransportError::Kind::Other,
                             client_text(QStringLiteral("HTTP-Client kann nicht gestartet werden."),
                                         QStringLiteral("The HTTP client cannot be started.")));
    // Reset keeps live connections and the cookie store, so each hop starts from known options.
    curl_easy_reset(slot);
    return slot;
}

// Connection, TLS, proxy, time-out, callbacks and cookie store of one transfer.
void HttpSession::Impl::set_up_transfer(CURL* h, Transfer& t, const QByteArray& url_bytes, bool trusted_hop) {
    curl_easy_setopt(h, CURLOPT_URL, url_bytes.constData());
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);  // the path goes out exactly as resolved
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // redirects follow our own rules
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    const Origin o = origin_of(t.url);
    if (!extra_ca_path.isEmpty() && o.scheme == u"https") {
        QByteArray& blob = ca_bundle();
        curl_blob b;
        b.data = blob.data();
        b.len = static_cast<size_t>(blob.size());
        b.flags = CURL_BLOB_COPY;
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &b);
    }
    // libcurl reads the proxy environment variables itself; without them the system's own
    // settings apply (Windows Internet settings, with their bypass list). The option is copied.
    if (!proxy_env_set_for(o.scheme.toStdString())) {
        const std::string system_proxy = windows_proxy_for(o.scheme.toStdString(), o.host.toStdString());
        if (!system_proxy.empty())
            curl_easy_setopt(h, CURLOPT_PROXY, system_proxy.c_str());
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_ms));
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, prereq_cb);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress_cb);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_cb);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, header_cb);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    // A proxy's answer to CONNECT is not the server's response: keep it away from the header
    // callback, so that only the server's header block decides about streaming.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // In-memory cookie store, never written out. Started through CURLOPT_COOKIELIST (an empty line
    // adds no cookie): CURLOPT_COOKIEFILE "" would do the same, but libcurl 7.88 loses its file list
    // on curl_easy_reset and leaks it. The store itself outlives the reset.
    if (trusted_hop)
        curl_easy_setopt(h, CURLOPT_COOKIELIST, "");
}

void HttpSession::Impl::set_up_method(CURL* h, const QString& method, const QByteArray& method_bytes,
                                      const std::optional<QByteArray>& body) {
    if (method == u"GET" && !body) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (method == u"HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        if (!body)
            return;
    }
    // Body-less requests other than GET/HEAD send "Content-Length: 0". The body is not copied: it
    // lives until the transfer is over.
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body ? body->constData() : "");
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_bytes.constData());
}

void HttpSession::Impl::set_up_headers(CURL* h, const HttpHeaders& headers, bool sends_body,
                                       CurlHeaderList& list, QByteArray& accept_encoding) {
    bool has_content_type = false;
    for (const auto& it : headers.items()) {
        if (it.first.compare(u"Accept-Encoding", Qt::CaseInsensitive) == 0) {
            accept_encoding = it.second.toLatin1();
            continue;
        }
        // The length is always computed from the body, and the body always goes out whole with it.
        if (it.first.compare(u"Content-Length", Qt::CaseInsensitive) == 0 ||
            it.first.compare(u"Transfer-Encoding", Qt::CaseInsensitive) == 0)
            continue;
        if (it.first.compare(u"Content-Type", Qt::CaseInsensitive) == 0)
            has_content_type = true;
        const QByteArray name = it.first.toLatin1();
        const QByteArray value = it.second.toUtf8();
        // "Name;" is curl's way to send a header with an empty value.
        list.append(value.isEmpty() ? name + ";" : name + ": " + value);
    }
    list.append("Expect:");
    if (sends_body && !has_content_type)
        list.append("Content-Type:");  // no form type of curl's own
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    if (!accept_encoding.isEmpty())
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, accept_encoding.constData());  // sent as is, and decoded
}

Transfer HttpSession::Impl::perform(bool trusted_hop, const QString& method, const QString& url,
                                    const std::optional<QByteArray>& body, const HttpHeaders& headers,
                                    const BodySink* sink, int redirects, int* status) {
    CURL* h = handle_for(trusted_hop);
    Transfer t;
    t.timeout_ms = timeout_ms;
    t.limit = max_answer_bytes;
    t.abort = abort.get();
    t.sink = sink && sink->chunk ? sink : nullptr;
    t.url = url;
    t.redirects = redirects;
    t.touch();
    errbuf[0] = 0;

    const QByteArray url_bytes = url.toLatin1();  // wire_url gives ASCII only
    const QByteArray method_bytes = method.toLatin1();
    CurlHeaderList list;
    QByteArray accept_encoding;
    const HandleRelease release{h};
    set_up_transfer(h, t, url_bytes, trusted_hop);
    set_up_method(h, method, method_bytes, body);
    const bool plain = (method == u"GET" || method == u"HEAD") && !body;
    set_up_headers(h, headers, !plain, list, accept_encoding);

    const CURLcode rc = curl_easy_perform(h);

    if (t.aborted)
        throw aborted_error();
    if (t.sink_error)
        std::rethrow_exception(t.sink_error);
    if (t.out_of_memory)
        throw TransportError(TransportError::Kind::Other,
                             client_text(QStringLiteral("Antwort von %1 ist zu groß für den Speicher."),
                                         QStringLiteral("The answer from %1 is too large for the memory."))
                                 .arg(url));
    if (t.too_large)
        throw answer_too_large_error(url, max_answer_bytes);
    if (rc != CURLE_OK) {
        const QString detail =
            errbuf[0] ? QString::fromLocal8Bit(errbuf) : QString::fromLatin1(curl_easy_strerror(rc));
        throw_transfer_error(rc, url, detail, timeout_ms);
    }
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    *status = static_cast<int>(code);
    return t;
}

HttpSession::HttpSession(const QString& username, const QString& password) : d_(std::make_unique<Impl>()) {
    ensure_curl_global();
    d_->username = username;
    d_->password = password;
    d_->defaults.set(QStringLiteral("User-Agent"), APP_NAME + QStringLiteral("/1.0"));
    d_->defaults.set(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip, deflate"));
    d_->defaults.set(QStringLiteral("Accept"), QStringLiteral("*/*"));
    d_->defaults.set(QStringLiteral("Connection"), QStringLiteral("keep-alive"));
    d_->defaults.set(QStringLiteral("Depth"), QStringLiteral("1"));
    d_->extra_ca_path = extra_ca_file();
    d_->max_answer_bytes = max_answer_bytes();
}

HttpSession::~HttpSession() = default;

void HttpSession::set_default_header(const QString& name, const QString& value) {
    d_->defaults.set(name, value);
}

void HttpSession::add_trusted_origin(const QString& url) {
    const QString text = url.contains(QStringLiteral("://")) ? url : QStringLiteral("https://") + url;
    const Origin o = origin_of(text);
    if (!o.valid() || (o.scheme != u"http" && o.scheme != u"https"))
        return;
    if (o.scheme == u"http" && d_->https_only)
        return;  // would get nothing anyway
    if (!d_->trusted.contains(o))
        d_->trusted.append(o);
    if (o.scheme == u"https")
        d_->https_hosts.insert(o.host);
}

void HttpSession::set_https_only(bool on) {
    d_->https_only = on;
    if (on)
        d_->trusted.removeIf([](const Origin& o) { return o.scheme == u"http"; });
}

bool HttpSession::sends_credentials_to(const QString& url) const {
    return d_->credentials_allowed(origin_of(url));
}

void HttpSession::set_timeout_ms(int ms) {
    d_->timeout_ms = ms > 0 ? ms : TIMEOUT * 1000;
}

std::shared_ptr<std::atomic<bool>> HttpSession::abort_flag() const {
    return d_->abort;
}

qint64 HttpSession::answer_limit() const {
    return d_->max_answer_bytes;
}

void HttpSession::set_max_answer_bytes(qint64 bytes) {
    d_->max_answer_bytes = bytes > 0 ? bytes : max_answer_bytes();
}

void HttpSession::set_extra_ca_file(const QString& path) {
    d_->extra_ca_path = path;
    d_->ca_loaded = false;
    d_->ca_blob.clear();
}

HttpResponse HttpSession::send(const QString& method, const QString& url,
                               const std::optional<QByteArray>& body, const HttpHeaders& headers,
                               RequestKind kind) {
    return send(method, url, body, headers, kind, BodySink());
}

namespace {

// Defaults and the caller's headers alike: nothing may add a line of its own to the request.
void check_request(const QString& method, const HttpHeaders& defaults, const HttpHeaders& headers) {
    using K = TransportError::Kind;
    if (!is_token(method))
        throw TransportError(K::Other, client_text(QStringLiteral("Ungültige HTTP-Methode: %1"),
                                                   QStringLiteral("Invalid HTTP method: %1"))
                                           .arg(method));
    for (const HttpHeaders* set : {&defaults, &headers}) {
        for (const auto& it : set->items()) {
            if (!is_token(it.first) || !is_safe_header_value(it.second))
                throw TransportError(K::Other, client_text(QStringLiteral("Ungültiger HTTP-Header: %1"),
                                                           QStringLiteral("Invalid HTTP header: %1"))
                                                   .arg(it.first));
        }
    }
}

}  // namespace

// What a request is while its redirects are followed.
struct HttpSession::Hop {
    QString method;
    std::optional<QByteArray> body;
    HttpHeaders headers;
    QString url;
    bool auth_alive = true;     // no redirect has dropped the credentials yet
    bool chain_trusted = true;  // no hop went to an outside origin yet
    int redirects = 0;
    QString first_wire;
};

HttpHeaders HttpSession::headers_for(const HttpHeaders& request_headers, bool with_auth) const {
    HttpHeaders effective = d_->defaults;
    for (const auto& it : request_headers.items())
        effective.set(it.first, it.second);
    if (with_auth) {
        if (!effective.contains(QStringLiteral("Authorization")))
            effective.set(QStringLiteral("Authorization"), d_->basic_auth());
    } else {
        effective.remove(QStringLiteral("Authorization"));
    }
    return effective;
}

// RFC 9110: only POST may become GET on 301 and 302 (and lose its body); 303 turns every method but
// HEAD into a body-less GET; 307 and 308 keep everything. A PROPFIND or REPORT keeps its body on
// every redirect but 303: without it a PROPFIND asks for all properties.
void HttpSession::follow_redirect(Hop& hop, int status, const QString& wire, const QString& location) const {
    if (hop.redirects == MAX_REDIRECTS)
        throw TransportError(TransportError::Kind::TooManyRedirects,
                             client_text(QStringLiteral("Zu viele Weiterleitungen (mehr als %1) ab %2"),
                                         QStringLiteral("Too many redirects (more than %1) from %2"))
                                 .arg(QString::number(MAX_REDIRECTS), hop.first_wire));
    ++hop.redirects;
    const QString next = resolve_reference(wire, location);
    // A write sent on to another origin would land there (without credentials, so on a server
    // that accepts anyone) and come back as a success: it is no save at all.
    if ((hop.method == u"PUT" || hop.method == u"DELETE") &&
        !redirect_keeps_authorization(origin_of(wire), origin_of(next))) {
        const bool del = hop.method == u"DELETE";
        throw TransportError(
            TransportError::Kind::WriteRedirected,
            del ? client_text(QStringLiteral(
                                  "Der Server hat das Löschen nach %1 umgeleitet; es wurde nichts gelöscht.")
                                  .arg(next),
                              QStringLiteral("The server redirected the delete to %1; nothing was deleted.")
                                  .arg(next))
                : client_text(
                      QStringLiteral(
                          "Der Server hat das Speichern nach %1 umgeleitet; es wurde nichts gespeichert.")
                          .arg(next),
                      QStringLiteral("The server redirected the save to %1; nothing was saved.").arg(next)));
    }
    const bool to_get = (status == 303 && hop.method != u"HEAD") ||
                        ((status == 301 || status == 302) && hop.method == u"POST");
    if (to_get) {
        hop.method = QStringLiteral("GET");
        hop.body.reset();
        hop.headers.remove(QStringLiteral("Content-Length"));
        hop.headers.remove(QStringLiteral("Content-Type"));
        hop.headers.remove(QStringLiteral("Transfer-Encoding"));
    }
    if (!redirect_keeps_authorization(origin_of(wire), origin_of(next)))
        hop.auth_alive = false;
    hop.url = next;
}

HttpResponse HttpSession::send(const QString& method, const QString& url,
                               const std::optional<QByteArray>& body, const HttpHeaders& headers,
                               RequestKind kind, const BodySink& sink) {
    check_request(method, d_->defaults, headers);
    if (d_->abort->load())
        throw aborted_error();
    Hop hop;
    hop.method = method;
    hop.body = body;
    hop.headers = headers;
    hop.url = url;
    hop.auth_alive = kind == RequestKind::ByOrigin;
    hop.chain_trusted = kind == RequestKind::ByOrigin;

    for (;;) {
        QString why;
        const std::optional<QString> wire = wire_url(hop.url, &why);
        if (!wire)
            throw TransportError(TransportError::Kind::InvalidUrl, why);
        if (hop.first_wire.isEmpty())
            hop.first_wire = *wire;
        const Origin origin = origin_of(*wire);
        // Once a chain has passed an outside origin, nothing later in it gets credentials or cookies.
        if (!d_->is_trusted(origin))
            hop.chain_trusted = false;
        // Plain http to a host that the account reaches by https gets neither, like an outside
        // origin (the cookies would leak just as the password would); its redirect to the https
        // side still may (a server URL typed with http on a server that upgrades).
        const bool trusted_hop = hop.chain_trusted && d_->credentials_allowed(origin);
        const bool with_auth = hop.auth_alive && trusted_hop;

        int status = 0;
        Transfer t = d_->perform(trusted_hop, hop.method, *wire, hop.body,
                                 headers_for(hop.headers, with_auth), &sink, hop.redirects, &status);
        if (trusted_hop && origin.scheme == u"https")
            d_->https_hosts.insert(origin.host);  // from now on no credentials over plain http there

        HttpResponse r;
        r.status = status;
        r.headers = response_headers(t.headers);
        const QString location = r.headers.value(QStringLiteral("Location"));
        if (is_redirect_status(status) && !location.isEmpty()) {
            follow_redirect(hop, status, *wire, location);
            continue;
        }
        r.body = std::move(t.body);
        r.received = t.received;
        if (!t.streaming)  // a sink has had the body: nobody needs it as text
            r.text = decode_response_text(r.body, r.content_type());
        r.url = *wire;
        r.redirects = hop.redirects;
        r.with_credentials = with_auth;
        return r;
    }
}

}  // namespace quillon
