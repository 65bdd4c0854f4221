// quillon-bench sync URL USER: a full and then an unchanged delta synchronisation against a
// server, with the password from QUILLON_PASSWORD (never on the command line).
#include <QElapsedTimer>
#include <QMap>
#include <QTextStream>

#include "bench/bench.h"
#include "carddav/carddav_client.h"

namespace quillon::bench {

namespace {

// Two writers fill a round: the on_exchange callback adds requests and bytes while the
// synchronisation runs, and run() sets the time and the counts once it has returned.
struct Round {
    QMap<QString, int> requests;  // by method
    qint64 sent = 0;
    qint64 received = 0;
    double seconds = 0;
    int books = 0;
    int cards = 0;

    int total() const {
        int n = 0;
        for (int v : requests) {
            n += v;
        }
        return n;
    }
};

void print(QTextStream& out, const char* name, const Round& r) {
    QStringList by_method;
    // QMap iterates in key order, so both rounds list their methods alike: GET 3 and PROPFIND 4
    // print as "requests=7 (GET=3 PROPFIND=4)".
    for (auto it = r.requests.cbegin(); it != r.requests.cend(); ++it) {
        by_method.append(QStringLiteral("%1=%2").arg(it.key()).arg(it.value()));
    }
    out << name << ": books=" << r.books << " cards=" << r.cards << " requests=" << r.total() << " ("
        << by_method.join(QLatin1Char(' ')) << ") bytes_sent=" << r.sent << " bytes_received=" << r.received
        << " seconds=" << QString::number(r.seconds, 'f', 3) << '\n';
    // Flushed so that the line of the full round shows before the delta round starts its network
    // traffic.
    out.flush();
}

}  // namespace

int sync_command(const QStringList& args) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: quillon-bench sync URL USER   (password in QUILLON_PASSWORD)\n";
        return 2;
    }
    const QString password = qEnvironmentVariable("QUILLON_PASSWORD");
    CardDAVClient client(args.at(0), args.at(1), password);
    // The round being measured; while it is null, the callback counts nothing.
    Round* current = nullptr;
    // It captures the pointer by reference, so one callback serves both rounds.
    client.on_exchange = [&current](const QString& method, const QString&, const QByteArray& sent,
                                    const HttpResponse& response) {
        if (current) {
            current->requests[method] += 1;
            current->sent += sent.size();
            current->received += response.received;
        }
    };
    auto run = [&](Round& round, const ContactList& cached) {
        current = &round;
        QElapsedTimer timer;
        timer.start();
        const AddressBookList books = client.sync_all(cached);
        // Taken before the contacts are gathered below, so the figure covers sync_all alone,
        // converted from nanoseconds.
        round.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        current = nullptr;
        round.books = static_cast<int>(books.size());
        ContactList all;
        for (const AddressBookRecord& b : books) {
            all += b.contacts;
        }
        round.cards = static_cast<int>(all.size());
        return all;
    };
    try {
        Round full;
        // The empty list makes this the full round; the contacts it returns are the cache that the
        // delta round compares against.
        const ContactList cached = run(full, {});
        print(out, "full", full);
        Round delta;
        run(delta, cached);
        print(out, "delta", delta);
    } catch (const std::exception& e) {
        err << "sync failed: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace quillon::bench
