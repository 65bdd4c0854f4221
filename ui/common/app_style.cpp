/*
 * Answers the hint about icons on dialog buttons with 0 and passes every other hint on to
 * QProxyStyle unchanged.
 */
#include "ui/common/app_style.h"

namespace quillon {

AppStyle::AppStyle() = default;

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* return_data) const {
    if (hint == QStyle::SH_DialogButtonBox_ButtonsHaveIcons) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, return_data);
}

}  // namespace quillon
