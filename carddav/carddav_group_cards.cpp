// The group cards of one book (Apple-style: X-ADDRESSBOOKSERVER-KIND:group, or KIND:group).
#include "carddav/carddav_client.h"

namespace quillon {

namespace {

// Asks for the group cards only; a server that ignores the filter answers with every card,
// and the reader keeps the groups among them.
const QString& GROUP_QUERY_BODY() {
    static const QString q = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
        "<card:addressbook-query xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">\n"
        "  <d:prop>\n"
        "    <d:getetag/>\n"
        "    <card:address-data/>\n"
        "  </d:prop>\n"
        "  <card:filter test=\"anyof\">\n"
        "    <card:prop-filter name=\"X-ADDRESSBOOKSERVER-KIND\">\n"
        "      <card:text-match collation=\"i;unicode-casemap\" "
        "match-type=\"equals\">group</card:text-match>\n"
        "    </card:prop-filter>\n"
        "    <card:prop-filter name=\"KIND\">\n"
        "      <card:text-match collation=\"i;unicode-casemap\" "
        "match-type=\"equals\">group</card:text-match>\n"
        "    </card:prop-filter>\n"
        "  </card:filter>\n"
        "</card:addressbook-query>");
    return q;
}

}  // namespace

ContactList CardDAVClient::fetch_group_cards(const AddressBookRecord& book) {
    ContactList groups;
    for (const ContactPtr& card : _report_cards(book, GROUP_QUERY_BODY())) {
        if (card->is_group) {
            groups.append(card);
        }
    }
    return groups;
}

}  // namespace quillon
