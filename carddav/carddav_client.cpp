/*
 * Speaks CardDAV over one HTTP session: it finds the address books, reads ETags and cards, fetches
 * linked pictures and writes single cards under conditional headers. Discovery runs from principal
 * to home to book list, each step yielding the URL for the next, and an answer given with the
 * credentials extends the set of origins that may receive the password. XML and card requests pass
 * through _exchange, which reports them to on_exchange and turns an unexpected status into a
 * StatusError; picture downloads use the session directly and fail quietly. Origins confirmed this
 * way are also kept in a process-wide table per account, guarded by a mutex, so that another
 * client can trust stored books again.
 */
#include "carddav/carddav_client.h"

#include <QHash>
#include <QUrl>

#include <mutex>
#include <stdexcept>

#include "carddav/carddav_constants.h"
#include "carddav/carddav_settings.h"
#include "carddav/client_texts.h"
#include "carddav/response_text.h"
#include "carddav/uri.h"
#include "model/constants.h"
#include "model/sources.h"
#include "model/text_util.h"
#include "model/vcard_reader.h"

namespace quillon {

namespace {

QString join_lines(std::initializer_list<const char*> lines) {
    QStringList out;
    for (const char* l : lines) {
        out.append(QString::fromUtf8(l));
    }
    return out.join(QLatin1Char('\n'));
}

// Like the other queries, a function-local static: built once on first use, so it depends on no
// initialisation order between source files, and the reference stays valid while the program runs.
const QString& PRINCIPAL_QUERY() {
    static const QString q = join_lines({
        R"(<?xml version="1.0" encoding="utf-8" ?>)",
        R"(<d:propfind xmlns:d="DAV:">)",
        R"(  <d:prop>)",
        R"(    <d:current-user-principal/>)",
        R"(  </d:prop>)",
        R"(</d:propfind>)",
    });
    return q;
}

const QString& HOME_QUERY() {
    static const QString q = join_lines({
        R"(<?xml version="1.0" encoding="utf-8" ?>)",
        R"(<d:propfind xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav">)",
        R"(  <d:prop>)",
        R"(    <card:addressbook-home-set/>)",
        R"(  </d:prop>)",
        R"(</d:propfind>)",
    });
    return q;
}

// The home may hold other collections too; in CardDAV the resourcetype tells which of them are
// address books.
const QString& LISTING_QUERY() {
    static const QString q = join_lines({
        R"(<?xml version="1.0" encoding="utf-8" ?>)",
        R"(<d:propfind xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav">)",
        R"(  <d:prop>)",
        R"(    <d:displayname/>)",
        R"(    <d:resourcetype/>)",
        R"(  </d:prop>)",
        R"(</d:propfind>)",
    });
    return q;
}

// A Depth 1 answer also contains the book's own collection, and resourcetype tells it from the
// cards.
const QString& ETAG_LISTING_QUERY() {
    static const QString q = join_lines({
        R"(<?xml version="1.0" encoding="utf-8" ?>)",
        R"(<d:propfind xmlns:d="DAV:">)",
        R"(  <d:prop>)",
        R"(    <d:getetag/>)",
        R"(    <d:resourcetype/>)",
        R"(  </d:prop>)",
        R"(</d:propfind>)",
    });
    return q;
}

const QString& SINGLE_ETAG_QUERY() {
    static const QString q = join_lines({
        R"(<?xml version="1.0" encoding="utf-8" ?>)",
        R"(<d:propfind xmlns:d="DAV:">)",
        R"(  <d:prop><d:getetag/></d:prop>)",
        R"(</d:propfind>)",
    });
    return q;
}

QString NO_URL_ERROR() {
    return client_text(QStringLiteral("Kontakt hat keine Server-URL."),
                       QStringLiteral("The contact has no server URL."));
}

// The message is stored as UTF-8, so whoever shows what() must decode it as UTF-8.
std::runtime_error plain_error(const QString& text) {
    return std::runtime_error(text.toStdString());
}

