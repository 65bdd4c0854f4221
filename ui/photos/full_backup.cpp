/*
 * Writes a contact list into a new time-stamped folder and packs that folder at the end. The
 * calling thread prepares contacts chunk by chunk while the thread pool encodes and writes the
 * chunk before; two BackupChunk objects swap these roles. Flat pictures and counts are settled
 * chunk after chunk in list order, so the outcome does not depend on thread timing. A failed card
 * or folder step throws BackupError, which write_full_backup() turns into a result; a picture that
 * cannot be decoded or saved only lowers the counts.
 */
#include "ui/photos/full_backup.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentMap>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app_core/constants.h"
#include "app_core/paths.h"
#include "app_core/translator.h"
#include "model/json_writer.h"
#include "model/photo.h"
#include "model/text_util.h"
#include "model/vcard_writer.h"
#include "ui/common/photo_decode.h"

namespace quillon {

namespace {

const QString kFolderPrefix = QStringLiteral("quillon_fullbackup_");

// The longest prefix of `text` whose UTF-8 form has at most max_bytes, cut between code points.
QString cut_to_utf8_bytes(const QString& text, qsizetype max_bytes) {
    qsizetype bytes = 0;
    // Sums the UTF-8 length character by character. With max_bytes 4, "aä€" counts 1, then 3, then
    // would reach 6, so "aä" is returned.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        qsizetype units = 1;
        qsizetype len = 1;
        if (c >= 0x800) {
            len = 3;
        } else if (c >= 0x80) {
            len = 2;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            units = 2;
            len = 4;
        }
        if (bytes + len > max_bytes) {
            return text.left(i);
        }
        bytes += len;
        // The loop's own ++i covers one unit; this skips the low half of a surrogate pair, which
        // has already been counted.
        i += units - 1;
    }
    return text;
}

qsizetype utf8_size(const QString& text) {
    return text.toUtf8().size();
}

void make_path(const QString& dir) {
    // mkpath() also succeeds for a folder that already exists, so repeated runs pass; isDir()
    // confirms that the path really is a folder.
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir()) {
        throw BackupError(QStringLiteral("backup_error_create_folder"), dir);
    }
}

void write_file(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and puts it in place in commit(), so a failure leaves
    // no half-written file under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw BackupError(QStringLiteral("backup_error_write_file"), path, file.errorString());
    }
}

// PNG bytes of a picture, as QPixmap::save writes them; empty when it cannot be written.
QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return QByteArray();
    }
    return bytes;
}

bool save_bytes(const QByteArray& bytes, const QString& path) {
    // Empty bytes are the failure mark of png_bytes(); no empty file is made from them. Unlike
    // write_file(), a failure here is only reported to the caller and does not end the backup.
    if (bytes.isEmpty()) {
        return false;
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// A copy that keeps the source's modification and access times; false on any failure.
bool copy_keeping_times(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        return false;
    }
    const QDateTime modified = in.fileTime(QFileDevice::FileModificationTime);
    const QDateTime accessed = in.fileTime(QFileDevice::FileAccessTime);
    in.close();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        return false;
    }
    // The times are set after commit(), since writing the copy gives it new ones. setFileTime()
    // needs an open file, and Append opens it without emptying it.
    QFile stamped(target);
    if (!stamped.open(QIODevice::Append)) {
        return false;
    }
    return stamped.setFileTime(modified, QFileDevice::FileModificationTime) &&
           stamped.setFileTime(accessed, QFileDevice::FileAccessTime);
}

