// The contact editor's form in the detail pane and the record it assembles.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "detail_test_util.h"
#include "model/vcard_blocks.h"
#include "model/vcard_reader.h"
#include "tests/support/test_env.h"
#include "tests/support/window_env.h"
#include "ui/common/style_sheet.h"
#include "ui/detail/birthday_field.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/detail/editor_rows.h"

using namespace quillon;
using namespace Qt::StringLiterals;
using namespace quillon::test;

namespace {

// The result is null when the field's editor is not a QLineEdit, and callers use it unchecked, so
// pass single-line fields only.
QLineEdit* line(const QPointer<EditableLine>& field) {
    return qobject_cast<QLineEdit*>(field->editor());
}

// Reads the values in list order and keeps empty rows as empty strings, so one comparison checks
// number, order and content of the rows. The rows must still be alive.
template <typename Row>
QStringList values(const QList<QPointer<Row>>& rows) {
    QStringList out;
    for (const auto& row : rows)
        out << row->data().value;
    return out;
}

// Compares widget pointers, not texts: the form's row list and the layout must hold the same rows
// in the same order. A row taken out of only one of them fails here, even if the remaining values
// look right.
template <typename Row>
bool rows_match_layout(const QList<QPointer<Row>>& rows, const QVBoxLayout* layout) {
    QList<QWidget*> in_list;
    for (const auto& row : rows)
        in_list << row.data();
    return in_list == layout_widgets(layout);
}

// Skipping empty parts drops the empty string behind the last line break. Folded lines are not
// joined, so a folded property spans several entries; photo_states counts on that.
QStringList lines_of(const QString& card) {
    return card.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// One pane together with the contact it shows, which most record tests need again as the base for
// get_edited_contact.
struct Pane {
    explicit Pane(const QString& language) : w(table(language), language) {}
    ContactDetailWidget w;
    ContactPtr contact;
    // Gives a reference to the pane's own form data instead of a copy, so a call after a click or
    // a new edit() sees the current rows.
    const EditFormWidgets& f() const { return w.edit_form(); }
    // Sets the groups before show_contact opens the form, so that the group boxes can be made from
    // them. It can be called again on the same pane to show another record.
    void edit(const ContactRecord& record, const QStringList& groups = {}) {
        w.set_available_groups(groups);
        contact = make_contact(record);
        w.show_contact(contact, true);
    }
};

}  // namespace

// The slots before the gap look mainly at the widgets of the form, those after it at what the pane
// makes of them: the edited record, the error and the summary of changes.
class TstEditForm : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void empty_contact_one_row_per_section();
    void removing_rows();
    void name_split_data();
    void name_split();
    void address_grid_data();
    void address_grid();
    void group_grid();
    void group_hint_and_ampersand();
    void english_and_german_texts();
    void buttons_emit_pane_signals();
    void form_fits_the_pane_data();
    void form_fits_the_pane();

    void display_name_fallbacks_data();
    void display_name_fallbacks();
    void entry_dedup();
    void first_address_rule();
    void groups_rule();
    void photo_states();
    void phone_edit_keeps_unchanged_properties();
    void cleared_form_is_an_error();
    void changes_summary();
};

void TstEditForm::empty_contact_one_row_per_section() {
    Pane p(QStringLiteral("de"));
    p.edit(ContactRecord{});
    // A section without entries still offers one empty row to type into.
    QCOMPARE(p.f().phone_rows.size(), 1);
    QCOMPARE(p.f().email_rows.size(), 1);
    QCOMPARE(p.f().url_rows.size(), 1);
    QCOMPARE(values(p.f().phone_rows), QStringList{QString()});
    QVERIFY(rows_match_layout(p.f().phone_rows, p.f().phone_rows_layout));
    // isHidden() looks at the widget's own flag. The pane is never shown in this test, so
    // isVisible() would be false for both widgets and prove nothing.
    QVERIFY(find_child<QWidget>(p.w, "ContactDisplay")->isHidden());
    QVERIFY(!find_child<QWidget>(p.w, "ContactEditForm")->isHidden());
    QCOMPARE(p.f().edit_notes->editor()->minimumHeight(), 360);
    QCOMPARE(p.f().bottom_save_btn->objectName(), QStringLiteral("PrimaryButton"));
}

