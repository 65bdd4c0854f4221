// Style sheet templates filled from the named colours.
#include <QtTest>

#include "ui/common/palette.h"

using namespace quillon;

// Each row pairs a template with the exact text palette::sheet() must return; the test function
// runs once per row, so a new rule needs only a new row.
class TstPalette : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void sheet_fills_tokens_data();
    void sheet_fills_tokens();
};

void TstPalette::sheet_fills_tokens_data() {
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no token") << QStringLiteral("QLabel { color: white; }")
                              << QStringLiteral("QLabel { color: white; }");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("token before semicolon")
        << QStringLiteral("color:@text; font-size:13px;") << QStringLiteral("color:#F5F5F7; font-size:13px;");
    QTest::newRow("token at the end")
        << QStringLiteral("border: 1px solid @accent") << QStringLiteral("border: 1px solid #0A84FF");
    QTest::newRow("token before brace")
        << QStringLiteral("{ background:@window}") << QStringLiteral("{ background:#111113}");
    // @control is a prefix of @control_light. Filling the short name first would leave
    // #2C2C31_light, so the whole name has to be matched.
    QTest::newRow("longest name wins over its prefix")
        << QStringLiteral("@control @control_light @text_muted") << QStringLiteral("#2C2C31 #3A3A40 #A1A1AA");
    QTest::newRow("hex is upper case") << QStringLiteral("@tick_checked") << QStringLiteral("#2A1717");
    QTest::newRow("unknown token kept")
        << QStringLiteral("color:@no_such_colour;") << QStringLiteral("color:@no_such_colour;");
    QTest::newRow("upper case is not a token") << QStringLiteral("@TEXT") << QStringLiteral("@TEXT");
    QTest::newRow("lone at sign kept") << QStringLiteral("a @ b @") << QStringLiteral("a @ b @");
    // The .rgb suffix gives decimal channels, so a sheet can add its own alpha: #111113 becomes
    // 17, 17, 19, since 0x11 is 17 and 0x13 is 19.
    QTest::newRow("channels for rgba") << QStringLiteral("background: rgba(@window.rgb, 55);")
                                       << QStringLiteral("background: rgba(17, 17, 19, 55);");
    QTest::newRow("channels at the end") << QStringLiteral("@accent.rgb") << QStringLiteral("10, 132, 255");
    // The suffix counts only when no further name character follows .rgb; otherwise the token
    // becomes plain hex and the rest stays as text, even a lone dot.
    QTest::newRow("other suffix is no channel list") << QStringLiteral("@text.rgba @text.rgb_x @text.")
                                                     << QStringLiteral("#F5F5F7.rgba #F5F5F7.rgb_x #F5F5F7.");
    QTest::newRow("selector hash untouched") << QStringLiteral("QLabel#SettingsTitle { color: @text; }")
                                             << QStringLiteral("QLabel#SettingsTitle { color: #F5F5F7; }");
}

void TstPalette::sheet_fills_tokens() {
    QFETCH(QString, templ);
    QFETCH(QString, expected);
    QCOMPARE(palette::sheet(templ), expected);
}

// No application object exists in this test, so palette::sheet() has to work without one.
QTEST_APPLESS_MAIN(TstPalette)
#include "tst_palette.moc"
