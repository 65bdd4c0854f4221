// The main window on its own, with the texts, settings and cache of APPDATA.
#include <QApplication>

#include "app/constants.h"
#include "ui/main/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(quillon::APP_NAME);
    QApplication::setOrganizationName(quillon::ORG_NAME);
    quillon::MainWindow window(QString::fromLocal8Bit(qgetenv("QUILLON_PREVIEW_LANG")));
    window.show();
    return app.exec();
}