// A backup folder that no earlier run used: the time-stamped name, else the same
// with "_2", "_3" ...; mkdir fails on an existing folder, so a name is never shared.
QString create_backup_folder(const QString& root, const QString& stamp) {
    for (int n = 1; n < 10000; ++n) {
        QString name = kFolderPrefix + stamp;
        if (n > 1) {
            name += QStringLiteral("_%1").arg(n);
        }
        const QString folder = join_path(root, name);
        // The archive name is checked too: if only the .zip of an earlier run is left, reusing its
        // name would make write_backup_archive() fail at the very end.
        if (QFileInfo::exists(folder) || QFileInfo::exists(folder + QStringLiteral(".zip"))) {
            continue;
        }
        if (QDir().mkdir(folder)) {
            return folder;
        }
        // mkdir() failed. If the folder exists now, another run took the name after the check
        // above and the next number is tried; if not, the cause is something else, such as missing
        // rights, and other names would not help.
        if (!QFileInfo::exists(folder)) {
            throw BackupError(QStringLiteral("backup_error_create_folder"), folder);
        }
    }
    throw BackupError(QStringLiteral("backup_error_create_folder"), join_path(root, kFolderPrefix + stamp));
}

// Contacts are backed up in chunks: their cards and decoded pictures are made here on
// the calling thread (pixmaps live on the GUI thread), then the PNG encoding and the
// file writes run on all cores. The flat pictures folder is written in list order per
// name, so the picture of the last contact with a name wins, as in one pass.
constexpr qsizetype BACKUP_CHUNK = 256;

// The order of calls is prepare(), start(), wait for the future, then the query methods and
// write_flat_pictures(). Between start() and the end of the wait the items belong to the pool
// threads and must not be read or changed from outside.
class BackupChunk final {
  public:
    void prepare(const ContactList& contacts, qsizetype first, qsizetype end, const QString& contacts_dir,
                 const QString& pictures_dir, const QString& flat_dir, QByteArray& all_vcards) {
        // The object is used again for later chunks; clearing before the resize gives fresh items,
        // without the failure, PNG or saved flag of the chunk before.
        items_.clear();
        items_.resize(static_cast<size_t>(end - first));
        for (qsizetype i = first; i < end; ++i) {
            const ContactRecord& contact = *contacts.at(i);
            Item& item = items_[static_cast<size_t>(i - first)];
            // The number runs through the whole list, not the chunk: the first contact of the
            // second chunk has i = 256 and gets 0257.
            const QString base = backup_contact_basename(contact, static_cast<int>(i + 1));
            item.card = backup_vcard_text(contact).toUtf8();
            // Appended on the calling thread, so the cards stand in list order as long as the
            // chunks are prepared in order.
            all_vcards += item.card;
            item.card_path = join_path(contacts_dir, base + QStringLiteral(".vcf"));
            if (contact.photo_b64.isEmpty()) {
                continue;
            }
            const std::optional<QPixmap> pixmap = decode_photo(contact.photo_b64);
            // The card is still written; the null image and empty flat_path make the later steps
            // pass over the picture.
            if (!pixmap || pixmap->isNull()) {
                continue;
            }
            // The picture QPixmap::save would write; the encoding itself is thread-safe.
            item.image = pixmap->toImage();
            item.picture_path = join_path(pictures_dir, base + QStringLiteral(".png"));
            // No index in this name, so contacts with the same title share one file;
            // write_flat_pictures() decides whose picture stays.
            item.flat_path =
                join_path(flat_dir, sanitize_filename(contact.display_title()) + QStringLiteral(".png"));
        }
    }

    // Writes the cards and the pictures of the backup folder on the thread pool.
    QFuture<void> start() {
        // The pool works on items_ by reference, so this object must outlive the future. Each call
        // touches only its own item, which is why no lock is needed.
        return QtConcurrent::map(items_, [](Item& item) {
            try {
                write_file(item.card_path, item.card);
            } catch (const BackupError& e) {
                // Kept in the item instead of leaving the lambda: the other items go on, and
                // first_failure() can pick the failure by list order rather than by which thread
                // was first.
                item.failure = e;
                return;
            }
            if (item.image.isNull()) {
                return;
            }
            // Encoded once: both copies are the same PNG, and encoding is most of the run's time.
            item.png = png_bytes(item.image);
            // Frees the pixels early; from here on only the PNG bytes are needed.
            item.image = QImage();
            item.picture_saved = save_bytes(item.png, item.picture_path);
        });
    }

