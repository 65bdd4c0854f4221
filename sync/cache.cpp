#include "sync/cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "model/constants.h"
#include "model/json_writer.h"
#include "model/photo.h"
#include "sync/bounded_file.h"
#include "sync/contact_store.h"

namespace quillon {

namespace {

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

QString as_text(const QJsonValue& v, const QString& what) {
    if (!v.isString()) {
        fail(QStringLiteral("%1 is not a text").arg(what));
    }
    return v.toString();
}

QJsonArray as_array(const QJsonValue& v, const QString& what) {
    if (!v.isArray()) {
        fail(QStringLiteral("%1 is not an array").arg(what));
    }
    return v.toArray();
}

QJsonObject as_object(const QJsonValue& v, const QString& what) {
    if (!v.isObject()) {
        fail(QStringLiteral("%1 is not an object").arg(what));
    }
    return v.toObject();
}

QStringList read_texts(const QJsonValue& v, const QString& what) {
    QStringList out;
    const QJsonArray array = as_array(v, what);
    out.reserve(array.size());
    for (const QJsonValue& item : array) {
        out.append(as_text(item, what));
    }
    return out;
}

LabelValueList read_entries(const QJsonValue& v, const QString& what) {
    LabelValueList out;
    const QJsonArray array = as_array(v, what);
    out.reserve(array.size());
    for (const QJsonValue& item : array) {
        const QJsonObject entry = as_object(item, what);
        LabelValue lv;
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
            if (it.key() == u"label") {
                lv.label = as_text(it.value(), what);
            } else if (it.key() == u"value") {
                lv.value = as_text(it.value(), what);
            } else {
                fail(QStringLiteral("unknown member \"%1\" in %2").arg(it.key(), what));
            }
        }
        out.append(std::move(lv));
    }
    return out;
}

enum class Kind { Text, Entries, Texts, Flag };

struct FieldSlot {
    Kind kind;
    QString ContactRecord::*text;
    LabelValueList ContactRecord::*entries;
    QStringList ContactRecord::*texts;
};

const QHash<QString, FieldSlot>& field_slots() {
    static const QHash<QString, FieldSlot> table = [] {
        QHash<QString, FieldSlot> s;
        auto text = [&](const char* name, QString ContactRecord::*f) {
            s.insert(QLatin1String(name), FieldSlot{Kind::Text, f, nullptr, nullptr});
        };
        auto entries = [&](const char* name, LabelValueList ContactRecord::*f) {
            s.insert(QLatin1String(name), FieldSlot{Kind::Entries, nullptr, f, nullptr});
        };
        auto texts = [&](const char* name, QStringList ContactRecord::*f) {
            s.insert(QLatin1String(name), FieldSlot{Kind::Texts, nullptr, nullptr, f});
        };
        text("uid", &ContactRecord::uid);
        text("etag", &ContactRecord::etag);
        text("href", &ContactRecord::href);
        text("addressbook_name", &ContactRecord::addressbook_name);
        text("display_name", &ContactRecord::display_name);
        text("first_name", &ContactRecord::first_name);
        text("last_name", &ContactRecord::last_name);
        text("organization", &ContactRecord::organization);
        entries("phones", &ContactRecord::phones);
        entries("emails", &ContactRecord::emails);
        entries("urls", &ContactRecord::urls);
        entries("addresses", &ContactRecord::addresses);
        text("notes", &ContactRecord::notes);
        text("birthday", &ContactRecord::birthday);
        texts("groups", &ContactRecord::groups);
        text("raw_vcard", &ContactRecord::raw_vcard);
        text("photo_b64", &ContactRecord::photo_b64);
        text("rev", &ContactRecord::rev);
        s.insert(QStringLiteral("is_group"), FieldSlot{Kind::Flag, nullptr, nullptr, nullptr});
        texts("member_uids", &ContactRecord::member_uids);
        text("photo_uri", &ContactRecord::photo_uri);
        return s;
    }();
    return table;
}

ContactPtr read_contact(const QJsonObject& object) {
    auto contact = make_contact();
    const auto& table = field_slots();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const auto slot = table.constFind(it.key());
        if (slot == table.cend()) {
            fail(QStringLiteral("unknown contact member \"%1\"").arg(it.key()));
        }
        const QString& what = it.key();
        switch (slot->kind) {
            case Kind::Text:
                (*contact).*(slot->text) = as_text(it.value(), what);
                break;
            case Kind::Entries:
                (*contact).*(slot->entries) = read_entries(it.value(), what);
                break;
            case Kind::Texts:
                (*contact).*(slot->texts) = read_texts(it.value(), what);
                break;
            case Kind::Flag:
                if (!it.value().isBool()) {
                    fail(QStringLiteral("is_group is not true or false"));
                }
                contact->is_group = it.value().toBool();
                break;
        }
    }
    return contact;
}

}  // namespace

