#include "model/constants.h"

#include <QDir>
#include <QMutex>

namespace quillon {

namespace {
QMutex g_mutex;
QString g_script_dir;
}  // namespace

QString SCRIPT_DIR() {
    QMutexLocker lock(&g_mutex);
    return g_script_dir;
}

void set_script_dir(const QString& dir) {
    QMutexLocker lock(&g_mutex);
    g_script_dir = QDir::cleanPath(dir);
}

QString CONTACT_PICS_DIR() {
    // A program in a drive or file-system root must not give "//contact_pics".
    const QString dir = SCRIPT_DIR();
    const QString sep = dir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    return QDir::toNativeSeparators(dir + sep + QStringLiteral("contact_pics"));
}

}  // namespace quillon
