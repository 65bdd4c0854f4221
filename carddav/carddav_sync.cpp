// Fetching the cards of a book (full query, multiget, delta) and the synchronisation of all books.
#include <QHash>
#include <QSet>

#include "carddav/carddav_client.h"
#include "carddav/carddav_settings.h"
#include "model/vcard_card.h"

namespace quillon {

namespace {

constexpr int BATCH = 50;

const QString& QUERY_BODY() {
    static const QString q = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
        "<card:addressbook-query xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">\n"
        "  <d:prop>\n"
        "    <d:getetag/>\n"
        "    <card:address-data/>\n"
        "  </d:prop>\n"
        "</card:addressbook-query>");
    return q;
}

QString multiget_body(const QStringList& hrefs) {
    QString body = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
        "<card:addressbook-multiget xmlns:d=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">\n"
        "  <d:prop>\n"
        "    <d:getetag/>\n"
        "    <card:address-data/>\n"
        "  </d:prop>\n");
    for (const QString& href : hrefs) {
        QString escaped = href;
        escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
            .replace(QLatin1Char('<'), QLatin1String("&lt;"))
            .replace(QLatin1Char('>'), QLatin1String("&gt;"));
        body += QStringLiteral("  <d:href>") + escaped + QStringLiteral("</d:href>\n");
    }
    body += QStringLiteral("</card:addressbook-multiget>");
    return body;
}

const HttpHeaders& DEPTH_1() {
    static const HttpHeaders h = {{QStringLiteral("Depth"), QStringLiteral("1")}};
    return h;
}

// The categories of a card as the reader takes them into groups: every CATEGORIES value in card
// order, non-empty, without repeats. A card that the structured reading refuses has none.
QStringList card_categories(const QString& vcard_text) {
    QStringList categories;
    try {
        const VCard card = read_vcard_card(vcard_text);
        for (const VCardProperty* property : card.all(QStringLiteral("CATEGORIES"))) {
            for (const QString& category : property->list()) {
                if (!category.isEmpty() && !categories.contains(category)) {
                    categories.append(category);
                }
            }
        }
    } catch (const VCardError&) {
        categories.clear();
    }
    return categories;
}

// The groups a reused record has from its own card: its categories and its book. Whatever else
// it holds came from group cards of an earlier synchronisation and is given anew from the
// group cards of this one, so a contact taken out of a group loses it.
QStringList own_groups(const ContactRecord& record) {
    bool only_book = true;
    for (const QString& g : record.groups) {
        if (g != record.addressbook_name) {
            only_book = false;
            break;
        }
    }
    if (only_book || record.raw_vcard.isEmpty()) {
        return record.groups;
    }
    QStringList groups = card_categories(record.raw_vcard);
    if (!record.addressbook_name.isEmpty() && !groups.contains(record.addressbook_name)) {
        groups.append(record.addressbook_name);
    }
    return groups;
}

}  // namespace

ContactList CardDAVClient::_report_cards(const AddressBookRecord& book, const QString& body) {
    // The answer is parsed while it arrives, and its cards are read on helper threads while the
    // parsing goes on. The collector goes before the tree: its helpers read the tree's elements.
    std::unique_ptr<XmlTreeBuilder> tree;
    std::unique_ptr<CardCollector> cards;
    BodySink sink;
    sink.accept = [&](const HttpResponse& head) {
        tree = std::make_unique<XmlTreeBuilder>(head.content_type(), head.url, session_->answer_limit());
        cards = std::make_unique<CardCollector>(book, collection_base(head.url));
        tree->set_on_child([collector = cards.get()](const XmlElement& e) { collector->add(e); });
        return true;
    };
    sink.chunk = [&](const char* data, std::size_t size) { tree->feed(data, size); };
    const HttpResponse response =
        _request_streamed(QStringLiteral("REPORT"), book.href, body, DEPTH_1(), {207}, std::move(sink));
    if (!tree) {
        return _read_cards(response, book);  // not streamed after all: the body was kept
    }
    const std::unique_ptr<XmlElement> root = tree->finish();
    ContactList records = cards->finish();
    for (const ContactPtr& record : records) {
        // A link inside a card is relative to the card itself.
        _fill_picture(*record, record->href);
    }
    return records;
}

ContactList CardDAVClient::_fetch_all_via_query(const AddressBookRecord& book) {
    return _report_cards(book, QUERY_BODY());
}

