#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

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

// Key of a cached card for matching it with a listing: the path of its URL (up to "?" or "#"),
// without the parameters that begin at the first ";" of the last segment.
QString card_path(const QString& url);

// Text of the first DAV:href (document order) that is a direct child of an element ns:name
// below the root; "" when there is none or it has no text.
QString first_href_in(const XmlElement& root, const QString& ns, const QString& name);

// Address books of a listing (PROPFIND Depth 1 on the home), hrefs resolved against base.
AddressBookList parse_addressbook_listing(const XmlElement& root, const QString& base);

// The card ETags of a PROPFIND Depth 1 on a book. Collections are left out; a card without
// getetag is listed with "" so that it is fetched rather than lost.
EtagMap parse_etag_listing(const XmlElement& root);

// The cards of a query or multiget answer, before any picture download, in answer order.
// Records carry href (resolved against base), etag, addressbook_name and the book in groups.
// A large answer's cards are read on helper threads (see run_in_parallel).
ContactList parse_multistatus_cards(const XmlElement& root, const AddressBookRecord& book,
                                    const QString& base);

// Reads the cards of a query or multiget answer while the answer is still being parsed: each
// DAV:response handed to add() as soon as it is complete (see XmlTreeBuilder) is turned into a
// record on helper threads once enough have come for them (the same rule as run_in_parallel),
// else in finish(). The elements must live, unchanged, until finish() has returned or the
// collector has gone. Records as parse_multistatus_cards gives them, in answer order.
class CardCollector final {
  public:
    CardCollector(const AddressBookRecord& book, const QString& base);
    ~CardCollector();  // stops the helpers and waits for them
    CardCollector(const CardCollector&) = delete;
    CardCollector& operator=(const CardCollector&) = delete;

    // Elements other than DAV:response are left out.
    void add(const XmlElement& element);
    // Waits for every record; rethrows the first failure of a helper (a card whose text the
    // reader refuses is no failure: it is left out; anything else, no memory included, is).
    ContactList finish();

  private:
    struct Shared;
    std::unique_ptr<Shared> d_;
};

// Calls task(i) once for every i below count, on the calling thread and, when count is at least
// 2 * min_per_thread, on up to three helper threads (fewer on small machines). Returns when every
// call has ended. An exception of any call stops the calls not yet begun and is rethrown here
// (the first one, when several threads fail). Tasks must write only their own slot.
void run_in_parallel(std::size_t count, std::size_t min_per_thread,
                     const std::function<void(std::size_t)>& task);

// Test seam: the reader of the card texts (parse_vcard while unset; nullptr restores that).
using CardReader = ContactRecord (*)(const QString& vcard_text);
void set_card_reader_for_tests(CardReader reader);

// First DAV:getetag anywhere below the root, trimmed; "" when none.
QString parse_single_etag(const XmlElement& root);

}  // namespace quillon