    // The lowest failed position within the chunk, or -1, which limit() reads as "the whole
    // chunk".
    qsizetype first_failure() const {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].failure) {
                return static_cast<qsizetype>(i);
            }
        }
        return -1;
    }

    // Valid only for an index that first_failure() returned; any other item has no error to
    // dereference.
    BackupError failure(qsizetype index) const { return *items_[static_cast<size_t>(index)].failure; }

    int pictures_before(qsizetype end) const {
        int count = 0;
        for (qsizetype i = 0; i < limit(end); ++i) {
            count += items_[static_cast<size_t>(i)].picture_saved ? 1 : 0;
        }
        return count;
    }

    // Each name of the flat folder once, from its last contact back until a save
    // succeeds: the file ends as a pass in list order leaves it. Names in parallel.
    void write_flat_pictures(qsizetype end, std::set<QString>& saved_paths) {
        // Grouping by path gives each file to a single task, so no two threads write the same one.
        // Within a group the items keep their list order.
        std::map<QString, std::vector<const Item*>> by_path;
        for (qsizetype i = 0; i < limit(end); ++i) {
            const Item& item = items_[static_cast<size_t>(i)];
            if (!item.flat_path.isEmpty()) {  // a decoded picture
                by_path[item.flat_path].push_back(&item);
            }
        }
        std::vector<std::pair<QString, std::vector<const Item*>>> groups(by_path.begin(), by_path.end());
        // One char per group, not vector<bool>, whose packed bits would let threads that set
        // neighbouring flags write the same memory.
        std::vector<char> saved(groups.size(), 0);
        QtConcurrent::blockingMap(groups, [&groups, &saved](const auto& group) {
            // If contacts 3 and 9 share a name, the picture of 9 is tried first and that of 3 only
            // when saving 9 fails.
            for (auto it = group.second.rbegin(); it != group.second.rend(); ++it) {
                if (save_bytes((*it)->png, group.first)) {
                    // The group is an element of the vector, so its distance from data() is its
                    // index.
                    saved[static_cast<size_t>(&group - groups.data())] = 1;
                    return;
                }
            }
        });
        for (size_t g = 0; g < groups.size(); ++g) {
            if (saved[g]) {
                // The set is kept across chunks: a name that turns up in two chunks is written
                // twice but counted once.
                saved_paths.insert(groups[g].first);
            }
        }
    }

  private:
    struct Item {
        QByteArray card;
        QString card_path;
        QImage image;
        QString picture_path;
        QString flat_path;
        QByteArray png;
        bool picture_saved = false;
        std::optional<BackupError> failure;
    };

    qsizetype limit(qsizetype end) const { return end < 0 ? static_cast<qsizetype>(items_.size()) : end; }

    std::vector<Item> items_;
};

QDateTime now_from(const BackupClock& clock) {
    return clock ? clock() : QDateTime::currentDateTime();
}

}  // namespace

QString backup_error_text(const QString& reason, const QString& detail, const QString& path) {
    const QString head =
        detail.isEmpty() ? reason : reason + QStringLiteral(" (") + detail + QLatin1Char(')');
    return head + QStringLiteral(": ") + path;
}

BackupError::BackupError(const QString& reason_key, const QString& path, const QString& detail)
    : std::runtime_error(
          backup_error_text(builtin_text(QStringLiteral("en"), reason_key), detail, path).toStdString()),
      reason_key_(reason_key),
      detail_(detail),
      path_(path) {}

QString BackupError::text() const {
    return backup_error_text(builtin_text(QStringLiteral("en"), reason_key_), detail_, path_);
}

BackupPaths BackupPaths::program_paths() {
    return BackupPaths{QDir::toNativeSeparators(CONTACT_PICS_DIR()), LOCAL_BACKUP_DIR(), CACHE_FILE(),
                       SETTINGS_FILE()};
}