// Origins that an answer given with the credentials named during this run of the program, per
// account. Stored books (cache.json) are trusted only where the account itself or such an answer
// vouches for them: a cache written from an outside origin's answer must not hand it the password.
struct VouchedOrigins {
    // Guards by_account; the functions below take it for the whole of each read or change.
    std::mutex mutex;
    QHash<QString, QList<Origin>> by_account;
};

VouchedOrigins& vouched() {
    static VouchedOrigins v;
    return v;
}

// The path is left out, so two URLs on the same server with the same user share their entries,
// while another user on that server has separate ones.
QString account_key(const QString& base_url, const QString& username) {
    const Origin o = origin_of(base_url);
    return o.scheme + QStringLiteral("://") + o.host + QLatin1Char(':') + QString::number(o.port) +
           QLatin1Char('\n') + username;
}

void vouch_for(const QString& key, const Origin& o) {
    std::lock_guard<std::mutex> lock(vouched().mutex);
    // The subscript creates the list at an account's first entry; the test below keeps an origin
    // from being stored twice.
    QList<Origin>& list = vouched().by_account[key];
    if (!list.contains(o)) {
        list.append(o);
    }
}

bool is_vouched(const QString& key, const Origin& o) {
    std::lock_guard<std::mutex> lock(vouched().mutex);
    // value() yields an empty list for an unknown account, so asking adds no entry and the answer
    // is false.
    return vouched().by_account.value(key).contains(o);
}

}  // namespace

// Empties the table for all accounts. Sessions that already trust an origin keep it; only later
// trust_addressbooks calls are affected.
void CardDAVClient::forget_vouched_origins() {
    std::lock_guard<std::mutex> lock(vouched().mutex);
    vouched().by_account.clear();
}

const QList<int>& CardDAVClient::default_expected() {
    static const QList<int> codes = {200, 201, 204, 207};
    return codes;
}

// Keeps the URL in two forms: base_url loses its trailing slashes ("/dav//" becomes "/dav") and
// identifies the account, while entered_url_ stays as typed for the first discovery request.
CardDAVClient::CardDAVClient(const QString& base_url_in, const QString& username_in,
                             const QString& password_in)
    : base_url(base_url_in), username(username_in), password_(password_in), entered_url_(base_url_in) {
    while (base_url.endsWith(QLatin1Char('/'))) {
        base_url.chop(1);
    }
    session_ = std::make_unique<HttpSession>(username, password_);
    session_->set_default_header(QStringLiteral("User-Agent"), APP_NAME + QStringLiteral("/1.0"));
    // The default for requests that name no Depth; those about a single resource pass "0"
    // themselves.
    session_->set_default_header(QStringLiteral("Depth"), QStringLiteral("1"));
    session_->set_timeout_seconds(TIMEOUT);
    // Credentials go to the account's own servers only: the server URL now, the URLs that
    // discovery returns later, and, for an iCloud account, the photo gateway over https.
    if (origin_of(base_url).scheme == u"https") {
        // Switched on only for an account entered with https, so a server entered with http
        // remains usable.
        session_->set_https_only(true);
    }
    // A URL without a valid origin puts nothing on the trusted list.
    if (origin_of(base_url).valid()) {
        session_->add_trusted_origin(base_url);
    }
    const QString gateway = ICLOUD_PHOTO_GATEWAY_HOST();
    if (!gateway.isEmpty() && is_icloud_account(base_url)) {
        session_->add_trusted_origin(gateway);
    }
}

// Lets stored books be used without a new discovery. A book is trusted if it shares the account's
// origin or if that origin was confirmed earlier in this run; others are skipped without an error
// and stay untrusted until discovery names them.
void CardDAVClient::trust_addressbooks(const QStringList& addressbook_hrefs) {
    const Origin own = origin_of(base_url);
    const QString key = account_key(base_url, username);
    for (const QString& href : addressbook_hrefs) {
        const Origin o = origin_of(href);
        if (o.valid() && (o == own || is_vouched(key, o))) {
            session_->add_trusted_origin(href);
        }
    }
}

bool CardDAVClient::sends_credentials_to(const QString& url) const {
    return session_->sends_credentials_to(url);
}

