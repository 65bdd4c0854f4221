// quillon-bench credentials: MainWindow::get_client the first and the second time
// with a stored account, as every sync, save, delete and edit click calls it.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include "app_core/paths.h"
#include "bench/bench.h"
#include "carddav/carddav_client.h"
#include "sync/credential_store.h"
#include "ui/main/main_window.h"

namespace quillon::bench {

int credentials_command(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir data;
    const QByteArray previous_appdata = qgetenv("APPDATA");
    qputenv("APPDATA", QFile::encodeName(data.path()));
    QDir(data.path()).mkpath(QStringLiteral("Quillon"));
    // A closed loopback port: nothing is ever sent there.
    save_credentials(CREDS_FILE(), Credentials{QStringLiteral("http://127.0.0.1:9/dav/"),
                                               QStringLiteral("bench"), QStringLiteral("app-password")});
    int status = 0;
    {
        MainWindow w(QStringLiteral("de"));
        forget_credential_keys();  // the first call pays the derivation, as after a start
        double ms[2] = {0, 0};
        for (double& m : ms) {
            QElapsedTimer t;
            t.start();
            const auto client = w.get_client();
            m = static_cast<double>(t.nsecsElapsed()) / 1e6;
            if (!client) {
                status = 1;
            }
        }
        QTextStream(stdout)
            << QStringLiteral("first_ms=%1 second_ms=%2\n").arg(ms[0], 0, 'f', 2).arg(ms[1], 0, 'f', 2);
    }
    qputenv("APPDATA", previous_appdata);
    if (status != 0) {
        QTextStream(stderr) << "no client from the stored account\n";
    }
    return status;
}

}  // namespace quillon::bench
