#include "carddav/multistatus.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "carddav/uri.h"
#include "model/text_util.h"
#include "model/vcard_card.h"
#include "model/vcard_reader.h"

namespace quillon {

namespace {

// Below this many cards per thread, starting threads costs more than it saves.
constexpr std::size_t CARDS_PER_THREAD = 64;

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
    QString path = uri_path(url);
    const qsizetype params = path.indexOf(QLatin1Char(';'), path.lastIndexOf(QLatin1Char('/')) + 1);
    if (params >= 0) {
        path.truncate(params);
    }
    return path;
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

std::atomic<CardReader>& card_reader() {
    static std::atomic<CardReader> reader{nullptr};
    return reader;
}

// The record of one response of a query or multiget answer; null when it carries no card or
// its card text is refused (one unreadable card must not cost the others). Every other failure
// (no memory, say) passes on and fails the whole reading: a card is never silently left out.
ContactPtr card_of(const XmlElement& response, const AddressBookRecord& book, const QString& base) {
    const XmlElement* href = response.child(DAV_NS(), S_HREF());
    const XmlElement* etag_node = response.find(DAV_NS(), S_GETETAG());
    const XmlElement* card = response.find(CARD_NS(), QStringLiteral("address-data"));
    if (!href || !card || card->text.isEmpty()) {
        return nullptr;
    }
    ContactPtr record;
    try {
        const CardReader reader = card_reader().load();
        record = make_contact(reader ? reader(card->text) : parse_vcard(card->text));
    } catch (const VCardError&) {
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

void set_card_reader_for_tests(CardReader reader) {
    card_reader().store(reader);
}

void run_in_parallel(std::size_t count, std::size_t min_per_thread,
                     const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        try {
            for (std::size_t i = next++; i < count; i = next++) {
                task(i);
            }
        } catch (...) {
            next = count;  // nobody begins another call once one has failed
            throw;
        }
    };
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t shares = min_per_thread > 0 ? count / min_per_thread : count;
    // At most three helpers beside the caller: more of them meet it in the allocator and slow
    // everything down more than they gain.
    const std::size_t helpers = shares > 1 ? std::min({shares - 1, cores - 1, std::size_t(3)}) : 0;
    std::vector<std::future<void>> running;  // each future waits for its thread when it goes
    for (std::size_t h = 0; h < helpers; ++h) {
        try {
            running.push_back(std::async(std::launch::async, work));
        } catch (const std::system_error&) {
            break;  // no thread to be had: the others (and the caller) do the work
        }
    }
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
    for (std::future<void>& f : running) {
        try {
            f.get();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

ContactList parse_multistatus_cards(const XmlElement& root, const AddressBookRecord& book,
                                    const QString& base) {
    std::vector<const XmlElement*> responses;
    for (const auto& response : root.children) {
        if (response->is(DAV_NS(), S_RESPONSE())) {
            responses.push_back(response.get());
        }
    }
    // The tree is complete and only read from here on; each call fills its own slot, so the
    // records keep the order of the answer.
    std::vector<ContactPtr> records(responses.size());
    run_in_parallel(responses.size(), CARDS_PER_THREAD,
                    [&](std::size_t i) { records[i] = card_of(*responses[i], book, base); });
    ContactList out;
    out.reserve(static_cast<qsizetype>(records.size()));
    for (ContactPtr& record : records) {
        if (record) {
            out.append(std::move(record));
        }
    }
    return out;
}

struct CardCollector::Shared {
    AddressBookRecord book;
    QString base;
    std::mutex mutex;
    std::condition_variable more;  // new work, or the end
    std::vector<const XmlElement*> responses;
    std::vector<ContactPtr> records;  // slot i for responses[i]
    std::size_t next = 0;             // first response nobody has taken
    bool closed = false;              // no more responses will come
    bool cancelled = false;           // a failure or the end of the collector: no more reading
    std::exception_ptr failure;
    std::vector<std::thread> helpers;
    std::vector<const XmlElement*> pending;  // added, not yet published (the adding thread's own)

    Shared(const AddressBookRecord& b, const QString& base_) : book(b), base(base_) {}

    // Takes up to `most` responses to read; false when none are left and none will come.
    // With `wait`, waits for more while the answer is still arriving.
    bool take(std::size_t most, bool wait, std::size_t* from, std::size_t* to) {
        std::unique_lock<std::mutex> lock(mutex);
        if (wait) {
            more.wait(lock, [&] { return closed || next < responses.size(); });
        }
        if (cancelled || next >= responses.size()) {
            return false;
        }
        *from = next;
        next = std::min(responses.size(), next + most);
        *to = next;
        return true;
    }

    // Reads responses[from, to) and stores the records; false once a failure stops the work.
    bool read(std::size_t from, std::size_t to) {
        std::vector<ContactPtr> done;
        done.reserve(to - from);
        try {
            std::vector<const XmlElement*> mine;
            {
                std::lock_guard<std::mutex> lock(mutex);
                mine.assign(responses.begin() + static_cast<std::ptrdiff_t>(from),
                            responses.begin() + static_cast<std::ptrdiff_t>(to));
            }
            for (const XmlElement* response : mine) {
                done.push_back(card_of(*response, book, base));
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure) {
                failure = std::current_exception();
            }
            closed = true;
            cancelled = true;
            more.notify_all();
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = from; i < to; ++i) {
            records[i] = std::move(done[i - from]);
        }
        return true;
    }

    void helper() {
        std::size_t from = 0;
        std::size_t to = 0;
        while (take(BATCH, true, &from, &to)) {
            if (!read(from, to)) {
                return;
            }
        }
    }

    // Hands the pending responses to the helpers: one lock and one wake-up for many of them.
    void publish() {
        if (pending.empty()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            responses.insert(responses.end(), pending.begin(), pending.end());
            records.resize(responses.size());
        }
        pending.clear();
        more.notify_all();
    }

    void stop(bool cancel) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
            cancelled = cancelled || cancel;
        }
        more.notify_all();
        for (std::thread& t : helpers) {
            t.join();
        }
        helpers.clear();
    }

    // Small batches: the lock is taken once per batch, and the work still spreads evenly.
    static constexpr std::size_t BATCH = 8;
};

CardCollector::CardCollector(const AddressBookRecord& book, const QString& base)
    : d_(std::make_unique<Shared>(book, base)) {}

CardCollector::~CardCollector() {
    d_->stop(true);
}

void CardCollector::add(const XmlElement& element) {
    if (!element.is(DAV_NS(), S_RESPONSE())) {
        return;
    }
    d_->pending.push_back(&element);
    if (d_->pending.size() < CARDS_PER_THREAD) {
        return;
    }
    d_->publish();
    // Helpers only for a large answer, started when it shows itself to be one.
    if (d_->helpers.empty() && d_->responses.size() >= 2 * CARDS_PER_THREAD) {
        const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t wanted = std::min(cores - 1, std::size_t(3));
        for (std::size_t h = 0; h < wanted; ++h) {
            try {
                d_->helpers.emplace_back([shared = d_.get()] { shared->helper(); });
            } catch (const std::system_error&) {
                break;  // no thread to be had: finish() does the rest
            }
        }
    }
}

ContactList CardCollector::finish() {
    d_->publish();
    {
        std::lock_guard<std::mutex> lock(d_->mutex);
        d_->closed = true;
    }
    d_->more.notify_all();
    // The caller reads too, until nothing is left.
    std::size_t from = 0;
    std::size_t to = 0;
    while (d_->take(Shared::BATCH, false, &from, &to) && d_->read(from, to)) {
    }
    d_->stop(false);
    if (d_->failure) {
        std::rethrow_exception(d_->failure);
    }
    ContactList out;
    out.reserve(static_cast<qsizetype>(d_->records.size()));
    for (ContactPtr& record : d_->records) {
        if (record) {
            out.append(std::move(record));
        }
    }
    d_->records.clear();
    return out;
}

QString parse_single_etag(const XmlElement& root) {
    const XmlElement* etag = root.find(DAV_NS(), S_GETETAG());
    return etag ? trim_ws(etag->text) : QString();
}

}  // namespace quillon
