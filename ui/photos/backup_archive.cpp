// The archive of a backup folder, written with libzip.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "ui/photos/full_backup.h"

namespace quillon {

namespace {

struct ArchiveFile {
    QString path;  // on disk
    QString name;  // inside the archive
    qint64 mtime = 0;
};

// Files of a folder first, then each sub-folder in turn, in the order the file system lists them.
void collect_files(const QString& dir, const QString& prefix, std::vector<ArchiveFile>& out) {
    const QDir d(dir);
    // Symbolic links are left out here and among the folders below, so nothing outside the folder
    // is packed through a link, and a link back to a parent cannot make the recursion endless.
    const QFileInfoList files =
        d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& info : files) {
        out.push_back({info.filePath(), prefix + info.fileName(), info.lastModified().toSecsSinceEpoch()});
    }
    const QFileInfoList dirs =
        d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& info : dirs) {
        // The prefix grows by one folder per level: from "" to "contacts/", so a.vcf in there is
        // stored as "contacts/a.vcf". A folder without files adds nothing to the list.
        collect_files(info.filePath(), prefix + info.fileName() + QLatin1Char('/'), out);
    }
}

bool is_ascii(const QByteArray& bytes) {
    for (const char c : bytes) {
        // char may be signed; a byte such as 0xC3 is then negative and would pass as ASCII without
        // the cast.
        if (static_cast<unsigned char>(c) > 0x7F) {
            return false;
        }
    }
    return true;
}

// Describes the whole file, from offset 0 to its end (-1), without loading it: libzip reads it
// during zip_close(), so the file must still be there then.
zip_source_t* file_source(zip_t* archive, const QString& path) {
#ifdef _WIN32
    const std::wstring wide = QDir::toNativeSeparators(path).toStdWString();
    return zip_source_win32w(archive, wide.c_str(), 0, -1);
#else
    const QByteArray local = QFile::encodeName(path);
    return zip_source_file(archive, local.constData(), 0, -1);
#endif
}

// A new archive; ZIP_EXCL: an archive of an earlier run is never replaced.
zip_t* open_new_archive(const QString& zip_path) {
    zip_error_t error;
    zip_error_init(&error);
#ifdef _WIN32
    // libzip's plain open takes a path in the ANSI code page there.
    const std::wstring wide = QDir::toNativeSeparators(zip_path).toStdWString();
    zip_source_t* target = zip_source_win32w_create(wide.c_str(), 0, -1, &error);
    zip_t* archive = target ? zip_open_from_source(target, ZIP_CREATE | ZIP_EXCL, &error) : nullptr;
    // A successful open takes over the source; after a failed one it still belongs to this
    // function.
    if (!archive && target) {
        zip_source_free(target);
    }
#else
    int code = 0;
    const QByteArray local = QFile::encodeName(zip_path);
    zip_t* archive = zip_open(local.constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive) {
        zip_error_set(&error, code, errno);
    }
#endif
    if (!archive) {
        // Copied before zip_error_fini(), which frees the string.
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw BackupError(QStringLiteral("backup_error_create_archive"), zip_path, text);
    }
    zip_error_fini(&error);
    return archive;
}

}  // namespace

void write_backup_archive(const QString& folder, const QString& zip_path) {
    std::vector<ArchiveFile> files;
    collect_files(folder, QString(), files);

    zip_t* archive = open_new_archive(zip_path);
    // Ends the packing by an exception, so the calls below need no return after them. The text is
    // copied first because it belongs to the archive, which zip_discard() frees without writing
    // anything.
    auto fail = [archive](const QString& reason_key, const QString& path) {
        const QString detail = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        throw BackupError(reason_key, path, detail);
    };
    for (const ArchiveFile& file : files) {
        zip_source_t* source = file_source(archive, file.path);
        if (!source) {
            fail(QStringLiteral("backup_error_read_file"), file.path);
        }
        const QByteArray name = file.name.toUtf8();
        // The UTF-8 flag exactly for names outside ASCII.
        const zip_flags_t enc = is_ascii(name) ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8;
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, enc);
        if (index < 0) {
            // Only a successful add hands the source to the archive; after a failed one it must be
            // freed here.
            zip_source_free(source);
            fail(QStringLiteral("backup_error_add_to_archive"), file.path);
        }
        const auto idx = static_cast<zip_uint64_t>(index);
        // Level 0 means the default level of the method, not storing uncompressed.
        if (zip_set_file_compression(archive, idx, ZIP_CM_DEFLATE, 0) < 0 ||
            zip_file_set_mtime(archive, idx, static_cast<time_t>(file.mtime), 0) < 0) {
            fail(QStringLiteral("backup_error_add_to_archive"), file.path);
        }
    }
    // The files are read, compressed and written here. After a failure the archive is still open,
    // so fail() can take its error text and discard it.
    if (zip_close(archive) < 0) {
        fail(QStringLiteral("backup_error_write_archive"), zip_path);
    }
}

}  // namespace quillon
