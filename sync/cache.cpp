/*
 * Turns address books into the JSON cache document and loads them back. For writing, books,
 * contacts and their lists go through one JsonWriter, and the finished bytes are handed to the
 * atomic file writer in one piece. For loading, the bounded read feeds the parser, records without
 * a photo are then filled in from a lookup, and an exception on the way becomes a failed status
 * with a text. The lookup comes from the caller or is built here from a listing of the pictures
 * folder.
 */
#include "sync/cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "model/constants.h"
#include "model/json_writer.h"
#include "model/photo.h"
#include "sync/bounded_file.h"

namespace quillon {

namespace {

// Writes only the array, so the caller has to write the member name first. The reader refuses an
// entry with members other than these two.
void write_entries(JsonWriter& w, const LabelValueList& entries) {
    w.begin_array();
    for (const LabelValue& e : entries) {
        w.begin_object();
        w.name(QStringLiteral("label"));
        w.value(e.label);
        w.name(QStringLiteral("value"));
        w.value(e.value);
        w.end_object();
    }
    w.end_array();
}

void write_texts(JsonWriter& w, const QStringList& texts) {
    w.begin_array();
    for (const QString& t : texts) {
        w.value(t);
    }
    w.end_array();
}

void write_text(JsonWriter& w, const QString& name, const QString& text) {
    w.name(name);
    w.value(text);
}

// The names have to match the FIELDS table of the reader, which refuses a contact member it does
// not know: a field added here alone would make the next load fail. Empty texts and lists are
// written too.
void write_contact(JsonWriter& w, const ContactRecord& c) {
    w.begin_object();
    write_text(w, QStringLiteral("uid"), c.uid);
    write_text(w, QStringLiteral("etag"), c.etag);
    write_text(w, QStringLiteral("href"), c.href);
    write_text(w, QStringLiteral("addressbook_name"), c.addressbook_name);
    write_text(w, QStringLiteral("display_name"), c.display_name);
    write_text(w, QStringLiteral("first_name"), c.first_name);
    write_text(w, QStringLiteral("last_name"), c.last_name);
    write_text(w, QStringLiteral("organization"), c.organization);
    w.name(QStringLiteral("phones"));
    write_entries(w, c.phones);
    w.name(QStringLiteral("emails"));
    write_entries(w, c.emails);
    w.name(QStringLiteral("urls"));
    write_entries(w, c.urls);
    w.name(QStringLiteral("addresses"));
    write_entries(w, c.addresses);
    write_text(w, QStringLiteral("notes"), c.notes);
    write_text(w, QStringLiteral("birthday"), c.birthday);
    w.name(QStringLiteral("groups"));
    write_texts(w, c.groups);
    write_text(w, QStringLiteral("raw_vcard"), c.raw_vcard);
    write_text(w, QStringLiteral("photo_b64"), c.photo_b64);
    write_text(w, QStringLiteral("rev"), c.rev);
    w.name(QStringLiteral("is_group"));
    w.value(c.is_group);
    w.name(QStringLiteral("member_uids"));
    write_texts(w, c.member_uids);
    write_text(w, QStringLiteral("photo_uri"), c.photo_uri);
    w.end_object();
}

[[noreturn]] void fail(const QString& why) {
    throw CacheError(why.toStdString());
}

}  // namespace

QByteArray cache_document(const AddressBookList& books, const QString& language) {
    JsonWriter w(QByteArrayLiteral("\r\n"));
    w.begin_object();
    // The reader checks this value as JSON but keeps nothing of it.
    w.name(QStringLiteral("language"));
    w.value(language);
    w.name(QStringLiteral("addressbooks"));
    w.begin_array();
    for (const AddressBookRecord& book : books) {
        w.begin_object();
        write_text(w, QStringLiteral("name"), book.name);
        write_text(w, QStringLiteral("href"), book.href);
        w.name(QStringLiteral("contacts"));
        w.begin_array();
        for (const ContactPtr& c : book.contacts) {
            write_contact(w, *c);
        }
        w.end_array();
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return w.bytes();
}

void write_cache_file(const QString& path, const AddressBookList& books, const QString& language,
                      const BeforeCommitHook& before_commit) {
    write_file_atomically(path, cache_document(books, language), {}, before_commit);
}

void fill_missing_photos(const ContactList& contacts, const PhotoLookup& lookup) {
    if (!lookup) {
        return;
    }
    // The list is const, but the records behind its pointers are not, so the photos can be set in
    // place.
    for (const ContactPtr& c : contacts) {
        if (c->photo_b64.isEmpty()) {
            c->photo_b64 = lookup(*c);
        }
    }
}

CacheLoad read_cache_file(const QString& path, const PhotoLookup& lookup) {
    CacheLoad result;
    // No file is not a failure: the result stays Missing with an empty error. A link whose target
    // is gone counts as missing too.
    if (!QFileInfo::exists(path)) {
        return result;
    }
    try {
        BoundedRead read = read_regular_file(path, MAX_CACHE_FILE_BYTES);
        if (!read.bytes) {
            fail(read.error);
        }
        AddressBookList books = parse_cache(*read.bytes);
        read.bytes.reset();  // the file's bytes go before the records grow further
        for (const AddressBookRecord& book : books) {
            fill_missing_photos(book.contacts, lookup);
        }
        result.status = CacheLoad::Status::Loaded;
        result.books = std::move(books);
    } catch (const std::exception& e) {
        // Starting from a fresh result drops whatever was set before the exception, so no books
        // come with Failed.
        result = CacheLoad();
        result.status = CacheLoad::Status::Failed;
        result.error = QString::fromStdString(e.what());
    }
    return result;
}

PhotoLookup exported_photo_lookup() {
    // The folder is listed once: a record none of whose picture names is there (on a
    // start without exported pictures, every record) costs no file system call.
    QSet<QString> files;
    const QStringList names = QDir(CONTACT_PICS_DIR()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        files.insert(name.toLower());  // folder look-ups may ignore case
    }
    // The set moves into the returned function, which makes the listing a snapshot: a picture
    // added to the folder later is only found by a newly made lookup.
    return [files = std::move(files)](const ContactRecord& c) -> QString {
        if (files.isEmpty()) {
            return QString();
        }
        static const char* const extensions[] = {".png", ".jpg", ".jpeg", ".webp"};
        // Compares in lower case on both sides: the stem "Ann Lee" finds a file "Ann Lee.PNG", as
        // both become "ann lee.png".
        const auto listed = [&files](const QString& stem) {
            const QString lower = stem.toLower();
            for (const char* ext : extensions) {
                if (files.contains(lower + QLatin1String(ext))) {
                    return true;
                }
            }
            return false;
        };
        // The title is tried first, then the phone numbers until one matches. A match only decides
        // that the loader is called; which picture is used is up to the loader.
        bool any = listed(sanitize_filename(c.display_title()));
        for (qsizetype i = 0; !any && i < c.phones.size(); ++i) {
            const QString name = normalize_phone_filename(c.phones.at(i).value);
            // Without the check for an empty name, a phone that gives none would match a file
            // called just ".png", since hidden files are listed too.
            any = !name.isEmpty() && listed(name);
        }
        return any ? _load_photo_b64_from_export(c) : QString();
    };
}

CacheLoad read_cache_file(const QString& path) {
    return read_cache_file(path, exported_photo_lookup());
}

}  // namespace quillon
