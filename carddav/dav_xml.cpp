#include "carddav/dav_xml.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <optional>

#include "carddav/carddav_constants.h"
#include "carddav/carddav_errors.h"
#include "carddav/carddav_settings.h"
#include "carddav/client_texts.h"
#include "carddav/response_text.h"
#include "model/vcard_resave.h"

namespace quillon {

XmlError::XmlError(const QString& message) : std::runtime_error(message.toStdString()) {}

const QString& DAV_NS() {
    static const QString ns = NS.value(QStringLiteral("d"));
    return ns;
}

const QString& CARD_NS() {
    static const QString ns = NS.value(QStringLiteral("card"));
    return ns;
}

const XmlElement* XmlElement::child(const QString& ns_uri, const QString& local) const {
    for (const auto& c : children) {
        if (c->is(ns_uri, local)) {
            return c.get();
        }
    }
    return nullptr;
}

const XmlElement* XmlElement::find(const QString& ns_uri, const QString& local) const {
    for (const auto& c : children) {
        if (c->is(ns_uri, local)) {
            return c.get();
        }
        if (const XmlElement* below = c->find(ns_uri, local)) {
            return below;
        }
    }
    return nullptr;
}

namespace {

// Answers repeat a handful of element names thousands of times: one shared copy of each
// spares an allocation per element.
class NameCache {
  public:
    QString get(QStringView view) {
        for (const QString& s : names_) {
            if (s == view) {
                return s;
            }
        }
        if (names_.size() >= 64) {
            return view.toString();  // an odd document with many names: no quadratic search
        }
        names_.append(view.toString());
        return names_.last();
    }

  private:
    QList<QString> names_;
};

// The tree under construction, fed by one reader that may get its data in pieces.
class TreeState {
  public:
    std::function<void(const XmlElement&)> on_child;
    // What the tree may hold (element records and their text), and the URL named when it is past.
    qint64 limit = 0;
    QString source;

    // Reads what the reader holds. A "premature end" only means that more data is to come.
    void pump(QXmlStreamReader& reader) {
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (static_cast<int>(open_.size()) >= XML_MAX_DEPTH) {
                    throw XmlError(
                        client_text(
                            QStringLiteral(
                                "Ungültige XML-Antwort des Servers: mehr als %1 Ebenen verschachtelt"),
                            QStringLiteral(
                                "Invalid XML answer from the server: nested more than %1 levels deep"))
                            .arg(XML_MAX_DEPTH));
                }
                charge(ELEMENT_COST);
                auto element = std::make_unique<XmlElement>();
                element->ns = names_.get(reader.namespaceUri());
                element->name = names_.get(reader.name());
                XmlElement* raw = element.get();
                if (open_.empty()) {
                    root_ = std::move(element);
                } else {
                    open_.back()->children.push_back(std::move(element));
                }
                open_.push_back(raw);
            } else if (token == QXmlStreamReader::EndElement) {
                if (!open_.empty()) {
                    const XmlElement* done = open_.back();
                    open_.pop_back();
                    if (open_.size() == 1 && on_child) {
                        on_child(*done);
                    }
                }
            } else if (token == QXmlStreamReader::Characters) {
                if (!open_.empty() && open_.back()->children.empty()) {
                    charge(2 * reader.text().size());
                    open_.back()->text += reader.text();
                }
            } else if (token == QXmlStreamReader::DTD) {
                // A server answer never needs one; its entities could grow a small answer into
                // gigabytes.
                throw XmlError(client_text(
                    QStringLiteral("Ungültige XML-Antwort des Servers: DOCTYPE ist nicht erlaubt"),
                    QStringLiteral("Invalid XML answer from the server: a DOCTYPE is not allowed")));
            } else if (token == QXmlStreamReader::Invalid) {
                if (reader.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
                    fail(reader);
                }
                return;
            }
        }
    }

