/*
 * Builds the user-facing texts of failed requests and packs them into exceptions. A status failure
 * passes its body through readable_error_text, which reduces an HTML page to its title or visible
 * text, and the result is cut to 500 code points behind the status code. StatusError keeps that
 * cut text apart from the message, so that as_sign_in_refused can put a sentence about the sign-in
 * in front of it. Transport failures carry a ready message and a kind.
 */
#include "carddav/carddav_errors.h"

#include <QRegularExpression>

#include "carddav/client_texts.h"
#include "carddav/response_text.h"
#include "model/text_util.h"

namespace quillon {

namespace {

// The declared media type decides first; the body is consulted only when that names no HTML.
// Looking at 256 characters avoids lowering the case of a whole large answer.
bool looks_like_html(const QString& text, const QString& content_type) {
    const QString media = content_media_type(content_type);
    if (media == u"text/html" || media == u"application/xhtml+xml") {
        return true;
    }
    const QString start = text.left(256).trimmed().toLower();
    return start.startsWith(u"<!doctype html") || start.startsWith(u"<html");
}

// Works in a single pass over the input, so replaced text is not decoded again: "&amp;lt;" gives
// "&lt;", not "<". A reference that cannot be resolved stays as written.
QString decode_entities(const QString& text) {
    // The digit limits keep each number within a uint (at most 9999999 or 0xFFFFFF); the Unicode
    // range is checked further down.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]+);"));
    QString out;
    qsizetype last = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        QString replacement = m.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            // The captured name still has its "#", so hex digits start at index 2 and decimal ones
            // at 1: "#x41" and "#65" both give "A".
            const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
            const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values past the last code point are no characters, so such a
            // reference keeps its original text.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        } else {
            static const QList<QPair<QString, QString>> named = {
                {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
                {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
                {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QStringLiteral(" ")},
            };
            for (const auto& [key, value] : named) {
                if (name.compare(key, Qt::CaseInsensitive) == 0) {
                    replacement = value;
                    break;
                }
            }
        }
        out += replacement;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// Decoding comes before the folding of white space, so that a line break written as "&#10;" is
// folded too. Callers remove tags first; otherwise a decoded "&lt;b&gt;" would be dropped as
// markup.
QString simplified(const QString& text) {
    return decode_entities(text).simplified();
}

}  // namespace

QString readable_error_text(const QString& response_text, const QString& content_type) {
    if (!looks_like_html(response_text, content_type)) {
        return response_text;
    }
    // The lazy group stops at the first closing tag, and the dot also matches line breaks, so a
    // title spread over several lines is found.
    static const QRegularExpression title(
        QStringLiteral("<title[^>]*>(.*?)</title\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = title.match(response_text);
    if (m.hasMatch()) {
        const QString t = simplified(m.captured(1));
        // A title with nothing but white space says nothing, so the page's text is used instead.
        if (!t.isEmpty()) {
            return t;
        }
    }
    // Scripts, styles and comments are no text a person reads; every other tag is dropped.
    static const QRegularExpression hidden(
        QStringLiteral("<!--.*?-->|<(script|style|head)\\b[^>]*>.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = response_text;
    // These elements must go with their content before the general tag pattern runs, which would
    // remove just the tags and leave script code in the message. A space takes the place of each
    // match, so "<p>a</p><p>b</p>" reads "a b" and not "ab".
    text.replace(hidden, QStringLiteral(" "));
    text.replace(tag, QStringLiteral(" "));
    return simplified(text);
}

QString status_error_text(int status, const QString& response_text, const QString& content_type) {
    return client_text(QStringLiteral("Serverfehler "), QStringLiteral("Server error ")) +
           QString::number(status) + QStringLiteral(": ") +
           cp_left(readable_error_text(response_text, content_type), 500);
}

StatusError::StatusError(int status, const QString& response_text, const QString& content_type)
    : std::runtime_error(status_error_text(status, response_text, content_type).toStdString()),
      status_(status),
      server_text_(cp_left(readable_error_text(response_text, content_type), 500)) {}

// Takes a finished message without adding prefix or server text. The unnamed bool carries no
// value; it only tells this overload from the public one.
StatusError::StatusError(int status, const QString& message, bool)
    : std::runtime_error(message.toStdString()), status_(status) {}

// Returns a new error with the same status and leaves this one unchanged. The server's text
// follows the added sentence after a space, or is left out when empty.
StatusError StatusError::as_sign_in_refused() const {
    const QString message =
        client_text(QStringLiteral("Serverfehler "), QStringLiteral("Server error ")) +
        QString::number(status_) + QStringLiteral(": ") +
        client_text(QStringLiteral("Der Server hat den Benutzernamen oder das App-Passwort abgelehnt."),
                    QStringLiteral("The server refused the user name or app password.")) +
        (server_text_.isEmpty() ? QString() : QLatin1Char(' ') + server_text_);
    StatusError refused(status_, message, true);
    // The private constructor leaves this field empty, so it is carried over by hand.
    refused.server_text_ = server_text_;
    return refused;
}

TransportError answer_too_large_error(const QString& url, qint64 limit_bytes) {
    // Four significant digits without trailing zeros: 536870912 bytes give "512", 1572864 give
    // "1.5".
    const QString mib = QString::number(static_cast<double>(limit_bytes) / (1024.0 * 1024.0), 'g', 4);
    // Both values go into one arg call, which fills the markers in a single pass; with chained
    // calls a "%20" inside the URL could be taken for a marker.
    return TransportError(
        TransportError::Kind::TooLarge,
        url.isEmpty()
            ? client_text(
                  QStringLiteral("Die Antwort des Servers ist größer als %1 MiB und wurde abgebrochen.")
                      .arg(mib),
                  QStringLiteral("The server's answer is larger than %1 MiB and was cut off.").arg(mib))
            : client_text(
                  QStringLiteral("Antwort von %1 ist größer als %2 MiB und wurde abgebrochen.").arg(url, mib),
                  QStringLiteral("The answer from %1 is larger than %2 MiB and was cut off.").arg(url, mib)));
}

TransportError::TransportError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind) {}

}  // namespace quillon
