#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "carddav/carddav_errors.h"
#include "carddav/dav_xml.h"
#include "carddav/http_session.h"
#include "carddav/multistatus.h"
#include "model/contact_record.h"

namespace quillon {

// The server client: one authenticated HTTP session per object, used by one thread at a time.
// Errors: StatusError ("Serverfehler <code>: ..."), TransportError, XmlError, and
// std::runtime_error with the German texts of discovery and of the single-contact operations.
//
// Credentials go only to the server URL's origin, to the origins that a discovery answer given
// with the credentials named (principal, home, books), to the book URLs handed to
// trust_addressbooks, and (iCloud accounts only) to the photo gateway; an https account never
// sends them over plain http.
class CardDAVClient final {
  public:
    QString base_url;  // as given, trailing "/" removed
    QString username;

    // Sends nothing.
    CardDAVClient(const QString& base_url, const QString& username, const QString& password);
    CardDAVClient(const CardDAVClient&) = delete;
    CardDAVClient& operator=(const CardDAVClient&) = delete;

    // Trusts the origins of stored address-book URLs (those of an earlier synchronisation), so that
    // the single-contact operations may reach cards there. Only origins of the account count: the
    // server URL's own, and those that an answer given with the credentials named during this run
    // of the program (any client of the same server URL origin and user name). Others are ignored,
    // as are plain http URLs for an https account and texts that are no absolute URL.
    void trust_addressbooks(const QStringList& addressbook_hrefs);
    // Forgets the origins vouched for in this run (as a new start of the program does). For tests.
    static void forget_vouched_origins();
    // Whether a request to this URL would carry the account's credentials.
    bool sends_credentials_to(const QString& url) const;
    // The HTTP session (time-outs, CA file and limits for tests and the benchmark).
    HttpSession& session() { return *session_; }
    // Set from any thread, stops the client's requests (see HttpSession::abort_flag).
    std::shared_ptr<std::atomic<bool>> abort_flag() const { return session_->abort_flag(); }

    static const QList<int>& default_expected();

    // The one gate of every CardDAV request. Raises StatusError outside `expected`.
    HttpResponse _request(const QString& method, const QString& url,
                          const std::optional<QByteArray>& data = std::nullopt,
                          const HttpHeaders& headers = HttpHeaders(),
                          const QList<int>& expected = default_expected());
    HttpResponse _request(const QString& method, const QString& url, const QString& data,
                          const HttpHeaders& headers = HttpHeaders(),
                          const QList<int>& expected = default_expected());

    QString discover_principal();
    QString discover_addressbook_home(const QString& principal_url);
    AddressBookList list_addressbooks(const QString& home_url);

    EtagMap fetch_etags(const AddressBookRecord& book);
    // Cards of a parsed answer, with linked pictures downloaded. response_url is the URL that
    // gave the answer (references are resolved against it); "" means the book's URL.
    ContactList _parse_multistatus(const XmlElement& root, const AddressBookRecord& book,
                                   const QString& response_url = QString());

    ContactList fetch_contacts(const AddressBookRecord& book, const ContactList& cached = {});
    ContactList _fetch_all_via_query(const AddressBookRecord& book);
    ContactList _fetch_contacts_by_hrefs(const AddressBookRecord& book, const QStringList& rel_hrefs);

    // Works on deep copies of the records handed in: nothing returned is shared with them,
    // and they are never changed.
    AddressBookList sync_all(const ContactList& cached_contacts = {});
    // As sync_all, for records the caller copied for this call and hands over: they are
    // used, and changed, in place instead of being copied a second time.
    AddressBookList sync_all_with_copies(ContactList own_copies);

    QString _fetch_single_etag(const QString& href);
    QPair<QString, QString> update_contact(const ContactRecord& contact);
    QPair<QString, QString> create_contact(const QString& addressbook_href, const ContactRecord& contact);
    void delete_contact(const ContactRecord& contact);
    ContactPtr fetch_contact_by_href(const QString& href, const QString& addressbook_name = QString());
    // The book's group cards (is_group, member_uids, href, etag and the card text as served).
    ContactList fetch_group_cards(const AddressBookRecord& book);

    // Observer of every exchange (CardDAV requests and picture downloads), for tests and the
    // benchmark: method, URL asked, body sent, the final response.
    std::function<void(const QString& method, const QString& url, const QByteArray& sent,
                       const HttpResponse& response)>
        on_exchange;

  private:
    AddressBookList _sync_all(const ContactList& cached);
    // _request with the body of an expected answer handed to a sink while it arrives.
    HttpResponse _request_streamed(const QString& method, const QString& url, const QString& data,
                                   const HttpHeaders& headers, const QList<int>& expected, BodySink sink);
    // The cards of a query or multiget REPORT, read while the answer arrives, with linked pictures
    // downloaded.
    ContactList _report_cards(const AddressBookRecord& book, const QString& body);
    HttpResponse _exchange(const QString& method, const QString& url, const std::optional<QByteArray>& data,
                           const HttpHeaders& headers, const QList<int>& expected, const BodySink* sink);
    std::unique_ptr<XmlElement> _parse_answer(const HttpResponse& response) const;
    // The cards of a query or multiget answer, with linked pictures downloaded.
    ContactList _read_cards(const HttpResponse& response, const AddressBookRecord& book);
    // A GET of a picture link; the bytes, or empty when it failed or was refused: no picture (by
    // Content-Type image/* or the bytes' magic), past max_photo_bytes(), or past what is left of
    // max_photos_per_sync_bytes() for this client.
    QByteArray _download_picture(const QString& url);
    void _fill_picture(ContactRecord& record, const QString& base);
    QString _etag_after_write(const HttpResponse& response, const QString& card_url);
    // Trusts the origin of a URL that an answer named, when that answer came with the credentials.
    void _trust_from(const HttpResponse& response, const QString& url);
    // Refuses, before anything is sent, a single-contact target outside the trusted origins.
    void _check_target(const QString& url) const;

    qint64 photo_bytes_ = 0;  // bytes of the pictures fetched from links so far
    QString password_;
    QString entered_url_;  // the server URL exactly as given: the first discovery request goes there
    std::unique_ptr<HttpSession> session_;
};

}  // namespace quillon