    // The whole document has been handed over: its tree, or XmlError.
    std::unique_ptr<XmlElement> result(QXmlStreamReader& reader) {
        pump(reader);
        // Data handed over with addData() ends in a "premature end" error even after a complete
        // document; only an unfinished root is a real error then.
        const bool complete = root_ && open_.empty();
        if (reader.hasError() &&
            !(complete && reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)) {
            fail(reader);
        }
        if (!root_) {
            throw XmlError(
                client_text(QStringLiteral("Ungültige XML-Antwort des Servers: kein Wurzelelement"),
                            QStringLiteral("Invalid XML answer from the server: no root element")));
        }
        return std::move(root_);
    }

  private:
    // Rough memory of one element record (the record, its pointer, the list it sits in).
    static constexpr qint64 ELEMENT_COST = 160;

    void charge(qint64 bytes) {
        built_ += bytes;
        const qint64 cap = limit > 0 ? limit : max_answer_bytes();
        if (built_ > cap) {
            throw answer_too_large_error(source, cap);
        }
    }

    [[noreturn]] static void fail(const QXmlStreamReader& reader) {
        throw XmlError(
            client_text(QStringLiteral("Ungültige XML-Antwort des Servers: %1 (Zeile %2, Spalte %3)"),
                        QStringLiteral("Invalid XML answer from the server: %1 (line %2, column %3)"))
                .arg(reader.errorString())
                .arg(reader.lineNumber())
                .arg(reader.columnNumber()));
    }

    NameCache names_;
    std::unique_ptr<XmlElement> root_;
    std::vector<XmlElement*> open_;  // path from the root to the current element
    qint64 built_ = 0;
};

std::unique_ptr<XmlElement> read_tree(QXmlStreamReader& reader) {
    reader.setNamespaceProcessing(true);
    TreeState state;
    return state.result(reader);
}

bool xml_char_allowed(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// A character reference "&#...;" at text[i]: its code point and length; length 0 when text[i] starts
// none (or a malformed one, which the reader then reports); -1 when it may go on past the end.
struct CharRef {
    qsizetype length = 0;
    char32_t code = 0;
};

CharRef char_ref_at(QStringView text, qsizetype i) {
    constexpr qsizetype MAX_REF = 12;  // "&#x" + six digits + ";" with room for leading zeros
    const qsizetype n = text.size();
    if (i + 1 >= n) {
        return {-1, 0};
    }
    if (text[i + 1] != u'#') {
        return {};
    }
    qsizetype j = i + 2;
    const bool hex = j < n && (text[j] == u'x' || text[j] == u'X');
    if (hex) {
        ++j;
    }
    const qsizetype digits_from = j;
    char32_t code = 0;
    while (j < n && j - i < MAX_REF) {
        const char16_t u = text[j].unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9') {
            digit = u - u'0';
        } else if (hex && u >= u'a' && u <= u'f') {
            digit = u - u'a' + 10;
        } else if (hex && u >= u'A' && u <= u'F') {
            digit = u - u'A' + 10;
        }
        if (digit < 0) {
            break;
        }
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        ++j;
    }
    if (j == n && j - i < MAX_REF) {
        return {-1, 0};
    }
    if (j == digits_from || j >= n || text[j] != u';' || code > 0x10FFFF) {
        return {};
    }
    return {j + 1 - i, code};
}

}  // namespace

// Servers echo what a card holds: a control character typed into another client arrives raw or as
// a character reference that XML 1.0 forbids, and the reader would refuse the whole answer (and
// every later synchronisation). Such characters are dropped; a surrogate pair written as two
// references becomes the one character it means. CDATA sections are copied as they are, their
// forbidden characters aside.
struct XmlLenientFilter {
    // Neither a mark the filter looks at nor a character it may drop.
    static bool is_plain(char16_t u) {
        if (u < 0x20) {
            return u == 0x9 || u == 0xA || u == 0xD;
        }
        return u != u'&' && u != u'<' && u != u']' && (u < 0xD800 || u > 0xDFFF) && u < 0xFFFE;
    }

