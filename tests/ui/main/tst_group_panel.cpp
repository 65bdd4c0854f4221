// The group panel: collected names, rows with counts in folded code-point order,
// the editor's selectable groups, the rebuild's re-selection, and a row choice.
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include "ui/common/style_sheet.h"
#include "ui/main/group_collection.h"
#include "ui/main/group_panel.h"
#include "ui/main/list_panel.h"
#include "ui/main/search_box.h"

using namespace quillon;
using namespace Qt::Literals::StringLiterals;

namespace {

// rebuild_group_panel turns books and contacts into list rows, and the checks read back the row
// texts, the selected row and the name it returns, while a signal spy shows that the refill stays
// silent. The name behind a row is held apart from its text with the count, so selection and
// translation compare names alone. The last tests turn to drawing: group_row_shown_text shortens
// the name to a pixel width, and GroupRowDelegate is asked for the text it shows in a visible
// ListPanel. The all-contacts text is passed in by the caller and also serves as the name of the
// first row.
const QString ALL = QStringLiteral("All Contacts");

ContactPtr member(const QString& book, const QStringList& groups) {
    ContactRecord r;
    r.addressbook_name = book;
    r.groups = groups;
    return make_contact(r);
}

// The literals are UTF-8 bytes; decoding them as Latin-1 would turn the one letter Ä into two
// characters and upset the order under test.
QStringList u(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) {
        out.append(QString::fromUtf8(item));
    }
    return out;
}

QStringList row_texts(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) {
        out.append(list.item(i)->text());
    }
    return out;
}

}  // namespace

class TstGroupPanel : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void rows_data();
    void rows();
    void collected_names();
    void reselect_data();
    void reselect();
    void row_choice_clears_search_once();
    void retranslated_group_data();
    void retranslated_group();
    void shown_text_keeps_the_count_data();
    void shown_text_keeps_the_count();
    void narrow_panel_elides_names_not_counts();
};

void TstGroupPanel::rows_data() {
    QTest::addColumn<QStringList>("books");
    QTest::addColumn<QList<QStringList>>("contacts");  // book, then groups
    QTest::addColumn<QStringList>("expected_rows");
    QTest::addColumn<QStringList>("expected_selectable");

    QTest::newRow("nothing") << QStringList() << QList<QStringList>() << u({"All Contacts (0)"})
                             << QStringList();
    // Work counts a contact once, whether its book, a group or both carry the name: the first
    // three contacts match, the fourth does not, which gives 3. Home gets no row because it is not
    // in the book list, and Work is not selectable because a book already has that name.
    QTest::newRow("book and group of one name")
        << u({"Work"})
        << QList<QStringList>{u({"Work"}), u({"Work", "Work"}), u({"Home", "Work"}), u({"Home"})}
        << u({"All Contacts (4)", "Work (3)"}) << QStringList();
    // The three names fold to the same key, so the tie is broken by first appearance; by plain
    // code points FAMILY would come first. The third contact adds one to both FAMILY and family,
    // hence 2, 1 and 1.
    QTest::newRow("case makes two groups, first seen first")
        << QStringList()
        << QList<QStringList>{u({"", "family"}), u({"", "Family"}), u({"", "FAMILY", "family"})}
        << u({"All Contacts (3)", "family (2)", "Family (1)", "FAMILY (1)"})
        << u({"family", "Family", "FAMILY"});
    // Folded, Ärzte starts with ä (U+00E4), which lies after z, so it comes last; a locale-aware
    // sort would put it next to alpha. Zeta is a book and therefore has a row but is not offered
    // as a group.
    QTest::newRow("Z before Ä, books among groups")
        << u({"Zeta"}) << QList<QStringList>{u({"Zeta", "Ärzte", "alpha"}), u({"", "Zoo"})}
        << u({"All Contacts (2)", "alpha (1)", "Zeta (1)", "Zoo (1)", "Ärzte (1)"})
        << u({"alpha", "Zoo", "Ärzte"});
    // The keys are strasse, strassen and strassf. With ß kept as one character, Straßen would sort
    // after Strassf, as U+00DF is greater than s.
    QTest::newRow("full folding sorts ß as ss")
        << QStringList() << QList<QStringList>{u({"", "Straßen", "Strasse", "Strassf"})}
        << u({"All Contacts (1)", "Strasse (1)", "Straßen (1)", "Strassf (1)"})
        << u({"Strasse", "Straßen", "Strassf"});
    // Neither the book nor the group without a name gets a row, yet both contacts count in the
    // total.
    QTest::newRow("empty group never a row")
        << u({""}) << QList<QStringList>{u({"", ""}), u({"", "", "Real"})}
        << u({"All Contacts (2)", "Real (1)"}) << u({"Real"});
    QTest::newRow("blanks count") << QStringList() << QList<QStringList>{u({"", "Team"}), u({"", "Team "})}
                                  << u({"All Contacts (2)", "Team (1)", "Team  (1)"}) << u({"Team", "Team "});
    QTest::newRow("group named like all contacts")
        << QStringList() << QList<QStringList>{u({"", "All Contacts"}), u({""})}
        << u({"All Contacts (2)", "All Contacts (1)"}) << u({"All Contacts"});
}