void CardDAVClient::_trust_from(const HttpResponse& response, const QString& url) {
    // An answer that came without the credentials (a redirect to an outside origin) speaks for
    // whoever sent it, not for the account.
    const Origin o = origin_of(url);
    if (response.with_credentials && o.valid()) {
        session_->add_trusted_origin(url);
        // The session has the last word: only an origin it really accepts is remembered for other
        // clients, so the shared table cannot hold one that this session turned down.
        if (session_->sends_credentials_to(url)) {
            vouch_for(account_key(base_url, username), o);
        }
    }
}

// Runs before a request is built, so a refused address causes no traffic at all. The single-card
// operations call it because their href comes from the caller and not from a fresh discovery.
void CardDAVClient::_check_target(const QString& url) const {
    if (!session_->sends_credentials_to(url)) {
        throw plain_error(
            client_text(
                QStringLiteral(
                    "Die Adresse %1 gehört nicht zum Server des Kontos; es wurde nichts gesendet."),
                QStringLiteral("The address %1 does not belong to the account's server; nothing was sent."))
                .arg(url));
    }
}

// This overload always sends a body, even for an empty string; a request without one, such as GET
// or DELETE, passes std::nullopt to the overload below.
HttpResponse CardDAVClient::_request(const QString& method, const QString& url, const QString& data,
                                     const HttpHeaders& headers, const QList<int>& expected) {
    return _request(method, url, std::optional<QByteArray>(data.toUtf8()), headers, expected);
}

HttpResponse CardDAVClient::_request(const QString& method, const QString& url,
                                     const std::optional<QByteArray>& data, const HttpHeaders& headers,
                                     const QList<int>& expected) {
    return _exchange(method, url, data, headers, expected, nullptr);
}

HttpResponse CardDAVClient::_request_streamed(const QString& method, const QString& url, const QString& data,
                                              const HttpHeaders& headers, const QList<int>& expected,
                                              BodySink sink) {
    // Only an expected answer streams: any other keeps its body for the status error's text.
    auto accept = std::move(sink.accept);
    // The status is tested first, so the caller's own accept sees expected answers only; a caller
    // without one takes them all. Capturing expected by reference is fine because the sink is used
    // only during the _exchange call below.
    sink.accept = [&expected, accept](const HttpResponse& head) {
        return expected.contains(head.status) && (!accept || accept(head));
    };
    return _exchange(method, url, std::optional<QByteArray>(data.toUtf8()), headers, expected, &sink);
}

HttpResponse CardDAVClient::_exchange(const QString& method, const QString& url,
                                      const std::optional<QByteArray>& data, const HttpHeaders& headers,
                                      const QList<int>& expected, const BodySink* sink) {
    HttpHeaders request_headers;
    if (data) {
        request_headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/xml; charset=utf-8"));
    }
    // Applied after the default so that the caller's value wins: a PUT replaces the XML type with
    // text/vcard.
    for (const auto& item : headers.items()) {
        request_headers.set(item.first, item.second);
    }
    HttpResponse response =
        sink ? session_->send(method, url, data, request_headers, RequestKind::ByOrigin, *sink)
             : session_->send(method, url, data, request_headers);
    // Comes before the status check, so an observer also sees answers that end in a StatusError. A
    // request without a body is reported with an empty one.
    if (on_exchange) {
        on_exchange(method, url, data ? *data : QByteArray(), response);
    }
    // A 412 to a PUT that expects 200, 201 or 204 leaves here as an exception, so callers past
    // this point hold an expected answer.
    if (!expected.contains(response.status)) {
        throw StatusError(response.status, response.text, response.content_type());
    }
    return response;
}

std::unique_ptr<XmlElement> CardDAVClient::_parse_answer(const HttpResponse& response) const {
    // Without a charset in Content-Type the bytes follow XML's own rules (byte order mark,
    // encoding declaration, else UTF-8).
    XmlTreeBuilder tree(response.content_type(), response.url, session_->answer_limit());
    tree.feed(response.body.constData(), static_cast<std::size_t>(response.body.size()));
    return tree.finish();
}

