#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Round contact pictures: the photo cut to a circle, else a grey disc with the
// title's initial. The list paints them at 40 pixels, the detail view larger.
namespace quillon {

// The letter of the disc: the first code point of the title upper-cased in full
// ("ß" gives "SS"), "?" for an empty title. The title is not trimmed.
QString avatar_initial(const QString& title);

// A size x size picture, transparent outside the circle. Never fails: photo text
// that does not decode to an image gives the disc.
QPixmap make_list_avatar(const QString& title, const QString& photo_b64, int size = 40);

// Paints each avatar once and hands the same pixmap and icon out again. Photos
// are recognised by their text buffer, which the cache holds on to, so an
// unchanged record costs a pointer comparison instead of a decode and a scale;
// photo-less avatars depend on the initial alone and are shared by all contacts
// with the same first letter. GUI thread only.
class AvatarCache final {
  public:
    AvatarCache() = default;
    AvatarCache(const AvatarCache&) = delete;
    AvatarCache& operator=(const AvatarCache&) = delete;

    QPixmap pixmap(const QString& title, const QString& photo_b64, int size = 40);
    QIcon icon(const QString& title, const QString& photo_b64, int size = 40);

    // Forgets the photos that no record holds any more.
    void prune();
    void clear();
    // Number of painted pictures held (photos and discs).
    qsizetype size() const { return photos_.size() + discs_.size(); }

  private:
    struct Painted {
        QPixmap pixmap;
        QIcon icon;
    };
    struct PhotoEntry {
        QString photo;  // keeps the buffer alive, so its address stays unique
        bool decodes = false;
        Painted painted;
    };
    using PhotoKey = QPair<const QChar*, int>;  // photo buffer and size
    using DiscKey = QPair<QString, int>;        // initial and size

    static QIcon icon_of(const QPixmap& pixmap);
    const Painted& painted(const QString& title, const QString& photo_b64, int size);
    const Painted& disc(const QString& title, int size);

    QHash<PhotoKey, PhotoEntry> photos_;
    QHash<DiscKey, Painted> discs_;
};

}  // namespace quillon