void TstGroupPanel::rows() {
    QFETCH(QStringList, books);
    QFETCH(QList<QStringList>, contacts);
    QFETCH(QStringList, expected_rows);
    QFETCH(QStringList, expected_selectable);
    AddressBookList book_list;
    for (const QString& name : books) {
        book_list.append(AddressBookRecord(name, QStringLiteral("https://h/") + name));
    }
    ContactList contact_list;
    for (const QStringList& c : contacts) {
        contact_list.append(member(c.first(), c.mid(1)));
    }
    QListWidget list;
    // Attached before the refill, so the zero below shows that filling the list and selecting row
    // 0 emit no currentItemChanged.
    QSignalSpy changed(&list, &QListWidget::currentItemChanged);
    QCOMPARE(rebuild_group_panel(&list, book_list, contact_list, ALL, ALL), ALL);
    QCOMPARE(row_texts(list), expected_rows);
    QCOMPARE(list.currentRow(), 0);
    QCOMPARE(group_row_name(list.item(0)), ALL);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(collect_selectable_groups(book_list, contact_list), expected_selectable);
}

void TstGroupPanel::collected_names() {
    const AddressBookList books{AddressBookRecord(QStringLiteral("B"), QStringLiteral("https://h/b")),
                                AddressBookRecord(QStringLiteral("A"), QStringLiteral("https://h/a")),
                                AddressBookRecord(QStringLiteral("B"), QStringLiteral("https://h/b2"))};
    const ContactList contacts{member(QStringLiteral("B"), u({"z", "", "A", "y"})),
                               member(QString(), u({"y", "x"}))};
    // Books come first in list order, then groups in the order met, each name once: the second B
    // and the group A add nothing. The empty name is kept here, although the panel gives it no
    // row.
    QCOMPARE(collect_all_group_names(books, contacts), u({"B", "A", "z", "", "y", "x"}));
}

void TstGroupPanel::reselect_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("result");
    // With the all-contacts row at 0, the two names follow in folded order: Home at 1, Work at 2.
    QTest::newRow("still there") << QStringLiteral("Work") << 2 << QStringLiteral("Work");
    QTest::newRow("book still there") << QStringLiteral("Home") << 1 << QStringLiteral("Home");
    QTest::newRow("gone falls back to all") << QStringLiteral("Gone") << 0 << ALL;
    QTest::newRow("case differs is gone") << QStringLiteral("work") << 0 << ALL;
    QTest::newRow("all contacts") << ALL << 0 << ALL;
}

void TstGroupPanel::reselect() {
    QFETCH(QString, current);
    QFETCH(int, row);
    QFETCH(QString, result);
    const AddressBookList books{AddressBookRecord(QStringLiteral("Home"), QStringLiteral("https://h/home"))};
    const ContactList contacts{member(QStringLiteral("Home"), u({"Work"})),
                               member(QStringLiteral("Home"), {})};
    QListWidget list;
    // A previous panel with another row selected: nothing of it may leak through.
    rebuild_group_panel(&list, books, contacts, QStringLiteral("Home"), ALL);
    QSignalSpy changed(&list, &QListWidget::currentItemChanged);
    QCOMPARE(rebuild_group_panel(&list, books, contacts, current, ALL), result);
    QCOMPARE(list.currentRow(), row);
    QCOMPARE(group_row_name(list.currentItem()), result);
    QCOMPARE(changed.count(), 0);
    // Signals have to be live again after the refill, or the user's later row choices would reach
    // no slot.
    QVERIFY(!list.signalsBlocked());
    QCOMPARE(group_panel_all_text(&list), ALL);
}

