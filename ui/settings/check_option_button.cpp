/*
 * Keeps a button's text in step with its checked state by rebuilding it from the stored label on
 * each toggle.
 */
#include "ui/settings/check_option_button.h"

namespace quillon {

CheckOptionButton::CheckOptionButton(const QString& label_text, QWidget* parent)
    : QPushButton(parent), label(label_text) {
    setObjectName(QStringLiteral("CheckOptionButton"));
    setCheckable(true);
    connect(this, &QPushButton::toggled, this, &CheckOptionButton::_sync_text);
    // Nothing has toggled yet, so the first text is set directly.
    _sync_text(false);
}

void CheckOptionButton::_sync_text(bool checked) {
    setText((checked ? QStringLiteral("\u2713 ") : QStringLiteral("\u2610 ")) + label);
}

}  // namespace quillon
