#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

#include "model/contact_record.h"
#include "sync/atomic_file.h"

// The JSON cache of the address books (cache.json): exact layout (two spaces,
// CR LF, raw UTF-8), every record field, written whole and atomically.
namespace quillon {

// A cache file that cannot be read as a cache; the text says why (not user-facing).
class CacheError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Photo text for a record without one; the default is _load_photo_b64_from_export.
using PhotoLookup = std::function<QString(const ContactRecord&)>;

// The largest cache.json read: photos make it large, but not this large.
inline constexpr qint64 MAX_CACHE_FILE_BYTES = qint64(1024) * 1024 * 1024;

// Name given to a book object without "name".
inline const QString DEFAULT_BOOK_NAME = QStringLiteral("Standard");

// The document bytes: {"language": ..., "addressbooks": [...]}.
QByteArray cache_document(const AddressBookList& books, const QString& language);

// Parses a document strictly: no byte-order mark, valid UTF-8 JSON, an object at the
// top, arrays of objects, only record fields with the right types. Nothing is looked
// up. Throws CacheError.
AddressBookList parse_cache(const QByteArray& bytes);

// Writes the document atomically: a failed write leaves the old file. Throws FileWriteError.
void write_cache_file(const QString& path, const AddressBookList& books, const QString& language,
                      const BeforeCommitHook& before_commit = {});

struct CacheLoad {
    enum class Status { Missing, Loaded, Failed };
    Status status = Status::Missing;
    AddressBookList books;  // file order; empty unless Loaded
    QString error;          // why it failed
};

// Reads the file (only a regular file of at most MAX_CACHE_FILE_BYTES, else Failed
// with the file left as it is); records without photo text get `lookup`'s picture (none when
// `lookup` is empty). Never throws: every failure gives Status::Failed and no books.
CacheLoad read_cache_file(const QString& path, const PhotoLookup& lookup);
CacheLoad read_cache_file(const QString& path);

// _load_photo_b64_from_export with the pictures folder listed once up front: records
// whose picture names are not in it are answered without touching the disk.
PhotoLookup exported_photo_lookup();

// Fills the empty photo_b64 of each record from `lookup` (in place).
void fill_missing_photos(const ContactList& contacts, const PhotoLookup& lookup);

}  // namespace quillon
