#pragma once

#include <QString>
#include <QStyledItemDelegate>

#include "model/contact_record.h"

class QFontMetrics;
class QListWidget;
class QListWidgetItem;

// Fills the group panel's list widget.
namespace quillon {

// Rebuilds the panel whole with its signals blocked (lifted on every way out), one
// row per group_rows entry (text "name (count)", the name under Qt::UserRole), and
// selects the first row whose name is current_group, else row 0. Returns the group
// that is current afterwards: current_group, or row 0's name when it was gone.
QString rebuild_group_panel(QListWidget* list, const AddressBookList& books, const ContactList& contacts,
                            const QString& current_group, const QString& all_contacts_text);

// A row's member count, beside the name under Qt::UserRole.
constexpr int GROUP_COUNT_ROLE = Qt::UserRole + 1;

// A row as it fits into width pixels: the name cut with an ellipsis where needed, the count
// always whole ("All Contacts … (5000)"). *elided tells whether the name was cut.
QString group_row_shown_text(const QFontMetrics& metrics, const QString& name, int count, int width,
                             bool* elided = nullptr);

// Paints the group rows on one line with group_row_shown_text, and gives a row whose name is
// cut a tooltip with its whole text. rebuild_group_panel installs it.
class GroupRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupRowDelegate)

  public:
    explicit GroupRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The text a row shows in its rectangle, and whether its name is cut there.
    QString shown_text(const QStyleOptionViewItem& option, const QModelIndex& index, bool* elided) const;
};

// The stored name of a row (empty for none).
QString group_row_name(const QListWidgetItem* item);

// The stored name of row 0, the all-contacts text the panel was last built with
// (empty before the first build).
QString group_panel_all_text(const QListWidget* list);

}  // namespace quillon
