// quillon-bench list N [--no-photos]: the contact filter per keystroke, the whole
// keystroke (filter plus list rebuild with avatars) over N generated contacts, and the
// start of the real window from a cache of N contacts up to the painted list with a
// keystroke for each term. The window runs in a process of its own, which reports its
// peak resident memory (the generated records of this process would count otherwise).
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app_core/paths.h"
#include "bench/bench.h"
#include "model/contact_record.h"
#include "model/text_util.h"
#include "sync/cache.h"
#include "sync/contact_store.h"
#include "ui/main/contact_filter.h"
#include "ui/main/contact_list_controller.h"
#include "ui/main/main_window.h"

namespace quillon::bench {

namespace {

// These literals hold UTF-8 text, so generate() turns them into QString with fromUtf8.
const char* const COMPANIES[] = {"Beispiel GmbH",   "Müller & Söhne KG", "Acme, Inc.",
                                 "Bäckerei Krüger", "Stadtwerke Köln",   "Grün & Partner"};
const char* const NOTES[] = {"Kennt sich mit Fahrrädern aus.",
                             "Geburtstagsgeschenk: Bücher\nLieblingsfarbe grün",
                             "Treffen am Dienstag, 10 Uhr", "Schlüssel für die Wohnung"};
const char* const GROUPS[] = {"Familie", "Freunde", "Arbeit", "Verein", "Nachbarn"};

// A random prefix followed by seven random digits, such as "+49 30 1234567". The blank that ends
// each prefix is what lets a search term like "171 5" match across it.
QString phone_number(Rng& rng) {
    static const char* const prefixes[] = {"+49 171 ", "+49 30 ", "+49 89 ", "0221 ", "+41 44 ", "+43 1 "};
    QString n = QString::fromUtf8(rng.pick(prefixes));
    for (int i = 0; i < 7; ++i) {
        n += QChar(u'0' + rng.below(10));
    }
    return n;
}

// A real JPEG of a camera-like size, different for every contact.
QString photo(Rng& rng) {
    // Builds the picture in memory: a filled background with one ellipse, both in random colours,
    // encoded as JPEG at quality 85 and returned as base64 text, the form photo_b64 takes.
    QImage image(480, 480, QImage::Format_RGB32);
    image.fill(QColor(rng.below(256), rng.below(256), rng.below(256)));
    QPainter painter(&image);
    painter.setBrush(QColor(rng.below(256), rng.below(256), rng.below(256)));
    painter.drawEllipse(rng.below(200), rng.below(200), 200, 240);
    // Painting has to end before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return QString::fromLatin1(bytes.toBase64());
}

// The fixed seed makes runs with the same count and photo setting work on the same contacts, so
// their timings can be compared. Any added or removed draw shifts every value drawn after it.
ContactList generate(int count, bool photos) {
    Rng rng(0x5155494C4C4F4EULL);
    ContactList contacts;
    contacts.reserve(count);
    for (int i = 0; i < count; ++i) {
        ContactRecord r;
        r.uid = QStringLiteral("uid-%1").arg(i);
        r.addressbook_name = rng.chance(80) ? QStringLiteral("Kontakte") : QStringLiteral("Arbeit");
        r.first_name = QString::fromUtf8(rng.pick(GIVEN_NAMES));
        r.last_name = QString::fromUtf8(rng.pick(FAMILY_NAMES));
        r.display_name = r.first_name + QLatin1Char(' ') + r.last_name;
        if (rng.chance(50)) {
            r.organization = QString::fromUtf8(rng.pick(COMPANIES));
        }
        // Gives one to three phones. Counting down draws the number once; a draw in the loop
        // condition would be repeated on each pass.
        for (int p = 1 + rng.below(3); p > 0; --p) {
            r.phones.append({QStringLiteral("Mobiltelefon"), phone_number(rng)});
        }
        // The running number keeps mail addresses and web addresses distinct although names
        // repeat.
        const QString mail = QStringLiteral("user%1").arg(i);
        r.emails.append({QStringLiteral("Arbeit"), mail + QStringLiteral("@firma.example.com")});
        if (rng.chance(40)) {
            r.urls.append({QStringLiteral("Webseite"), QStringLiteral("https://www.example.de/") + mail});
        }
        if (rng.chance(40)) {
            r.notes = QString::fromUtf8(rng.pick(NOTES));
        }
        r.groups.append(r.addressbook_name);
        if (rng.chance(40)) {
            r.groups.append(QString::fromUtf8(rng.pick(GROUPS)));
        }
        // The chance is drawn even when photos are off. With photos on, photo() takes further
        // draws from the same generator, so the contacts of the two modes differ after the first
        // picture.
        if (rng.chance(3) && photos) {
            r.photo_b64 = photo(rng);
        }
        contacts.append(make_contact(r));
    }
    // The window keeps its list sorted by sort key.
    std::vector<std::pair<QString, ContactPtr>> keyed;
    // Each sort key is computed once here instead of twice in every comparison of the sort.
    for (const ContactPtr& c : contacts) {
        keyed.emplace_back(c->sort_key(), c);
    }
    // Names repeat often in the generated data; the stable sort leaves contacts with equal keys in
    // the order they were generated.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return cp_less(a.first, b.first); });
    for (size_t i = 0; i < keyed.size(); ++i) {
        contacts[static_cast<qsizetype>(i)] = keyed[i].second;
    }
    return contacts;
}

// Resident memory of this process in MiB (VmHWM: the peak; VmRSS: now), or -1.
double rss_mib(const char* field = "VmHWM:") {
    // This file exists only where a Linux-style /proc does; elsewhere the open fails and the
    // caller prints -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The value is the first word after the field name, in kB: "VmHWM:   204800 kB" is cut to
    // "204800 kB", then to 204800, and divided by 1024 gives 200 MiB.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<qsizetype>(qstrlen(field))).trimmed().split(' ').value(0).toDouble() /
                   1024.0;
        }
    }
    return -1;
}

