#include "ui/main/contact_list_controller.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <climits>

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

// True when the text, wrapped at words as the list draws it, does not fit the text
// area of its row (the list cuts such a text off).
bool text_cut_off(const QListWidget& view, const QListWidgetItem& item, const QString& text) {
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.rect = view.visualItemRect(&item);
    if (option.rect.isEmpty()) {
        return false;
    }
    option.font = view.font();
    option.text = text;
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    if (view.wordWrap()) {
        option.features |= QStyleOptionViewItem::WrapText;
    }
    option.decorationSize = view.iconSize();
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = view.textElideMode();
    QStyle* style = view.style();
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &option, &view);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    const int width = area.width() - 2 * margin;
    const int flags = view.wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
    const QRect needed = QFontMetrics(option.font).boundingRect(QRect(0, 0, width, INT_MAX / 2), flags, text);
    return needed.width() > width || needed.height() > area.height();
}

// One row: its record, its text, and an avatar painted on first use.
class ContactRow final : public QListWidgetItem {
  public:
    ContactRow(ContactPtr contact, QString text, std::shared_ptr<AvatarCache> avatars)
        : QListWidgetItem(nullptr, QListWidgetItem::UserType),
          contact_(std::move(contact)),
          text_(std::move(text)),
          avatars_(std::move(avatars)) {}

    void point_to(ContactPtr contact, QString text) {
        contact_ = std::move(contact);
        text_ = std::move(text);
    }
    const ContactPtr& contact() const { return contact_; }

    QVariant data(int role) const override {
        switch (role) {
            case Qt::DisplayRole:
                return text_;
            case Qt::UserRole:
                return QVariant::fromValue(contact_);
            case Qt::DecorationRole:
                return avatars_->icon(text_, contact_->photo_b64, AVATAR_SIZE);
            case Qt::SizeHintRole:
                return QSize(0, ROW_HEIGHT);
            case Qt::ToolTipRole: {
                // The full text for a name the row cuts off.
                const QListWidget* list = listWidget();
                return list && text_cut_off(*list, *this, text_) ? QVariant(text_) : QVariant();
            }
            default:
                return QListWidgetItem::data(role);
        }
    }

  private:
    ContactPtr contact_;
    QString text_;
    std::shared_ptr<AvatarCache> avatars_;
};

QString row_text(const ContactRecord& contact, const QString& no_name_text) {
    QString title = contact.display_title();
    return title.isEmpty() ? no_name_text : title;
}

}  // namespace

ContactListController::ContactListController(QListWidget* list, QLabel* count_label)
    : list_(list), count_label_(count_label), avatars_(std::make_shared<AvatarCache>()) {
    // Every row is 58 pixels high: the view lays out ten thousand rows without asking each.
    list_->setUniformItemSizes(true);
}

ContactListController::~ContactListController() = default;

int ContactListController::row_to_select(const ContactList& rows, const ContactPtr& current) {
    if (rows.isEmpty()) {
        return -1;
    }
    // A record replaced by a synchronisation or a save is found again by its uid.
    const qsizetype again = find_again_at(rows, current);
    return again < 0 ? 0 : static_cast<int>(again);
}

void ContactListController::select(const ContactPtr& record) {
    ContactList rows;
    rows.reserve(list_->count());
    for (int row = 0; row < list_->count(); ++row) {
        rows.append(contact_of(list_->item(row)));
    }
    const qsizetype row = find_again_at(rows, record);
    if (row >= 0) {
        const QSignalBlocker blocker(list_);
        list_->setCurrentRow(static_cast<int>(row));
    }
}

ContactPtr ContactListController::contact_of(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).value<ContactPtr>() : ContactPtr();
}

ContactPtr ContactListController::rebuild(const ContactList& rows, const ContactPtr& current,
                                          const QString& no_name_text, const QString& count_template) {
    // The texts are made before the list is touched; an error here leaves it as it was.
    avatars_->prune();
    QStringList texts;
    texts.reserve(rows.size());
    for (const ContactPtr& contact : rows) {
        texts.append(row_text(*contact, no_name_text));
    }
    const int selected = row_to_select(rows, current);
    const int wanted = static_cast<int>(rows.size());

    const QSignalBlocker blocker(list_);
    {
        const UpdatesPaused paused(list_);
        // Rows this list did not make (none in practice) are not re-pointed.
        bool own_rows = true;
        for (int row = 0; row < list_->count() && own_rows; ++row) {
            own_rows = list_->item(row)->type() == QListWidgetItem::UserType;
        }
        if (!own_rows) {
            list_->clear();
        }
        QAbstractItemModel* model = list_->model();
        // Rows that come or go are announced as one change of the layout, not one
        // insertion or removal each (the model's own removal of many rows is quadratic).
        // Rows are only ever taken from and added at the end.
        const bool resized = list_->count() != wanted;
        if (resized) {
            Q_EMIT model->layoutAboutToBeChanged();
        }
        {
            const QSignalBlocker quiet(resized ? model : nullptr);
            while (list_->count() > wanted) {
                delete list_->takeItem(list_->count() - 1);
            }
            const int kept = list_->count();
            for (int row = 0; row < kept; ++row) {
                static_cast<ContactRow*>(list_->item(row))->point_to(rows.at(row), texts.at(row));
            }
            for (int row = kept; row < wanted; ++row) {
                list_->addItem(new ContactRow(rows.at(row), texts.at(row), avatars_));
            }
        }
        if (resized) {
            Q_EMIT model->layoutChanged();
        }
        if (wanted > 0) {
            // The kept rows show other records now: one change over all rows, once per rebuild.
            Q_EMIT model->dataChanged(model->index(0, 0), model->index(wanted - 1, 0));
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
