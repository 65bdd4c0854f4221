#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

#include "carddav/dav_xml.h"
#include "model/contact_record.h"

// The reading of WebDAV multistatus answers into URLs, ETags and records. Nothing here
// touches the network, so it can be tested and fuzzed on fixture documents.
namespace quillon {

// href text exactly as the server wrote it -> ETag (trimmed; "" for none), in answer order.
using EtagMap = QList<QPair<QString, QString>>;

// Base for the references in an answer to a request on a collection: the URL that gave the
// answer with its path ending in "/" (a collection URL written without the slash still names
// the collection, not its parent).
QString collection_base(const QString& response_url);

// Key by which cards are matched between the cache and a listing: the path of an absolute URL.
QString card_path(const QString& url);

// Text of the first DAV:href (document order) that is a direct child of an element ns:name
// below the root; "" when there is none or it has no text.
QString first_href_in(const XmlElement& root, const QString& ns, const QString& name);

// Address books of a listing (PROPFIND Depth 1 on the home), hrefs resolved against base.
AddressBookList parse_addressbook_listing(const XmlElement& root, const QString& base);

// The card ETags of a PROPFIND Depth 1 on a book. Collections are left out; a card without
// getetag is listed with "" so that it is fetched rather than lost.
EtagMap parse_etag_listing(const XmlElement& root);

// Turns the responses of a query or multiget answer into records on helper threads, so that a
// large answer's cards are read while the rest of it is still being parsed (small answers are
// read on the calling thread). Made for one book and reference base; destroy it before the
// tree whose elements it was given.
class CardReader {
  public:
    CardReader(const AddressBookRecord& book, const QString& base);
    ~CardReader();
    CardReader(const CardReader&) = delete;
    CardReader& operator=(const CardReader&) = delete;

    // Hook for parse_xml_into: takes each finished DAV:response element.
    void element_closed(const XmlElement& element);
    // Waits until every response handed in has been read.
    void finish();
    // The record of a response after finish(); null when it carries no card or the card does
    // not parse. A response never handed in is read now.
    ContactPtr take(const XmlElement& response);

  private:
    struct State;
    std::unique_ptr<State> d_;
};

// The cards of a query or multiget answer, before any picture download, in answer order.
// Records carry href (resolved against base), etag, addressbook_name and the book in groups.
// reader: one made for the same book and base that was fed this tree while it was parsed, or null.
ContactList parse_multistatus_cards(const XmlElement& root, const AddressBookRecord& book,
                                    const QString& base, CardReader* reader = nullptr);

// First DAV:getetag anywhere below the root, trimmed; "" when none.
QString parse_single_etag(const XmlElement& root);

}  // namespace quillon
