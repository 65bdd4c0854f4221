#include "carddav/multistatus.h"

#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "carddav/uri.h"
#include "model/constants.h"
#include "model/text_util.h"
#include "model/vcard_reader.h"

namespace quillon {

namespace {

// Below this many cards per thread, starting threads costs more than it saves.
constexpr size_t CARDS_PER_THREAD = 64;

const QString& S_RESPONSE() {
    static const QString s = QStringLiteral("response");
    return s;
}
const QString& S_HREF() {
    static const QString s = QStringLiteral("href");
    return s;
}
const QString& S_GETETAG() {
    static const QString s = QStringLiteral("getetag");
    return s;
}

// An href or display name counts as given only when something but white space is left.
bool has_text(const XmlElement* e) {
    return e && !trim_ws(e->text).isEmpty();
}

// A response that carries a status of its own (no propstat) reports a missing or refused
// resource, never a card.
bool is_error_response(const XmlElement& response) {
    const XmlElement* status = response.child(DAV_NS(), QStringLiteral("status"));
    if (!status) {
        return false;
    }
    // "HTTP/1.1 404 Not Found": the code is the second word.
    const QStringList words = trim_ws(status->text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    const int code = words.size() >= 2 ? words.at(1).toInt(&ok) : 0;
    return ok && code >= 300;
}

const XmlElement* find_first_href_child(const XmlElement& e, const QString& ns, const QString& name) {
    for (const auto& c : e.children) {
        if (c->is(ns, name)) {
            if (const XmlElement* href = c->child(DAV_NS(), S_HREF())) {
                return href;
            }
        }
        if (const XmlElement* below = find_first_href_child(*c, ns, name)) {
            return below;
        }
    }
    return nullptr;
}

}  // namespace

QString collection_base(const QString& response_url) {
    UriParts parts = split_uri(response_url);
    if (!parts.path.endsWith(QLatin1Char('/'))) {
        parts.path += QLatin1Char('/');
    }
    parts.fragment.reset();
    return join_uri(parts);
}

QString card_path(const QString& url) {
    return uri_path(url);
}

QString first_href_in(const XmlElement& root, const QString& ns, const QString& name) {
    const XmlElement* href = find_first_href_child(root, ns, name);
    return has_text(href) ? href->text : QString();
}

AddressBookList parse_addressbook_listing(const XmlElement& root, const QString& base) {
    AddressBookList books;
    for (const auto& response : root.children) {
        if (!response->is(DAV_NS(), S_RESPONSE())) {
            continue;
        }
        const XmlElement* href = response->child(DAV_NS(), S_HREF());
        const XmlElement* name_node = response->find(DAV_NS(), QStringLiteral("displayname"));
        const bool is_book = response->find(CARD_NS(), QStringLiteral("addressbook")) != nullptr;
        if (!is_book || !has_text(href)) {
            continue;
        }
        QString name = name_node ? trim_ws(name_node->text) : QString();
        if (name.isEmpty()) {
            name = QStringLiteral("Standard");
        }
        books.append(AddressBookRecord(name, resolve_reference(base, href->text)));
    }
    return books;
}

EtagMap parse_etag_listing(const XmlElement& root) {
    EtagMap map;
    QHash<QString, qsizetype> index;
    for (const auto& response : root.children) {
        if (!response->is(DAV_NS(), S_RESPONSE())) {
            continue;
        }
        const XmlElement* href = response->child(DAV_NS(), S_HREF());
        if (!href || href->text.isEmpty() || is_error_response(*response)) {
            continue;
        }
        if (response->find(DAV_NS(), QStringLiteral("collection"))) {
            continue;  // the book itself and any sub-collection
        }
        const XmlElement* etag_node = response->find(DAV_NS(), S_GETETAG());
        const QString etag = etag_node ? trim_ws(etag_node->text) : QString();
        const auto it = index.constFind(href->text);
        if (it != index.constEnd()) {
            map[*it].second = etag;
        } else {
            index.insert(href->text, map.size());
            map.append({href->text, etag});
        }
    }
    return map;
}

namespace {

// The record of one response of a query or multiget answer; null when it carries no card or
// its card does not parse (one unreadable card must not cost the others).
ContactPtr card_of(const XmlElement& response, const AddressBookRecord& book, const QString& base) {
    const XmlElement* href = response.child(DAV_NS(), S_HREF());
    const XmlElement* etag_node = response.find(DAV_NS(), S_GETETAG());
    const XmlElement* card = response.find(CARD_NS(), QStringLiteral("address-data"));
    if (!href || !card || card->text.isEmpty()) {
        return nullptr;
    }
    ContactPtr record;
    try {
        record = make_contact(parse_vcard(card->text));
    } catch (const std::exception&) {
        return nullptr;
    }
    record->href = resolve_reference(base, href->text);
    record->etag = etag_node ? trim_ws(etag_node->text) : QString();
    record->addressbook_name = book.name;
    if (!record->groups.contains(book.name)) {
        record->groups.append(book.name);
    }
    return record;
}

}  // namespace

struct CardReader::State {
    static constexpr size_t CHUNK = 16;

