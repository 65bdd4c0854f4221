/*
 * Picks a benchmark by the first argument and returns that command's exit code. Some commands get
 * the raw argc and argv before any application object exists here, backup runs under a
 * QGuiApplication, and the others run under a QCoreApplication with only their own arguments. The
 * order matters, since Qt allows one application object at a time: the earlier branches must
 * return before the later object is built. An unknown or absent command prints the usage and
 * returns 2.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <cstring>

#include "bench/bench.h"

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "list") == 0) {
        return quillon::bench::list_command(argc, argv);
    }
    if (argc > 1 && qstrcmp(argv[1], "list-window") == 0) {
        return quillon::bench::list_window_command(argc, argv);
    }
    if (argc > 1 && qstrcmp(argv[1], "credentials") == 0) {
        return quillon::bench::credentials_command(argc, argv);
    }
    if (argc > 1 && qstrcmp(argv[1], "editsave") == 0) {
        return quillon::bench::editsave_command(argc, argv);
    }
    // The backup decodes and writes pictures, which needs the GUI application.
    if (argc > 1 && std::strcmp(argv[1], "backup") == 0) {
        // Has to happen before QGuiApplication is constructed, which reads the variable; a
        // platform the caller has set stays in force.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QGuiApplication gui(argc, argv);
        return quillon::bench::backup_command(gui.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // takeFirst needs a non-empty list, hence the test. It also removes the command, so "sync URL
    // USER" reaches sync_command as the two arguments it demands.
    const QString cmd = args.isEmpty() ? QString() : args.takeFirst();
    if (cmd == QLatin1String("parse")) {
        return quillon::bench::parse_command(args);
    }
    if (cmd == QLatin1String("generate")) {
        return quillon::bench::generate_command(args);
    }
    if (cmd == QLatin1String("resave")) {
        return quillon::bench::resave_command(args);
    }
    if (cmd == QLatin1String("sync")) {
        return quillon::bench::sync_command(args);
    }
    if (cmd == QLatin1String("cache")) {
        return quillon::bench::cache_command(args);
    }
    QTextStream(stderr) << "usage: quillon-bench parse [--dump] PATH...\n"
                           "       quillon-bench generate N DIR\n"
                           "       quillon-bench resave PATH...\n"
                           "       quillon-bench editsave [--lang de|en] OP FILE...\n"
                           "       quillon-bench sync URL USER   (password in QUILLON_PASSWORD)\n"
                           "       quillon-bench cache N\n"
                           "       quillon-bench backup N\n"
                           "       quillon-bench list N [--no-photos]\n"
                           "       quillon-bench credentials\n";
    return 2;
}