// First discovery step: asks the server who the logged-in user is and returns an absolute URL for
// discover_addressbook_home. An answer without a principal is an error, since the next step would
// have no address.
QString CardDAVClient::discover_principal() {
    // The URL as entered, its trailing "/" included: some servers answer only that form.
    const HttpResponse response = _request(QStringLiteral("PROPFIND"), entered_url_, PRINCIPAL_QUERY(),
                                           {{QStringLiteral("Depth"), QStringLiteral("0")}}, {207});
    const auto root = _parse_answer(response);
    const QString href = first_href_in(*root, DAV_NS(), QStringLiteral("current-user-principal"));
    if (href.isEmpty()) {
        throw plain_error(client_text(
            QStringLiteral(
                "Kein aktueller Benutzer-Prinzipal gefunden. Prüfe URL, Apple-ID und App-Passwort."),
            QStringLiteral("No current user principal found. Check the URL, Apple ID and app password.")));
    }
    // Resolved against the URL that answered, not the one asked: after a redirect, an href such as
    // "/p/7/" belongs to the new host.
    const QString url = resolve_reference(collection_base(response.url), href);
    // Must precede the next step, which sends its request to this URL and needs the credentials to
    // go along if the host differs.
    _trust_from(response, url);
    return url;
}

// Second step, working like the first. Depth 0 asks about the principal alone, and the home it
// names may lie on yet another host, so its origin is confirmed in the same way.
QString CardDAVClient::discover_addressbook_home(const QString& principal_url) {
    const HttpResponse response = _request(QStringLiteral("PROPFIND"), principal_url, HOME_QUERY(),
                                           {{QStringLiteral("Depth"), QStringLiteral("0")}}, {207});
    const auto root = _parse_answer(response);
    const QString href = first_href_in(*root, CARD_NS(), QStringLiteral("addressbook-home-set"));
    if (href.isEmpty()) {
        throw plain_error(client_text(QStringLiteral("Kein Addressbook-Home gefunden."),
                                      QStringLiteral("No address book home found.")));
    }
    const QString url = resolve_reference(collection_base(response.url), href);
    _trust_from(response, url);
    return url;
}

// Last step: Depth 1 lists the home together with its direct members. It returns at least one book
// or throws, so a caller never receives an empty list as a successful result.
AddressBookList CardDAVClient::list_addressbooks(const QString& home_url) {
    const HttpResponse response = _request(QStringLiteral("PROPFIND"), home_url, LISTING_QUERY(),
                                           {{QStringLiteral("Depth"), QStringLiteral("1")}}, {207});
    if (!response.with_credentials) {
        // Whoever answered without the credentials speaks for itself: its books would be stored
        // and, at the next start, trusted with the password.
        const Origin o = origin_of(response.url);
        const QString origin =
            o.scheme + QStringLiteral("://") + o.host + QLatin1Char(':') + QString::number(o.port);
        throw plain_error(client_text(
            QStringLiteral(
                "Die Adressbücher nennt %1, das nicht zum Server des Kontos gehört; sie wurden nicht "
                "übernommen und dorthin wurden keine Zugangsdaten gesendet.")
                .arg(origin),
            QStringLiteral(
                "The address books are named by %1, which does not belong to the account's server; "
                "they were not taken over, and no credentials were sent there.")
                .arg(origin)));
    }
    const auto root = _parse_answer(response);
    AddressBookList books = parse_addressbook_listing(*root, collection_base(response.url));
    if (books.isEmpty()) {
        throw plain_error(client_text(QStringLiteral("Keine Adressbücher gefunden."),
                                      QStringLiteral("No address books found.")));
    }
    // Each book is confirmed by its own href, because a server may spread the books over several
    // hosts and later requests go to those addresses.
    for (const AddressBookRecord& book : books) {
        _trust_from(response, book.href);
    }
    return books;
}

