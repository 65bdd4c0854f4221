// libFuzzer target: the cache reader either fails with CacheError or gives books
// whose document reads back to the same document (text the writer cannot keep,
// such as a lone surrogate escape, is normalised by the first write).
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "sync/cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    quillon::AddressBookList books;
    try {
        books = quillon::parse_cache(bytes);
    } catch (const quillon::CacheError&) {
        return 0;
    }
    const QByteArray written = quillon::cache_document(books, QStringLiteral("de"));
    if (quillon::cache_document(quillon::parse_cache(written), QStringLiteral("de")) != written) {
        __builtin_trap();
    }
    return 0;
}