QByteArray cache_document(const AddressBookList& books, const QString& language) {
    JsonWriter w(QByteArrayLiteral("\r\n"));
    w.begin_object();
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

AddressBookList parse_cache(const QByteArray& bytes) {
    // Qt's reader skips a byte-order mark; the format has none, so it fails here.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        fail(QStringLiteral("byte-order mark at the start"));
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        fail(QStringLiteral("not valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    }
    if (!doc.isObject()) {
        fail(QStringLiteral("the top level is not an object"));
    }
    const QJsonObject top = doc.object();
    AddressBookList books;
    const auto books_it = top.constFind(QStringLiteral("addressbooks"));
    if (books_it == top.constEnd()) {
        return books;
    }
    const QJsonArray book_array = as_array(*books_it, QStringLiteral("addressbooks"));
    books.reserve(book_array.size());
    for (const QJsonValue& book_value : book_array) {
        const QJsonObject book = as_object(book_value, QStringLiteral("address book"));
        const auto name_it = book.constFind(QStringLiteral("name"));
        const auto href_it = book.constFind(QStringLiteral("href"));
        const auto contacts_it = book.constFind(QStringLiteral("contacts"));
        AddressBookRecord record(
            name_it == book.constEnd() ? DEFAULT_BOOK_NAME : as_text(*name_it, QStringLiteral("book name")),
            href_it == book.constEnd() ? QString() : as_text(*href_it, QStringLiteral("book href")));
        if (contacts_it != book.constEnd()) {
            const QJsonArray contacts = as_array(*contacts_it, QStringLiteral("contacts"));
            record.contacts.reserve(contacts.size());
            for (const QJsonValue& contact : contacts) {
                record.contacts.append(read_contact(as_object(contact, QStringLiteral("contact"))));
            }
        }
        books.append(std::move(record));
    }
    return books;
}

void write_cache_file(const QString& path, const AddressBookList& books, const QString& language,
                      const BeforeCommitHook& before_commit) {
    write_file_atomically(path, cache_document(books, language), {}, before_commit);
}

void fill_missing_photos(const ContactList& contacts, const PhotoLookup& lookup) {
    if (!lookup) {
        return;
    }
    for (const ContactPtr& c : contacts) {
        if (c->photo_b64.isEmpty()) {
            c->photo_b64 = lookup(*c);
        }
    }
}

CacheLoad read_cache_file(const QString& path, const PhotoLookup& lookup) {
    CacheLoad result;
    if (!QFileInfo::exists(path)) {
        return result;
    }
    try {
        const BoundedRead read = read_regular_file(path, MAX_CACHE_FILE_BYTES);
        if (!read.bytes) {
            fail(read.error);
        }
        const QByteArray& bytes = *read.bytes;
        AddressBookList books = parse_cache(bytes);
        ContactList contacts;
        for (const AddressBookRecord& book : books) {
            fill_missing_photos(book.contacts, lookup);
            contacts += book.contacts;
        }
        ContactStore::sort_contacts(contacts);
        result.status = CacheLoad::Status::Loaded;
        result.books = std::move(books);
        result.contacts = std::move(contacts);
    } catch (const std::exception& e) {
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
    return [files = std::move(files)](const ContactRecord& c) -> QString {
        if (files.isEmpty()) {
            return QString();
        }
        static const char* const extensions[] = {".png", ".jpg", ".jpeg", ".webp"};
        const auto listed = [&files](const QString& stem) {
            const QString lower = stem.toLower();
            for (const char* ext : extensions) {
                if (files.contains(lower + QLatin1String(ext))) {
                    return true;
                }
            }
            return false;
        };
        bool any = listed(sanitize_filename(c.display_title()));
        for (qsizetype i = 0; !any && i < c.phones.size(); ++i) {
            const QString name = normalize_phone_filename(c.phones.at(i).value);
            any = !name.isEmpty() && listed(name);
        }
        return any ? _load_photo_b64_from_export(c) : QString();
    };
}

CacheLoad read_cache_file(const QString& path) {
    return read_cache_file(path, exported_photo_lookup());
}

}  // namespace quillon
