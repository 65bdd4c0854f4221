#include "carddav/dav_xml.h"

#include <QXmlStreamReader>

#include "model/constants.h"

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

std::unique_ptr<XmlElement> read_tree(QXmlStreamReader& reader) {
    reader.setNamespaceProcessing(true);
    NameCache names;
    std::unique_ptr<XmlElement> root;
    std::vector<XmlElement*> open;  // path from the root to the current element
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (static_cast<int>(open.size()) >= XML_MAX_DEPTH) {
                throw XmlError(
                    QStringLiteral("Ungültige XML-Antwort des Servers: mehr als %1 Ebenen verschachtelt")
                        .arg(XML_MAX_DEPTH));
            }
            auto element = std::make_unique<XmlElement>();
            element->ns = names.get(reader.namespaceUri());
            element->name = names.get(reader.name());
            XmlElement* raw = element.get();
            if (open.empty()) {
                root = std::move(element);
            } else {
                open.back()->children.push_back(std::move(element));
            }
            open.push_back(raw);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!open.empty()) {
                open.pop_back();
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (!open.empty() && open.back()->children.empty()) {
                open.back()->text += reader.text();
            }
        }
    }
    // Data handed over with addData() ends in a "premature end" error even after a complete
    // document; only an unfinished root is a real error then.
    const bool complete = root && open.empty();
    if (reader.hasError() && !(complete && reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)) {
        throw XmlError(QStringLiteral("Ungültige XML-Antwort des Servers: %1 (Zeile %2, Spalte %3)")
                           .arg(reader.errorString())
                           .arg(reader.lineNumber())
                           .arg(reader.columnNumber()));
    }
    if (!root) {
        throw XmlError(QStringLiteral("Ungültige XML-Antwort des Servers: kein Wurzelelement"));
    }
    return root;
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

}  // namespace quillon