QString backup_contact_basename(const ContactRecord& contact, int index) {
    // At least four digits: 7 gives "0007", while 12345 keeps its five.
    const QString index_text = QStringLiteral("%1").arg(index, 4, 10, QLatin1Char('0'));
    const QString fallback_title = QStringLiteral("Kontakt_") + index_text;
    QString title = contact.display_title();
    // The title falls back from the display title to the primary phone number and then to
    // "Kontakt_0007".
    if (title.isEmpty()) {
        title = contact.primary_phone();
    }
    if (title.isEmpty()) {
        title = fallback_title;
    }
    QString title_part = sanitize_filename(title, fallback_title);
    QString uid_part = sanitize_filename(contact.uid.isEmpty() ? index_text : contact.uid, index_text);

    // 120 code points of a non-Latin title take up to 480 bytes; file systems allow 255.
    const qsizetype budget = BACKUP_MAX_NAME_BYTES - 4;  // ".vcf" / ".png"
    // The index and the two underscores. With a four-digit index this is 6, so of the 251 bytes a
    // 36-byte uid leaves 209 for the title.
    const qsizetype fixed = utf8_size(index_text) + 2;
    const qsizetype uid_bytes = utf8_size(uid_part);
    if (fixed + utf8_size(title_part) + uid_bytes > budget) {
        // An overlong uid can make the rest negative; 0 then yields an empty title and leads to
        // the branch below.
        title_part = cut_to_utf8_bytes(title_part, qMax<qsizetype>(budget - fixed - uid_bytes, 0));
        if (title_part.isEmpty()) {
            // Only an overlong uid gets here; the index alone keeps the name unique.
            title_part = cut_to_utf8_bytes(fallback_title, budget / 4);
            uid_part = cut_to_utf8_bytes(uid_part, budget - fixed - utf8_size(title_part));
        }
    }
    return index_text + QLatin1Char('_') + title_part + QLatin1Char('_') + uid_part;
}

QString backup_vcard_text(const ContactRecord& contact) {
    QString text = trim_ws(contact.raw_vcard);
    // Only the first 32 characters are upper-cased for the test, as a card with an embedded
    // picture can be very long.
    if (text.isEmpty() || !text.left(32).toUpper().startsWith(QLatin1String("BEGIN:VCARD"))) {
        text = trim_ws(build_vcard(contact));
    }
    text.append(QLatin1Char('\n'));
    return text;
}