// One request brings the ETags of the whole book without any card data, which is enough to tell
// which cards have changed.
EtagMap CardDAVClient::fetch_etags(const AddressBookRecord& book) {
    const HttpResponse response = _request(QStringLiteral("PROPFIND"), book.href, ETAG_LISTING_QUERY(),
                                           {{QStringLiteral("Depth"), QStringLiteral("1")}}, {207});
    return parse_etag_listing(*_parse_answer(response));
}

namespace {

// The first bytes of the picture formats a card photo comes in.
bool has_picture_magic(const QByteArray& b) {
    // mid() past the end gives an empty array, so a short input simply fails to match and needs no
    // length check.
    const auto at = [&b](qsizetype i, const char* text) { return b.mid(i).startsWith(text); };
    // The two TIFF marks contain a zero byte, so their length is given explicitly; as a plain C
    // string, "MM\0*" would end after two characters.
    return b.startsWith("\xFF\xD8\xFF") || b.startsWith("\x89PNG\r\n\x1A\n") || b.startsWith("GIF87a") ||
           b.startsWith("GIF89a") || (b.startsWith("RIFF") && at(8, "WEBP")) || b.startsWith("BM") ||
           b.startsWith(QByteArray("II*\0", 4)) || b.startsWith(QByteArray("MM\0*", 4)) ||
           (at(4, "ftyp") && (at(8, "heic") || at(8, "heix") || at(8, "mif1") || at(8, "avif")));
}

// The furthest any mark reaches: offset 8 plus four characters, as in "WEBP" or "heic". With fewer
// bytes a real picture could be turned away too early.
constexpr qsizetype MAGIC_BYTES = 12;

// Ends the download of a link that is no picture or is past a limit.
struct PictureRefused {};

}  // namespace

// Streams a picture into memory and gives up as soon as the headers, the size or the first bytes
// rule it out. Refusals and failures return an empty array, with lack of memory as the one
// exception that passes on.
QByteArray CardDAVClient::_download_picture(const QString& url) {
    // The smaller of the limit per picture and what this sync has left: with limits of 10 and 100
    // and 95 already used, 5 remain.
    const qint64 room = qMin(max_photo_bytes(), max_photos_per_sync_bytes() - photo_bytes_);
    if (room <= 0) {
        return {};
    }
    QByteArray bytes;
    bool image_type = false;
    bool wanted = false;
    BodySink sink;
    sink.accept = [&](const HttpResponse& head) {
        // The body of an error answer is read past without being kept, and the result is then
        // empty.
        wanted = !(head.status >= 400 && head.status <= 599);
        image_type = content_media_type(head.content_type()).startsWith(u"image/");
        bool ok = false;
        const qint64 length = head.headers.value(QStringLiteral("Content-Length")).toLongLong(&ok);
        // Refuses early when the announced length is too large; a length equal to the room still
        // passes. Without a readable Content-Length, the count in the chunk handler decides.
        if (wanted && ok && length > room) {
            throw PictureRefused{};
        }
        return true;
    };
    sink.chunk = [&](const char* data, std::size_t size) {
        if (!wanted) {
            return;
        }
        // Tested before appending, so the buffer never exceeds the room, whatever length the
        // headers announced.
        if (bytes.size() + static_cast<qint64>(size) > room) {
            throw PictureRefused{};
        }
        bytes.append(data, static_cast<qsizetype>(size));
        // A declared image type is accepted as it is. Otherwise the first bytes decide once 12
        // have arrived, so a web page sent as text/html is dropped at its start instead of being
        // loaded whole.
        if (!image_type && bytes.size() >= MAGIC_BYTES && !has_picture_magic(bytes)) {
            throw PictureRefused{};
        }
    };
    try {
        // Sent by origin: an outside host gets neither credentials nor cookies.
        HttpResponse response = session_->send(QStringLiteral("GET"), url, std::nullopt, HttpHeaders(),
                                               RequestKind::ByOrigin, sink);
        // The data went to the sink, so it is put into the response for the observer. An exception
        // from send skips this report.
        if (on_exchange) {
            response.body = bytes;
            on_exchange(QStringLiteral("GET"), url, QByteArray(), response);
        }
    } catch (const std::bad_alloc&) {
        throw;  // out of memory is no missing picture
    } catch (...) {
        return {};  // a picture that cannot be fetched, or is refused, leaves the card without one
    }
    // Catches what the chunk handler could not judge: a body without an image type that ended
    // before 12 bytes.
    if (!wanted || (!image_type && !has_picture_magic(bytes))) {
        return {};
    }
    // Only pictures that are kept use up the allowance for the sync; refused ones cost nothing.
    photo_bytes_ += bytes.size();
    return bytes;
}

