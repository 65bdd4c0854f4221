#include "ui/detail/contact_detail_widget.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/common/painted_icons.h"
#include "ui/common/palette.h"

namespace quillon {

namespace {

QToolButton* make_action_button(const QString& object_name, const QString& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(object_name);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(make_toolbar_icon(symbol));
    return button;
}

// The header's stand-in avatar: a grey disc with the title's initial ("?" for none).
QPixmap placeholder_avatar(const QString& title) {
    QPixmap pixmap(78, 78);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::AVATAR_PLACEHOLDER);
    painter.drawEllipse(0, 0, 78, 78);
    QFont font = painter.font();
    font.setPointSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette::TEXT);
    const QList<uint> code_points = title.toUcs4();
    const QString initial =
        code_points.isEmpty()
            ? QStringLiteral("?")
            : QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()), 1).toUpper();
    painter.drawText(QRect(0, 0, 78, 78), Qt::AlignCenter, initial);
    painter.end();
    return pixmap;
}

}  // namespace

ContactDetailWidget::ContactDetailWidget(const QHash<QString, QString>& strings, const QString& language,
                                         QWidget* parent)
    : QWidget(parent), strings_(strings), language_(language) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(26, 22, 26, 22);
    root->setSpacing(12);

    auto* header_row = new QHBoxLayout();
    header_row->setSpacing(14);
    avatar_label_ = new QLabel(this);
    avatar_label_->setFixedSize(78, 78);
    header_row->addWidget(avatar_label_, 0, Qt::AlignTop);

    auto* title_wrap = new QVBoxLayout();
    title_wrap->setSpacing(4);
    header_ = new QLabel(this);
    header_->setStyleSheet(QStringLiteral("font-size:22px; font-weight:700; color:#F5F5F7;"));
    org_label_ = new QLabel(this);
    org_label_->setStyleSheet(QStringLiteral("font-size:14px; color:#A1A1AA;"));
    title_wrap->addWidget(header_);
    title_wrap->addWidget(org_label_);
    header_row->addLayout(title_wrap, 1);

    contact_actions_ = new QWidget(this);
    contact_actions_->setObjectName(QStringLiteral("ContactActions"));
    auto* actions_layout = new QHBoxLayout(contact_actions_);
    actions_layout->setContentsMargins(0, 0, 0, 0);
    actions_layout->setSpacing(8);
    local_edit_btn_ =
        make_action_button(QStringLiteral("ContactActionButton"), QStringLiteral("\u270F"), contact_actions_);
    local_save_btn_ = make_action_button(QStringLiteral("ContactPrimaryActionButton"),
                                         QStringLiteral("\U0001F4BE"), contact_actions_);
    local_delete_btn_ = make_action_button(QStringLiteral("ContactDangerActionButton"),
                                           QStringLiteral("\U0001F5D1"), contact_actions_);
    actions_layout->addWidget(local_edit_btn_);
    actions_layout->addWidget(local_save_btn_);
    actions_layout->addWidget(local_delete_btn_);
    header_row->addWidget(contact_actions_, 0, Qt::AlignTop | Qt::AlignRight);
    connect(local_edit_btn_, &QToolButton::clicked, this, &ContactDetailWidget::edit_requested);
    connect(local_save_btn_, &QToolButton::clicked, this, &ContactDetailWidget::save_requested);
    connect(local_delete_btn_, &QToolButton::clicked, this, &ContactDetailWidget::delete_requested);
    root->addLayout(header_row);

    auto* sep = new QFrame(this);
    sep->setFrameShape(QFrame::HLine);
    sep->setStyleSheet(QStringLiteral("color:#2C2C2E; background:#2C2C2E; min-height:1px; max-height:1px;"));
    root->addWidget(sep);

    display_container_ = new QWidget(this);
    display_layout_ = new QVBoxLayout(display_container_);
    display_layout_->setContentsMargins(0, 0, 0, 0);
    display_layout_->setSpacing(2);
    root->addWidget(display_container_);
    root->addStretch(1);

    show_placeholder();
}

void ContactDetailWidget::clear_display() {
    while (QLayoutItem* item = display_layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void ContactDetailWidget::_update_action_buttons() {
    const bool has_contact = current_contact_ != nullptr;
    local_edit_btn_->setText(text(QStringLiteral("toolbar_edit")));
    local_edit_btn_->setToolTip(local_edit_btn_->text());
    local_save_btn_->setText(text(QStringLiteral("toolbar_save")));
    local_save_btn_->setToolTip(local_save_btn_->text());
    local_delete_btn_->setText(text(QStringLiteral("toolbar_delete")));
    local_delete_btn_->setToolTip(local_delete_btn_->text());
    local_edit_btn_->setEnabled(has_contact && !edit_mode_);
    local_edit_btn_->setVisible(!edit_mode_);
    local_save_btn_->setEnabled(has_contact && edit_mode_);
    local_save_btn_->setVisible(edit_mode_);
    local_delete_btn_->setEnabled(has_contact);
    local_delete_btn_->setVisible(has_contact);
}

void ContactDetailWidget::show_placeholder() {
    // edit_mode keeps its value: only show_contact changes it.
    current_contact_.reset();
    clear_display();
    header_->setText(text(QStringLiteral("no_contact_selected")));
    org_label_->clear();
    avatar_label_->setPixmap(placeholder_avatar(QString()));
    auto* hint = new QLabel(text(QStringLiteral("select_contact_hint")), display_container_);
    hint->setStyleSheet(QStringLiteral("color:#A1A1AA; font-size:15px;"));
    display_layout_->addWidget(hint);
    _update_action_buttons();
}

void ContactDetailWidget::show_contact(const ContactPtr& contact, bool edit_mode) {
    if (!contact) {
        show_placeholder();
        return;
    }
    current_contact_ = contact;
    edit_mode_ = edit_mode;
    clear_display();
    QString title = contact->display_title();
    if (title.isEmpty())
        title = text(QStringLiteral("unknown_contact"));
    header_->setText(title);
    avatar_label_->setPixmap(placeholder_avatar(title));
    org_label_->setText(contact->organization);
    const auto add_rows = [this](const QString& key, const LabelValueList& values) {
        for (const LabelValue& entry : values) {
            auto* row =
                new QLabel(QStringLiteral("%1 \u2013 %2: %3").arg(text(key), entry.label, entry.value),
                           display_container_);
            row->setTextInteractionFlags(Qt::TextSelectableByMouse);
            row->setStyleSheet(QStringLiteral("font-size:15px; padding:4px 0px;"));
            display_layout_->addWidget(row);
        }
    };
    add_rows(QStringLiteral("field_phone"), contact->phones);
    add_rows(QStringLiteral("field_email"), contact->emails);
    add_rows(QStringLiteral("field_url"), contact->urls);
    add_rows(QStringLiteral("field_address"), contact->addresses);
    if (display_layout_->count() == 0) {
        auto* none = new QLabel(text(QStringLiteral("contact_no_details")), display_container_);
        none->setStyleSheet(QStringLiteral("color:#A1A1AA; font-size:15px;"));
        display_layout_->addWidget(none);
    }
    _update_action_buttons();
}

void ContactDetailWidget::set_language(const QHash<QString, QString>& strings, const QString& language) {
    strings_ = strings;
    language_ = language;
    if (current_contact_)
        show_contact(current_contact_, edit_mode_);
    else
        show_placeholder();
}

void ContactDetailWidget::set_available_groups(const QStringList& group_names) {
    available_groups_ = group_names;
}

}  // namespace quillon