QByteArray backup_manifest_json(const QDateTime& created_at, int contacts, int pictures,
                                int fallback_picture_exports, const QString& backup_root) {
    JsonWriter json(QByteArrayLiteral("\n"));
    json.begin_object();
    json.name(QStringLiteral("created_at"));
    json.value(created_at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    json.name(QStringLiteral("app_name"));
    json.value(APP_NAME);
    json.name(QStringLiteral("app_version"));
    json.value(APP_VERSION);
    json.name(QStringLiteral("contacts"));
    json.value(contacts);
    json.name(QStringLiteral("pictures"));
    json.value(pictures);
    json.name(QStringLiteral("fallback_picture_exports"));
    json.value(fallback_picture_exports);
    json.name(QStringLiteral("backup_root"));
    json.value(backup_root);
    json.end_object();
    return json.bytes();
}

BackupResult write_full_backup(const ContactList& contacts, const BackupPaths& paths,
                               const BackupClock& clock) {
    BackupResult result;
    // Tested before any folder is made, so an empty list leaves the disk as it was.
    if (contacts.isEmpty()) {
        result.status = BackupResult::Status::NoContacts;
        return result;
    }
    try {
        make_path(paths.contact_pics_dir);
        make_path(paths.local_backup_dir);
        const QString stamp = now_from(clock).toString(QStringLiteral("yyyyMMdd_HHmmss"));
        const QString folder = create_backup_folder(paths.local_backup_dir, stamp);
        // Set at once, so that a later failure still tells the caller which folder holds the files
        // written so far.
        result.folder = folder;
        const QString contacts_dir = join_path(folder, QStringLiteral("contacts"));
        const QString pictures_dir = join_path(folder, QStringLiteral("pictures"));
        const QString app_data_dir = join_path(folder, QStringLiteral("app_data"));
        make_path(contacts_dir);
        make_path(pictures_dir);
        make_path(app_data_dir);

        QByteArray all_vcards;
        int picture_count = 0;
        std::set<QString> fallback_paths;
        // While one chunk is encoded and written, the next one is decoded here.
        BackupChunk chunks[2];
        BackupChunk* current = &chunks[0];
        BackupChunk* next = &chunks[1];
        const auto prepare = [&](BackupChunk& chunk, qsizetype first) {
            chunk.prepare(contacts, first, qMin(contacts.size(), first + BACKUP_CHUNK), contacts_dir,
                          pictures_dir, paths.contact_pics_dir, all_vcards);
        };
        QFuture<void> running;
        // Pool threads may still be using a chunk when an exception leaves this block. Declared
        // after the chunks, the guard runs before they are destroyed and waits for those threads.
        const auto wait = qScopeGuard([&running] { running.waitForFinished(); });
        prepare(*current, 0);
        running = current->start();
        // With 600 contacts there are three rounds, starting at 0, 256 and 512; the last handles
        // 88 contacts and prepares nothing.
        for (qsizetype first = 0; first < contacts.size(); first += BACKUP_CHUNK) {
            const bool more = first + BACKUP_CHUNK < contacts.size();
            if (more) {
                prepare(*next, first + BACKUP_CHUNK);
            }
            running.waitForFinished();
            // The first failed card ends the backup there, as written one after another.
            const qsizetype failed = current->first_failure();
            if (failed < 0 && more) {
                running = next->start();  // writes only its own new files meanwhile
            }
            // Runs for one chunk at a time, so a later chunk replaces a flat picture of the same
            // name from an earlier one. After a failed card, only the items before it are written
            // and counted.
            current->write_flat_pictures(failed, fallback_paths);
            picture_count += current->pictures_before(failed);
            if (failed >= 0) {
                throw current->failure(failed);
            }
            // The chunk just started becomes the current one; the finished one is free for the
            // next prepare().
            std::swap(current, next);
        }
        write_file(join_path(folder, QStringLiteral("all_contacts.vcf")), all_vcards);
        write_file(join_path(folder, QStringLiteral("manifest.json")),
                   backup_manifest_json(now_from(clock), static_cast<int>(contacts.size()), picture_count,
                                        static_cast<int>(fallback_paths.size()), folder));
        const QString sources[][2] = {{paths.cache_file, QStringLiteral("cache.json")},
                                      {paths.settings_file, QStringLiteral("settings.ini")}};
        for (const auto& source : sources) {
            if (!source[0].isEmpty() && QFileInfo(source[0]).isFile()) {
                // The result is not used: a cache or settings file that cannot be copied does not
                // end the backup.
                copy_keeping_times(source[0], join_path(app_data_dir, source[1]));
            }
        }
        // Filled in before packing, so the counts are there even when the archive fails.
        result.contacts = static_cast<int>(contacts.size());
        result.pictures = picture_count;
        result.fallback_picture_exports = static_cast<int>(fallback_paths.size());
        result.zip_path = folder + QStringLiteral(".zip");
        // Comes last because it packs what is in the folder at this moment, the manifest and the
        // app_data copies included.
        write_backup_archive(folder, result.zip_path);
        result.status = BackupResult::Status::Done;
    } catch (const BackupError& e) {
        result.status = BackupResult::Status::Failed;
        result.error = e.text();
        result.error_path = e.path();
        result.error_key = e.reason_key();
        result.error_detail = e.detail();
    } catch (const std::exception& e) {
        result.status = BackupResult::Status::Failed;
        result.error = QString::fromUtf8(e.what());
        // Such an error names no path of its own; this stays empty if it came before the folder
        // was made.
        result.error_path = result.folder;
    }
    return result;
}

}  // namespace quillon
