// Contact list, search and groups of the main window.
// Placeholder until the list lands: one all-contacts group, the unfiltered list in sort
// order without avatars, and a search box that only shows and hides its clear button.
// Complete already: _search_clear_style, _pulse_search_filter_border_notice,
// _update_search_clear_pulse, _clear_search and the three item slots.
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "sync/contact_store.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"

namespace quillon {

void MainWindow::_clear_search() {
    {
        const QSignalBlocker blocker(search_edit_);
        search_edit_->clear();
    }
    _apply_search_filter_chrome(false);
    search_clear_btn_->hide();
    search_blink_timer_->stop();
    _search_pulse_phase = 0.0;
    search_clear_btn_->setStyleSheet(_search_clear_style(0.2));
    refresh_contact_list();
}

QString MainWindow::_search_edit_neutral_stylesheet() const {
    // Placeholder until the list lands: the window's sheet gives the neutral look.
    return QString();
}

QString MainWindow::_search_clear_style(double level) const {
    const double l = qBound(0.0, level, 1.0);
    const auto part = [](double base, double span, double lv) {
        return QString::number(int(base + span * lv));
    };
    return QStringLiteral(
               "QToolButton#SearchClearButton { background:rgb(%1,%2,%3); color:white; border:1px solid "
               "rgb(%4,%5,%6); border-radius:9px; font-weight:700; font-size:10px; padding:0px; }"
               "QToolButton#SearchClearButton:hover { background:#C83232; }")
        .arg(part(88, 82, l), part(26, 22, l), part(26, 18, l), part(132, 123, l), part(48, 62, l),
             part(48, 54, l));
}

QString MainWindow::_search_clear_pulse_style(double level) const {
    // Placeholder until the list lands.
    return _search_clear_style(level);
}

void MainWindow::_apply_search_filter_chrome(bool /*active*/) {
    // Placeholder until the list lands: no filter border yet.
    search_edit_->setStyleSheet(_search_edit_neutral_stylesheet());
}

void MainWindow::_reassert_search_filter_ui() {
    // Placeholder until the list lands.
    _apply_search_filter_chrome(!search_edit_->text().trimmed().isEmpty());
}

void MainWindow::_pulse_search_filter_border_notice() {
    if (search_edit_->text().trimmed().isEmpty())
        return;
    search_edit_->setStyleSheet(QStringLiteral(
        "QLineEdit#SearchFilterEdit {background: #1D1D21;border: 2px solid #E85050;border-radius: 10px;"
        "padding: 8px 12px;color: #F5F5F7;selection-background-color: #0A84FF;font-size: 14px;}"));
    QTimer::singleShot(180, this, &MainWindow::_reassert_search_filter_ui);
}

void MainWindow::_on_search_text_changed(const QString& /*_text*/) {
    // Placeholder until the list lands: no filtering and no pulse yet.
    const bool active = !search_edit_->text().trimmed().isEmpty();
    search_clear_btn_->setVisible(active);
    _apply_search_filter_chrome(active);
    refresh_contact_list();
}

void MainWindow::_update_search_clear_pulse() {
    _search_pulse_phase += 0.17;
    if (_search_pulse_phase >= 1.0)
        _search_pulse_phase -= 1.0;
    const double level = 1.0 - qAbs(2.0 * _search_pulse_phase - 1.0);
    search_clear_btn_->setStyleSheet(_search_clear_pulse_style(level));
}

QStringList MainWindow::_collect_all_group_names() const {
    // Placeholder until the list lands.
    return {};
}

QStringList MainWindow::_collect_selectable_groups() const {
    // Placeholder until the list lands.
    return {};
}

void MainWindow::populate_groups() {
    // Placeholder until the list lands: only the all-contacts row.
    const QSignalBlocker blocker(group_list_);
    group_list_->clear();
    detail_widget_->set_available_groups(_collect_selectable_groups());
    const QString all_text = t(QStringLiteral("all_contacts"));
    auto* all_item =
        new QListWidgetItem(QStringLiteral("%1 (%2)").arg(all_text).arg(store_->all_contacts().size()));
    all_item->setData(Qt::UserRole, all_text);
    group_list_->addItem(all_item);
    group_list_->setCurrentRow(0);
}

void MainWindow::on_group_item_changed(QListWidgetItem* current, QListWidgetItem* /*_previous*/) {
    if (!current)
        return;
    const QString group = current->data(Qt::UserRole).toString();
    current_group_ = group.isEmpty() ? t(QStringLiteral("all_contacts")) : group;
    if (!search_edit_->text().trimmed().isEmpty())
        _clear_search();
    else
        refresh_contact_list();
}

ContactList MainWindow::filter_contacts() const {
    // Placeholder until the list lands: no filter.
    return store_->all_contacts();
}

void MainWindow::refresh_contact_list() {
    // Placeholder until the list lands: plain rows, no avatars.
    const ContactList contacts = filter_contacts();
    const QSignalBlocker blocker(contact_list_);
    contact_list_->clear();
    int selected_row = 0;
    for (int row = 0; row < contacts.size(); ++row) {
        const ContactPtr& contact = contacts.at(row);
        const QString title = contact->display_title();
        auto* item = new QListWidgetItem(title.isEmpty() ? t(QStringLiteral("no_name")) : title);
        item->setData(Qt::UserRole, QVariant::fromValue(contact));
        item->setSizeHint(QSize(0, 58));
        contact_list_->addItem(item);
        if (current_contact_ && !current_contact_->uid.isEmpty() && contact->uid == current_contact_->uid)
            selected_row = row;
    }
    contact_count_label_->setText(t(QStringLiteral("contacts_count"))
                                      .replace(QStringLiteral("{count}"), QString::number(contacts.size())));
    if (contacts.isEmpty()) {
        current_contact_.reset();
        detail_widget_->show_placeholder();
        statusBar()->showMessage(t(QStringLiteral("no_contacts_found")));
        return;
    }
    contact_list_->setCurrentRow(selected_row);
    current_contact_ = contacts.at(selected_row);
    detail_widget_->show_contact(current_contact_, false);
}

void MainWindow::on_contact_item_changed(QListWidgetItem* current, QListWidgetItem* /*_previous*/) {
    on_contact_item_clicked(current);
}

void MainWindow::on_contact_item_clicked(QListWidgetItem* item) {
    if (!item)
        return;
    current_contact_ = item->data(Qt::UserRole).value<ContactPtr>();
    edit_mode_ = false;
    detail_widget_->show_contact(current_contact_, false);
}

}  // namespace quillon
