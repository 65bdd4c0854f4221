/*
 * Checks the contact cache from its byte layout up to the store that loads and saves it.
 * golden_books() is the shared reference: it is written, parsed back and compared with a fixture
 * file. Damaged input has to give a Failed load without books and a CacheError from parse_cache,
 * while the file on disk stays as it was. Tests that need files work in temporary folders, and the
 * two photo tests also point the program folder at one and reset it at the end. Reads that are not
 * about pictures pass an empty PhotoLookup, which keeps the pictures folder out of the result.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include "model/constants.h"
#include "model/photo.h"
#include "sync/cache.h"
#include "sync/contact_store.h"
#include "tests/support/test_env.h"

using namespace quillon;
using quillon::test::add_irregular_file_rows;
using quillon::test::irregular_file_kept;
using quillon::test::make_irregular_file;
using quillon::test::read_all;
using quillon::test::write_all;

namespace {

// The records of the golden file (made by Python's json.dumps(indent=2, ensure_ascii=False)).
AddressBookList golden_books() {
    // This record and the group below complement each other: the person fills the texts, lists and
    // photo, the group fills is_group and member_uids. A new field needs a value other than its
    // default in one of them, or the round trip would not notice its loss.
    ContactRecord full;
    full.uid = QStringLiteral("u-1");
    full.etag = QStringLiteral("\"e1\"");
    full.href = QStringLiteral("https://dav.example/books/a/u-1.vcf");
    full.addressbook_name = QStringLiteral("Karten");
    // Mixes two-byte and three-byte UTF-8 characters with an emoji that QString holds as a
    // surrogate pair, so the writer has to join both halves into one four-byte sequence.
    full.display_name = QStringLiteral("J\u00fcrgen \u201eJ\u00f6rg\u201c M\u00fcller \U0001F600");
    full.first_name = QStringLiteral("J\u00fcrgen");
    full.last_name = QStringLiteral("M\u00fcller");
    full.organization = QStringLiteral("Quote \" and back\\slash");
    full.phones = {{QStringLiteral("Mobiltelefon"), QStringLiteral("+49 170 1234567")}};
    full.emails = {{QStringLiteral("Privat"), QStringLiteral("j@example.org")},
                   {QStringLiteral("Arbeit"), QStringLiteral("jm@work.example")}};
    full.urls = {{QStringLiteral("Webseite"), QStringLiteral("https://example.org/?a=1&b=2")}};
    full.addresses = {{QStringLiteral("Privat"), QStringLiteral("Stra\u00dfe 1\n12345 Berlin\nDeutschland")}};
    // Covers control characters with a short JSON escape (\t, \r, \n, \f, \b) and others without
    // one (\a, \x1b, NUL), plus DEL. The blank after \x1b matters: without it, the d of "del"
    // would be read as another hex digit. The text after the NUL shows that nothing is cut off
    // there.
    full.notes = QStringLiteral("tab\there\r\nbell\a esc\x1b del\x7f form\f back\b nul") + QChar(0) +
                 QStringLiteral(" end");
    full.birthday = QStringLiteral("1980-02-29");
    full.groups = {QStringLiteral("Karten"), QStringLiteral("Familie")};
    full.raw_vcard = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n");
    full.photo_b64 = QStringLiteral("iVBORw0KGgo=");
    full.rev = QStringLiteral("2024-01-01T00:00:00Z");
    ContactRecord group;
    group.uid = QStringLiteral("g-1");
    group.display_name = QStringLiteral("Familie");
    group.is_group = true;
    group.member_uids = {QStringLiteral("u-1"), QStringLiteral("u-2")};
    // The second book has no contacts, so the layout of an empty contact list is covered too.
    return {AddressBookRecord(QStringLiteral("Karten"), QStringLiteral("https://dav.example/books/a/"),
                              {make_contact(full), make_contact(group)}),
            AddressBookRecord(QStringLiteral("Leer"), QStringLiteral("https://dav.example/books/b/"))};
}

// Two calls with the same arguments give two separate records with equal content, which the
// duplicates test relies on.
ContactPtr named(const QString& uid, const QString& name) {
    ContactRecord r;
    r.uid = uid;
    r.display_name = name;
    return make_contact(r);
}

// Wraps the given members in a document with one book and one contact that is otherwise valid, so
// a refusal can be put down to those members. The braces of the contact are added here; callers
// pass just what goes between them.
QByteArray contact_doc(const QByteArray& contact_members) {
    return "{\"addressbooks\": [{\"name\": \"B\", \"href\": \"h\", \"contacts\": [{" + contact_members +
           "}]}]}";
}

}  // namespace

class TstCache : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void golden_file_byte_for_byte();
    void round_trip_of_every_field();
    void failures_give_empty_lists_data();
    void failures_give_empty_lists();
    void json_accepted_and_refused_as_qt_reads_it_data();
    void json_accepted_and_refused_as_qt_reads_it();
    void only_a_regular_file_within_the_limit_is_read_data();
    void only_a_regular_file_within_the_limit_is_read();
    void books_without_name_or_href_and_defaults();
    void duplicates_across_books_and_stable_order();
    void photo_back_fill_from_the_pictures_folder();
    void listed_lookup_finds_what_the_folder_lookup_finds();
    void failed_write_leaves_the_old_file();
    void store_load_and_save();
};

void TstCache::golden_file_byte_for_byte() {
    // The fixture is checked in both directions: the writer has to produce its bytes, and the
    // reader has to turn them back into the same records. A change of layout therefore needs a new
    // fixture.
    const QByteArray golden = test::read_fixture(QStringLiteral("sync_cache_golden.json"));
    QVERIFY(!golden.isEmpty());
    QCOMPARE(cache_document(golden_books(), QStringLiteral("de")), golden);
    // Empty containers on one line, raw UTF-8, lower-case \u escapes, no line end at the end.
    QVERIFY(golden.contains("\"member_uids\": [],\r\n"));
    // No comma follows here because contacts is the last member of its book, whereas member_uids
    // above has further members after it.
    QVERIFY(golden.contains("\"contacts\": []\r\n"));
    QVERIFY(golden.contains("J\xc3\xbcrgen"));
    QVERIFY(golden.contains("\\u001b"));
    QVERIFY(golden.endsWith("  ]\r\n}"));
    const AddressBookList parsed = parse_cache(golden);
    QCOMPARE(parsed, golden_books());
    // The CRLF line ends are spelled out in the expected bytes, so they belong to the format and
    // do not depend on the platform. An empty book list stays on one line.
    QCOMPARE(cache_document(AddressBookList(), QStringLiteral("en")),
             QByteArray("{\r\n  \"language\": \"en\",\r\n  \"addressbooks\": []\r\n}"));
}

void TstCache::round_trip_of_every_field() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.json"));
    // The same file is read twice, first by the free function and then through a store, so a
    // difference between the two paths shows up.
    write_cache_file(path, golden_books(), QStringLiteral("de"));
    const CacheLoad loaded = read_cache_file(path, PhotoLookup());
    QCOMPARE(loaded.status, CacheLoad::Status::Loaded);
    QCOMPARE(loaded.books, golden_books());
    ContactStore store;
    store.set_cache_file(path);
    QCOMPARE(store.load_cache(PhotoLookup()), CacheLoad::Status::Loaded);
    // The group record counts like a person, and the empty second book adds nothing.
    QCOMPARE(store.all_contacts().size(), 2);
    // The flat list holds the books' own records, sorted ("Familie" before "Jürgen").
    QVERIFY(store.all_contacts()[0] == store.addressbooks()[0].contacts[1]);
    QVERIFY(store.all_contacts()[1] == store.addressbooks()[0].contacts[0]);
}

void TstCache::failures_give_empty_lists_data() {
    QTest::addColumn<QByteArray>("bytes");
    // A file that exists but is empty counts as Failed; an absent one gives Missing instead.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("truncated") << QByteArray("{\"addressbooks\": [");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"addressbooks\": []}");
    // The byte C3 opens a two-byte sequence, but 28, an opening bracket, cannot continue it.
    QTest::newRow("invalid UTF-8") << contact_doc("\"uid\": \"\xc3\x28\"");
    QTest::newRow("top level array") << QByteArray("[]");
    QTest::newRow("top level text") << QByteArray("\"cache\"");
    QTest::newRow("addressbooks not an array") << QByteArray("{\"addressbooks\": {}}");
    QTest::newRow("book not an object") << QByteArray("{\"addressbooks\": [[]]}");
    QTest::newRow("contacts not an array") << QByteArray("{\"addressbooks\": [{\"contacts\": {}}]}");
    QTest::newRow("contact not an object") << QByteArray("{\"addressbooks\": [{\"contacts\": [\"x\"]}]}");
    // A contact is strict about its members, while unknown members of a book or of the top level
    // are ignored, as books_without_name_or_href_and_defaults() shows.
    QTest::newRow("unknown member") << contact_doc("\"uid\": \"1\", \"nickname\": \"x\"");
    QTest::newRow("book name not text") << QByteArray("{\"addressbooks\": [{\"name\": 3}]}");
    // Types are not converted: the number 1 is no uid, null is not an empty text, and for is_group
    // neither "true" nor 1 stands for true.
    QTest::newRow("uid a number") << contact_doc("\"uid\": 1");
    QTest::newRow("uid null") << contact_doc("\"uid\": null");
    QTest::newRow("phones a text") << contact_doc("\"phones\": \"0170\"");
    QTest::newRow("entry not an object") << contact_doc("\"phones\": [\"0170\"]");
    QTest::newRow("entry value a number") << contact_doc("\"phones\": [{\"label\": \"x\", \"value\": 170}]");
    QTest::newRow("entry unknown member") << contact_doc("\"emails\": [{\"label\": \"x\", \"type\": \"y\"}]");
    // One wrong entry is enough to refuse the whole document, even after a good one such as "a".
    QTest::newRow("groups holding a number") << contact_doc("\"groups\": [\"a\", 2]");
    QTest::newRow("is_group a text") << contact_doc("\"is_group\": \"true\"");
    QTest::newRow("is_group a number") << contact_doc("\"is_group\": 1");
}

void TstCache::failures_give_empty_lists() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.json"));
    write_all(path, bytes);
    const CacheLoad loaded = read_cache_file(path, PhotoLookup());
    QCOMPARE(loaded.status, CacheLoad::Status::Failed);
    QVERIFY(!loaded.error.isEmpty());
    QVERIFY(loaded.books.isEmpty());
    QCOMPARE(read_all(path), bytes);  // the file is not touched
    // The same bytes go straight to the parser, which reports by exception what read_cache_file()
    // turns into a status and an error text.
    QVERIFY_THROWS_EXCEPTION(CacheError, parse_cache(bytes));
}

void TstCache::json_accepted_and_refused_as_qt_reads_it_data() {
    QTest::addColumn<QByteArray>("value");  // JSON text put where the reader must check it
    // The rows carry no expected result, because the test asks QJsonDocument for it. Valid and
    // invalid values can therefore stand side by side, and a new row needs just a name and the
    // JSON text.
    const auto row = [](const char* name, const QByteArray& value) { QTest::newRow(name) << value; };
    row("plain text", "\"plain\"");
    row("escapes", "\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t\"");
    row("\\u escapes and a pair", "\"\\u00e4\\u00DF \\ud83d\\ude00 \\u0000\"");
    // D800 is the first half of a surrogate pair, but the letter b follows instead of a second
    // half. The reader has to give the same text as Qt.
    row("lone surrogate escape", "\"a\\ud800b\"");
    // The literal is split after \xbc because the d and e of "denscheidt" are hex digits and would
    // otherwise be taken into the escape.
    row("long runs between escapes",
        "\"BEGIN:VCARD\\r\\nFN:J\xc3\xbcrgen M\xc3\xbcller-L\xc3\xbc"
        "denscheidt \xf0\x9f\x98\x80\\r\\n"
        "NOTE:abcdefghijklmnopqrstuvwxyz0123456789\\tend\\u00e4\\\\\"");
    row("raw UTF-8", "\"J\xc3\xbcrgen \xe2\x80\x9e \xf0\x9f\x98\x80\"");
    row("invalid escape", "\"\\x41\"");
    row("short \\u escape", "\"\\u12\"");
    row("raw tab in a text", "\"a\tb\"");
    row("raw line feed in a text", "\"a\nb\"");
    row("unterminated text", "\"abc");
    row("broken UTF-8", "\"\xc3\x28\"");
    // C0 AF spells a slash in two bytes, but UTF-8 allows only the shortest form of a character.
    row("overlong UTF-8", "\"\xc0\xaf\"");
    // ED A0 80 would decode to D800, a surrogate, which UTF-8 must not contain.
    row("encoded surrogate", "\"\xed\xa0\x80\"");
    // F4 90 80 80 would be U+110000, one past the last Unicode character.
    row("beyond U+10FFFF", "\"\xf4\x90\x80\x80\"");
    // E2 announces three bytes, but the closing quote comes after two.
    row("truncated UTF-8", "\"\xe2\x82\"");
    row("integer", "12");
    row("negative zero", "-0");
    row("fraction and exponent", "-1.25e+3");
    row("leading zero", "01");
    row("dot without digits", "1.");
    row("leading dot", ".5");
    row("bare minus", "-");
    // A double ends near 1.8e308, so 1e400 is well-formed JSON with a value out of range. The row
    // 1e-400 below does the same at the small end.
    row("huge exponent", "1e400");
    row("NaN", "NaN");
    row("true false null", "[true, false, null]");
    row("cut literal", "tru");
    row("nested", "{\"a\": [1, {\"b\": [[], {}]}], \"c\": \"d\"}");
    row("trailing comma in an array", "[1, 2,]");
    row("trailing comma in an object", "{\"a\": 1,}");
    row("missing colon", "{\"a\" 1}");
    row("non-text name", "{1: 2}");
    row("single quotes", "'x'");
    // JSON knows four blanks: space, tab, line feed and carriage return. A form feed is not one of
    // them.
    row("form feed as blank", "\f1");
    row("blanks", " \r\n\t [ 1 , 2 ] ");
    row("escaped other characters", "\"\\x41 \\q \\\xc3\xa4\"");
    // JSON demands escapes for characters below 0x20, which covers the first two here but not
    // 0x7f.
    row("raw control characters", "\"\x01 \x1f \x7f\"");
    row("lone surrogate before a letter escape", "\"\\ud800\\u0041\"");
    row("fraction without digits", "-.5");
    row("exponent without digits", "1e+");
    row("tiny exponent", "1e-400");
    row("hex", "0x10");
    row("Infinity", "Infinity");
    // QJsonDocument gives up beyond 1024 levels, so 2000 brackets are refused although they match,
    // while the 100 of the next row pass.
    row("deep nesting", QByteArray(2000, '[') + QByteArray(2000, ']'));
    row("moderate nesting", QByteArray(100, '[') + QByteArray(100, ']'));
}

void TstCache::json_accepted_and_refused_as_qt_reads_it() {
    QFETCH(QByteArray, value);
    // In an ignored member, and as a contact's notes.
    const QByteArray ignored = "{\"language\": " + value + ", \"addressbooks\": []}";
    const QByteArray notes = contact_doc("\"notes\": " + value);
    QJsonParseError error{};
    const QJsonDocument qt_ignored = QJsonDocument::fromJson(ignored, &error);
    const bool qt_accepts = error.error == QJsonParseError::NoError;
    bool accepted = true;
    try {
        // The value sits in the language member, which does not affect the parsed books. An
        // accepted document thus gives an empty list, yet the syntax of the value still has to be
        // checked.
        QCOMPARE(parse_cache(ignored), AddressBookList());
    } catch (const CacheError&) {
        accepted = false;
    }
    QCOMPARE(accepted, qt_accepts);
    // The error variable can be reused because fromJson() also sets it on success. The verdict on
    // the first document was already copied into qt_accepts.
    const QJsonDocument qt_notes = QJsonDocument::fromJson(notes, &error);
    // If the document did not parse, each step down yields an empty or undefined value, so the
    // chain runs through and isString() is false at its end.
    const QJsonValue qt_value = qt_notes.object()
                                    .value(QStringLiteral("addressbooks"))
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("contacts"))
                                    .toArray()
                                    .at(0)
                                    .toObject()
                                    .value(QStringLiteral("notes"));
    // Valid JSON is not enough for notes, which have to be text: 12 passes as the language above
    // but must raise CacheError here, while "plain" has to arrive as the text Qt reads.
    if (error.error == QJsonParseError::NoError && qt_value.isString()) {
        const AddressBookList books = parse_cache(notes);
        QCOMPARE(books.at(0).contacts.at(0)->notes, qt_value.toString());
    } else {
        QVERIFY_THROWS_EXCEPTION(CacheError, parse_cache(notes));
    }
}

void TstCache::only_a_regular_file_within_the_limit_is_read_data() {
    add_irregular_file_rows();
    // This kind belongs to this test alone; make_irregular_file() does not know it and would
    // return false.
    QTest::newRow("past the limit") << QStringLiteral("large");
}

void TstCache::only_a_regular_file_within_the_limit_is_read() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.json"));
    if (kind != u"large") {
        QVERIFY(make_irregular_file(kind, path));
    } else {
        write_all(path, "{\"addressbooks\": []}");
        QFile file(path);
        QVERIFY(file.resize(MAX_CACHE_FILE_BYTES + 1));  // sparse: blanks would still be valid JSON
    }
    const CacheLoad loaded = read_cache_file(path, PhotoLookup());
    QCOMPARE(loaded.status, CacheLoad::Status::Failed);
    QVERIFY(!loaded.error.isEmpty());
    QVERIFY(loaded.books.isEmpty());
    if (kind != u"large") {
        // A refused entry has to stay in place: the load may neither delete it nor put a new file
        // there.
        QVERIFY(irregular_file_kept(kind, path));
    } else {
        QCOMPARE(QFileInfo(path).size(), MAX_CACHE_FILE_BYTES + 1);
    }
}

void TstCache::books_without_name_or_href_and_defaults() {
    // Unknown members (extra, color) and the language are passed over. A book without a name gets
    // the default name, and the empty contact {} equals a default-constructed record.
    const AddressBookList books = parse_cache(
        "{\"language\": \"fr\", \"extra\": 1, \"addressbooks\": [{\"contacts\": [{}], \"color\": \"red\"}, "
        "{\"name\": \"Zwei\"}]}");
    QCOMPARE(books.size(), 2);
    QCOMPARE(books[0].name, DEFAULT_BOOK_NAME);
    QCOMPARE(books[0].href, QString());
    QCOMPARE(books[0].contacts.size(), 1);
    QCOMPARE(*books[0].contacts[0], ContactRecord());
    QCOMPARE(books[1].name, QStringLiteral("Zwei"));
    QVERIFY(books[1].contacts.isEmpty());
    // A document without addressbooks is valid and simply holds no books.
    QVERIFY(parse_cache("{}").isEmpty());
    QTemporaryDir dir;
    QCOMPARE(read_cache_file(dir.filePath(QStringLiteral("none.json")), PhotoLookup()).status,
             CacheLoad::Status::Missing);
}

void TstCache::duplicates_across_books_and_stable_order() {
    // Both have the same uid and name but are separate records in different books, so merging them
    // by uid would lose one.
    const ContactPtr a1 = named(QStringLiteral("same"), QStringLiteral("Anna"));
    const ContactPtr a2 = named(QStringLiteral("same"), QStringLiteral("Anna"));
    const ContactPtr b = named(QStringLiteral("b"), QStringLiteral("anna"));  // equal folded key
    const ContactPtr z = named(QStringLiteral("z"), QStringLiteral("Zoe"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.json"));
    // Taken book by book the records run z, a1, b, a2. Sorting by folded name puts the three Annas
    // before Zoe, and since their keys are equal they keep that order: a1, b, a2, z.
    write_cache_file(path,
                     {AddressBookRecord(QStringLiteral("One"), QStringLiteral("h1"), {z, a1}),
                      AddressBookRecord(QStringLiteral("Two"), QStringLiteral("h2"), {b, a2})},
                     QStringLiteral("de"));
    ContactStore loaded;
    loaded.set_cache_file(path);
    QCOMPARE(loaded.load_cache(PhotoLookup()), CacheLoad::Status::Loaded);
    const ContactList& contacts = loaded.all_contacts();
    QCOMPARE(contacts.size(), 4);
    QStringList order;
    for (const ContactPtr& c : contacts) {
        order << c->uid + QLatin1Char('/') + c->display_name;
    }
    QCOMPARE(order, (QStringList{QStringLiteral("same/Anna"), QStringLiteral("b/anna"),
                                 QStringLiteral("same/Anna"), QStringLiteral("z/Zoe")}));
    // The texts of the two "same" entries are equal, so their positions are checked against the
    // books: the first comes from One, the third from Two.
    QVERIFY(contacts[0] == loaded.addressbooks()[0].contacts[1]);
    QVERIFY(contacts[2] == loaded.addressbooks()[1].contacts[1]);
}

void TstCache::photo_back_fill_from_the_pictures_folder() {
    QTemporaryDir program;
    // CONTACT_PICS_DIR() depends on the program folder, so this has to come before the folder is
    // created and filled.
    set_script_dir(program.path());
    QVERIFY(QDir().mkpath(CONTACT_PICS_DIR()));
    const QByteArray picture = test::read_fixture(QStringLiteral("photo_red_4x3.png"));
    write_all(QDir(CONTACT_PICS_DIR()).filePath(QStringLiteral("Anna Bild.png")), picture);
    ContactRecord with_own = *named(QStringLiteral("2"), QStringLiteral("Anna Bild"));
    // This record has the same name as the picture file but already carries a photo, which must
    // win over the file.
    with_own.photo_b64 = QStringLiteral("b3du");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.json"));
    write_cache_file(
        path,
        {AddressBookRecord(QStringLiteral("B"), QStringLiteral("h"),
                           {named(QStringLiteral("1"), QStringLiteral("Anna Bild")), make_contact(with_own),
                            named(QStringLiteral("3"), QStringLiteral("Ohne"))})},
        QStringLiteral("de"));
    // The lookup argument is left out on purpose here: the default is what searches the pictures
    // folder.
    const CacheLoad loaded = read_cache_file(path);
    QCOMPARE(loaded.status, CacheLoad::Status::Loaded);
    QCOMPARE(loaded.books[0].contacts[0]->photo_b64, QString::fromLatin1(picture.toBase64()));
    QCOMPARE(loaded.books[0].contacts[1]->photo_b64, QStringLiteral("b3du"));
    QCOMPARE(loaded.books[0].contacts[2]->photo_b64, QString());
    // The program folder is set for the whole process, so it is reset before later tests run.
    set_script_dir(QString());
}

void TstCache::listed_lookup_finds_what_the_folder_lookup_finds() {
    QTemporaryDir program;
    set_script_dir(program.path());
    // Made while the pictures folder does not exist yet, this lookup has to answer with an empty
    // text instead of failing.
    const PhotoLookup without_folder = exported_photo_lookup();
    QCOMPARE(without_folder(*named(QStringLiteral("1"), QStringLiteral("Anna"))), QString());
    QVERIFY(QDir().mkpath(CONTACT_PICS_DIR()));
    const QByteArray picture = test::read_fixture(QStringLiteral("photo_red_4x3.png"));
    const QDir pics(CONTACT_PICS_DIR());
    write_all(pics.filePath(QStringLiteral("Anna.png")), picture);
    // All picture files hold the same PNG bytes whatever their suffix, so one expected value
    // serves for all matches.
    write_all(pics.filePath(QStringLiteral("Bert.webp")), picture);
    // The file name is the national form of the number +49 170 1234567: the country code becomes 0
    // and the blanks go.
    write_all(pics.filePath(QStringLiteral("01701234567.jpg")), picture);
    write_all(pics.filePath(QStringLiteral("Leer.png")), QByteArray());  // empty: not a picture
    QVERIFY(pics.mkpath(QStringLiteral("Ordner.png")));                  // a folder: not a picture
    // A new lookup is made now that the files are in place.
    const PhotoLookup listed = exported_photo_lookup();
    const QString expected = QString::fromLatin1(picture.toBase64());
    struct Case {
        QString name;
        QString phone;
        bool found;
    };
    const Case cases[] = {
        {QStringLiteral("Anna"), QString(), true},
        {QStringLiteral("Bert"), QString(), true},
        {QStringLiteral("Carl"), QStringLiteral("+49 170 1234567"), true},  // by the phone's name
        {QStringLiteral("Carl"), QStringLiteral("0000"), false},
        {QStringLiteral("Leer"), QString(), false},
        {QStringLiteral("Ordner"), QString(), false},
        {QString(), QString(), false},
    };
    for (const Case& c : cases) {
        ContactRecord record = *named(QStringLiteral("u"), c.name);
        if (!c.phone.isEmpty()) {
            // The number 0 matches no file, so Carl is found only if the lookup goes on to his
            // second number.
            record.phones.append({QStringLiteral("Mobil"), QStringLiteral("0")});
            record.phones.append({QStringLiteral("Mobil"), c.phone});
        }
        // The two lookups are compared with each other and then with a fixed result, so an error
        // they share is noticed as well.
        QCOMPARE(listed(record), _load_photo_b64_from_export(record));
        QCOMPARE(listed(record), c.found ? expected : QString());
    }
    set_script_dir(QString());
}

// QSaveFile writes to a temporary file and puts it in place of the target on commit, so the old
// content stands until then. The hook passed as last argument interferes just before that: once by
// throwing, once by cancelWriting(), after which commit() returns false and FileWriteError is
// expected.
void TstCache::failed_write_leaves_the_old_file() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.json"));
    write_cache_file(path, golden_books(), QStringLiteral("de"));
    const QByteArray before = read_all(path);
    const AddressBookList other{AddressBookRecord(QStringLiteral("X"), QStringLiteral("y"))};
    // The process dies between writing and committing: simulated by leaving the write
    // with an exception, which discards the temporary file.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             write_cache_file(path, other, QStringLiteral("de"),
                                              [](QSaveFile&) { throw std::runtime_error("crash"); }));
    QCOMPARE(read_all(path), before);
    // The commit itself fails.
    QVERIFY_THROWS_EXCEPTION(FileWriteError, write_cache_file(path, other, QStringLiteral("de"),
                                                              [](QSaveFile& f) { f.cancelWriting(); }));
    QCOMPARE(read_all(path), before);
    // Hidden files are listed too, so a temporary file left behind by either failure would show
    // up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("cache.json")});
    QCOMPARE(read_cache_file(path, PhotoLookup()).books, golden_books());
}

void TstCache::store_load_and_save() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.json"));
    ContactStore store;
    store.set_addressbooks(golden_books());
    store.save();  // no cache file: nothing is written
    QVERIFY(!QFileInfo::exists(path));
    store.set_cache_file(path);
    store.set_language(QStringLiteral("de"));
    store.save();
    // The file equals the document built directly from the same books and language, so the store
    // passes both on unchanged.
    QCOMPARE(read_all(path), cache_document(golden_books(), QStringLiteral("de")));
    ContactStore again;
    again.set_cache_file(path);
    QCOMPARE(again.load_cache(PhotoLookup()), CacheLoad::Status::Loaded);
    QCOMPARE(again.addressbooks(), golden_books());
    QCOMPARE(again.all_contacts().size(), 2);
    // This is valid JSON with the wrong top level. The store still holds the books of the load
    // before, and a failed load has to empty it rather than keep them.
    write_all(path, "[]");
    QCOMPARE(again.load_cache(PhotoLookup()), CacheLoad::Status::Failed);
    QVERIFY(again.addressbooks().isEmpty() && again.all_contacts().isEmpty());
    // The folders no/such do not exist and save() does not create them, so the failed write has to
    // reach the caller as an exception.
    store.set_cache_file(dir.filePath(QStringLiteral("no/such/cache.json")));
    QVERIFY_THROWS_EXCEPTION(FileWriteError, store.save());
}

// No widgets are used, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TstCache)
#include "tst_cache.moc"