    AddressBookRecord book;
    QString base;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<const XmlElement*> queue;  // every response handed in, in order
    std::deque<ContactPtr> results;       // same index; a deque keeps the slots in place
    std::unordered_map<const XmlElement*, size_t> index;
    size_t next = 0;  // first response not yet taken by a thread
    bool closing = false;
    bool finished = false;
    std::vector<std::thread> threads;
    std::exception_ptr failure;

    State(const AddressBookRecord& b, const QString& u) : book(b.name, b.href), base(u) {}

    // Takes responses in chunks until none is left (and, unless draining, until closing). Chunks
    // keep the parsing thread from waking a helper, and meeting it at the lock, for every card.
    void work(bool drain) {
        for (;;) {
            size_t first = 0;
            size_t end = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return queue.size() - next >= CHUNK || closing || drain; });
                if (next >= queue.size()) {
                    return;
                }
                first = next;
                end = std::min(queue.size(), next + CHUNK);
                next = end;
            }
            for (size_t i = first; i < end; ++i) {
                const XmlElement* response = nullptr;
                ContactPtr* slot = nullptr;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    response = queue[i];
                    slot = &results[i];
                }
                try {
                    *slot = card_of(*response, book, base);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(mutex);
                    failure = std::current_exception();
                }
            }
        }
    }

    void start_threads() {
        const size_t cores = std::max(1u, std::thread::hardware_concurrency());
        // Three helpers beside the parsing thread: more of them slow the parse itself down
        // (they meet it in the allocator) more than they gain.
        const size_t count = std::min<size_t>(cores, 4) - 1;
        if (count == 0) {
            return;
        }
        (void)CONTACT_PICS_DIR();  // settle the lazily found program folder before threads read it
        for (size_t i = 0; i < count; ++i) {
            threads.emplace_back([this] { work(false); });
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closing = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) {
            t.join();
        }
        threads.clear();
    }
};

CardReader::CardReader(const AddressBookRecord& book, const QString& base)
    : d_(std::make_unique<State>(book, base)) {}

CardReader::~CardReader() {
    {
        std::lock_guard<std::mutex> lock(d_->mutex);
        d_->next = d_->queue.size();  // nothing more is read once the caller gave up
    }
    d_->stop();
}

void CardReader::element_closed(const XmlElement& element) {
    if (!element.is(DAV_NS(), S_RESPONSE())) {
        return;
    }
    bool start = false;
    bool notify = false;
    {
        std::lock_guard<std::mutex> lock(d_->mutex);
        d_->index.emplace(&element, d_->queue.size());
        d_->queue.push_back(&element);
        d_->results.emplace_back();
        start = d_->threads.empty() && d_->queue.size() == CARDS_PER_THREAD;
        notify = d_->queue.size() % State::CHUNK == 0;
    }
    if (start) {
        d_->start_threads();
    }
    if (notify) {
        d_->wake.notify_one();
    }
}

void CardReader::finish() {
    if (d_->finished) {
        return;
    }
    d_->work(true);
    d_->stop();
    d_->finished = true;
    if (d_->failure) {
        std::rethrow_exception(d_->failure);
    }
}

ContactPtr CardReader::take(const XmlElement& response) {
    const auto it = d_->index.find(&response);
    if (it == d_->index.end() || !d_->finished) {
        return card_of(response, d_->book, d_->base);
    }
    return std::move(d_->results[it->second]);
}

ContactList parse_multistatus_cards(const XmlElement& root, const AddressBookRecord& book,
                                    const QString& base, CardReader* reader) {
    std::optional<CardReader> own;
    if (!reader) {
        own.emplace(book, base);
        for (const auto& response : root.children) {
            own->element_closed(*response);
        }
        own->finish();
        reader = &*own;
    }
    ContactList out;
    for (const auto& response : root.children) {
        if (!response->is(DAV_NS(), S_RESPONSE())) {
            continue;
        }
        if (ContactPtr record = reader->take(*response)) {
            out.append(std::move(record));
        }
    }
    return out;
}

QString parse_single_etag(const XmlElement& root) {
    const XmlElement* etag = root.find(DAV_NS(), S_GETETAG());
    return etag ? trim_ws(etag->text) : QString();
}

}  // namespace quillon
