#pragma once

// A checkable push button that shows its state as a glyph in front of its label:
// "✓ label" while checked, "☐ label" while not.
#include <QPushButton>
#include <QString>

namespace quillon {

class CheckOptionButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckOptionButton)

  public:
    explicit CheckOptionButton(const QString& label, QWidget* parent = nullptr);

    // The option's text without the glyph.
    const QString label;

    // The text for a state; connected to toggled before anything else, so later
    // toggled slots already see the new glyph.
    void _sync_text(bool checked);
};

}  // namespace quillon
