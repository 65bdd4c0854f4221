/*
 * Paints round avatars and keeps the results for reuse. Both cache getters go through painted(),
 * which looks a photo up by buffer address and size, decodes and paints it on a miss, and turns to
 * disc() when the text is empty or does not decode. make_list_avatar() uses the same painting code
 * but bypasses the cache. The hashes have no size limit, so they grow until the owner calls
 * prune() or clear().
 */
#include "ui/common/avatar.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "model/photo.h"
#include "model/text_util.h"
#include "ui/common/photo_decode.h"

namespace quillon {

namespace {

const QColor DISC_COLOUR(0x3A, 0x3A, 0x3C);
const QColor INITIAL_COLOUR(0xF5, 0xF5, 0xF7);

void paint_photo(QPainter& painter, const QPixmap& photo, int size) {
    // Expanding makes the shorter side equal to size, so the circle is filled without distortion.
    // A 300x200 photo at size 40 becomes 60x40; dx is then 10 and dy 0, which keeps the middle.
    const QPixmap scaled = photo.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int dx = (scaled.width() - size) / 2;
    const int dy = (scaled.height() - size) / 2;
    const QPixmap piece = scaled.copy(dx, dy, size, size);
    QPainterPath circle;
    circle.addEllipse(QRectF(0.0, 0.0, size, size));
    painter.setClipPath(circle);
    painter.drawPixmap(0, 0, piece);
    painter.setClipping(false);
}

void paint_disc(QPainter& painter, const QString& title, int size) {
    painter.setBrush(DISC_COLOUR);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(0, 0, size, size));
    painter.setPen(INITIAL_COLOUR);
    QFont font = QGuiApplication::font();
    font.setPointSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, avatar_initial(title));
}

// photo: the decoded picture, or null for the disc.
QPixmap render_avatar(const QString& title, const QPixmap* photo, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (photo) {
        paint_photo(painter, *photo, size);
    } else {
        paint_disc(painter, title, size);
    }
    // Painting has to end before the pixmap it draws on is handed out.
    painter.end();
    return pixmap;
}

}  // namespace

QString avatar_initial(const QString& title) {
    if (title.isEmpty()) {
        return QStringLiteral("?");
    }
    return cp_left(title, 1).toUpper();
}

QPixmap make_list_avatar(const QString& title, const QString& photo_b64, int size) {
    const std::optional<QPixmap> photo = decode_photo(photo_b64);
    return render_avatar(title, photo && !photo->isNull() ? &*photo : nullptr, size);
}

QPixmap AvatarCache::pixmap(const QString& title, const QString& photo_b64, int size) {
    return painted(title, photo_b64, size).pixmap;
}

QIcon AvatarCache::icon(const QString& title, const QString& photo_b64, int size) {
    return painted(title, photo_b64, size).icon;
}

// The returned reference points into one of the hashes and may dangle after the next insert,
// prune() or clear(), so the callers copy a member out at once.
const AvatarCache::Painted& AvatarCache::painted(const QString& title, const QString& photo_b64, int size) {
    if (photo_b64.isEmpty()) {
        return disc(title, size);
    }
    const PhotoKey key(photo_b64.constData(), size);
    auto it = photos_.find(key);
    // Same address and length while the entry holds the buffer: the same text.
    if (it == photos_.end() || it->photo.size() != photo_b64.size()) {
        PhotoEntry entry;
        // This shares the caller's buffer rather than copying the characters, so the address in
        // the key stays taken while the entry lives.
        entry.photo = photo_b64;
        const std::optional<QPixmap> photo = decode_photo(photo_b64);
        // A failed decode is stored too, so bad photo text is not decoded again on the next call.
        entry.decodes = photo && !photo->isNull();
        if (entry.decodes) {
            entry.painted.pixmap = render_avatar(title, &*photo, size);
            entry.painted.icon = icon_of(entry.painted.pixmap);
        }
        it = photos_.insert(key, entry);
    }
    // The disc is looked up afresh because it depends on the title, which is not part of the photo
    // key.
    return it->decodes ? it->painted : disc(title, size);
}

// The same picture in every mode: a selected row must not tint a photo or a disc
// with the style's highlight colour.
QIcon AvatarCache::icon_of(const QPixmap& pixmap) {
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    icon.addPixmap(pixmap, QIcon::Active);
    return icon;
}

const AvatarCache::Painted& AvatarCache::disc(const QString& title, int size) {
    const DiscKey key(avatar_initial(title), size);
    auto it = discs_.find(key);
    if (it == discs_.end()) {
        Painted painted_disc;
        painted_disc.pixmap = render_avatar(title, nullptr, size);
        painted_disc.icon = icon_of(painted_disc.pixmap);
        it = discs_.insert(key, painted_disc);
    }
    return *it;
}

void AvatarCache::prune() {
    for (auto it = photos_.begin(); it != photos_.end();) {
        // Only the cache still holds the text: its record is gone or has a new photo.
        if (it->photo.isDetached()) {
            it = photos_.erase(it);
        } else {
            ++it;
        }
    }
}

void AvatarCache::clear() {
    photos_.clear();
    discs_.clear();
}

}  // namespace quillon
