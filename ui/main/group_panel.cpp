/*
 * Fills the group list and paints its rows so that a long name is shortened while the count stays
 * readable. rebuild_group_panel turns the result of group_rows into items that carry the display
 * text, the bare name and the count as separate data. GroupRowDelegate builds its painted text
 * from the latter two through group_row_shown_text, and its tooltip check asks the same function,
 * so both agree on what is cut.
 */
#include "ui/main/group_panel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QListWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

#include "ui/main/group_collection.h"

namespace quillon {

QString group_row_shown_text(const QFontMetrics& metrics, const QString& name, int count, int width,
                             bool* elided) {
    const QString count_text = QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
    const QString whole = name + count_text;
    const bool cut = metrics.horizontalAdvance(whole) > width;
    if (elided != nullptr)
        *elided = cut;
    if (!cut)
        return whole;
    // With a width of 100, a count 30 wide and a whole text of 130, the name gets 70 pixels. A row
    // narrower than its count would give a negative room, hence the floor at 0.
    const int room = std::max(0, width - metrics.horizontalAdvance(count_text));
    QString kept = metrics.elidedText(name, Qt::ElideRight, room);
    // Even without room the cut shows, so the row never reads as a nameless count.
    if (kept.isEmpty())
        kept = QString(QChar(0x2026));
    return kept + count_text;
}

namespace {

// Rows are cut to one line, never wrapped or elided by the style (which would cut the count).
void make_one_line(QStyleOptionViewItem& opt) {
    opt.features &= ~QStyleOptionViewItem::WrapText;
    opt.textElideMode = Qt::ElideNone;
}

}  // namespace

// Both paint and helpEvent measure here. The width comes from the style's own text rectangle, less
// the margin on both sides, so the text fits where drawControl puts it.
QString GroupRowDelegate::shown_text(const QStyleOptionViewItem& option, const QModelIndex& index,
                                     bool* elided) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    // The style keeps a small margin on each side of the text inside that rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QString name = index.data(Qt::UserRole).toString();
    const int count = index.data(GROUP_COUNT_ROLE).toInt();
    return group_row_shown_text(opt.fontMetrics, name, count, text_rect.width() - 2 * margin, elided);
}

void GroupRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // initStyleOption has filled in the full display text, so the shortened one has to replace it
    // after that call.
    opt.text = shown_text(option, index, nullptr);
    make_one_line(opt);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QSize GroupRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    make_one_line(opt);
    // A fixed sample text makes the height independent of the row's name.
    opt.text = QStringLiteral("X (0)");
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // One line high; as wide as the list gives (the text is cut to fit, never wrapped).
    const QSize one_line = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    return QSize(1, one_line.height());
}

bool GroupRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    bool elided = false;
    shown_text(option, index, &elided);
    if (!elided) {
        // A tooltip left over from a neighbouring cut row has to go when the pointer reaches a row
        // that fits.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view);
    return true;
}

QString rebuild_group_panel(QListWidget* list, const AddressBookList& books, const ContactList& contacts,
                            const QString& current_group, const QString& all_contacts_text) {
    const QList<GroupRow> rows = group_rows(books, contacts, all_contacts_text);
    // Without the blocker, clear() and setCurrentRow() would emit currentItemChanged and run the
    // window's group handler in the middle of the rebuild.
    const QSignalBlocker blocker(list);
    // Later rebuilds find the delegate in place and keep it. The list is its parent and deletes
    // it, as setItemDelegate takes no ownership.
    if (qobject_cast<GroupRowDelegate*>(list->itemDelegate()) == nullptr)
        list->setItemDelegate(new GroupRowDelegate(list));
    list->clear();
    int selected = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const GroupRow& row = rows.at(i);
        auto* item = new QListWidgetItem(row.text());
        item->setData(Qt::UserRole, row.name);
        item->setData(GROUP_COUNT_ROLE, row.count);
        list->addItem(item);
        // The first match wins, so row 0 is chosen when a group happens to bear the all-contacts
        // text.
        if (selected < 0 && row.name == current_group) {
            selected = i;
        }
    }
    if (selected >= 0) {
        list->setCurrentRow(selected);
        return current_group;
    }
    // group_rows returns at least the all-contacts row, so item 0 exists.
    list->setCurrentRow(0);
    return group_row_name(list->item(0));
}

QString group_row_name(const QListWidgetItem* item) {
    return item ? item->data(Qt::UserRole).toString() : QString();
}

QString group_panel_all_text(const QListWidget* list) {
    return list->count() > 0 ? group_row_name(list->item(0)) : QString();
}

}  // namespace quillon
