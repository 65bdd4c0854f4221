#pragma once

// One read-only row of the contact card: a blue disc with a glyph, a small grey
// title and the copyable value.
#include <QString>
#include <QWidget>

namespace quillon {

class DetailRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailRow)

  public:
    DetailRow(const QString& icon_text, const QString& title, const QString& value);
};

}  // namespace quillon
