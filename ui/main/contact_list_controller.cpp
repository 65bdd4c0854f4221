#include "ui/main/contact_list_controller.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>

#include <vector>

namespace quillon {

namespace {

constexpr int ROW_HEIGHT = 58;
constexpr int AVATAR_SIZE = 40;

// Lifts a widget's update block on every way out.
class UpdatesPaused final {
  public:
    explicit UpdatesPaused(QWidget* widget) : widget_(widget), was_enabled_(widget->updatesEnabled()) {
        widget_->setUpdatesEnabled(false);
    }
    ~UpdatesPaused() { widget_->setUpdatesEnabled(was_enabled_); }
    UpdatesPaused(const UpdatesPaused&) = delete;
    UpdatesPaused& operator=(const UpdatesPaused&) = delete;

  private:
    QWidget* widget_;
    bool was_enabled_;
};

}  // namespace

ContactListController::ContactListController(QListWidget* list, QLabel* count_label)
    : list_(list), count_label_(count_label) {}

int ContactListController::row_to_select(const ContactList& rows, const ContactPtr& current) {
    if (rows.isEmpty()) {
        return -1;
    }
    if (!current) {
        return 0;
    }
    const qsizetype same = rows.indexOf(current);
    if (same >= 0) {
        return static_cast<int>(same);
    }
    // A record replaced by a synchronisation or a save is found again by its uid;
    // an empty uid identifies nothing.
    if (!current->uid.isEmpty()) {
        for (qsizetype row = 0; row < rows.size(); ++row) {
            if (rows.at(row)->uid == current->uid) {
                return static_cast<int>(row);
            }
        }
    }
    return 0;
}

ContactPtr ContactListController::contact_of(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).value<ContactPtr>() : ContactPtr();
}

ContactPtr ContactListController::rebuild(const ContactList& rows, const ContactPtr& current,
                                          const QString& no_name_text, const QString& count_template) {
    // The rows are made before the list is touched; an error here leaves it as it was.
    avatars_.prune();
    std::vector<QListWidgetItem*> items;
    items.reserve(static_cast<size_t>(rows.size()));
    try {
        for (const ContactPtr& contact : rows) {
            const QString title = contact->display_title();
            const QString text = title.isEmpty() ? no_name_text : title;
            auto* item = new QListWidgetItem(text);
            items.push_back(item);
            item->setData(Qt::UserRole, QVariant::fromValue(contact));
            item->setIcon(avatars_.icon(text, contact->photo_b64, AVATAR_SIZE));
            item->setSizeHint(QSize(0, ROW_HEIGHT));
        }
    } catch (...) {
        for (QListWidgetItem* item : items) {
            delete item;
        }
        throw;
    }
    const int selected = row_to_select(rows, current);

    const QSignalBlocker blocker(list_);
    {
        const UpdatesPaused paused(list_);
        list_->clear();
        for (QListWidgetItem* item : items) {
            list_->addItem(item);
        }
    }
    count_label_->setText(
        QString(count_template).replace(QStringLiteral("{count}"), QString::number(rows.size())));
    if (selected < 0) {
        return ContactPtr();
    }
    list_->setCurrentRow(selected);
    return contact_of(list_->currentItem());
}

}  // namespace quillon