void TstEditForm::removing_rows() {
    Pane p(QStringLiteral("de"));
    ContactRecord r;
    // The values 1, 2 and 3 tell the rows apart in the comparisons below.
    r.phones = {{QStringLiteral("Arbeit"), QStringLiteral("1")},
                {QStringLiteral("Privat"), QStringLiteral("2")},
                {QStringLiteral("Fax"), QStringLiteral("3")}};
    r.emails = {{QStringLiteral("Privat"), QStringLiteral("a@x")}};
    p.edit(r);
    // A middle row goes, the others keep their order.
    QPointer<PhoneEditRow> middle = p.f().phone_rows.at(1);
    // The click must take the row out of list and layout at once. The row object lives a little
    // longer, because its own button is still delivering the signal.
    middle->remove_btn()->click();
    QCOMPARE(values(p.f().phone_rows), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    QVERIFY(rows_match_layout(p.f().phone_rows, p.f().phone_rows_layout));
    // Runs the pending deletions; only then does the QPointer turn null and show that the row is
    // not leaked.
    process_deferred_deletes();
    QVERIFY(!middle);
    // The add button appends an empty row at the end, right above itself.
    p.f().add_phone_btn->click();
    QCOMPARE(values(p.f().phone_rows), (QStringList{QStringLiteral("1"), QStringLiteral("3"), QString()}));
    QVERIFY(rows_match_layout(p.f().phone_rows, p.f().phone_rows_layout));

    // The last e-mail row gone: one new empty row.
    QPointer<LabeledValueEditRow> only = p.f().email_rows.first();
    only->remove_btn()->click();
    QCOMPARE(p.f().email_rows.size(), 1);
    // The last row is replaced, not emptied and reused.
    QVERIFY(p.f().email_rows.first() != only);
    QCOMPARE(values(p.f().email_rows), QStringList{QString()});
    QVERIFY(rows_match_layout(p.f().email_rows, p.f().email_rows_layout));
    // The replacement must be set up for its section like the first row, including the tooltip in
    // the pane's language.
    QCOMPARE(p.f().email_rows.first()->remove_btn()->toolTip(), QStringLiteral("E-Mail entfernen"));
    p.f().add_url_btn->click();
    QCOMPARE(p.f().url_rows.size(), 2);
    QCOMPARE(p.f().url_rows.last()->remove_btn()->toolTip(), QStringLiteral("Webseite entfernen"));
    // Two rows are there. The first click leaves one, the second removes that one and brings a new
    // empty row, so the section never ends up without any. first() is a different row each time.
    p.f().url_rows.first()->remove_btn()->click();
    p.f().url_rows.first()->remove_btn()->click();
    QCOMPARE(p.f().url_rows.size(), 1);
    QVERIFY(rows_match_layout(p.f().url_rows, p.f().url_rows_layout));
}

// The first three columns fill the record, the last two are what the form must show.
void TstEditForm::name_split_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("shown_first");
    QTest::addColumn<QString>("shown_last");
    // The display name is split at its last blank: all words but the last go into the first name.
    QTest::newRow("split") << u""_s << u""_s << u"Anna Maria Berg"_s << u"Anna Maria"_s << u"Berg"_s;
    QTest::newRow("one word") << u""_s << u""_s << u"Cher"_s << u"Cher"_s << u""_s;
    // One stored part is enough to switch the splitting off. The first name stays empty and is not
    // filled from "Someone Else".
    QTest::newRow("parts win") << u""_s << u"Berg"_s << u"Someone Else"_s << u""_s << u"Berg"_s;
}

void TstEditForm::name_split() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, display);
    QFETCH(QString, shown_first);
    QFETCH(QString, shown_last);
    Pane p(QStringLiteral("de"));
    ContactRecord r;
    r.first_name = first;
    r.last_name = last;
    r.display_name = display;
    p.edit(r);
    QCOMPARE(p.f().edit_first_name->text(), shown_first);
    QCOMPARE(p.f().edit_last_name->text(), shown_last);
}

void TstEditForm::address_grid_data() {
    QTest::addColumn<QString>("address");
    // The lines of the text come in another order: street, city, region, code, country. In
    // "positions kept" line two is Bonn, trimmed, line three is empty and line four is the code,
    // so 53111 is expected at index 2 and the region stays empty.
    QTest::addColumn<QStringList>("parts");  // street, city, code, region, country
    QTest::newRow("three lines") << u"Hauptstr. 5\nBerlin\nBE"_s
                                 << QStringList{u"Hauptstr. 5"_s, u"Berlin"_s, QString(), u"BE"_s, QString()};
    // Lines name their parts by position: an empty line is an empty part.
    QTest::newRow("positions kept") << u"\n Bonn \n\n53111"_s
                                    << QStringList{QString(), u"Bonn"_s, u"53111"_s, QString(), QString()};
    // The form has five address fields; the sixth line has no place in it.
    QTest::newRow("six lines") << u"s\nc\nr\n12345\nDE\nextra"_s
                               << QStringList{u"s"_s, u"c"_s, u"12345"_s, u"r"_s, u"DE"_s};
}

