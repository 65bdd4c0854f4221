#pragma once

#include <QProxyStyle>

namespace quillon {

// The application's style: the platform style, but dialog buttons without icons, as the
// native Windows style shows them (the Linux styles put small icons on OK, Cancel, Close).
class AppStyle final : public QProxyStyle {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppStyle)

  public:
    AppStyle();
    ~AppStyle() override = default;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override;
};

}  // namespace quillon
