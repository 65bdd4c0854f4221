// quillon-bench backup N: the local full backup of N generated contacts with photos,
// the folder and the archive timed apart, beside `zip -r -6` on the same folder.
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

#include "bench/bench.h"
#include "model/contact_record.h"
#include "ui/photos/full_backup.h"

namespace quillon::bench {

namespace {

// Noisy pictures compress like photos; a few variants shared over the contacts.
QString noise_jpeg_b64(quint32 seed) {
    QImage image(160, 160, QImage::Format_RGB32);
    // Unsigned arithmetic wraps by definition, so a seed gives the same pixels on every machine.
    quint32 s = seed * 2654435761u + 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            s = s * 1664525u + 1013904223u;
            // Red is a diagonal ramp from 0 to 255, shifted by 37 for each seed. Green (96 to 159)
            // and blue (0 to 255) take bits of the running state, which gives the noise.
            const int base = (x + y + static_cast<int>(seed) * 37) % 256;
            image.setPixel(x, y,
                           qRgb(base, static_cast<int>((s >> 8) & 0x3F) + 96, static_cast<int>(s >> 24)));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return QString::fromLatin1(bytes.toBase64());
}

// Folds the way vCard does: the 27 characters of the prefix and 46 of data make 73, and each full
// line after that is a space plus 74, so 75. With 200 characters of data the pieces are 46, 74, 74
// and 6. The leading space marks a continuation and is no part of the data.
QString folded_photo_line(const QString& b64) {
    QString out = QStringLiteral("PHOTO;ENCODING=b;TYPE=JPEG:");
    out += b64.left(46);
    for (qsizetype i = 46; i < b64.size(); i += 74) {
        out += QStringLiteral("\r\n ") + b64.mid(i, 74);
    }
    return out + QStringLiteral("\r\n");
}

// Fills the record's fields and its raw card from the same values by hand, without running a
// parser, so both describe the same contact.
ContactList generated_contacts(int count) {
    QStringList photos;
    for (quint32 i = 0; i < 16; ++i) {
        photos << noise_jpeg_b64(i);
    }
    ContactList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto c = std::make_shared<ContactRecord>();
        c->uid = QStringLiteral("%1-4E2B-9C1D-%2")
                     .arg(i, 8, 16, QLatin1Char('0'))
                     .arg(i * 7919, 12, 10, QLatin1Char('0'));
        c->first_name = QStringLiteral("Vorname%1").arg(i);
        // Every third name has an umlaut, so text outside ASCII is part of the load.
        c->last_name =
            (i % 3 == 0) ? QStringLiteral("M\u00fcller%1").arg(i) : QStringLiteral("Schmidt%1").arg(i);
        c->display_name = c->first_name + QLatin1Char(' ') + c->last_name;
        c->phones.append(
            LabelValue{QStringLiteral("Mobiltelefon"), QStringLiteral("+49 170 %1").arg(1000000 + i)});
        c->emails.append(LabelValue{QStringLiteral("Privat"), QStringLiteral("user%1@example.org").arg(i)});
        const bool with_photo = i % 5 != 4;  // four in five contacts have a photo
        if (with_photo) {
            // QString shares its data implicitly, so the contacts refer to 16 encoded pictures
            // instead of holding a copy each.
            c->photo_b64 = photos.at(i % photos.size());
        }
        // The multi-argument arg replaces all places in one pass, so a value containing "%2" would
        // not be filled again. The photo is appended afterwards and takes no part in it.
        c->raw_vcard = QStringLiteral(
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nN:%2;%3;;;\r\nFN:%4\r\n"
                           "TEL;type=CELL:%5\r\nEMAIL;type=HOME:%6\r\n")
                           .arg(c->uid, c->last_name, c->first_name, c->display_name, c->phones[0].value,
                                c->emails[0].value) +
                       (with_photo ? folded_photo_line(c->photo_b64) : QString()) +
                       QStringLiteral("END:VCARD\r\n");
        list.append(c);
    }
    return list;
}

struct Tally {
    qint64 files = 0;
    qint64 bytes = 0;
};

// Counts files at every depth; folders themselves are not counted.
Tally tally(const QString& folder) {
    Tally t;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++t.files;
        t.bytes += it.fileInfo().size();
    }
    return t;
}