void TstEditForm::address_grid() {
    QFETCH(QString, address);
    QFETCH(QStringList, parts);
    Pane p(QStringLiteral("de"));
    ContactRecord r;
    // The second address is there only to show that the form leaves it out.
    r.addresses = {{QStringLiteral("Arbeit"), address},
                   {QStringLiteral("Privat"), QStringLiteral("Second\nPlace")}};
    p.edit(r);
    const EditFormWidgets& f = p.f();
    QCOMPARE((QStringList{f.edit_street->text(), f.edit_city->text(), f.edit_code->text(),
                          f.edit_region->text(), f.edit_country->text()}),
             parts);
    const auto cell = [&f](QWidget* w) {
        int row = 0, column = 0, row_span = 0, column_span = 0;
        // For a widget outside the grid indexOf gives -1 and the four numbers stay 0. That fails
        // below, because each expected cell has spans of at least 1.
        f.address_grid->getItemPosition(f.address_grid->indexOf(w), &row, &column, &row_span, &column_span);
        return QList<int>{row, column, row_span, column_span};
    };
    // The street takes both columns; the other four fields share two rows below it.
    QCOMPARE(cell(f.edit_street), (QList<int>{0, 0, 1, 2}));
    QCOMPARE(cell(f.edit_city), (QList<int>{1, 0, 1, 1}));
    QCOMPARE(cell(f.edit_code), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(cell(f.edit_region), (QList<int>{2, 0, 1, 1}));
    QCOMPARE(cell(f.edit_country), (QList<int>{2, 1, 1, 1}));
    // The second address is not in the form.
    for (QLineEdit* edit : f.address_grid_wrap->findChildren<QLineEdit*>())
        QVERIFY(!edit->text().contains(QStringLiteral("Second")));
}

void TstEditForm::group_grid() {
    Pane p(QStringLiteral("de"));
    ContactRecord r;
    r.addressbook_name = QStringLiteral("Work");
    r.groups = {QStringLiteral("Work"), QStringLiteral("Friends"), QStringLiteral("Secret")};
    p.edit(r, {QStringLiteral("Family"), QStringLiteral("Friends"), QStringLiteral("Work")});
    // Three names are offered but only two boxes appear, since the contact's address book name
    // gets none. "Secret" is in the record but not offered, so it gets none either.
    QCOMPARE(p.f().group_checkboxes.size(), 2);
    QCOMPARE(p.f().group_checkboxes.at(0)->text(), QStringLiteral("Family"));
    QVERIFY(!p.f().group_checkboxes.at(0)->isChecked());
    QCOMPARE(p.f().group_checkboxes.at(1)->text(), QStringLiteral("Friends"));
    QVERIFY(p.f().group_checkboxes.at(1)->isChecked());
    // The hint for an empty group list must not exist beside real boxes.
    QVERIFY(!p.f().none_label);

    p.edit(r, {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s});
    const EditFormWidgets& f = p.f();
    QCOMPARE(f.group_checkboxes.size(), 5);
    int row = 0, column = 0, rs = 0, cs = 0;
    // The grid is four columns wide. Box 3 is the last in row 0; box 4 starts the next row, as 4 /
    // 4 = 1 and 4 % 4 = 0.
    f.groups_layout->getItemPosition(f.groups_layout->indexOf(f.group_checkboxes.at(3)), &row, &column, &rs,
                                     &cs);
    QCOMPARE((QList<int>{row, column}), (QList<int>{0, 3}));
    f.groups_layout->getItemPosition(f.groups_layout->indexOf(f.group_checkboxes.at(4)), &row, &column, &rs,
                                     &cs);
    QCOMPARE((QList<int>{row, column}), (QList<int>{1, 0}));
}

void TstEditForm::group_hint_and_ampersand() {
    Pane de(QStringLiteral("de"));
    ContactRecord r;
    r.addressbook_name = QStringLiteral("Book");
    // The address book's own name and an empty name are both left out. Two names are offered, yet
    // no box remains and the hint takes their place.
    de.edit(r, {QStringLiteral("Book"), QString()});
    QVERIFY(de.f().group_checkboxes.isEmpty());
    QCOMPARE(de.f().none_label->text(), QStringLiteral("Keine zus\u00e4tzlichen Gruppen vorhanden."));
    int row = 0, column = 0, rs = 0, cs = 0;
    de.f().groups_layout->getItemPosition(de.f().groups_layout->indexOf(de.f().none_label), &row, &column,
                                          &rs, &cs);
    // The hint spans all four columns, so its text does not widen the first one.
    QCOMPARE((QList<int>{row, column, rs, cs}), (QList<int>{0, 0, 1, 4}));
    Pane en(QStringLiteral("en"));
    // Here no group is offered at all, which must lead to the same hint.
    en.edit(r);
    QCOMPARE(en.f().none_label->text(), QStringLiteral("No additional groups available."));

    // "&" shows as itself and is stored as the real name.
    r.groups = {QStringLiteral("Book"), QStringLiteral("Sport & Spiel")};
    en.edit(r, {QStringLiteral("Sport & Spiel")});
    QCheckBox* box = en.f().group_checkboxes.first();
    // In a button text a single "&" marks a shortcut key, so it is doubled for display. The text
    // is therefore not the group's name.
    QCOMPARE(box->text(), QStringLiteral("Sport && Spiel"));
    QCOMPARE(box->property("group_name").toString(), QStringLiteral("Sport & Spiel"));
    QVERIFY(box->isChecked());
    // The selection has to come from the group_name property; read from the text it would store
    // "Sport && Spiel". "Book" has no box and so is not part of it.
    QCOMPARE(en.w._selected_groups_from_editor(), QStringList{QStringLiteral("Sport & Spiel")});
}

void TstEditForm::english_and_german_texts() {
    Pane p(QStringLiteral("en"));
    p.edit(ContactRecord{});
    const EditFormWidgets& f = p.f();
    QCOMPARE(f.add_phone_btn->text(), QStringLiteral("Add number"));
    QCOMPARE(f.add_email_btn->text(), QStringLiteral("Add email"));
    QCOMPARE(f.add_url_btn->text(), QStringLiteral("Add website"));
    // The symbol and the two blanks belong to the button text and are the same in both languages.
    QCOMPARE(f.bottom_cancel_btn->text(), QStringLiteral("\u2715  Cancel"));
    QCOMPARE(f.bottom_save_btn->text(), QStringLiteral("\U0001F4BE  Save"));
    QCOMPARE(f.bottom_delete_btn->text(), QStringLiteral("\U0001F5D1  Delete"));
    QCOMPARE(f.phone_label->text(), QStringLiteral("Phone"));
    QCOMPARE(f.edit_first_name->title_label()->text(), QStringLiteral("First name"));
    // Comparing the five titles as one list also catches two titles that have changed places.
    QCOMPARE((QStringList{f.edit_street->title_label()->text(), f.edit_city->title_label()->text(),
                          f.edit_code->title_label()->text(), f.edit_region->title_label()->text(),
                          f.edit_country->title_label()->text()}),
             (QStringList{u"Street"_s, u"City"_s, u"Postal code"_s, u"Region"_s, u"Country"_s}));
    Pane de(QStringLiteral("de"));
    de.edit(ContactRecord{});
    QCOMPARE(de.f().edit_street->title_label()->text(), QStringLiteral("Stra\u00dfe"));
    QCOMPARE(de.f().edit_code->title_label()->text(), QStringLiteral("Postleitzahl"));
    QCOMPARE(de.f().add_phone_btn->text(), QStringLiteral("Weitere Nummer"));
    QCOMPARE(de.f().bottom_cancel_btn->text(), QStringLiteral("\u2715  Abbrechen"));
}

void TstEditForm::buttons_emit_pane_signals() {
    Pane p(QStringLiteral("de"));
    p.edit(ContactRecord{});
    // The spies listen to the pane, not to the buttons, so each click must be passed on by the
    // pane.
    QSignalSpy save(&p.w, &ContactDetailWidget::save_requested);
    QSignalSpy del(&p.w, &ContactDetailWidget::delete_requested);
    QSignalSpy edit(&p.w, &ContactDetailWidget::edit_requested);
    p.f().bottom_save_btn->click();
    p.f().bottom_delete_btn->click();
    // Cancel reaches the outside as edit_requested; there is no separate signal for it in this
    // test.
    p.f().bottom_cancel_btn->click();
    // count() returns a 64-bit number in Qt 6, which a braced list of int would reject as
    // narrowing, hence the casts.
    QCOMPARE((QList<int>{int(save.count()), int(del.count()), int(edit.count())}), (QList<int>{1, 1, 1}));
}

void TstEditForm::form_fits_the_pane_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("de") << QStringLiteral("de");
    QTest::newRow("en") << QStringLiteral("en");
}

