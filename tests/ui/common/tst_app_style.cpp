// The application style: dialog buttons without icons, everything else from the base style.
#include <QApplication>
#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QtTest>

#include "ui/common/app_style.h"

using namespace quillon;

namespace {

// A base style that asks for icons on dialog buttons, as the Linux styles do.
class IconButtonsStyle final : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, return_data);
    }
};

}  // namespace

class TstAppStyle final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void dialog_buttons_have_no_icons();
};

void TstAppStyle::dialog_buttons_have_no_icons() {
    IconButtonsStyle icons;
    QDialogButtonBox with_icons;
    with_icons.setStyle(&icons);
    with_icons.setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The fixture really gives icons, so the check below means something.
    QVERIFY(!with_icons.button(QDialogButtonBox::Ok)->icon().isNull());

    AppStyle style;
    style.setBaseStyle(new IconButtonsStyle());
    QCOMPARE(style.styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
    // Other hints come from the base style.
    QCOMPARE(style.styleHint(QStyle::SH_Menu_Scrollable), icons.styleHint(QStyle::SH_Menu_Scrollable));
    QDialogButtonBox plain;
    plain.setStyle(&style);
    plain.setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    for (QAbstractButton* button : plain.buttons())
        QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
}

QTEST_MAIN(TstAppStyle)
#include "tst_app_style.moc"
