#include "tests/support/test_env.h"

#include <QFile>

namespace quillon::test {

QString data_dir() {
    return QStringLiteral(QUILLON_TEST_DATA_DIR);
}

QByteArray read_fixture(const QString& name) {
    QFile f(data_dir() + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

}  // namespace quillon::test