// In the window's scroll area (no horizontal scroll bar) every button of the editor stays
// inside the viewport, however long the German title and texts are.
void TstEditForm::form_fits_the_pane() {
    QFETCH(QString, language);
    QScrollArea scroll;  // first: the pane leaves it before it goes
    Pane p(language);
    // Padding and fonts from the style sheet change the width of the buttons, so the form is
    // measured with it.
    scroll.setStyleSheet(main_style_sheet());
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll.setWidgetResizable(true);
    // setWidget makes the scroll area the parent of a widget that is a member of a local object.
    // Pane must be destroyed first, which takes the widget out of the scroll area; in the other
    // order the scroll area would delete a widget that was not created with new.
    scroll.setWidget(&p.w);
    scroll.resize(600, 700);
    ContactRecord record;
    record.first_name = QStringLiteral("J\u00f6rg-Friedrich Wilhelm");
    record.last_name = QStringLiteral("M\u00fcller-L\u00fcdenscheidt-Oberhausen");
    record.organization =
        QStringLiteral("L\u00fcdenscheidt & S\u00f6hne Gro\u00dfhandelsgesellschaft mbH / Einkauf");
    record.phones = {{QStringLiteral("Mobiltelefon"), QStringLiteral("+49 170 2222222")}};
    record.emails = {{QStringLiteral("work"), QStringLiteral("joerg.mueller-luedenscheidt@example.org")}};
    p.edit(record, {QStringLiteral("Laufgruppe"), QStringLiteral("Familie")});
    scroll.show();
    // Positions are final only after the window is shown and the layout events have run; before
    // that the checks below would measure default sizes.
    QVERIFY(QTest::qWaitForWindowExposed(&scroll));
    QCoreApplication::processEvents();
    const int viewport = scroll.viewport()->width();
    // A resizable widget follows the viewport but never gets narrower than its minimum size. A row
    // that is too wide therefore shows up here as a pane wider than the viewport.
    QVERIFY2(p.w.width() <= viewport, qPrintable(QStringLiteral("%1 > %2").arg(p.w.width()).arg(viewport)));
    int buttons = 0;
    for (QAbstractButton* button : p.w.findChildren<QAbstractButton*>()) {
        // Leaves out buttons that are hidden themselves or lie in a hidden part, such as the
        // read-only display.
        if (!button->isVisibleTo(&p.w))
            continue;
        ++buttons;
        // Buttons sit at different depths, so their corners are mapped to the viewport to be
        // comparable.
        const QRect box(button->mapTo(scroll.viewport(), QPoint(0, 0)), button->size());
        // QRect::right() is left + width - 1. A button at 500 with width 100 ends at 599 and just
        // fits into a viewport of 600, so "less than" is the right test.
        QVERIFY2(box.left() >= 0 && box.right() < viewport,
                 qPrintable(button->text() + QStringLiteral(" at ") + QString::number(box.right())));
    }
    // Without a lower bound the loop would also pass if it had found no visible button.
    QVERIFY(buttons >= 8);  // header, rows, adds, group boxes and the bottom row
}