    QString held;  // the end of a piece that may be the start of a reference or section mark
    bool in_cdata = false;

    QString take(QStringView piece, bool last) {
        static const QString cdata_open = QStringLiteral("<![CDATA[");
        static const QString cdata_close = QStringLiteral("]]>");
        QString text = held;
        text += piece;
        held.clear();
        QString out;
        out.reserve(text.size());
        const qsizetype n = text.size();
        const QStringView view(text);
        // The rest of the text from i is cut too short to tell what it is.
        auto hold_from = [&](qsizetype i) { held = text.mid(i); };
        auto is_cut_prefix = [&](qsizetype i, const QString& mark) {
            return !last && n - i < mark.size() && QStringView(mark).startsWith(view.mid(i));
        };
        for (qsizetype i = 0; i < n; ++i) {
            // Nearly all of an answer is plain text: copied in runs.
            qsizetype run = i;
            while (run < n && is_plain(view[run].unicode())) {
                ++run;
            }
            if (run > i) {
                out += view.mid(i, run - i);
                i = run - 1;
                continue;
            }
            const QChar c = view[i];
            const char16_t u = c.unicode();
            if (in_cdata) {
                if (u == u']') {
                    if (is_cut_prefix(i, cdata_close)) {
                        hold_from(i);
                        break;
                    }
                    if (view.mid(i).startsWith(cdata_close)) {
                        out += cdata_close;
                        i += cdata_close.size() - 1;
                        in_cdata = false;
                        continue;
                    }
                }
            } else if (u == u'<') {
                if (is_cut_prefix(i, cdata_open)) {
                    hold_from(i);
                    break;
                }
                if (view.mid(i).startsWith(cdata_open)) {
                    out += cdata_open;
                    i += cdata_open.size() - 1;
                    in_cdata = true;
                    continue;
                }
            } else if (u == u'&') {
                const CharRef ref = char_ref_at(view, i);
                if (ref.length < 0 && !last) {
                    hold_from(i);
                    break;
                }
                if (ref.length > 0) {
                    if (xml_char_allowed(ref.code)) {
                        out += view.mid(i, ref.length);
                    } else if (ref.code >= 0xD800 && ref.code <= 0xDBFF) {
                        const qsizetype next = i + ref.length;
                        const CharRef low =
                            next < n && view[next] == u'&' ? char_ref_at(view, next) : CharRef{};
                        if ((next == n || low.length < 0) && !last) {
                            hold_from(i);
                            break;
                        }
                        if (low.length > 0 && low.code >= 0xDC00 && low.code <= 0xDFFF) {
                            const char32_t joined =
                                0x10000 + ((ref.code - 0xD800) << 10) + (low.code - 0xDC00);
                            out += QStringLiteral("&#x") + QString::number(joined, 16) + QLatin1Char(';');
                            i = next + low.length - 1;
                            continue;
                        }
                    }
                    i += ref.length - 1;
                    continue;
                }
            }
            if (c.isHighSurrogate() && i + 1 < n && view[i + 1].isLowSurrogate()) {
                out += c;
                out += view[i + 1];
                ++i;
            } else if (!c.isSurrogate() && xml_char_allowed(u)) {
                out += c;
            }
        }
        return out;
    }
};

std::unique_ptr<XmlElement> parse_xml(const QByteArray& bytes) {
    XmlTreeBuilder builder;
    builder.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return builder.finish();
}

std::unique_ptr<XmlElement> parse_xml(QXmlStreamReader& reader) {
    return read_tree(reader);
}

