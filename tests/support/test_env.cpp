/*
 * Gives the tests their file access: fixtures from a folder fixed at compile time, whole-file
 * reads and writes, and entries that are no regular files. The kind strings tie the row, make and
 * check functions together, so a new kind has to be added to all three.
 */
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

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

void add_irregular_file_rows() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO (would block the start)") << QStringLiteral("fifo");
    QTest::newRow("link to /dev/zero (endless)") << QStringLiteral("zero");
    QTest::newRow("folder") << QStringLiteral("folder");
}

bool make_irregular_file(const QString& kind, const QString& path) {
    if (kind == u"fifo")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == u"zero")
        return QFile::link(QStringLiteral("/dev/zero"), path);
    // An unknown kind ends here as false, without touching the disk.
    return kind == u"folder" && QDir().mkpath(path);
}

bool irregular_file_kept(const QString& kind, const QString& path) {
    const QFileInfo info(path);
    // QFileInfo has no direct test for a FIFO, so it is told by being neither file, folder nor
    // link.
    if (kind == u"fifo")
        return info.exists() && !info.isFile() && !info.isDir() && !info.isSymLink();
    if (kind == u"zero")
        return info.symLinkTarget() == QStringLiteral("/dev/zero");
    return kind == u"folder" && info.isDir();
}

}  // namespace quillon::test
