#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <stdexcept>

#include "model/contact_record.h"

// The local full backup without any widget: every contact as a vCard file, the
// pictures as PNG, copies of the cache and settings files, a manifest and a ZIP
// archive beside the folder; the flat pictures folder is refreshed on the way.
namespace quillon {

// Where the backup reads and writes; program_paths() gives the program's own.
struct BackupPaths {
    QString contact_pics_dir;
    QString local_backup_dir;
    QString cache_file;
    QString settings_file;

    static BackupPaths program_paths();
};

// Local time; tests give a fixed clock.
using BackupClock = std::function<QDateTime()>;

// "reason: path", or "reason (detail): path" when the system gave a detail.
QString backup_error_text(const QString& reason, const QString& detail, const QString& path);

// A step that ends the backup: what failed (a translation key, "backup_error_..."), the
// system's own detail (may be empty) and the path it concerns.
class BackupError : public std::runtime_error {
  public:
    BackupError(const QString& reason_key, const QString& path, const QString& detail = QString());
    const QString& reason_key() const { return reason_key_; }
    const QString& detail() const { return detail_; }
    const QString& path() const { return path_; }
    // The English text (as backup_error_text), for logs and callers without a table.
    QString text() const;

  private:
    QString reason_key_;
    QString detail_;
    QString path_;
};

struct BackupResult {
    enum class Status { Done, NoContacts, Failed };
    Status status = Status::Failed;
    int contacts = 0;
    int pictures = 0;                  // pictures saved into the backup's pictures folder
    int fallback_picture_exports = 0;  // distinct files saved into the flat pictures folder
    QString folder;                    // the backup folder (native separators)
    QString zip_path;                  // the archive beside it
    // Failed only: the error text (path included) and the path; files written
    // before the failure stay on disk.
    QString error;
    QString error_path;
    // Failed by a BackupError: its reason key and detail, so the window can show the
    // reason in its language; empty for any other failure (then `error` is all there is).
    QString error_key;
    QString error_detail;
};

// Longest file name (UTF-8 bytes) the backup writes; the ".vcf"/".png" suffix included.
inline constexpr int BACKUP_MAX_NAME_BYTES = 255;

// "0007_<title>_<uid>" for the contact at a 1-based index; the title part is shortened
// (at code points) until base name + ".vcf" fits BACKUP_MAX_NAME_BYTES, then the uid
// part if it must; the index keeps names unique. Never fails.
QString backup_contact_basename(const ContactRecord& contact, int index);

// The contact's stored card trimmed (or the built card when the stored one is empty or
// does not begin with BEGIN:VCARD in any case), with one LF appended.
QString backup_vcard_text(const ContactRecord& contact);

// The manifest, two-space indented, LF line ends, no line end after the last brace.
QByteArray backup_manifest_json(const QDateTime& created_at, int contacts, int pictures,
                                int fallback_picture_exports, const QString& backup_root);

// Packs every file under `folder` (relative names, "/" separated, no folder entries,
// Deflate) into a new archive at `zip_path`; an existing file there is an error.
// Throws BackupError.
void write_backup_archive(const QString& folder, const QString& zip_path);

// The whole backup. An empty list creates nothing (NoContacts). Two runs in the same
// second get separate folders ("_2", "_3" ... after the time stamp). Never throws.
BackupResult write_full_backup(const ContactList& contacts, const BackupPaths& paths,
                               const BackupClock& clock = {});

}  // namespace quillon
