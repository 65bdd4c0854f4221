#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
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
// declaration, else UTF-8). Throws XmlError.
// Characters that XML 1.0 forbids (C0 controls but TAB, LF and CR; U+FFFE, U+FFFF; lone
// surrogates, also as character references) are dropped before the reading; a DOCTYPE is refused.
// The tree's records and text are limited by max_answer_bytes() (carddav_settings.h): past it,
// TransportError TooLarge. parse_xml(QXmlStreamReader&) reads the reader's data as it is.
std::unique_ptr<XmlElement> parse_xml(const QByteArray& bytes);
// Reads the whole document that has been handed to the reader.
std::unique_ptr<XmlElement> parse_xml(QXmlStreamReader& reader);

// Builds the tree of a document handed over in pieces while they arrive (an HTTP answer's body).
// The bytes follow XML's own rules (BOM, encoding declaration, else UTF-8) unless the Content-Type
// names a charset, which then decodes them. The same tree, the same leniency and the same errors
// as parse_xml.
class XmlTreeBuilder final {
  public:
    // source: the URL named when the tree grows past limit (0: max_answer_bytes()).
    explicit XmlTreeBuilder(const QString& content_type = QString(), const QString& source = QString(),
                            qint64 limit = 0);
    ~XmlTreeBuilder();
    XmlTreeBuilder(const XmlTreeBuilder&) = delete;
    XmlTreeBuilder& operator=(const XmlTreeBuilder&) = delete;

    // Called on the feeding thread for every element directly below the root as soon as it is
    // complete. The element stays in the tree and is never changed again: other threads may read
    // it while the feeding goes on, until the tree goes.
    void set_on_child(std::function<void(const XmlElement&)> on_child);
    // The next piece of the document. Throws XmlError as soon as the document cannot be well-formed.
    void feed(const char* data, std::size_t size);
    // Everything has been fed: the tree, or XmlError (also for a cut-off document).
    std::unique_ptr<XmlElement> finish();

  private:
    struct State;
    std::unique_ptr<State> d_;
};

// The namespace URIs of NS, spelled once for the element paths.
const QString& DAV_NS();
const QString& CARD_NS();

}  // namespace quillon
