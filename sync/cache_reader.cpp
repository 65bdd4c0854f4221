// The cache document read in one pass straight into records: no JSON tree is built,
// texts are made once from the file's bytes (ASCII runs without decoding) and short
// texts that repeat (labels, book and group names) share one buffer.
#include <QByteArray>
#include <QString>

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "sync/cache.h"

namespace quillon {

namespace {

// As deep as Qt's own reader nests.
constexpr int MAX_DEPTH = 1024;
// Texts up to this length are shared when they repeat.
constexpr qsizetype SHARED_TEXT_MAX = 40;

// A new record field needs an enumerator here, a row in FIELDS, a case in contact() and a line in
// write_contact.
enum class Field {
    Uid,
    Etag,
    Href,
    AddressbookName,
    DisplayName,
    FirstName,
    LastName,
    Organization,
    Phones,
    Emails,
    Urls,
    Addresses,
    Notes,
    Birthday,
    Groups,
    RawVcard,
    PhotoB64,
    Rev,
    IsGroup,
    MemberUids,
    PhotoUri,
};

struct FieldName {
    std::string_view name;
    Field field;
};

// The spelling is compared exactly, so each name has to equal the one write_contact puts into the
// document.
constexpr FieldName FIELDS[] = {
    {"uid", Field::Uid},
    {"etag", Field::Etag},
    {"href", Field::Href},
    {"addressbook_name", Field::AddressbookName},
    {"display_name", Field::DisplayName},
    {"first_name", Field::FirstName},
    {"last_name", Field::LastName},
    {"organization", Field::Organization},
    {"phones", Field::Phones},
    {"emails", Field::Emails},
    {"urls", Field::Urls},
    {"addresses", Field::Addresses},
    {"notes", Field::Notes},
    {"birthday", Field::Birthday},
    {"groups", Field::Groups},
    {"raw_vcard", Field::RawVcard},
    {"photo_b64", Field::PhotoB64},
    {"rev", Field::Rev},
    {"is_group", Field::IsGroup},
    {"member_uids", Field::MemberUids},
    {"photo_uri", Field::PhotoUri},
};

[[noreturn]] void fail(const QString& why) {
    throw CacheError(why.toStdString());
}

// A reader for one document that moves a single position, p_, forward through the bytes. Each
// reading method starts at p_ and leaves it just behind what it took, while next() passes blanks
// but leaves the character for the caller to decide on. Malformed JSON is reported through
// invalid() with an offset; well-formed content of the wrong kind goes through fail() without one.
// Both throw, so a half-built record is never returned.
class DocumentReader {
  public:
    // Only pointers into the bytes are kept, so the array has to stay alive and unchanged while
    // the reader works.
    explicit DocumentReader(const QByteArray& bytes)
        : begin_(bytes.constData()), p_(bytes.constData()), end_(bytes.constData() + bytes.size()) {}

    // The member "addressbooks" may be absent: {} gives an empty list. If it occurs twice, the
    // later list replaces the earlier one. Other members, such as the language, are checked and
    // dropped.
    AddressBookList document() {
        skip_blanks();
        if (p_ == end_) {
            invalid("no value");
        }
        if (*p_ != '{') {
            skip_value(0);  // a valid document of another kind is a wrong structure
            finish();
            fail(QStringLiteral("the top level is not an object"));
        }
        AddressBookList books;
        object_members(0, [&](std::string_view name, int depth) {
            if (name == "addressbooks") {
                books = address_books(depth);
            } else {
                skip_value(depth);
            }
        });
        // Without this, a complete object followed by stray text would pass as a valid document.
        finish();
        return books;
    }

  private:
    const char* const begin_;
    const char* p_;
    const char* const end_;
    QByteArray name_utf8_;                                  // a member name that needed unescaping
    std::unordered_map<std::string_view, QString> shared_;  // views into the document

    // The offset counts bytes from the start of the document, not characters, and is taken from
    // p_, so a caller that wants another place reported has to move p_ first.
    [[noreturn]] void invalid(const char* what) const {
        fail(QStringLiteral("not valid JSON: %1 at offset %2")
                 .arg(QLatin1String(what))
                 .arg(static_cast<qint64>(p_ - begin_)));
    }

    void skip_blanks() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
    }

