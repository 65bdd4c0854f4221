#pragma once

// The value label of the read-only card: selectable text, and a context menu that
// copies the whole value without the user selecting it first.
#include <QLabel>
#include <QString>

class QContextMenuEvent;

namespace quillon {

class CopyableValueLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CopyableValueLabel)

  public:
    explicit CopyableValueLabel(const QString& value, QWidget* parent = nullptr);

  public Q_SLOTS:
    // Puts the whole text on the clipboard (not the selection buffer); an empty label
    // leaves the clipboard alone.
    void copy_all_text();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void select_all_text();
};

}  // namespace quillon
