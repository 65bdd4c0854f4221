#pragma once

#include <QByteArray>
#include <QString>

class QXmlStreamReader;

// Decoding of server answers into text.
namespace quillon {

// The charset parameter of a Content-Type value, surrounding quotes removed, "" when none.
QString content_type_charset(const QString& content_type);

// The media type of a Content-Type value in lower case ("text/xml"), "" when none.
QString content_media_type(const QString& content_type);

// True for text/xml, application/xml and any "+xml" type.
bool is_xml_media_type(const QString& media_type);

// True when the bytes are valid UTF-8 (an empty array is).
bool is_valid_utf8(const QByteArray& bytes);

// The response text of a body:
// - a charset named in the Content-Type: that charset (UTF-8 when the decoder does not know it);
// - otherwise, XML types: by XML's own rules (byte order mark, encoding declaration, else UTF-8);
// - otherwise: UTF-8 when the bytes are valid UTF-8, else ISO-8859-1.
// Bytes that do not decode become U+FFFD; a leading byte order mark is dropped; "" for no body.
QString decode_response_text(const QByteArray& body, const QString& content_type);

// The encoding XML's own rules give the bytes: a byte order mark, else the declaration's
// encoding="...", else "UTF-8".
QString xml_detected_encoding(const QByteArray& body);

// Hands an answer to an XML reader: the raw bytes when the Content-Type names no charset (the
// reader honours byte order mark and declaration), else the text decoded as decode_response_text does.
void add_xml_data(QXmlStreamReader& reader, const QByteArray& body, const QString& content_type);

}  // namespace quillon