ContactList CardDAVClient::_fetch_contacts_by_hrefs(const AddressBookRecord& book,
                                                    const QStringList& rel_hrefs) {
    ContactList contacts;
    for (qsizetype start = 0; start < rel_hrefs.size(); start += BATCH) {
        const QStringList batch = rel_hrefs.mid(start, BATCH);
        contacts += _report_cards(book, multiget_body(batch));
    }
    return contacts;
}

ContactList CardDAVClient::fetch_contacts(const AddressBookRecord& book, const ContactList& cached) {
    if (cached.isEmpty()) {
        return _fetch_all_via_query(book);
    }
    QHash<QString, ContactPtr> cached_by_path;
    for (const ContactPtr& c : cached) {
        if (c && !c->href.isEmpty()) {
            cached_by_path.insert(card_path(c->href), c);
        }
    }
    const EtagMap server_etags = fetch_etags(book);
    ContactList result;
    QStringList to_fetch;
    for (const auto& [href, etag] : server_etags) {
        // The server's text is looked up as it stands: a listing by full URL matches no path and
        // is fetched again, which costs time but loses nothing.
        const ContactPtr c = cached_by_path.value(href);
        if (c && !c->etag.isEmpty() && c->etag == etag) {
            result.append(c);
        } else {
            to_fetch.append(href);
        }
    }
    if (!to_fetch.isEmpty()) {
        const QString gateway = ICLOUD_PHOTO_GATEWAY_HOST();
        ContactList fetched = _fetch_contacts_by_hrefs(book, to_fetch);
        for (const ContactPtr& f : fetched) {
            // A gateway photo link that failed to download keeps the picture the cache had.
            const ContactPtr c = cached_by_path.value(card_path(f->href));
            if (c && !c->photo_b64.isEmpty() && f->photo_b64.isEmpty() && !f->photo_uri.isEmpty() &&
                !gateway.isEmpty() && f->photo_uri.contains(gateway)) {
                f->photo_b64 = c->photo_b64;
            }
        }
        result += fetched;
    }
    return result;
}

AddressBookList CardDAVClient::sync_all(const ContactList& cached_contacts) {
    // Our own copies: the caller may keep using its records while this runs, and a failed
    // synchronisation must leave them as they were.
    return sync_all_with_copies(deep_copy(cached_contacts));
}

AddressBookList CardDAVClient::sync_all_with_copies(ContactList own_copies) {
    try {
        return _sync_all(own_copies);
    } catch (const StatusError& e) {
        // A synchronisation asks for nothing the account may not see: a refusal is the sign-in's.
        if (e.status() == 401 || e.status() == 403) {
            throw e.as_sign_in_refused();
        }
        throw;
    }
}

AddressBookList CardDAVClient::_sync_all(const ContactList& cached) {
    QSet<const ContactRecord*> handed_in;
    for (const ContactPtr& c : cached) {
        handed_in.insert(c.get());
    }

    const QString principal_url = discover_principal();
    const QString home_url = discover_addressbook_home(principal_url);
    AddressBookList books = list_addressbooks(home_url);
    for (AddressBookRecord& book : books) {
        book.contacts = fetch_contacts(book, cached);
    }

    QHash<QString, ContactPtr> uid_map;
    for (AddressBookRecord& book : books) {
        for (const ContactPtr& r : book.contacts) {
            if (r->is_group) {
                continue;
            }
            if (handed_in.contains(r.get())) {
                r->groups = own_groups(*r);
            }
            uid_map.insert(r->uid, r);
        }
    }
    for (const AddressBookRecord& book : books) {
        for (const ContactPtr& g : book.contacts) {
            if (!g->is_group) {
                continue;
            }
            const QString group_name = g->display_name.isEmpty() ? g->display_title() : g->display_name;
            if (group_name.isEmpty()) {
                continue;
            }
            for (const QString& member : g->member_uids) {
                const auto it = uid_map.constFind(member);
                if (it != uid_map.constEnd() && !(*it)->groups.contains(group_name)) {
                    (*it)->groups.append(group_name);
                }
            }
        }
    }
    for (AddressBookRecord& book : books) {
        ContactList kept;
        for (const ContactPtr& r : book.contacts) {
            if (!r->is_group) {
                kept.append(r);
            }
        }
        book.contacts = kept;
    }
    return books;
}

}  // namespace quillon
