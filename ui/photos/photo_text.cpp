/*
 * Turns a pixmap into text by writing it as an image file in memory and encoding those bytes, and
 * judges a file path by its name alone.
 */
#include "ui/photos/photo_text.h"

#include <QBuffer>
#include <QByteArray>

#include "model/text_util.h"

namespace quillon {

QString encode_pixmap_to_b64(const QPixmap& pix, const QString& fmt, int quality) {
    if (pix.isNull()) {
        return QString();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Held in a variable so the bytes behind constData live until save has used them.
    const QByteArray format = fmt.toLatin1();
    pix.save(&buffer, format.constData(), quality);
    buffer.close();
    return QString::fromLatin1(bytes.toBase64());
}

bool is_image_file(const QString& path) {
    const qsizetype sep = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(sep + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Refuses names without a dot, where the index is -1, and names such as ".jpg", where it is 0.
    if (dot <= 0) {
        return false;
    }
    bool has_stem = false;
    for (qsizetype i = 0; i < dot; ++i) {
        if (name.at(i) != QLatin1Char('.')) {
            has_stem = true;
            break;
        }
    }
    // A name with only dots before its extension, such as "..jpg", is refused too.
    if (!has_stem) {
        return false;
    }
    static const QStringList extensions = {
        QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),  QStringLiteral(".bmp"),
        QStringLiteral(".gif"), QStringLiteral(".tiff"), QStringLiteral(".webp"), QStringLiteral(".heic"),
    };
    return extensions.contains(case_fold(name.mid(dot)));
}

}  // namespace quillon