// Turns a picture link into embedded base64 data. A record that has no link or already holds a
// picture is left alone. On success the link is cleared; on failure it stays, so a later call can
// try again.
void CardDAVClient::_fill_picture(ContactRecord& record, const QString& base) {
    if (record.photo_uri.isEmpty() || !record.photo_b64.isEmpty()) {
        return;
    }
    const QByteArray bytes = _download_picture(resolve_reference(base, record.photo_uri));
    if (!bytes.isEmpty()) {
        record.photo_b64 = QString::fromLatin1(bytes.toBase64());
        record.photo_uri.clear();
    }
}

ContactList CardDAVClient::_parse_multistatus(const XmlElement& root, const AddressBookRecord& book,
                                              const QString& response_url) {
    // The address that answered is the base for card hrefs, which matters after a redirect; the
    // book's own href stands in when that address is empty.
    const QString base = collection_base(response_url.isEmpty() ? book.href : response_url);
    ContactList records = parse_multistatus_cards(root, book, base);
    for (const ContactPtr& record : records) {
        // A link inside a card is relative to the card itself.
        _fill_picture(*record, record->href);
    }
    return records;
}

ContactList CardDAVClient::_read_cards(const HttpResponse& response, const AddressBookRecord& book) {
    return _parse_multistatus(*_parse_answer(response), book, response.url);
}

// Depth 0 limits the answer to the card itself.
QString CardDAVClient::_fetch_single_etag(const QString& href) {
    _check_target(href);
    const HttpResponse response = _request(QStringLiteral("PROPFIND"), href, SINGLE_ETAG_QUERY(),
                                           {{QStringLiteral("Depth"), QStringLiteral("0")}}, {207});
    return parse_single_etag(*_parse_answer(response));
}

// Takes the ETag from the answer's header and asks with an extra PROPFIND only if the server sent
// none. An empty result means unknown, and update_contact then looks the ETag up before its next
// write.
QString CardDAVClient::_etag_after_write(const HttpResponse& response, const QString& card_url) {
    QString etag = trim_ws(response.headers.value(QStringLiteral("ETag")));
    if (etag.isEmpty()) {
        try {
            etag = _fetch_single_etag(card_url);
        } catch (const std::exception&) {
            etag.clear();  // the write itself succeeded; the caller re-reads the card anyway
        }
    }
    return etag;
}

// Overwrites an existing card with raw_vcard and returns its href with the new ETag. The stored
// ETag makes the write conditional: if the card has changed on the server since, the server
// answers 412 and the call ends in a StatusError.
QPair<QString, QString> CardDAVClient::update_contact(const ContactRecord& contact) {
    if (contact.href.isEmpty()) {
        throw plain_error(NO_URL_ERROR());
    }
    // Stands outside the try block below on purpose: the ETag lookup makes the same check, but its
    // exception would be swallowed there, and a contact with a stored ETag skips the lookup
    // altogether.
    _check_target(contact.href);
    QString etag = contact.etag;
    if (etag.isEmpty()) {
        // Some servers refuse "If-Match: *" on an existing card (412): the card's current ETag
        // says the same and is accepted.
        try {
            etag = _fetch_single_etag(contact.href);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            etag.clear();
        }
    }
    // "*" remains only when neither the contact nor the server gave an ETag; it requires merely
    // that the card exists.
    const HttpHeaders headers = {
        {QStringLiteral("Content-Type"), QStringLiteral("text/vcard; charset=utf-8")},
        {QStringLiteral("If-Match"), etag.isEmpty() ? QStringLiteral("*") : etag},
    };
    const HttpResponse response =
        _request(QStringLiteral("PUT"), contact.href, contact.raw_vcard, headers, {200, 201, 204});
    return {contact.href, _etag_after_write(response, contact.href)};
}

