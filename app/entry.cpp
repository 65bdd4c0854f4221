#include "app/entry.h"

#include <QApplication>
#include <QMainWindow>

namespace quillon {

int run_application(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillon"));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}

}  // namespace quillon