    void finish() {
        skip_blanks();
        if (p_ != end_) {
            invalid("content after the document");
        }
    }

    // The next non-blank character, without taking it; 0 at the end.
    char next() {
        skip_blanks();
        return p_ == end_ ? '\0' : *p_;
    }

    // Blanks before the character are allowed. On a mismatch p_ stays on the unexpected character,
    // which is what the message then points at.
    void expect(char c, const char* what) {
        if (next() != c) {
            invalid(what);
        }
        ++p_;
    }

    // --- strings

    [[noreturn]] void invalid_at(const char* at, const char* what) {
        p_ = at;
        invalid(what);
    }

    // One UTF-8 sequence at s (a lead byte >= 0x80) before `to`, checked strictly.
    // Returns the code point and moves s past it.
    char32_t utf8_sequence(const char*& s, const char* to) {
        const auto b0 = static_cast<unsigned char>(*s);
        int extra = 0;
        char32_t min = 0;
        char32_t cp = 0;
        // The lead byte gives the number of following bytes and its own payload bits. 0xC0 and
        // 0xC1 could only begin overlong forms and bytes above 0xF4 only values past 0x10FFFF, so
        // they are refused here.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1;
            min = 0x80;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2;
            min = 0x800;
            cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3;
            min = 0x10000;
            cp = b0 & 0x07;
        } else {
            invalid_at(s, "invalid UTF-8");
        }
        // The lead byte and its followers must all lie before `to`; a sequence cut off by the
        // closing quote must not be completed with bytes behind it.
        if (to - s <= extra) {
            invalid_at(s, "invalid UTF-8");
        }
        for (int i = 1; i <= extra; ++i) {
            const auto b = static_cast<unsigned char>(s[i]);
            if ((b & 0xC0) != 0x80) {
                invalid_at(s, "invalid UTF-8");
            }
            // Each following byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and then
            // 0x20AC, the euro sign.
            cp = (cp << 6) | (b & 0x3F);
        }
        // Catches what the lead byte alone cannot show: E0 80 80 decodes to 0, below the minimum
        // 0x800 for three bytes, ED A0 80 is the surrogate 0xD800, and F4 90 80 80 is 0x110000.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            invalid_at(s, "invalid UTF-8");
        }
        s += extra + 1;
        return cp;
    }

    // The closing quote of a string whose text begins at `from`.
    const char* closing_quote(const char* from) {
        const char* q = from;
        while (true) {
            q = static_cast<const char*>(std::memchr(q, '"', static_cast<size_t>(end_ - q)));
            if (!q) {
                invalid_at(end_, "unterminated string");
            }
            // Counts the backslashes directly before the quote. An even number means they escape
            // each other and the quote closes the string, as in a\\"; an odd number, as in a\",
            // means the quote is escaped and the search goes on. The count stops at `from` so that
            // it cannot run into earlier text.
            const char* b = q;
            while (b > from && b[-1] == '\\') {
                --b;
            }
            if ((q - b) % 2 == 0) {
                return q;
            }
            ++q;
        }
    }

    // Flags for scan(). Neither set means plain ASCII without escapes, which can be converted as
    // Latin-1 without any further check.
    enum : unsigned { NON_ASCII = 1, BACKSLASH = 2 };

    // Which of non-ASCII bytes and backslashes occur in [from, to), eight bytes at a time.
    static unsigned scan(const char* from, const char* to) {
        constexpr quint64 HIGH = 0x8080808080808080ULL;
        constexpr quint64 ONES = 0x0101010101010101ULL;
        constexpr quint64 BACKSLASHES = 0x5C5C5C5C5C5C5C5CULL;
        unsigned flags = 0;
        const char* s = from;
        for (; to - s >= 8 && flags != (NON_ASCII | BACKSLASH); s += 8) {
            quint64 w;
            // Copied rather than read through a cast pointer, because s need not be aligned for an
            // eight-byte value.
            std::memcpy(&w, s, 8);
            if (w & HIGH) {
                flags |= NON_ASCII;
            }
            // A backslash becomes a zero byte in x. Subtracting one from each byte sets the top
            // bit of a zero byte, and ~x masks out bytes that had that bit already, so the result
            // is nonzero exactly when some byte is zero.
            const quint64 x = w ^ BACKSLASHES;
            if ((x - ONES) & ~x & HIGH) {
                flags |= BACKSLASH;
            }
        }
        // Takes the last bytes, fewer than eight, one at a time, as a full word would reach past
        // the end of the text.
        for (; s < to; ++s) {
            if (static_cast<unsigned char>(*s) >= 0x80) {
                flags |= NON_ASCII;
            } else if (*s == '\\') {
                flags |= BACKSLASH;
            }
        }
        return flags;
    }

    // Reads exactly four hex digits, upper or lower case: "00e9" gives 0xE9. The end passed in is
    // that of the string, so digits cannot be taken from behind the closing quote. The caller
    // moves on by four itself.
    char16_t hex4(const char* s, const char* to) {
        if (to - s < 4) {
            invalid_at(s, "invalid escape sequence");
        }
        unsigned int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s[i];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= static_cast<unsigned int>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                v |= static_cast<unsigned int>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                v |= static_cast<unsigned int>(c - 'A' + 10);
            } else {
                invalid_at(s, "invalid escape sequence");
            }
        }
        return static_cast<char16_t>(v);
    }

    // Copies the text of [s, to), which holds no backslash, to d as UTF-16; ASCII goes
    // eight bytes at a time.
    void copy_run(const char* s, const char* to, char16_t*& d) {
        constexpr quint64 HIGH = 0x8080808080808080ULL;
        while (s < to) {
            if (to - s >= 8) {
                quint64 w;
                std::memcpy(&w, s, 8);
                // One byte with its top bit set sends the word to the single-step path below;
                // after each step the next eight bytes are tried again, so the fast path resumes
                // soon after an accented letter.
                if (!(w & HIGH)) {
                    for (int k = 0; k < 8; ++k) {
                        d[k] = static_cast<unsigned char>(s[k]);
                    }
                    d += 8;
                    s += 8;
                    continue;
                }
            }
            const auto c = static_cast<unsigned char>(*s);
            if (c < 0x80) {
                *d++ = c;  // raw control characters too, as Qt's reader takes them
                ++s;
                continue;
            }
            // Moves s past the whole sequence and throws on invalid bytes, so this copy is also
            // the UTF-8 check for strings with escapes.
            const char32_t cp = utf8_sequence(s, to);
            if (cp >= 0x10000) {
                *d++ = QChar::highSurrogate(cp);
                *d++ = QChar::lowSurrogate(cp);
            } else {
                *d++ = static_cast<char16_t>(cp);
            }
        }
    }

    // The text of [from, to) with its escapes; UTF-16 never needs more units than bytes.
    QString unescaped(const char* from, const char* to) {
        QString out(static_cast<qsizetype>(to - from), Qt::Uninitialized);
        auto* const first = reinterpret_cast<char16_t*>(out.data());
        char16_t* d = first;
        const char* s = from;
        while (s < to) {
            const auto* backslash =
                static_cast<const char*>(std::memchr(s, '\\', static_cast<size_t>(to - s)));
            const char* run_end = backslash ? backslash : to;
            copy_run(s, run_end, d);
            if (!backslash) {
                break;
            }
            s = backslash + 1;
            const char e = *s++;  // a backslash always has its partner before the quote
            switch (e) {
                case 'b':
                    *d++ = u'\b';
                    break;
                case 'f':
                    *d++ = u'\f';
                    break;
                case 'n':
                    *d++ = u'\n';
                    break;
                case 'r':
                    *d++ = u'\r';
                    break;
                case 't':
                    *d++ = u'\t';
                    break;
                case 'u':
                    // A lone surrogate stays a lone code unit, as Qt's reader keeps it.
                    *d++ = hex4(s, to);
                    // The two halves of an escaped surrogate pair arrive as two separate escapes
                    // and end up side by side, which is already their UTF-16 form.
                    s += 4;
                    break;
                default:
                    // Qt's reader takes any other escaped ASCII character as itself.
                    if (static_cast<unsigned char>(e) >= 0x80) {
                        invalid_at(s - 1, "invalid escape sequence");
                    }
                    *d++ = static_cast<char16_t>(e);
            }
        }
        out.truncate(d - first);
        return out;
    }

    // Needed before QString::fromUtf8, which puts replacement characters in place of invalid bytes
    // instead of failing; bad input would otherwise be changed silently.
    void check_utf8(const char* from, const char* to) {
        for (const char* s = from; s < to;) {
            if (static_cast<unsigned char>(*s) >= 0x80) {
                utf8_sequence(s, to);
            } else {
                ++s;
            }
        }
    }

    // A string value. `shared` allows a buffer shared with equal short texts.
    QString string(bool shared = false) {
        if (next() != '"') {
            invalid("expected a string");
        }
        const char* from = p_ + 1;
        const char* to = closing_quote(from);
        // One scan picks the cheapest conversion: escapes need the slow path, non-ASCII needs the
        // UTF-8 check, and the rest is taken as Latin-1.
        const unsigned flags = scan(from, to);
        const auto size = static_cast<qsizetype>(to - from);
        QString out;
        if (flags & BACKSLASH) {
            out = unescaped(from, to);
        } else {
            if (flags & NON_ASCII) {
                check_utf8(from, to);
            }
            // The key is the raw text in the document, so no string is built just to look it up.
            // The limit counts bytes, not characters: 20 two-byte letters still fit. Texts with
            // escapes took the other branch and are not shared.
            if (shared && size <= SHARED_TEXT_MAX) {
                const std::string_view key(from, static_cast<size_t>(size));
                auto it = shared_.find(key);
                if (it == shared_.end()) {
                    it = shared_
                             .emplace(key,
                                      flags ? QString::fromUtf8(from, size) : QString::fromLatin1(from, size))
                             .first;
                }
                // Copying a QString shares its buffer until one copy is changed, so repeated
                // labels cost one allocation together.
                out = it->second;
            } else {
                out = flags ? QString::fromUtf8(from, size) : QString::fromLatin1(from, size);
            }
        }
        // p_ moves only after the text has been converted, past the closing quote.
        p_ = to + 1;
        return out;
    }

    // A member name; the view is valid until the next name is read.
    std::string_view member_name() {
        if (next() != '"') {
            invalid("expected a member name");
        }
        const char* from = p_ + 1;
        const char* to = closing_quote(from);
        const unsigned flags = scan(from, to);
        if (flags & BACKSLASH) {
            // An escaped name is decoded, so it matches the same member as its plain spelling. The
            // buffer is reused for the next escaped name, which ends the life of the earlier view.
            name_utf8_ = unescaped(from, to).toUtf8();
            p_ = to + 1;
            return std::string_view(name_utf8_.constData(), static_cast<size_t>(name_utf8_.size()));
        }
        if (flags & NON_ASCII) {
            check_utf8(from, to);
        }
        p_ = to + 1;
        return std::string_view(from, static_cast<size_t>(to - from));
    }

    // --- structure

    // Calls member(name, depth) for each member of an object, with p_ at its value.
    template <typename Member>
    void object_members(int depth, Member&& member) {
        // The outermost value has depth 0 and each level inside adds one, so 1024 nested levels
        // pass and one more is refused. This bounds the recursion on the call stack.
        if (depth >= MAX_DEPTH) {
            invalid("nested too deeply");
        }
        expect('{', "expected an object");
        if (next() == '}') {
            ++p_;
            return;
        }
        while (true) {
            // After a comma a further name is required, so a trailing comma as in {"a":1,} is
            // refused here. Repeated names are not detected: the callback runs for each one.
            const std::string_view name = member_name();
            expect(':', "expected ':'");
            skip_blanks();
            member(name, depth + 1);
            const char c = next();
            ++p_;
            if (c == '}') {
                return;
            }
            if (c != ',') {
                // Steps back so that the offset in the message is that of the unexpected
                // character, or the end of the document when it was cut off.
                --p_;
                invalid("expected ',' or '}'");
            }
        }
    }

    // Calls element(depth) for each element of an array, with p_ at the element.
    template <typename Element>
    void array_elements(int depth, Element&& element) {
        if (depth >= MAX_DEPTH) {
            invalid("nested too deeply");
        }
        expect('[', "expected an array");
        if (next() == ']') {
            ++p_;
            return;
        }
        while (true) {
            skip_blanks();
            // The callback has to take exactly one value. After a trailing comma it meets the
            // closing bracket instead and refuses it, as no value starts that way.
            element(depth + 1);
            const char c = next();
            ++p_;
            if (c == ']') {
                return;
            }
            if (c != ',') {
                --p_;
                invalid("expected ',' or ']'");
            }
        }
    }

    // Expects p_ on the first letter, with blanks already passed. Only the word itself is
    // compared: in "truex" the x is left over and refused by the caller, which expects a comma or
    // a closing character.
    void literal(const char* word) {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) {
            invalid("invalid value");
        }
        p_ += n;
    }

    void digits() {
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
            ++p_;
        }
    }

    // The number grammar of Qt's reader (digits may be missing, as in "1." or ".5"),
    // then its conversion decides: what is not a finite double in range is refused.
    void number() {
        const char* from = p_;
        if (p_ != end_ && *p_ == '-') {
            ++p_;
        }
        // After a leading zero no more integer digits are taken, so for 01 the 1 is left over and
        // the caller refuses it.
        if (p_ != end_ && *p_ == '0') {
            ++p_;
        } else {
            digits();
        }
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            digits();
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            digits();
        }
        bool ok = false;
        // The bytes are wrapped without a copy, and only the success of the conversion counts. An
        // empty stretch, a lone minus or 1e999 fails here.
        QByteArray::fromRawData(from, static_cast<qsizetype>(p_ - from)).toDouble(&ok);
        if (!ok) {
            invalid("illegal number");
        }
    }

    // Checks and passes over any value.
    void skip_value(int depth) {
        switch (next()) {
            case '{':
                object_members(depth, [this](std::string_view, int d) { skip_value(d); });
                break;
            case '[':
                array_elements(depth, [this](int d) { skip_value(d); });
                break;
            case '"':
                // The text is built and dropped; the call is made for its checks and to move p_.
                string();
                break;
            case 't':
                literal("true");
                break;
            case 'f':
                literal("false");
                break;
            case 'n':
                literal("null");
                break;
            default:
                // Everything else lands here, the end of the document included; a character that
                // starts no number gives an empty stretch and is refused.
                number();
        }
    }

    // --- the cache's own structure

    AddressBookList address_books(int depth) {
        // Looking first gives a message about the cache's structure; array_elements would report
        // the same value as invalid JSON.
        if (next() != '[') {
            fail(QStringLiteral("addressbooks is not an array"));
        }
        AddressBookList books;
        array_elements(depth, [&](int d) { books.append(address_book(d)); });
        return books;
    }

    AddressBookRecord address_book(int depth) {
        if (next() != '{') {
            fail(QStringLiteral("address book is not an object"));
        }
        // The defaults stay for members that are absent: a book {} is named "Standard" and has an
        // empty href and no contacts.
        AddressBookRecord book(DEFAULT_BOOK_NAME, QString());
        object_members(depth, [&](std::string_view name, int d) {
            if (name == "name") {
                book.name = text("book name", true);
            } else if (name == "href") {
                book.href = text("book href");
            } else if (name == "contacts") {
                if (next() != '[') {
                    fail(QStringLiteral("contacts is not an array"));
                }
                // Collected in a local list and then assigned, so a second "contacts" member
                // replaces the first instead of adding to it.
                ContactList contacts;
                array_elements(d, [&](int e) { contacts.append(contact(e)); });
                book.contacts = std::move(contacts);
            } else {
                // Unlike in a contact, an unknown member of a book is checked and passed over.
                skip_value(d);
            }
        });
        return book;
    }

    static QString name_text(std::string_view name) {
        return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }

    // `what` names the value in an error.
    QString text(std::string_view what, bool shared = false) {
        if (next() != '"') {
            fail(QStringLiteral("%1 is not a text").arg(name_text(what)));
        }
        return string(shared);
    }

    // Short elements are shared, which suits group names that recur from contact to contact. An
    // empty array gives an empty list.
    QStringList texts(int depth, std::string_view what) {
        if (next() != '[') {
            fail(QStringLiteral("%1 is not an array").arg(name_text(what)));
        }
        QStringList out;
        array_elements(depth, [&](int) { out.append(text(what, true)); });
        return out;
    }

    LabelValueList entries(int depth, std::string_view what) {
        if (next() != '[') {
            fail(QStringLiteral("%1 is not an array").arg(name_text(what)));
        }
        LabelValueList out;
        array_elements(depth, [&](int d) {
            if (next() != '{') {
                fail(QStringLiteral("%1 is not an object").arg(name_text(what)));
            }
            // A fresh entry for each object: a missing label or value keeps its default, and {}
            // still adds an entry.
            LabelValue entry;
            object_members(d, [&](std::string_view name, int) {
                if (name == "label") {
                    entry.label = text(what, true);
                } else if (name == "value") {
                    entry.value = text(what);
                } else {
                    // An unknown member stops the whole load, as in a contact.
                    fail(QStringLiteral("unknown member \"%1\" in %2").arg(name_text(name), name_text(what)));
                }
            });
            out.append(std::move(entry));
        });
        return out;
    }

    // Returns a pointer into the static table, valid for the whole run, or null for an unknown
    // name.
    static const FieldName* field_of(std::string_view name) {
        for (const FieldName& f : FIELDS) {
            if (f.name == name) {
                return &f;
            }
        }
        return nullptr;
    }

    ContactPtr contact(int depth) {
        if (next() != '{') {
            fail(QStringLiteral("contact is not an object"));
        }
        // Members absent from the document keep the values make_contact gives them; no field is
        // required.
        auto record = make_contact();
        ContactRecord& c = *record;
        object_members(depth, [&](std::string_view name, int d) {
            const FieldName* f = field_of(name);
            if (!f) {
                // Skipping the member instead would lose its value, since the record has no place
                // for it.
                fail(QStringLiteral("unknown contact member \"%1\"").arg(name_text(name)));
            }
            // Taken from the table, not from the callback's view: entries() reads further member
            // names while it still uses `what` for errors, and an escaped one would overwrite the
            // buffer that view may point into.
            const std::string_view what = f->name;
            switch (f->field) {
                case Field::Uid:
                    c.uid = text(what);
                    break;
                case Field::Etag:
                    c.etag = text(what);
                    break;
                case Field::Href:
                    c.href = text(what);
                    break;
                case Field::AddressbookName:
                    c.addressbook_name = text(what, true);
                    break;
                case Field::DisplayName:
                    c.display_name = text(what);
                    break;
                case Field::FirstName:
                    c.first_name = text(what, true);
                    break;
                case Field::LastName:
                    c.last_name = text(what, true);
                    break;
                case Field::Organization:
                    c.organization = text(what, true);
                    break;
                case Field::Phones:
                    c.phones = entries(d, what);
                    break;
                case Field::Emails:
                    c.emails = entries(d, what);
                    break;
                case Field::Urls:
                    c.urls = entries(d, what);
                    break;
                case Field::Addresses:
                    c.addresses = entries(d, what);
                    break;
                case Field::Notes:
                    c.notes = text(what);
                    break;
                case Field::Birthday:
                    c.birthday = text(what);
                    break;
                case Field::Groups:
                    c.groups = texts(d, what);
                    break;
                case Field::RawVcard:
                    c.raw_vcard = text(what);
                    break;
                case Field::PhotoB64:
                    c.photo_b64 = text(what);
                    break;
                case Field::Rev:
                    c.rev = text(what);
                    break;
                case Field::IsGroup:
                    // The first letter picks the word and literal() checks the rest: 0 or null is
                    // reported as a wrong type, a broken word such as tru as invalid JSON.
                    if (next() == 't') {
                        literal("true");
                        c.is_group = true;
                    } else if (next() == 'f') {
                        literal("false");
                        c.is_group = false;
                    } else {
                        fail(QStringLiteral("is_group is not true or false"));
                    }
                    break;
                case Field::MemberUids:
                    c.member_uids = texts(d, what);
                    break;
                case Field::PhotoUri:
                    c.photo_uri = text(what);
                    break;
            }
        });
        return record;
    }
};

}  // namespace

AddressBookList parse_cache(const QByteArray& bytes) {
    // Without this check the mark would reach the value reader and be reported, misleadingly, as
    // an illegal number.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        fail(QStringLiteral("byte-order mark at the start"));
    }
    // The temporary reader lives until document() returns. The texts in the records are copies, so
    // the caller may free the bytes afterwards, as read_cache_file does.
    return DocumentReader(bytes).document();
}

}  // namespace quillon
