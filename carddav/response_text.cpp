/*
 * Turns the raw bytes of a response into text, or feeds them to an XML reader, by settling on a
 * character encoding first. A charset named in the Content-Type comes first; without one, XML
 * bodies are judged by their own opening bytes, and in decode_response_text other bodies are tried
 * as UTF-8 and then as ISO-8859-1. The functions share no state: each works only on its arguments,
 * so they can be called in any order.
 */
#include "carddav/response_text.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include "model/vcard_resave.h"

namespace quillon {

namespace {

// The size check keeps a lone quote character from counting as both the opening and the closing
// one.
QString unquote(QString v) {
    v = v.trimmed();
    if (v.size() >= 2 &&
        ((v.startsWith(u'"') && v.endsWith(u'"')) || (v.startsWith(u'\'') && v.endsWith(u'\''))))
        v = v.mid(1, v.size() - 2).trimmed();
    return v;
}

// A decoder for a charset name, invalid when unknown.
QStringDecoder decoder_for(const QString& name) {
    if (name.isEmpty())
        return QStringDecoder();
    return QStringDecoder(name.toLatin1().constData());
}

// The decoder comes by reference so that the caller can still ask it for errors afterwards.
QString decode_with(QStringDecoder& dec, const QByteArray& body) {
    QString text = dec.decode(body);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

}  // namespace

// The first charset parameter wins, its name compared without regard to case: 'text/xml;
// Charset="ISO-8859-1"' gives ISO-8859-1. An empty value looks the same to callers as no charset.
QString content_type_charset(const QString& content_type) {
    const QStringList parts = content_type.split(u';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString p = parts.at(i).trimmed();
        const qsizetype eq = p.indexOf(u'=');
        if (eq < 0)
            continue;
        if (p.left(eq).trimmed().compare(u"charset", Qt::CaseInsensitive) == 0)
            return unquote(p.mid(eq + 1));
    }
    return QString();
}

QString content_media_type(const QString& content_type) {
    return content_type.section(u';', 0, 0).trimmed().toLower();
}

// Compares case-sensitively, so it expects the lower-case form that content_media_type gives.
bool is_xml_media_type(const QString& media_type) {
    return media_type == u"text/xml" || media_type == u"application/xml" || media_type.endsWith(u"+xml");
}

bool is_valid_utf8(const QByteArray& bytes) {
    QStringDecoder dec(QStringDecoder::Utf8);
    // decode() works lazily; the conversion to QString runs it, and only then does hasError() mean
    // anything.
    const QString s = dec.decode(bytes);
    Q_UNUSED(s);
    return !dec.hasError();
}

QString xml_detected_encoding(const QByteArray& body) {
    if (body.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    // The explicit length matters: without it the array would end at the first zero byte, here
    // leaving an empty prefix that matches every body.
    if (body.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
        return QStringLiteral("UTF-32BE");
    // Must come before the UTF-16LE test, whose mark FF FE is also the start of this one.
    if (body.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)))
        return QStringLiteral("UTF-32LE");
    if (body.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16BE");
    if (body.startsWith("\xFF\xFE"))
        return QStringLiteral("UTF-16LE");
    // BOM-less UTF-16: "<?" as two-byte units.
    if (body.startsWith(QByteArray("\x00<\x00?", 4)))
        return QStringLiteral("UTF-16BE");
    if (body.startsWith(QByteArray("<\x00?\x00", 4)))
        return QStringLiteral("UTF-16LE");
    if (body.startsWith("<?xml")) {
        const qsizetype end = body.indexOf("?>");
        // Without a closing "?>" only the first 200 bytes are searched.
        const QByteArray decl = body.left(end < 0 ? qMin<qsizetype>(body.size(), 200) : end);
        const qsizetype at = decl.indexOf("encoding");
        if (at >= 0) {
            // Steps over the 8 letters of "encoding"; blanks are allowed on both sides of the "=".
            qsizetype i = at + 8;
            while (i < decl.size() &&
                   (decl.at(i) == ' ' || decl.at(i) == '\t' || decl.at(i) == '\r' || decl.at(i) == '\n'))
                ++i;
            if (i < decl.size() && decl.at(i) == '=') {
                ++i;
                while (i < decl.size() &&
                       (decl.at(i) == ' ' || decl.at(i) == '\t' || decl.at(i) == '\r' || decl.at(i) == '\n'))
                    ++i;
                if (i < decl.size() && (decl.at(i) == '"' || decl.at(i) == '\'')) {
                    const char q = decl.at(i);
                    // Stays -1 when the quote never closes, and the result is then UTF-8. A name
                    // found here is returned as written, known or not.
                    const qsizetype close = decl.indexOf(q, i + 1);
                    if (close > i)
                        return QString::fromLatin1(decl.mid(i + 1, close - i - 1));
                }
            }
        }
    }
    return QStringLiteral("UTF-8");
}

QString decode_response_text(const QByteArray& raw_body, const QString& content_type) {
    if (raw_body.isEmpty())
        return QString();
    // A card folded inside a multi-byte character is joined as bytes, before decoding.
    const QString media = content_media_type(content_type);
    const QByteArray body =
        media == u"text/vcard" || media == u"text/x-vcard" ? _join_folds_inside_utf8(raw_body) : raw_body;
    const QString charset = content_type_charset(content_type);
    if (!charset.isEmpty()) {
        // A named charset that the decoder does not know falls back to UTF-8.
        QStringDecoder named = decoder_for(charset);
        if (!named.isValid())
            named = QStringDecoder(QStringDecoder::Utf8);
        return decode_with(named, body);
    }
    // XML gets no ISO-8859-1 fallback, unlike the plain text below.
    if (is_xml_media_type(content_media_type(content_type))) {
        QStringDecoder dec = decoder_for(xml_detected_encoding(body));
        if (!dec.isValid())
            dec = QStringDecoder(QStringDecoder::Utf8);
        return decode_with(dec, body);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = decode_with(utf8, body);
    if (!utf8.hasError())
        return text;
    // Every byte maps to one character in ISO-8859-1, so this last resort cannot fail.
    return QString::fromLatin1(body);
}

void add_xml_data(QXmlStreamReader& reader, const QByteArray& body, const QString& content_type) {
    if (content_type_charset(content_type).isEmpty())
        // The reader honours byte order mark and declaration; a UTF-8 card folded inside
        // a character is joined first.
        reader.addData(xml_detected_encoding(body).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
                           ? _join_folds_inside_utf8(body)
                           : body);
    else {
        const QByteArray charset = content_type_charset(content_type).toLatin1();
        // Empty for names outside Qt's built-in encodings; decoder_for then tells whether a
        // decoder exists after all. If none does, decode_response_text falls back to UTF-8, so
        // folds are joined here on the same assumption.
        const auto known = QStringConverter::encodingForName(charset.constData());
        // A name no decoder knows is read as UTF-8.
        const bool utf8 =
            known ? *known == QStringConverter::Utf8 : !decoder_for(QString::fromLatin1(charset)).isValid();
        reader.addData(decode_response_text(utf8 ? _join_folds_inside_utf8(body) : body, content_type));
    }
}

}  // namespace quillon