void TstEditForm::display_name_fallbacks_data() {
    QTest::addColumn<QString>("language");
    // The rows walk down the order of choice: typed name, company, old display name and at last a
    // fixed text in the UI language.
    QTest::addColumn<QStringList>("typed");  // first, last, company
    QTest::addColumn<QString>("old_display");
    QTest::addColumn<QString>("display");
    QTest::newRow("first only") << u"de"_s << QStringList{u"Anna"_s, QString(), QString()} << u"Old Name"_s
                                << u"Anna"_s;
    QTest::newRow("company") << u"de"_s << QStringList{QString(), QString(), u"Acme"_s} << u"Old Name"_s
                             << u"Acme"_s;
    QTest::newRow("old kept") << u"de"_s << QStringList{QString(), QString(), QString()} << u"Old Name"_s
                              << u"Old Name"_s;
    QTest::newRow("no name de") << u"de"_s << QStringList{QString(), QString(), QString()} << u""_s
                                << u"Ohne Namen"_s;
    QTest::newRow("no name en") << u"en"_s << QStringList{QString(), QString(), QString()} << u""_s
                                << u"No name"_s;
}

void TstEditForm::display_name_fallbacks() {
    QFETCH(QString, language);
    QFETCH(QStringList, typed);
    QFETCH(QString, old_display);
    QFETCH(QString, display);
    Pane p(language);
    ContactRecord r;
    r.display_name = old_display;
    // X and Y are stored but typed over or cleared below. If a cleared field fell back to its
    // stored value, X or Y would turn up in the result.
    r.first_name = QStringLiteral("X");
    r.organization = QStringLiteral("Y");
    p.edit(r);
    line(p.f().edit_first_name)->setText(typed.at(0));
    line(p.f().edit_last_name)->setText(typed.at(1));
    line(p.f().edit_company)->setText(typed.at(2));
    // The stored record is only the base; the edited one comes back as a new record.
    const ContactRecord out = p.w.get_edited_contact(*p.contact);
    QCOMPARE(out.display_name, display);
    QCOMPARE(out.first_name, typed.at(0));
    QCOMPARE(out.organization, typed.at(2));
}

