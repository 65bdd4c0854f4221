// The one quoting rule for Windows command lines, checked on every OS.
#include <QTest>

#include <string>
#include <vector>

#include "platform/platform.h"

using quillon::platform::windows_command_line;

// Each row gives an argument list and the one command line expected for it, so a Windows program
// splitting that line gets the same arguments back.
class TstWindowsCommandLine : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void quoting_data();
    void quoting();
};

void TstWindowsCommandLine::quoting_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    QTest::newRow("plain") << QStringList{s("C:\\Py\\pythonw.exe"), s("--dial")}
                           << s("C:\\Py\\pythonw.exe --dial");
    QTest::newRow("spaces") << QStringList{s("C:\\Program Files\\py.exe"), s("+1 555 0100")}
                            << s("\"C:\\Program Files\\py.exe\" \"+1 555 0100\"");
    QTest::newRow("tab") << QStringList{s("a\tb")} << s("\"a\tb\"");
    QTest::newRow("embedded quote") << QStringList{s("say \"hi\"")} << s("\"say \\\"hi\\\"\"");
    // A quote mark alone is enough to need outer quotes, even without a blank.
    QTest::newRow("quote without blank") << QStringList{s("a\"b")} << s("\"a\\\"b\"");
    // Backslashes before a quote mark are doubled and one more escapes the mark itself, so two
    // become five.
    QTest::newRow("backslashes before quote") << QStringList{s("a\\\\\"b")} << s("\"a\\\\\\\\\\\"b\"");
    // The closing quote follows the last backslash, which must be doubled or it would escape that
    // quote. The next row has no outer quotes, so its backslash stays single.
    QTest::newRow("trailing backslash quoted") << QStringList{s("C:\\My Dir\\")} << s("\"C:\\My Dir\\\\\"");
    QTest::newRow("trailing backslash bare") << QStringList{s("C:\\Dir\\")} << s("C:\\Dir\\");
    QTest::newRow("inner backslashes kept") << QStringList{s("a\\b c")} << s("\"a\\b c\"");
    // Without the pair of quotes the empty argument would vanish and y would move up.
    QTest::newRow("empty argument") << QStringList{s("x"), QString(), s("y")} << s("x \"\" y");
    QTest::newRow("only empty") << QStringList{QString()} << s("\"\"");
    // QString() equals an empty string in QCOMPARE.
    QTest::newRow("no arguments") << QStringList{} << QString();
    QTest::newRow("non-ascii") << QStringList{s("M\u00fcller \U0001F4DE")} << s("\"M\u00fcller \U0001F4DE\"");
}

void TstWindowsCommandLine::quoting() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    std::vector<std::string> list;
    for (const QString& a : args)
        list.push_back(a.toStdString());
    QCOMPARE(QString::fromStdString(windows_command_line(list)), expected);
}

QTEST_APPLESS_MAIN(TstWindowsCommandLine)
#include "tst_windows_command_line.moc"
