// libFuzzer target for the reading of server multistatus answers: XML tree, discovery hrefs,
// address-book listing, ETag listing and card records (no network: pictures are not fetched).
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "carddav/carddav_errors.h"
#include "carddav/dav_xml.h"
#include "carddav/multistatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillon;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::unique_ptr<XmlElement> root;
    try {
        // The same document in small pieces, as a streamed answer arrives.
        XmlTreeBuilder pieces;
        for (qsizetype at = 0; at < bytes.size(); at += 7) {
            pieces.feed(bytes.constData() + at,
                        static_cast<std::size_t>(qMin<qsizetype>(7, bytes.size() - at)));
        }
        (void)pieces.finish();
    } catch (const XmlError&) {
    } catch (const TransportError&) {
    }
    try {
        root = parse_xml(bytes);
    } catch (const XmlError&) {
        return 0;
    } catch (const TransportError&) {
        return 0;  // what the reading would build is past the answer limit
    }
    const QString base = QStringLiteral("https://127.0.0.1:8443/home/book/");
    (void)first_href_in(*root, DAV_NS(), QStringLiteral("current-user-principal"));
    (void)first_href_in(*root, CARD_NS(), QStringLiteral("addressbook-home-set"));
    (void)parse_addressbook_listing(*root, base);
    (void)parse_etag_listing(*root);
    (void)parse_single_etag(*root);
    const AddressBookRecord book(QStringLiteral("Kontakte"), base);
    const ContactList cards = parse_multistatus_cards(*root, book, base);
    for (const ContactPtr& c : cards) {
        (void)card_path(c->href);
        (void)collection_base(c->href);
    }
    return 0;
}