void TstEditForm::entry_dedup() {
    Pane p(QStringLiteral("de"));
    ContactRecord r;
    // Four entries become two. The second repeats the first, since labels are compared without
    // regard to case. The third differs by a blank in the number and stays, as values are compared
    // as written. The fourth has no value and is dropped.
    r.phones = {{QStringLiteral("Arbeit"), QStringLiteral("0171 1")},
                {QStringLiteral("arbeit"), QStringLiteral("0171 1")},
                {QStringLiteral("Arbeit"), QStringLiteral("01711")},
                {QStringLiteral("Privat"), QString()}};
    // The same label and value appear once as e-mail and once as website. Duplicates are looked
    // for within one list, so both stay.
    r.emails = {{QStringLiteral("Privat"), QStringLiteral("same@x")}};
    r.urls = {{QStringLiteral("Privat"), QStringLiteral("same@x")}};
    p.edit(r);
    const ContactRecord out = p.w.get_edited_contact(*p.contact);
    QCOMPARE(out.phones, (LabelValueList{{QStringLiteral("Arbeit"), QStringLiteral("0171 1")},
                                         {QStringLiteral("Arbeit"), QStringLiteral("01711")}}));
    QCOMPARE(out.emails.size(), 1);
    QCOMPARE(out.urls.size(), 1);
}

void TstEditForm::first_address_rule() {
    Pane p(QStringLiteral("en"));
    ContactRecord r;
    r.addresses = {{QStringLiteral("Arbeit"), QStringLiteral("Weg 1\nBonn")},
                   {QStringLiteral("Privat"), QStringLiteral("Second")}};
    p.edit(r);
    // Untouched: the first address keeps its label (a WORK address stays WORK).
    QCOMPARE(p.w.get_edited_contact(*p.contact).addresses, r.addresses);
    line(p.f().edit_code)->setText(QStringLiteral("53111"));
    // The code belongs in line four. The region is empty and still takes up line three, which
    // gives the double line break; the empty country at the end adds no line.
    QCOMPARE(p.w.get_edited_contact(*p.contact).addresses.first(),
             (LabelValue{QStringLiteral("Arbeit"), QStringLiteral("Weg 1\nBonn\n\n53111")}));
    // These three are the only filled fields, so clearing them removes the first address. The
    // second is not in the form and must survive.
    for (const auto* field : {&p.f().edit_street, &p.f().edit_city, &p.f().edit_code})
        line(*field)->clear();
    QCOMPARE(p.w.get_edited_contact(*p.contact).addresses,
             (LabelValueList{{QStringLiteral("Privat"), QStringLiteral("Second")}}));

    // A newly entered address gets the generic label of the UI language.
    p.edit(ContactRecord{});
    // An empty form that nobody touched must yield no address, not an empty one.
    QVERIFY(p.w.get_edited_contact(*p.contact).addresses.isEmpty());
    line(p.f().edit_street)->setText(QStringLiteral("Weg 2"));
    QCOMPARE(p.w.get_edited_contact(*p.contact).addresses,
             (LabelValueList{{QStringLiteral("Address"), QStringLiteral("Weg 2")}}));
}

void TstEditForm::groups_rule() {
    Pane p(QStringLiteral("de"));
    ContactRecord r;
    r.addressbook_name = QStringLiteral("Work");
    r.groups = {QStringLiteral("Work"), QStringLiteral("Family"), QStringLiteral("Friends"),
                QStringLiteral("Gone")};
    p.edit(r, {QStringLiteral("Family"), QStringLiteral("Friends")});
    // Box 0 is "Family", so that group is given up. The result starts with the groups that have no
    // box, in stored order (Work, Gone), followed by the checked ones (Friends).
    p.f().group_checkboxes.at(0)->setChecked(false);
    // A group the form offers no box for is no choice the user made: it stays.
    QCOMPARE(p.w.get_edited_contact(*p.contact).groups,
             (QStringList{QStringLiteral("Work"), QStringLiteral("Gone"), QStringLiteral("Friends")}));
    r.addressbook_name.clear();
    // Only "Family" is offered now. Work, Friends and Gone have no box and keep their order;
    // Family is still checked and moves from second place to the end.
    p.edit(r, {QStringLiteral("Family")});
    QCOMPARE(p.w.get_edited_contact(*p.contact).groups,
             (QStringList{QStringLiteral("Work"), QStringLiteral("Friends"), QStringLiteral("Gone"),
                          QStringLiteral("Family")}));
}