namespace {

// Bytes at the end of a UTF-8 piece that begin a character whose other bytes are still to come.
// Qt 6.4's decoder mishandles such a cut when the character then turns out broken (it drops the
// byte after it), so pieces go to it only whole.
qsizetype cut_utf8_tail(const char* data, qsizetype size) {
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(data[size - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: the lead is further back
        }
        const qsizetype need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

}  // namespace

struct XmlTreeBuilder::State {
    QXmlStreamReader reader;
    TreeState tree;
    std::optional<QStringDecoder> decoder;  // from the Content-Type's charset, else from the first bytes
    bool utf8 = false;                      // that charset is UTF-8
    QByteArray held;                        // UTF-8: the start of a character cut by the piece's end
    QByteArray first;                       // no charset named: the bytes before the encoding is known
    bool started = false;                   // some text has been handed to the reader
    XmlLenientFilter filter;
    Utf8FoldJoiner folds;  // UTF-8: a card's fold inside a character, joined as bytes

    void add_text(QString text, bool last = false) {
        if (!started && text.startsWith(QChar(0xFEFF))) {
            text.remove(0, 1);
        }
        text = filter.take(text, last);
        if (!text.isEmpty()) {
            started = true;
            reader.addData(text);
        }
    }

    void use_charset(const QString& charset) {
        // As decode_response_text: a charset the decoder does not know falls back to UTF-8.
        QStringDecoder named(charset.toLatin1().constData());
        const auto known = QStringConverter::encodingForName(charset.toLatin1().constData());
        utf8 = !named.isValid() || (known && *known == QStringConverter::Utf8);
        decoder.emplace(named.isValid() ? std::move(named) : QStringDecoder(QStringDecoder::Utf8));
    }

    void decode(const char* data, qsizetype n) {
        if (utf8) {
            QByteArray piece = std::move(held);
            piece.append(folds.feed(QByteArrayView(data, n)));
            const qsizetype tail = cut_utf8_tail(piece.constData(), piece.size());
            held = piece.right(tail);
            piece.chop(tail);
            add_text(decoder->decode(piece));
        } else {
            // The decoder keeps a character cut between two pieces until the next one.
            add_text(decoder->decode(QByteArrayView(data, n)));
        }
    }
};

XmlTreeBuilder::XmlTreeBuilder(const QString& content_type, const QString& source, qint64 limit)
    : d_(std::make_unique<State>()) {
    d_->reader.setNamespaceProcessing(true);
    d_->tree.source = source;
    d_->tree.limit = limit;
    const QString charset = content_type_charset(content_type);
    if (!charset.isEmpty()) {
        d_->use_charset(charset);
    }
}

XmlTreeBuilder::~XmlTreeBuilder() = default;

void XmlTreeBuilder::set_on_child(std::function<void(const XmlElement&)> on_child) {
    d_->tree.on_child = std::move(on_child);
}

void XmlTreeBuilder::feed(const char* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    const auto n = static_cast<qsizetype>(size);
    if (!d_->decoder) {
        // XML's own rules pick the encoding (byte order mark, declaration, else UTF-8): the
        // declaration must be whole before the bytes are decoded.
        d_->first.append(data, n);
        if (d_->first.size() < 512 && !d_->first.contains("?>")) {
            return;
        }
        d_->use_charset(xml_detected_encoding(d_->first));
        const QByteArray first = std::move(d_->first);
        d_->first.clear();
        d_->decode(first.constData(), first.size());
    } else {
        d_->decode(data, n);
    }
    d_->tree.pump(d_->reader);
}

std::unique_ptr<XmlElement> XmlTreeBuilder::finish() {
    if (!d_->decoder) {
        d_->use_charset(xml_detected_encoding(d_->first));
        const QByteArray first = std::move(d_->first);
        d_->first.clear();
        d_->decode(first.constData(), first.size());
    }
    if (d_->utf8) {
        d_->held.append(d_->folds.finish());
    }
    // A cut character at the very end: as the decoder treats it in a whole answer.
    d_->add_text(d_->held.isEmpty() ? QString() : d_->decoder->decode(d_->held), true);
    d_->held.clear();
    return d_->tree.result(d_->reader);
}

}  // namespace quillon
