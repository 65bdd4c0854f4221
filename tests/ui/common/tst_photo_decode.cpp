/*
 * Checks decode_photo() on base64 text: fixture images must come out at their pixel size, while
 * empty, malformed or non-image text must give no result.
 */
#include <QtTest>

#include "tests/support/test_env.h"
#include "ui/common/photo_decode.h"

using namespace quillon;

class TstPhotoDecode : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void decode_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QSize>("size");
        QTest::newRow("png") << "photo_red_4x3.png" << QSize(4, 3);
        QTest::newRow("jpeg") << "photo_blue_5x2.jpg" << QSize(5, 2);
    }
    void decode() {
        QFETCH(QString, fixture);
        QFETCH(QSize, size);
        const QByteArray bytes = test::read_fixture(fixture);
        QVERIFY(!bytes.isEmpty());
        // Line breaks and blanks inside the text, as cards carry it.
        QString b64 = QString::fromLatin1(bytes.toBase64());
        // Each insert adds three characters, so a step of 62 moves on by 59 characters of base64.
        // The second break therefore falls inside a group of four.
        for (qsizetype i = 60; i < b64.size(); i += 62) {
            b64.insert(i, QStringLiteral("\r\n "));
        }
        const auto pix = decode_photo(b64);
        QVERIFY(pix);
        QCOMPARE(pix->size(), size);
    }

    void decode_failures() {
        QVERIFY(!decode_photo(QString()));
        // Five characters leave one over after the first group of four, too little for a byte.
        QVERIFY(!decode_photo(QStringLiteral("QUJDQ")));
        QVERIFY(!decode_photo(QStringLiteral("bm8gaW1hZ2UgaGVyZQ==")));
        QVERIFY(!decode_photo(QStringLiteral("-_-")));
        // A link decodes as base64 too, but it is no picture.
        QVERIFY(!decode_photo(QStringLiteral("https://p.example/abc/d.jpg")));
    }
};

QTEST_MAIN(TstPhotoDecode)
#include "tst_photo_decode.moc"