void TstEditForm::photo_states() {
    const QString card = QString::fromUtf8(read_fixture(QStringLiteral("card_apple_folded_photo.vcf")));
    ContactRecord r = parse_vcard(card);
    // The card text is set by hand as well, because the stored PHOTO lines can only be carried
    // over from it.
    r.raw_vcard = card;
    QVERIFY(!r.photo_b64.isEmpty());
    Pane p(QStringLiteral("de"));
    p.edit(r);
    const QStringList blocks = _extract_vcard_property_blocks(card, QStringLiteral("PHOTO"));
    QCOMPARE(blocks.size(), 1);
    const QStringList photo_lines = blocks.first().split(QStringLiteral("\r\n"));
    QVERIFY(!photo_lines.isEmpty());
    // Unchanged: the stored PHOTO lines, as stored, right before REV.
    ContactRecord out = p.w.get_edited_contact(*p.contact);
    QCOMPARE(out.photo_b64, r.photo_b64);
    QStringList out_lines = lines_of(out.raw_vcard);
    // indexOf accepts only an expression that matches the whole line, hence the ".*" at the end.
    // Without a REV line the result is -1, and the next check fails.
    const int rev = int(out_lines.indexOf(QRegularExpression(QStringLiteral("^REV:.*"))));
    QVERIFY(rev > int(photo_lines.size()));
    QCOMPARE(out_lines.mid(rev - int(photo_lines.size()), int(photo_lines.size())), photo_lines);

    // Replaced: written from the new photo, the stored lines are not carried over.
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    p.w._set_avatar_from_pixmap(QPixmap::fromImage(image));
    const QString fresh = *p.w.edited_photo_b64();
    out = p.w.get_edited_contact(*p.contact);
    QCOMPARE(out.photo_b64, fresh);
    // A long value is folded over several lines in a vCard, so only its beginning can be found in
    // one piece.
    QVERIFY(out.raw_vcard.contains(fresh.left(40)));
    QVERIFY(!out.raw_vcard.contains(photo_lines.first()));

    // A photo only in photo_b64 (not in the card) is not written when unchanged.
    ContactRecord bare;
    // This record has no raw_vcard, so there are no stored PHOTO lines to carry over. The photo
    // stays in the record but does not enter the card.
    bare.display_name = QStringLiteral("Bare");
    bare.photo_b64 = fresh;
    p.edit(bare);
    out = p.w.get_edited_contact(*p.contact);
    QCOMPARE(out.photo_b64, fresh);
    QVERIFY(!out.raw_vcard.contains(QStringLiteral("PHOTO")));
}

void TstEditForm::phone_edit_keeps_unchanged_properties() {
    const QString card = QString::fromUtf8(read_fixture(QStringLiteral("card_rich_properties.vcf")));
    ContactRecord r = parse_vcard(card);
    r.raw_vcard = card;
    r.addressbook_name = QStringLiteral("Kontakte");
    Pane p(QStringLiteral("de"));
    p.edit(r);
    QCOMPARE(p.f().phone_rows.size(), 1);
    // The only change in this test; whatever else differs in the card afterwards was altered by
    // mistake.
    p.f().phone_rows.first()->value_edit()->setText(QStringLiteral("0171 2222222"));
    const ContactRecord out = p.w.get_edited_contact(*p.contact);
    QCOMPARE(out.phones.first().value, QStringLiteral("0171 2222222"));
    const QStringList out_lines = lines_of(out.raw_vcard);
    // contains() on a list compares whole lines, so these must come back character for character.
    // The N line has more parts than the two name fields of the form, and the item prefixes must
    // stay with their X-ABLabel lines.
    for (const char* kept : {"N:Berg;Anna;Maria;Dr.;PhD", "TITLE:Head of Research", "NICKNAME:Annie",
                             "IMPP;X-SERVICE-TYPE=Skype;type=pref:skype:anna.berg",
                             "X-SOCIALPROFILE;type=twitter:https://twitter.com/annaberg",
                             "item3.X-ABDATE;type=pref:2010-06-12", "item3.X-ABLabel:_$!<Anniversary>!$_",
                             "item2.EMAIL;type=INTERNET:anna@verein.example", "item2.X-ABLabel:Verein",
                             "item4.ADR;type=WORK;type=pref:;;Hauptstr. 5;Berlin;BE;10115;Deutschland"}) {
        // The expected line serves as the message, so a failure names the property that got lost.
        QVERIFY2(out_lines.contains(QString::fromUtf8(kept)), kept);
    }
    QVERIFY(out.raw_vcard.contains(QStringLiteral("0171 2222222")));
    QVERIFY(!out.raw_vcard.contains(QStringLiteral("0171 1111111")));
    QCOMPARE(out.addresses, r.addresses);
    QCOMPARE(out.emails, r.emails);
    QCOMPARE(out.birthday, QStringLiteral("1968-03-05"));
    // The card must end with a line break and have nothing behind its END line.
    QVERIFY(out.raw_vcard.endsWith(QStringLiteral("END:VCARD\r\n")));
    // The stored record is untouched.
    QCOMPARE(*p.contact, r);
}