void TstGroupPanel::row_choice_clears_search_once() {
    SearchBox box;
    QLineEdit& edit = *box.findChild<QLineEdit*>(QStringLiteral("SearchFilterEdit"));
    QToolButton& clear_button = *box.findChild<QToolButton*>(QStringLiteral("SearchClearButton"));
    QTimer& blink = *box.findChild<QTimer*>(QStringLiteral("SearchBlinkTimer"));
    int refreshes = 0;
    connect(&box, &SearchBox::filter_changed, &box, [&] { ++refreshes; });
    QSignalSpy text_changes(&edit, &QLineEdit::textChanged);

    edit.setText(QStringLiteral("anna"));
    refreshes = 0;
    text_changes.clear();
    box.clear_or_refresh();
    QCOMPARE(edit.text(), QString());
    QCOMPARE(refreshes, 1);
    QCOMPARE(text_changes.count(), 0);  // emptied without the change handling
    QVERIFY(clear_button.isHidden());
    QVERIFY(!blink.isActive());

    // Blanks alone are left in the field, but the row choice still has to refresh the list, so one
    // refresh is due here too.
    edit.setText(QStringLiteral("   "));
    refreshes = 0;
    box.clear_or_refresh();
    QCOMPARE(edit.text(), QStringLiteral("   "));
    QCOMPARE(refreshes, 1);

    QCOMPARE(chosen_group_name(QStringLiteral("Work"), ALL), QStringLiteral("Work"));
    QCOMPARE(chosen_group_name(QString(), ALL), ALL);
}

void TstGroupPanel::retranslated_group_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("previous_all");
    QTest::addColumn<QString>("new_all");
    QTest::addColumn<QString>("expected");
    // The current group is replaced when it equals the previous all-contacts text. The comparison
    // is with the text that was really in use, so no list of known translations is needed.
    QTest::newRow("de to en") << QStringLiteral("Alle Kontakte") << QStringLiteral("Alle Kontakte") << ALL
                              << ALL;
    QTest::newRow("en to de") << ALL << ALL << QStringLiteral("Alle Kontakte")
                              << QStringLiteral("Alle Kontakte");
    // A language file's own all-contacts text follows the language too.
    QTest::newRow("file text to de") << QStringLiteral("Tous les contacts")
                                     << QStringLiteral("Tous les contacts") << QStringLiteral("Alle Kontakte")
                                     << QStringLiteral("Alle Kontakte");
    QTest::newRow("de to file text") << QStringLiteral("Alle Kontakte") << QStringLiteral("Alle Kontakte")
                                     << QStringLiteral("Tous les contacts")
                                     << QStringLiteral("Tous les contacts");
    QTest::newRow("a real group stays")
        << QStringLiteral("Work") << ALL << QStringLiteral("Alle Kontakte") << QStringLiteral("Work");
    // An empty previous text means that no panel was filled before; Work does not equal it and
    // stays.
    QTest::newRow("no panel yet") << QStringLiteral("Work") << QString() << ALL << QStringLiteral("Work");
}

void TstGroupPanel::retranslated_group() {
    QFETCH(QString, current);
    QFETCH(QString, previous_all);
    QFETCH(QString, new_all);
    QFETCH(QString, expected);
    QCOMPARE(retranslated_current_group(current, previous_all, new_all), expected);
}

void TstGroupPanel::shown_text_keeps_the_count_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("width");  // in widths of "0"
    QTest::addColumn<bool>("elided");
    QTest::newRow("fits") << ALL << 5 << 40 << false;
    QTest::newRow("total of 5000 kept") << ALL << 5000 << 14 << true;
    QTest::newRow("long group name") << QStringLiteral("Freunde aus dem Sportverein Nord") << 12 << 16
                                     << true;
    // Three digit widths are less than the count needs, so the name shrinks to the ellipsis alone
    // and the text runs past the width.
    QTest::newRow("no room for the name at all") << ALL << 5000 << 3 << true;
}

