/*
 * Checks the JSON writer byte by byte, both the quoting of strings and the layout of nested
 * containers. The caller only opens, names, fills and closes; commas, line breaks and an indent of
 * two blanks per level come from the writer.
 */
#include <QtTest>

#include "model/json_writer.h"

using namespace quillon;

class TstJsonWriter : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void quoting_data();
    void quoting();
    void layout();
    void empty_containers();
};

void TstJsonWriter::quoting_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QStringLiteral("abc") << QByteArray("\"abc\"");
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
    QTest::newRow("short forms") << QStringLiteral("\b\f\n\r\t") << QByteArray("\"\\b\\f\\n\\r\\t\"");
    QTest::newRow("other control") << QString(QChar(0x01)) + QChar(0x1f) << QByteArray("\"\\u0001\\u001f\"");
    // The emoji is a surrogate pair in the QString and must come out as one four-byte UTF-8
    // sequence.
    QTest::newRow("non-ASCII raw") << QStringLiteral("Jürgen 😀")
                                   << QByteArray("\"J\xc3\xbcrgen \xf0\x9f\x98\x80\"");
    QTest::newRow("DEL and slash kept") << QStringLiteral("\x7f/") << QByteArray("\"\x7f/\"");
}

void TstJsonWriter::quoting() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(json_quote(text), expected);
}

void TstJsonWriter::layout() {
    // The line break is chosen in the constructor. No break follows the last closing brace.
    JsonWriter w(QByteArrayLiteral("\r\n"));
    w.begin_object();
    w.name(QStringLiteral("language"));
    w.value(QStringLiteral("de"));
    w.name(QStringLiteral("list"));
    w.begin_array();
    w.begin_object();
    w.name(QStringLiteral("n"));
    w.value(3);
    w.name(QStringLiteral("flag"));
    w.value(false);
    w.end_object();
    w.value(QStringLiteral("x"));
    w.end_array();
    w.end_object();
    QCOMPARE(w.bytes(),
             QByteArray("{\r\n  \"language\": \"de\",\r\n  \"list\": [\r\n    {\r\n      \"n\": 3,\r\n"
                        "      \"flag\": false\r\n    },\r\n    \"x\"\r\n  ]\r\n}"));
}

// An empty container closes on the same line, without a break or indent. Without an argument the
// writer breaks lines with a plain LF.
void TstJsonWriter::empty_containers() {
    JsonWriter w;
    w.begin_object();
    w.name(QStringLiteral("a"));
    w.begin_array();
    w.end_array();
    w.name(QStringLiteral("b"));
    w.begin_object();
    w.end_object();
    w.end_object();
    QCOMPARE(w.bytes(), QByteArray("{\n  \"a\": [],\n  \"b\": {}\n}"));
}

QTEST_APPLESS_MAIN(TstJsonWriter)
#include "tst_json_writer.moc"
