#include <QCoreApplication>
#include <QTextStream>

#include "bench/bench.h"

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "list") == 0) {
        return quillon::bench::list_command(argc, argv);
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString cmd = args.isEmpty() ? QString() : args.takeFirst();
    if (cmd == QLatin1String("parse")) {
        return quillon::bench::parse_command(args);
    }
    if (cmd == QLatin1String("generate")) {
        return quillon::bench::generate_command(args);
    }
    if (cmd == QLatin1String("sync")) {
        return quillon::bench::sync_command(args);
    }
    QTextStream(stderr) << "usage: quillon-bench parse [--dump] PATH...\n"
                           "       quillon-bench generate N DIR\n"
                           "       quillon-bench sync URL USER   (password in QUILLON_PASSWORD)\n"
                           "       quillon-bench list N\n";
    return 2;
}
