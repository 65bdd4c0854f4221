#include "ui/detail/detail_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/detail/copyable_value_label.h"

namespace quillon {

DetailRow::DetailRow(const QString& icon_text, const QString& title, const QString& value)
    : QWidget(nullptr) {
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 10, 0, 10);
    root->setSpacing(14);

    auto* icon = new QLabel(icon_text);
    icon->setFixedSize(38, 38);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral(
        "background:#0A84FF; color:white; border-radius:19px; font-size:18px; font-weight:700;"));

    auto* text_wrap = new QVBoxLayout();
    text_wrap->setContentsMargins(0, 0, 0, 0);
    text_wrap->setSpacing(3);
    auto* title_label = new QLabel(title);
    title_label->setStyleSheet(QStringLiteral("color:#A1A1AA; font-size:13px;"));
    auto* value_label = new CopyableValueLabel(value);
    value_label->setWordWrap(true);
    value_label->setStyleSheet(QStringLiteral("color:#F5F5F7; font-size:16px;"));
    text_wrap->addWidget(title_label);
    text_wrap->addWidget(value_label);

    // Top alignment keeps the glyph level with the title when the value wraps.
    root->addWidget(icon, 0, Qt::AlignTop);
    root->addLayout(text_wrap, 1);
}

}  // namespace quillon
