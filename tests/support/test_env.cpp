#include "tests/support/test_env.h"

#include <QFile>
#include <QTest>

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

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

}  // namespace quillon::test