void print(const QString& text) {
    QTextStream(stdout) << text << Qt::endl;
}

}  // namespace

// Returns 2 for wrong arguments and 1 when a step fails. A zip program that is missing or fails
// still gives 0, because it serves only as a comparison.
int backup_command(const QStringList& args) {
    bool ok = false;
    // value(0) yields an empty string when there is no argument, and toInt then clears ok.
    const int count = args.value(0).toInt(&ok);
    if (args.size() != 1 || !ok || count <= 0) {
        QTextStream(stderr) << "usage: quillon-bench backup N\n";
        return 2;
    }
    // Everything the run writes under this folder is deleted with it when the function returns.
    QTemporaryDir program;
    if (!program.isValid()) {
        QTextStream(stderr) << "cannot create a temporary folder\n";
        return 1;
    }
    BackupPaths paths;
    paths.contact_pics_dir = program.filePath(QStringLiteral("contact_pics"));
    paths.local_backup_dir = program.filePath(QStringLiteral("_BACKUP"));
    paths.cache_file = program.filePath(QStringLiteral("cache.json"));
    paths.settings_file = program.filePath(QStringLiteral("settings.ini"));
    // Gives the cache and settings paths 4096 bytes of filler each, so that they name existing
    // files when the backup starts.
    for (const QString& f : {paths.cache_file, paths.settings_file}) {
        QFile file(f);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray(4096, 'x'));
        }
    }
    // Generated before the timer starts, so encoding the pictures is not measured.
    const ContactList contacts = generated_contacts(count);

    QElapsedTimer timer;
    timer.start();
    const BackupResult result = write_full_backup(contacts, paths);
    const double total = timer.nsecsElapsed() / 1e9;
    if (result.status != BackupResult::Status::Done) {
        QTextStream(stderr) << "backup failed: " << result.error << "\n";
        return 1;
    }
    // The archive step alone, once more on the finished folder.
    const QString again = program.filePath(QStringLiteral("again.zip"));
    timer.restart();
    try {
        // Writes to a name of its own, leaving the archive of the first run in place for the size
        // printed below.
        write_backup_archive(result.folder, again);
    } catch (const BackupError& e) {
        QTextStream(stderr) << "archive failed: " << e.text() << "\n";
        return 1;
    }
    const double archive = timer.nsecsElapsed() / 1e9;

    const QString zip_out = program.filePath(QStringLiteral("zip_r6.zip"));
    QProcess zip;
    // Run inside the folder with "." as its input, so the archive holds relative names.
    zip.setWorkingDirectory(result.folder);
    timer.restart();
    zip.start(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"),
                                      zip_out, QStringLiteral(".")});
    // -1 waits without a time limit. A program that could not start fails the first test, and the
    // exit code is looked at only after a normal exit, since it means nothing after a crash. The
    // measured time includes starting the process.
    const bool zip_ran =
        zip.waitForFinished(-1) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
    const double zip_seconds = timer.nsecsElapsed() / 1e9;

    const Tally folder = tally(result.folder);
    print(QStringLiteral("contacts=%1 pictures=%2").arg(result.contacts).arg(result.pictures));
    // The folder's time is derived, not measured: a whole run of 5 s and a separate archive step
    // of 2 s give 3 s.
    print(QStringLiteral("folder:  files=%1 bytes=%2 seconds=%3")
              .arg(folder.files)
              .arg(folder.bytes)
              .arg(total - archive, 0, 'f', 3));
    // The size is that of the first run's archive, the seconds are those of the repeated step.
    print(QStringLiteral("archive: files=%1 bytes=%2 seconds=%3 (whole run with archive %4)")
              .arg(folder.files)
              .arg(QFileInfo(result.zip_path).size())
              .arg(archive, 0, 'f', 3)
              .arg(total, 0, 'f', 3));
    // A ratio above 1 means that write_backup_archive took longer than zip.
    if (zip_ran) {
        print(QStringLiteral("zip -r -6: bytes=%1 seconds=%2 ratio archive/zip=%3")
                  .arg(QFileInfo(zip_out).size())
                  .arg(zip_seconds, 0, 'f', 3)
                  .arg(archive / zip_seconds, 0, 'f', 2));
    } else {
        print(QStringLiteral("zip -r -6: did not run (Debian package zip)"));
    }
    return 0;
}

}  // namespace quillon::bench