// Stores a new card under a name made from its uid, or from a fresh uid if it has none, and
// returns the address and the ETag for the caller to keep.
QPair<QString, QString> CardDAVClient::create_contact(const QString& addressbook_href,
                                                      const ContactRecord& contact) {
    if (addressbook_href.isEmpty()) {
        throw plain_error(client_text(QStringLiteral("Kein Ziel-Adressbuch vorhanden."),
                                      QStringLiteral("No target address book available.")));
    }
    const QString uid = contact.uid.isEmpty() ? new_uid() : contact.uid;
    QString book = addressbook_href;
    // Trimmed so that exactly one slash can be added below, however the book's href was written.
    while (book.endsWith(QLatin1Char('/'))) {
        book.chop(1);
    }
    // The uid is one path segment: "/", ":", "?", "#", blanks and the like must not change
    // what the reference means.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(uid)) + QStringLiteral(".vcf");
    // The slash keeps the last segment of the book: "x.vcf" resolved against "/ab/" gives
    // "/ab/x.vcf", against "/ab" only "/x.vcf". A uid of "a/b" arrives here as "a%2Fb.vcf" and
    // stays one segment.
    const QString card_url = resolve_reference(book + QLatin1Char('/'), segment);
    _check_target(card_url);
    // Tells the server to write only if nothing exists at this address, so creating a contact
    // cannot replace another card; a name already taken ends in a StatusError.
    const HttpHeaders headers = {
        {QStringLiteral("Content-Type"), QStringLiteral("text/vcard; charset=utf-8")},
        {QStringLiteral("If-None-Match"), QStringLiteral("*")},
    };
    const HttpResponse response =
        _request(QStringLiteral("PUT"), card_url, contact.raw_vcard, headers, {200, 201, 204});
    return {card_url, _etag_after_write(response, card_url)};
}

// Unlike update_contact, it does not look up a missing ETag but sends "*", which deletes whatever
// version is there. A card that is already gone (404) is not an expected status and throws.
void CardDAVClient::delete_contact(const ContactRecord& contact) {
    if (contact.href.isEmpty()) {
        throw plain_error(NO_URL_ERROR());
    }
    _check_target(contact.href);
    const HttpHeaders headers = {
        {QStringLiteral("If-Match"), contact.etag.isEmpty() ? QStringLiteral("*") : contact.etag},
    };
    _request(QStringLiteral("DELETE"), contact.href, std::nullopt, headers, {200, 204});
}

// Reads one card afresh, for instance after a write, and builds a complete record from it:
// address, ETag, book name and picture.
ContactPtr CardDAVClient::fetch_contact_by_href(const QString& href, const QString& addressbook_name) {
    if (href.isEmpty()) {
        throw plain_error(NO_URL_ERROR());
    }
    _check_target(href);
    // "*/*" at a lower weight: the same preference, and some servers fail (500) when a card
    // type and "*/*" are offered at equal weight.
    const HttpResponse response =
        _request(QStringLiteral("GET"), href, std::nullopt,
                 {{QStringLiteral("Accept"), QStringLiteral("text/vcard, text/x-vcard, */*;q=0.8")}}, {200});
    ContactPtr record = make_contact(parse_vcard(response.text));
    record->href = href;
    // Usually taken from the GET answer itself; the helper sends a second request only when the
    // header is missing.
    record->etag = _etag_after_write(response, href);
    record->addressbook_name = addressbook_name;
    // The book's name counts as a group and goes first, but only once if the card already lists
    // it.
    if (!addressbook_name.isEmpty() && !record->groups.contains(addressbook_name)) {
        record->groups.prepend(addressbook_name);
    }
    // Picture links are resolved against the address that answered, while the record keeps the
    // href it was asked for.
    _fill_picture(*record, response.url.isEmpty() ? href : response.url);
    return record;
}

}  // namespace quillon