void TstGroupPanel::shown_text_keeps_the_count() {
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(int, width);
    QFETCH(bool, elided);
    const QFontMetrics metrics(QApplication::font());
    const int pixels = width * metrics.horizontalAdvance(QLatin1Char('0'));
    // Starts as the opposite of the expected value, so the comparison also fails if the function
    // leaves the flag unwritten.
    bool cut = !elided;
    const QString shown = group_row_shown_text(metrics, name, count, pixels, &cut);
    QCOMPARE(cut, elided);
    const QString count_text = QStringLiteral(" (%1)").arg(count);
    QVERIFY2(shown.endsWith(count_text), qPrintable(shown));
    if (elided) {
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        // The name may fill what the count leaves over. When that is nothing, the limit is the
        // width of the ellipsis, the least that can still mark a cut.
        const int room = std::max(0, pixels - metrics.horizontalAdvance(count_text));
        QVERIFY(metrics.horizontalAdvance(shown.chopped(count_text.size())) <=
                std::max(room, metrics.horizontalAdvance(QChar(0x2026))));
    } else {
        QCOMPARE(shown, name + count_text);
    }
}

void TstGroupPanel::narrow_panel_elides_names_not_counts() {
    // 5000 contacts in a narrow panel of the real look: the total stays readable, the long
    // group name is cut, and only the cut rows explain themselves in a tooltip.
    const QString long_name = QStringLiteral("Freunde und Bekannte aus dem Sportverein Nordstadt");
    ContactList contacts;
    // Odd numbers go to the long name and even ones to Ski, 2500 each. With no books in the list,
    // B gets no row, so the panel has three rows.
    for (int i = 0; i < 5000; ++i)
        contacts.append(member(QStringLiteral("B"), i % 2 ? QStringList{long_name} : QStringList{u"Ski"_s}));
    AddressBookList books;
    ListPanel list;
    list.setStyleSheet(main_style_sheet());
    list.resize(230, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    rebuild_group_panel(&list, books, contacts, ALL, ALL);
    QCOMPARE(list.item(0)->text(), QStringLiteral("All Contacts (5000)"));
    auto* delegate = qobject_cast<GroupRowDelegate*>(list.itemDelegate());
    QVERIFY(delegate);

    // Builds the option by hand from the widget state, font and real row rectangle, because the
    // delegate needs the row's actual width to decide whether to cut.
    const auto shown = [&](int row, bool* elided) {
        QStyleOptionViewItem option;
        option.initFrom(list.viewport());
        option.widget = &list;
        option.font = list.font();
        option.fontMetrics = QFontMetrics(list.font());
        option.rect = list.visualItemRect(list.item(row));
        return delegate->shown_text(option, list.model()->index(row, 0), elided);
    };
    // Sends the help event straight to the viewport instead of waiting for a hover; an empty
    // string means that no tooltip is showing.
    const auto tooltip_at = [&](int row) {
        const QPoint at = list.visualItemRect(list.item(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    bool elided = false;
    QVERIFY2(shown(0, &elided).endsWith(QStringLiteral(" (5000)")), qPrintable(shown(0, &elided)));
    // The two group rows are 1 and 2, so 3 minus one gives the other. The name is read from
    // UserRole, as the row text also holds the count.
    const int long_row = list.item(1)->data(Qt::UserRole).toString() == long_name ? 1 : 2;
    const int short_row = 3 - long_row;
    QString text = shown(short_row, &elided);
    QVERIFY(!elided);
    QCOMPARE(text, QStringLiteral("Ski (2500)"));
    // The short row is asked first: QToolTip is shared by the application, and a tooltip left from
    // the long row could still be visible.
    QCOMPARE(tooltip_at(short_row), QString());
    text = shown(long_row, &elided);
    QVERIFY(elided);
    QVERIFY2(text.endsWith(QStringLiteral(" (2500)")) && text.contains(QChar(0x2026)), qPrintable(text));
    QCOMPARE(tooltip_at(long_row), long_name + QStringLiteral(" (2500)"));
    // One line per row: cut, never wrapped onto a second line.
    QCOMPARE(list.visualItemRect(list.item(long_row)).height(),
             list.visualItemRect(list.item(short_row)).height());
}

QTEST_MAIN(TstGroupPanel)
#include "tst_group_panel.moc"