// The first three terms grow like a word being typed. The empty term at the end clears the search,
// so each pass over the list finishes with all rows shown.
const QStringList TERMS{QStringLiteral("m"),     QStringLiteral("mü"),   QString::fromUtf8("müller"),
                        QStringLiteral("171 5"), QStringLiteral("zzqx"), QString()};

// Goes through nanoseconds because elapsed() would cut the result to whole milliseconds.
double ms_since(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Flushing at once keeps this process's lines ahead of those the child process later writes to the
// same output.
void print(const QString& text) {
    QTextStream(stdout) << text << Qt::flush;
}

// Notes the first paint of a widget.
class PaintWatch final : public QObject {
  public:
    using QObject::QObject;
    // Set once and not reset, so each window_start needs a watch of its own.
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event is only noted and then passed on, so the widget still paints. The filter runs
        // just before the paint is handled, but the processEvents call that delivered it returns
        // after the painting.
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The address books the way a synchronisation leaves them: one per book name.
AddressBookList books_of(const ContactList& contacts) {
    // Books come out in the order in which their names first appear, and contacts keep their
    // sorted order within a book.
    AddressBookList books;
    for (const ContactPtr& c : contacts) {
        auto it = std::find_if(books.begin(), books.end(),
                               [&c](const AddressBookRecord& b) { return b.name == c->addressbook_name; });
        if (it == books.end()) {
            books.append(AddressBookRecord(c->addressbook_name,
                                           QStringLiteral("https://dav.example.org/") + c->addressbook_name));
            // Appending may move the list's storage and so invalidates the iterator; it is taken
            // again before use.
            it = books.end() - 1;
        }
        it->contacts.append(c);
    }
    return books;
}

// One start of the window: construction (cache load, group panel, list), show, and
// events until the contact list has been painted. Returns false when that never happens.
bool window_start(int count, int run) {
    // Started before the window is declared, so that the constructor counts.
    QElapsedTimer t;
    t.start();
    MainWindow w(QStringLiteral("de"));
    const double constructed = ms_since(t);
    // Found by object name. The result is used unchecked, so renaming this widget or the search
    // field in the window breaks the benchmark.
    auto* list = w.findChild<QListWidget*>(QStringLiteral("ContactList"));
    // Declared after the window, so it is destroyed first; a QObject drops out as an event filter
    // when it is destroyed.
    PaintWatch watch;
    // A list widget draws on its viewport, so paint events arrive there. The filter has to be in
    // place before show().
    list->viewport()->installEventFilter(&watch);
    w.show();
    QElapsedTimer limit;
    limit.start();
    // Gives up after 30 seconds, so a window that is not painted ends the run instead of hanging
    // it.
    while (!watch.painted && limit.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    const double total = ms_since(t);
    // The line is printed even after a timeout. With 120 ms at the end of construction and 180 ms
    // in total, show_to_paint_ms is 60.
    print(QStringLiteral("  run=%1 rows=%2 construct_ms=%3 show_to_paint_ms=%4 total_ms=%5%6\n")
              .arg(run)
              .arg(list->count())
              .arg(constructed, 0, 'f', 1)
              .arg(total - constructed, 0, 'f', 1)
              .arg(total, 0, 'f', 1)
              .arg(list->count() == count ? QString() : QStringLiteral(" (row count differs!)")));
    if (!watch.painted) {
        return false;
    }
    // A keystroke in the real window for each term: filter, rebuild, detail view, paint.
    auto* edit = w.findChild<QLineEdit*>(QStringLiteral("SearchFilterEdit"));
    QString line = QStringLiteral("    keystroke");
    for (const QString& term : TERMS) {
        // The clock restarts for each term, so a figure holds the text change, the deletion of old
        // rows and the paint, but not the terms before it.
        t.restart();
        edit->setText(term);
        // The event loop deletes the detail view's old rows once the keystroke is
        // handled; processEvents alone, outside exec, never does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        line +=
            QStringLiteral(" %1 ms=%2 rows=%3")
                .arg(term.isEmpty() ? QStringLiteral("clear") : QLatin1Char('"') + term + QLatin1Char('"'))
                .arg(ms_since(t), 0, 'f', 1)
                .arg(list->count());
    }
    print(line + QLatin1Char('\n'));
    return true;
}

}  // namespace

// The child: three starts of the window from the cache in APPDATA, then its peak memory.
int list_window_command(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Argument 2 follows the program name and the subcommand, as list_command passes it. It only
    // labels the output and checks the row count; the contacts themselves come from the cache.
    const int count = app.arguments().value(2).toInt();
    bool painted = window_start(count, 1);
    // The peak of one start: later starts in the same process reuse a heap that the
    // first one left fragmented, which a program started once never sees.
    print(QStringLiteral("  peak_rss_mb=%1 (one start of the window and its keystrokes, %2 contacts)\n")
              .arg(rss_mib(), 0, 'f', 1)
              .arg(count));
    // A run that was not painted ends the loop, so the failure is reported after at most one
    // timeout.
    for (int run = 2; run <= 3 && painted; ++run) {
        painted = window_start(count, run);
    }
    if (!painted) {
        QTextStream(stderr) << "the contact list was never painted\n";
        return 1;
    }
    return 0;
}

// Runs from the smallest part to the whole: generation, filter, filter with list rebuild, cache
// file, then a separate process with the real window. Each stage uses the same generated contacts,
// so the figures can be set against each other.
int list_command(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(2);
    // removeAll returns how many entries it removed, so photos stay on when the option is absent.
    // It also takes the option out, which lets the check below expect exactly one argument.
    const bool photos = !args.removeAll(QStringLiteral("--no-photos"));
    bool ok = false;
    const int count = args.value(0).toInt(&ok);
    if (args.size() != 1 || !ok || count < 0) {
        QTextStream(stderr) << "usage: quillon-bench list N [--no-photos]\n";
        return 2;
    }
    const QString all = QStringLiteral("All Contacts");
    QElapsedTimer t;
    t.start();
    const ContactList contacts = generate(count, photos);
    print(QStringLiteral("contacts=%1 with_photo=%2 generate_ms=%3\n")
              .arg(count)
              .arg(std::count_if(contacts.begin(), contacts.end(),
                                 [](const ContactPtr& c) { return !c->photo_b64.isEmpty(); }))
              .arg(ms_since(t), 0, 'f', 1));

    // The first filter call is timed by itself, so building the index does not weigh on the
    // figures per term. The same index is used again for the keystrokes further down.
    ContactSearchIndex index;
    t.restart();
    index.filter(contacts, QString(), all, all);
    print(QStringLiteral("index_build_ms=%1\n").arg(ms_since(t), 0, 'f', 2));

    const QStringList& terms = TERMS;
    constexpr int ROUNDS = 20;
    print(QStringLiteral("\nfilter alone, per keystroke (mean of %1):\n").arg(ROUNDS));
    for (const QString& term : terms) {
        qsizetype hits = 0;
        t.restart();
        for (int i = 0; i < ROUNDS; ++i) {
            hits = index.filter(contacts, term, all, all).size();
        }
        const double indexed = ms_since(t) / ROUNDS;
        // Restarted so that the search without an index is measured apart from the indexed one.
        // Its mean is over three passes, not ROUNDS.
        t.restart();
        for (int i = 0; i < 3; ++i) {
            filter_contacts(contacts, term, all, all);
        }
        const double scratch = ms_since(t) / 3;
        print(QStringLiteral("  term=%1 hits=%2 indexed_ms=%3 from_scratch_ms=%4\n")
                  .arg(term.isEmpty() ? QStringLiteral("(none)") : QLatin1Char('"') + term + QLatin1Char('"'))
                  .arg(hits)
                  .arg(indexed, 0, 'f', 3)
                  .arg(scratch, 0, 'f', 2));
    }

    // The window owns the list and the label as child widgets. The controller is declared after it
    // and so goes away before the widgets it works on.
    QWidget window;
    auto* list = new QListWidget(&window);
    list->setIconSize(QSize(40, 40));
    list->setTextElideMode(Qt::ElideNone);
    list->setWordWrap(true);
    list->setSpacing(4);
    // A fixed size keeps the number of visible rows, and with it the painting work, alike between
    // runs.
    list->resize(360, 800);
    auto* label = new QLabel(&window);
    window.resize(400, 900);
    window.show();
    // Handles the events of showing the window now, so they do not count towards the first
    // keystroke.
    QApplication::processEvents();
    ContactListController controller(list, label);
    // Carries the contact returned by one rebuild into the next, as a selection lasts from key to
    // key.
    ContactPtr current;
    const auto keystroke = [&](const QString& term) {
        QElapsedTimer k;
        k.start();
        const ContactList rows = index.filter(contacts, term, all, all);
        current =
            controller.rebuild(rows, current, QStringLiteral("No name"), QStringLiteral("{count} Contacts"));
        QApplication::processEvents();  // the view's layout and paint
        return ms_since(k);
    };
    print(QStringLiteral("\nkeystroke = filter + list rebuild + layout and paint:\n"));
    print(QStringLiteral("  first rebuild (all rows, avatars painted) ms=%1\n")
              .arg(keystroke(QString()), 0, 'f', 1));
    print(QStringLiteral("  repeated rebuild (all rows) ms=%1\n").arg(keystroke(QString()), 0, 'f', 1));
    for (const QString& term : terms) {
        // This call is not timed: it makes the change from the previous term's rows. The five
        // timed ones after it rebuild the same rows, so 60 ms in total is shown as 12.
        keystroke(term);
        double total = 0;
        constexpr int KEYS = 5;
        for (int i = 0; i < KEYS; ++i) {
            total += keystroke(term);
        }
        print(QStringLiteral("  term=%1 rows=%2 repeated_ms=%3\n")
                  .arg(term.isEmpty() ? QStringLiteral("(none)") : QLatin1Char('"') + term + QLatin1Char('"'))
                  .arg(list->count())
                  .arg(total / KEYS, 0, 'f', 1));
    }

    // The real window started from a cache in a data folder of its own.
    QTemporaryDir data;
    const QByteArray previous_appdata = qgetenv("APPDATA");
    // Has to happen before the cache is written and before the child starts, because the child
    // inherits the environment and finds its cache through this variable.
    qputenv("APPDATA", QFile::encodeName(data.path()));
    QDir(data.path()).mkpath(QStringLiteral("Quillon"));
    t.restart();
    write_cache_file(CACHE_FILE(), books_of(contacts), QStringLiteral("de"));
    print(QStringLiteral("\nwindow start from cache.json (%1 KiB, written in %2 ms) to the painted list:\n")
              .arg(QFileInfo(CACHE_FILE()).size() / 1024)
              .arg(ms_since(t), 0, 'f', 1));
    t.restart();
    ContactStore loaded;
    // The file name has to be set before load_cache(). This store serves only the measurement; the
    // child reads the file again for itself.
    loaded.set_cache_file(CACHE_FILE());
    loaded.load_cache();
    print(QStringLiteral("  cache read alone (with the picture look-up) ms=%1 contacts=%2\n")
              .arg(ms_since(t), 0, 'f', 1)
              .arg(loaded.all_contacts().size()));
    // Declared after the temporary folder and so destroyed first: a child still running after the
    // timeout is killed before its folder is removed.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Starts this same program with the subcommand that list_window_command serves, for example
    // "list-window 5000".
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("list-window"), QString::number(count)});
    // Waits up to ten minutes. The environment is put back before the result is looked at, so that
    // both ways out restore it.
    const bool finished = child.waitForFinished(600000);
    qputenv("APPDATA", previous_appdata);
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        QTextStream(stderr) << "the window process failed\n";
        return 1;
    }
    return 0;
}

}  // namespace quillon::bench
