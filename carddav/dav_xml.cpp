#include "carddav/dav_xml.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <optional>

#include "carddav/carddav_constants.h"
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

    // Reads what the reader holds. A "premature end" only means that more data is to come.
    void pump(QXmlStreamReader& reader) {
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (static_cast<int>(open_.size()) >= XML_MAX_DEPTH) {
                    throw XmlError(
                        QStringLiteral("Ungültige XML-Antwort des Servers: mehr als %1 Ebenen verschachtelt")
                            .arg(XML_MAX_DEPTH));
                }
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
                    open_.back()->text += reader.text();
                }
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
            throw XmlError(QStringLiteral("Ungültige XML-Antwort des Servers: kein Wurzelelement"));
        }
        return std::move(root_);
    }

  private:
    [[noreturn]] static void fail(const QXmlStreamReader& reader) {
        throw XmlError(QStringLiteral("Ungültige XML-Antwort des Servers: %1 (Zeile %2, Spalte %3)")
                           .arg(reader.errorString())
                           .arg(reader.lineNumber())
                           .arg(reader.columnNumber()));
    }

    NameCache names_;
    std::unique_ptr<XmlElement> root_;
    std::vector<XmlElement*> open_;  // path from the root to the current element
};

std::unique_ptr<XmlElement> read_tree(QXmlStreamReader& reader) {
    reader.setNamespaceProcessing(true);
    TreeState state;
    return state.result(reader);
}

}  // namespace

std::unique_ptr<XmlElement> parse_xml(const QByteArray& bytes) {
    QXmlStreamReader reader(bytes);
    return read_tree(reader);
}

std::unique_ptr<XmlElement> parse_xml(QXmlStreamReader& reader) {
    return read_tree(reader);
}

std::unique_ptr<XmlElement> parse_xml_text(const QString& text) {
    QXmlStreamReader reader(text);
    return read_tree(reader);
}

struct XmlTreeBuilder::State {
    QXmlStreamReader reader;
    TreeState tree;
    std::optional<QStringDecoder> decoder;  // set when the Content-Type names a charset
    bool utf8 = false;                      // that charset is UTF-8
    QByteArray held;                        // UTF-8: the start of a character cut by the piece's end
    Utf8FoldJoiner folds;                   // UTF-8: a card's fold inside a character, joined
    std::optional<bool> join_folds;         // the answer is UTF-8 (known from its first piece)
    bool started = false;                   // some text has been handed to the reader

    void add_text(QString text) {
        if (!started && text.startsWith(QChar(0xFEFF))) {
            text.remove(0, 1);
        }
        if (!text.isEmpty()) {
            started = true;
            reader.addData(text);
        }
    }
};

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

XmlTreeBuilder::XmlTreeBuilder(const QString& content_type) : d_(std::make_unique<State>()) {
    d_->reader.setNamespaceProcessing(true);
    const QString charset = content_type_charset(content_type);
    if (!charset.isEmpty()) {
        // As decode_response_text: a charset the decoder does not know falls back to UTF-8.
        QStringDecoder named(charset.toLatin1().constData());
        const auto known = QStringConverter::encodingForName(charset.toLatin1().constData());
        d_->utf8 = !named.isValid() || (known && *known == QStringConverter::Utf8);
        d_->decoder.emplace(named.isValid() ? std::move(named) : QStringDecoder(QStringDecoder::Utf8));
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
    if (!d_->join_folds) {
        d_->join_folds = d_->decoder ? d_->utf8
                                     : xml_detected_encoding(QByteArray(data, n))
                                               .compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
    }
    if (!*d_->join_folds) {
        if (!d_->decoder) {
            d_->reader.addData(QByteArray(data, n));
        } else {
            d_->add_text(d_->decoder->decode(QByteArrayView(data, n)));
        }
    } else if (!d_->decoder) {
        d_->reader.addData(d_->folds.feed(QByteArrayView(data, n)));
    } else if (d_->utf8) {
        QByteArray piece = std::move(d_->held);
        piece.append(d_->folds.feed(QByteArrayView(data, n)));
        const qsizetype tail = cut_utf8_tail(piece.constData(), piece.size());
        d_->held = piece.right(tail);
        piece.chop(tail);
        d_->add_text(d_->decoder->decode(piece));
    } else {
        // The decoder keeps a character cut between two pieces until the next one.
        d_->add_text(d_->decoder->decode(QByteArrayView(data, n)));
    }
    d_->tree.pump(d_->reader);
}

std::unique_ptr<XmlElement> XmlTreeBuilder::finish() {
    const QByteArray folded_tail = d_->folds.finish();
    if (!d_->decoder) {
        d_->reader.addData(folded_tail);
    } else {
        d_->held.append(folded_tail);
    }
    if (!d_->held.isEmpty()) {
        // A cut character at the very end: as the decoder treats it in a whole answer.
        d_->add_text(d_->decoder->decode(d_->held));
        d_->held.clear();
    }
    return d_->tree.result(d_->reader);
}

}  // namespace quillon
