#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class QXmlStreamReader;

// A small element tree of a server's XML answer, matched by namespace URI and
// local name (never by the prefix the server happened to write).
namespace quillon {

// An answer that is not well-formed XML (an empty body included).
class XmlError final : public std::runtime_error {
  public:
    explicit XmlError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

struct XmlElement {
    QString ns;    // namespace URI, "" for none
    QString name;  // local name
    // Character data directly inside the element before its first child element
    // (entities replaced, CDATA as text, line ends normalised by the XML rules).
    QString text;
    std::vector<std::unique_ptr<XmlElement>> children;

    bool is(const QString& ns_uri, const QString& local) const { return ns == ns_uri && name == local; }
    // First direct child with this name, or null.
    const XmlElement* child(const QString& ns_uri, const QString& local) const;
    // First element with this name anywhere below (document order), or null.
    const XmlElement* find(const QString& ns_uri, const QString& local) const;
};

// Deeper documents are refused: no server answer nests this far, and the limit keeps
// recursion over the tree bounded.
inline constexpr int XML_MAX_DEPTH = 256;

// Parses a whole document. Bytes are decoded by XML's own rules (BOM, encoding
// declaration, else UTF-8); text is taken as already decoded. Throws XmlError.
std::unique_ptr<XmlElement> parse_xml(const QByteArray& bytes);
std::unique_ptr<XmlElement> parse_xml_text(const QString& text);
// Reads the whole document that has been handed to the reader.
std::unique_ptr<XmlElement> parse_xml(QXmlStreamReader& reader);

// The namespace URIs of NS, spelled once for the element paths.
const QString& DAV_NS();
const QString& CARD_NS();

}  // namespace quillon
