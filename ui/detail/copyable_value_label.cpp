#include "ui/detail/copyable_value_label.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>

#include "app_core/translator.h"

namespace quillon {

CopyableValueLabel::CopyableValueLabel(const QString& value, QWidget* parent) : QLabel(value, parent) {
    // Card values come from servers: rich text would load images and follow their paths.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void CopyableValueLabel::select_all_text() {
    // setSelection counts UTF-16 units, as text().size() does, so a surrogate pair is never cut.
    setSelection(0, static_cast<int>(text().size()));
}

void CopyableValueLabel::contextMenuEvent(QContextMenuEvent* event) {
    const bool has_text = !text().isEmpty();
    if (has_text) {
        select_all_text();
    }
    auto* menu = new QMenu(this);
    // One menu per request; it goes when it closes instead of piling up under the label.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(translator().get(QStringLiteral("copy_value")));
    copy->setEnabled(has_text);
    connect(copy, &QAction::triggered, this, &CopyableValueLabel::copy_all_text);
    menu->exec(event->globalPos());
    event->accept();
}

void CopyableValueLabel::copy_all_text() {
    if (text().isEmpty()) {
        return;
    }
    select_all_text();
    // The selection is now the whole text; selectedText() would turn its line feeds into
    // U+2029 paragraph separators, so a copied address would lose its lines.
    QApplication::clipboard()->setText(text(), QClipboard::Clipboard);
}

}  // namespace quillon