// Goes through the ways a form can be lost: shown read-only, a single row deleted, and the
// placeholder shown instead. Each must end in an EditFormError when the record is asked for.
void TstEditForm::cleared_form_is_an_error() {
    Pane p(QStringLiteral("en"));
    ContactRecord r;
    r.display_name = QStringLiteral("Anna");
    p.edit(r);
    // Re-shown read-only: the widgets still exist until the event loop runs, but the form is gone.
    p.w.show_contact(p.contact, false);
    try {
        (void)p.w.get_edited_contact(*p.contact);
        // Reached only if nothing was thrown. The try block is written out because the message is
        // checked as well as the type.
        QFAIL("no error");
    } catch (const EditFormError& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("The edit form is no longer open. Please edit the contact again."));
    }
    // Now the widgets are really gone and the form's pointers are null; the result must be the
    // same as before the deletion.
    process_deferred_deletes();
    QVERIFY(!p.f().edit_first_name);
    QVERIFY_THROWS_EXCEPTION(EditFormError, p.w.get_edited_contact(*p.contact));
    // Summary and group selection do not throw for a lost form, they return nothing.
    QCOMPARE(p.w.edited_fields_summary(), QString());
    QVERIFY(p.w._selected_groups_from_editor().isEmpty());

    // A row deleted behind the form's back is an error too, never a dangling read.
    p.w.show_contact(p.contact, true);
    // The list keeps its entry, but the QPointer in it is null now. Counting the rows would not
    // reveal that; each pointer has to be checked.
    delete p.f().phone_rows.first().data();
    QVERIFY_THROWS_EXCEPTION(EditFormError, p.w.get_edited_contact(*p.contact));
    // The language changes before the form closes, and the next error must use the new one.
    // Checking the start of the text is enough to tell the language.
    p.w.set_language(table(QStringLiteral("de")), QStringLiteral("de"));
    p.w.show_placeholder();
    try {
        (void)p.w.get_edited_contact(*p.contact);
        QFAIL("no error");
    } catch (const EditFormError& e) {
        QVERIFY(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Das Bearbeitungsformular")));
    }
}

void TstEditForm::changes_summary() {
    Pane p(QStringLiteral("en"));
    ContactRecord r;
    r.first_name = QStringLiteral("Anna");
    r.phones = {{QStringLiteral("Arbeit, Fax"), QStringLiteral("0171")}};  // shown as stored, no change
    p.edit(r);
    // The English pane shows the label "Arbeit, Fax" as "Work, Fax". The translation alone must
    // not count as a change.
    QCOMPARE(p.w.edited_fields_summary(), QString());
    line(p.f().edit_first_name)->setText(QStringLiteral("Anne"));
    p.f().phone_rows.first()->value_edit()->setText(QStringLiteral("0172"));
    // The notes have a multi-line editor, for which line() would return null.
    qobject_cast<QPlainTextEdit*>(p.f().edit_notes->editor())->setPlainText(QStringLiteral("new"));
    QImage dot(10, 10, QImage::Format_RGB32);
    dot.fill(Qt::red);
    p.w._set_avatar_from_pixmap(QPixmap::fromImage(dot));
    // One line per changed field, with old and new value. An empty side is written as "(empty)",
    // the phone line repeats the label on both sides, and the photo is only reported as changed
    // because it has no readable value.
    QCOMPARE(p.w.edited_fields_summary(), QStringLiteral("First name: Anna \u2192 Anne\n"
                                                         "Phone: Work, Fax 0171 \u2192 Work, Fax 0172\n"
                                                         "Notes: (empty) \u2192 new\n"
                                                         "Photo: changed"));
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TstEditForm)
#include "tst_edit_form.moc"
