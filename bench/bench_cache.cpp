// quillon-bench cache: writes and reads a cache of N generated contacts, beside
// Python's json.load and json.dump(indent=2) of the same file.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include "bench/bench.h"
#include "model/vcard_reader.h"
#include "sync/cache.h"
#include "sync/contact_store.h"

namespace quillon::bench {

namespace {

// The temporary stream flushes when it is destroyed at the end of the statement; callers supply
// their own line breaks.
void say(const QString& text) {
    QTextStream(stdout) << text;
}

// The generated corpus as records: the same cards `generate` writes, parsed.
AddressBookList generated_books(int count, const QString& dir) {
    if (generate_command({QString::number(count), dir}) != 0) {
        return {};
    }
    AddressBookList books{
        AddressBookRecord(QStringLiteral("Kontakte"), QStringLiteral("https://dav.example/a/")),
        AddressBookRecord(QStringLiteral("Arbeit"), QStringLiteral("https://dav.example/b/"))};
    // Reading in name order gives a card the same index, and so the same href and etag, whenever
    // the files are the same.
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
    int index = 0;
    for (const QString& name : files) {
        QFile file(QDir(dir).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromUtf8(file.readAll());
        // The split removes the end marker, which is put back before parsing. What follows the
        // last card, such as a line break, is not an empty part, so the test for the begin marker
        // drops it.
        for (const QString& card : text.split(QStringLiteral("END:VCARD"), Qt::SkipEmptyParts)) {
            if (!card.contains(QStringLiteral("BEGIN:VCARD"))) {
                continue;
            }
            ContactRecord record = parse_vcard(card + QStringLiteral("END:VCARD\r\n"));
            record.href = QStringLiteral("https://dav.example/a/%1.vcf").arg(index);
            record.etag = QStringLiteral("\"%1\"").arg(index);
            // Indexes 0, 10, 20 and so on go to the second book: of 25 cards it gets 3 and the
            // first book 22.
            books[index % 10 == 0 ? 1 : 0].contacts.append(make_contact(std::move(record)));
            // Counts on across files, since one file may hold several cards.
            ++index;
        }
    }
    return books;
}

}  // namespace

// Times the write, the whole read and then the parts of the read, checks the result and only then
// runs Python on the same file. Zero contacts are allowed and measure an empty cache.
int cache_command(const QStringList& args) {
    bool ok = false;
    const int count = args.value(0).toInt(&ok);
    if (args.size() != 1 || !ok || count < 0) {
        QTextStream(stderr) << "usage: quillon-bench cache N\n";
        return 2;
    }
    QTemporaryDir tmp;
    const AddressBookList books = generated_books(count, tmp.filePath(QStringLiteral("cards")));
    int contacts = 0;
    int photos = 0;
    for (const AddressBookRecord& b : books) {
        contacts += static_cast<int>(b.contacts.size());
        // Counted before writing; the contact total is what the read-back is compared with.
        for (const ContactPtr& c : b.contacts) {
            photos += c->photo_b64.isEmpty() ? 0 : 1;
        }
    }
    const QString path = tmp.filePath(QStringLiteral("cache.json"));

    QElapsedTimer timer;
    timer.start();
    write_cache_file(path, books, QStringLiteral("de"));
    const double write_s = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    timer.restart();
    // Creating the store and setting its file fall inside the measured time.
    ContactStore store;
    store.set_cache_file(path);
    const CacheLoad::Status loaded = store.load_cache(PhotoLookup());
    const double read_s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // The read's parts: the bytes, the document, the sort by sort key.
    QByteArray bytes;
    timer.restart();
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
        }
    }
    const double bytes_s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // The parts come from a second pass of their own, so their sum need not equal read_s.
    timer.restart();
    const AddressBookList parsed = parse_cache(bytes);
    const double parse_s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Flattened before the timer restarts, so sort_s covers the sort alone.
    ContactList flat;
    for (const AddressBookRecord& b : parsed) {
        flat += b.contacts;
    }
    timer.restart();
    ContactStore::sort_contacts(flat);
    const double sort_s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Checked after all timings, so that the check does not add to them.
    if (loaded != CacheLoad::Status::Loaded || store.all_contacts().size() != contacts) {
        // The status carries no text, so the file is read once more to obtain the error message.
        QTextStream(stderr) << "read back failed: " << read_cache_file(path, PhotoLookup()).error << "\n";
        return 1;
    }

    // The script times its own load and dump, which keeps the start of the interpreter out of both
    // numbers. It writes to a second file, leaving the measured cache as it was.
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import json, sys, time\n"
                        "t = time.perf_counter()\n"
                        "with open(sys.argv[1], encoding='utf-8') as f: d = json.load(f)\n"
                        "r = time.perf_counter() - t\n"
                        "t = time.perf_counter()\n"
                        "with open(sys.argv[2], 'w', encoding='utf-8') as f: json.dump(d, f, indent=2, "
                        "ensure_ascii=False)\n"
                        "print('%.4f %.4f' % (r, time.perf_counter() - t))\n"),
         path, tmp.filePath(QStringLiteral("python.json"))});
    // These stay in the output when Python is missing, fails or takes longer than ten minutes; the
    // command still succeeds.
    QString py_read = QStringLiteral("n/a");
    QString py_write = QStringLiteral("n/a");
    if (python.waitForFinished(600000) && python.exitCode() == 0) {
        // Output such as "0.1234 0.5678" and a line break is reduced to two parts, load first and
        // dump second.
        const QStringList parts =
            QString::fromUtf8(python.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        if (parts.size() == 2) {
            py_read = parts[0];
            py_write = parts[1];
        }
    }
    // The dump time is printed before the load time, the reverse of the script's order, to match
    // write_s and read_s.
    say(QStringLiteral(
            "contacts=%1 photos=%2 bytes=%3 write_s=%4 read_s=%5 python_dump_s=%6 python_load_s=%7\n")
            .arg(contacts)
            .arg(photos)
            .arg(QFileInfo(path).size())
            .arg(write_s, 0, 'f', 4)
            .arg(read_s, 0, 'f', 4)
            .arg(py_write, py_read));
    say(QStringLiteral("  read: file_s=%1 parse_s=%2 sort_s=%3\n")
            .arg(bytes_s, 0, 'f', 4)
            .arg(parse_s, 0, 'f', 4)
            .arg(sort_s, 0, 'f', 4));
    bool py_ok = false;
    const double py_load = py_read.toDouble(&py_ok);
    const double py_dump = py_write.toDouble();
    // "n/a" fails the conversion and gives no ratio line. Neither does a time that the script's
    // four decimals round to 0.0000, which would be a division by zero.
    if (py_ok && py_load > 0 && py_dump > 0) {
        say(QStringLiteral("ratio read/json.load=%1 ratio write/json.dump=%2\n")
                .arg(read_s / py_load, 0, 'f', 2)
                .arg(write_s / py_dump, 0, 'f', 2));
    }
    return 0;
}

}  // namespace quillon::bench
