// The edit form saves what the user changed and nothing else.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "detail_test_util.h"
#include "model/vcard_lines.h"
#include "model/vcard_reader.h"
#include "model/vcard_resave.h"
#include "model/vcard_writer.h"
#include "tests/support/model_test_util.h"
#include "tests/support/window_env.h"
#include "ui/detail/birthday_field.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/detail/contact_edit_form.h"
#include "ui/detail/editor_rows.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Loads stored vCards into the edit form, works its widgets as a user would, and compares the card
// text that comes back with the expected lines. The path is the same in most tests: a fixture or
// inline card becomes a ContactRecord, a Form wraps it, a widget is changed, and save() merges the
// form into the stored record. Comparing lines rather than parsed values shows whether a save has
// respelled, moved or dropped a property. Tests share no form, so they can run in any order. The
// last two also use ContactDetailWidget, the pane that hosts the form.
const QString BOOK = QStringLiteral("Kontakte");

// Gives a parsed card the marks of one that is already on the server: path, etag and address book.
// They are set on the record and leave raw_vcard as it was, so line comparisons still see the
// original text.
ContactRecord stored_card(const QString& text) {
    ContactRecord r = parse_vcard(text);
    r.href = QStringLiteral("/dav/kontakte/1.vcf");
    r.etag = QStringLiteral("\"1\"");
    r.addressbook_name = BOOK;
    // The guard avoids a duplicate. A card with CATEGORIES:Kontakte,Verein already lists the book
    // and keeps its two groups; a card without it gets Kontakte in front.
    if (!r.groups.contains(BOOK)) {
        r.groups.prepend(BOOK);
    }
    return r;
}

ContactRecord producer(const char* name) {
    return stored_card(QString::fromUtf8(read_fixture(QStringLiteral("producers/") + QLatin1String(name))));
}

// The logical lines of a card without REV.
QStringList lines_without_rev(const QString& card) {
    // Unfolding comes first, so a property folded over several physical lines counts as one entry
    // and the fold positions don't matter. Tests that care about folding must split the raw text
    // themselves.
    QStringList out = _unfold_vcard_lines(card);
    out.removeIf([](const QString& l) { return l.startsWith(QLatin1String("REV:")) || l.isEmpty(); });
    return out;
}

// The cast gives null for an editor of another class, and callers use the result unchecked. Use it
// for single-line fields; the notes field has a QPlainTextEdit and is cast separately.
QLineEdit* line(const EditableLine* field) {
    return qobject_cast<QLineEdit*>(field->editor());
}

// Finds a row by the exact text of its value, so tests don't depend on row order. Entries whose
// QPointer has gone null are skipped, the first match wins if two rows hold the same value, and
// null means no match.
template <typename Row>
Row* row_with_value(const QList<QPointer<Row>>& rows, const QString& value) {
    for (const auto& row : rows) {
        if (row && row->data().value == value) {
            return row;
        }
    }
    return nullptr;
}

// Keeps the record next to the form built from it. save() starts from this stored record every
// time, not from an earlier result, so a test can save, change another widget and save again: the
// second result holds the edits made so far, applied to the original card.
struct Form {
    Form(const ContactRecord& record, const QString& language, const QStringList& groups = {})
        : stored(record), form(table(language), language, record, groups) {}
    QString save() const { return form.get_edited_contact(stored, std::nullopt).raw_vcard; }
    const EditFormWidgets& w() const { return form.widgets(); }
    ContactRecord stored;
    ContactEditForm form;
};

}  // namespace

class TstContactEditForm : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void untouched_card_keeps_its_lines_data();
    void untouched_card_keeps_its_lines();
    void one_phone_changed_changes_that_value_only_data();
    void one_phone_changed_changes_that_value_only();
    void relabelled_phone_is_written_as_the_writer_maps_it();
    void shared_item_group_label_is_written_once();
    void names_keep_their_other_components();
    void company_and_nameless_cards_keep_their_names();
    void address_keeps_box_extended_part_and_parameters();
    void vcard40_address_label_goes_with_a_change();
    void groups_change_only_the_ticked_box();
    void group_card_ticks_leave_categories_alone_data();
    void group_card_ticks_leave_categories_alone();
    void birthday_alternatives_go_with_a_change();
    void control_characters_are_removed();
    void has_changes_data();
    void has_changes();
    void combo_takes_the_wheel_only_with_focus();
};

void TstContactEditForm::untouched_card_keeps_its_lines_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("language");
    // Seven files in two languages make 14 rows, named like "vcard40.vcf de". Both languages are
    // needed because the form shows labels in the user's language, and an untouched label must
    // find its way back to the stored spelling in either.
    for (const char* file :
         {"property_rich.vcf", "apple_item_groups.vcf", "google_escapes_item_labels.vcf", "vcard40.vcf",
          "company_show_as.vcf", "shared_item_group.vcf", "folded_in_parameters.vcf"}) {
        for (const char* language : {"de", "en"}) {
            QTest::newRow(
                qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(file), QLatin1String(language))))
                << QString::fromLatin1(file) << QString::fromLatin1(language);
        }
    }
}

// The strictest check of the file: opening and saving without an edit must give back the same
// physical lines in the same order, folds included. That is why it splits on line ends instead of
// using lines_without_rev().
void TstContactEditForm::untouched_card_keeps_its_lines() {
    QFETCH(QString, file);
    QFETCH(QString, language);
    const ContactRecord stored = producer(file.toLatin1().constData());
    Form f(stored, language,
           {QStringLiteral("Kunden"), QStringLiteral("Nordsee"), QStringLiteral("Familie")});
    QVERIFY(!f.form.has_changes());
    // Byte for byte, line ends aside, only REV is new.
    QStringList physical = f.save().split(QStringLiteral("\r\n"));
    QStringList original = stored.raw_vcard.split(QStringLiteral("\r\n"));
    physical.removeIf([](const QString& l) { return l.startsWith(QLatin1String("REV:")); });
    // A card without a UID gets the one the program knows it by.
    if (!stored.raw_vcard.contains(QLatin1String("\r\nUID:"))) {
        physical.removeIf([](const QString& l) { return l.startsWith(QLatin1String("UID:")); });
    }
    original.removeIf([](const QString& l) { return l.startsWith(QLatin1String("REV:")); });
    QCOMPARE(physical, original);
}

void TstContactEditForm::one_phone_changed_changes_that_value_only_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("old_value");
    QTest::addColumn<QString>("old_line");
    QTest::addColumn<QString>("new_line");
    for (const char* language : {"de", "en"}) {
        // Here the label is not on the TEL line: the item1 prefix links it to a label line
        // elsewhere in the card. The prefix has to survive a change of number, or the label would
        // lose its phone.
        QTest::newRow(qPrintable(QStringLiteral("custom label %1").arg(QLatin1String(language))))
            << QString::fromLatin1(language) << QStringLiteral("+49 4651 555123")
            << QStringLiteral("item1.TEL:+49 4651 555123") << QStringLiteral("item1.TEL:+49 4651 555999");
        // The lower-case type= and the two separate parameters are the stored spelling. A line
        // rebuilt by the writer would read TYPE=, as the relabelling test shows, so this row
        // catches a rebuild where a new value was enough.
        QTest::newRow(qPrintable(QStringLiteral("work fax %1").arg(QLatin1String(language))))
            << QString::fromLatin1(language) << QStringLiteral("+49 40 5550199")
            << QStringLiteral("TEL;type=WORK;type=FAX:+49 40 5550199")
            << QStringLiteral("TEL;type=WORK;type=FAX:+49 40 5550999");
        QTest::newRow(qPrintable(QStringLiteral("pager %1").arg(QLatin1String(language))))
            << QString::fromLatin1(language) << QStringLiteral("+49 40 5550177")
            << QStringLiteral("TEL;type=PAGER:+49 40 5550177")
            << QStringLiteral("TEL;type=PAGER:+49 40 5550999");
    }
}

void TstContactEditForm::one_phone_changed_changes_that_value_only() {
    QFETCH(QString, language);
    QFETCH(QString, old_value);
    QFETCH(QString, old_line);
    QFETCH(QString, new_line);
    const ContactRecord stored = producer("property_rich.vcf");
    Form f(stored, language);
    PhoneEditRow* row = row_with_value(f.w().phone_rows, old_value);
    QVERIFY(row);
    // Takes the text after the last colon: "item1.TEL:+49 4651 555999" gives "+49 4651 555999".
    // This works because the phone numbers used here contain no colon.
    row->value_edit()->setText(new_line.section(u':', -1));
    QVERIFY(f.form.has_changes());
    QStringList expected = lines_without_rev(stored.raw_vcard);
    // The expected card is the original with one entry swapped in place, so order is checked along
    // with content. old_line must match the unfolded fixture line exactly, since indexOf() would
    // otherwise return -1, which is no valid position for replace().
    expected.replace(expected.indexOf(old_line), new_line);
    QCOMPARE(lines_without_rev(f.save()), expected);
}

// The counterpart of the value-only change: once the label changes, the stored parameters no
// longer apply and the line is written afresh.
void TstContactEditForm::relabelled_phone_is_written_as_the_writer_maps_it() {
    const ContactRecord stored = producer("property_rich.vcf");
    Form f(stored, QStringLiteral("en"));
    // The custom label is a choice of its own; the user picks "Fax".
    PhoneEditRow* row = row_with_value(f.w().phone_rows, QStringLiteral("+49 4651 555123"));
    QCOMPARE(row->type_combo()->currentText(), QStringLiteral("Ferienhaus"));
    row->type_combo()->setCurrentText(QStringLiteral("Fax"));
    const QStringList saved = lines_without_rev(f.save());
    // The new label needs no item group, so the prefix is gone and TYPE=FAX is in the writer's own
    // spelling. The next check makes sure the old label line went too and is not left without a
    // phone.
    QVERIFY(saved.contains(QStringLiteral("TEL;TYPE=FAX:+49 4651 555123")));
    QVERIFY(!saved.join(u'\n').contains(QLatin1String("Ferienhaus")));
    // The work fax's label reads "Work, Fax" in English and keeps FAX through a save of another row.
    PhoneEditRow* fax = row_with_value(f.w().phone_rows, QStringLiteral("+49 40 5550199"));
    QCOMPARE(fax->type_combo()->currentText(), QStringLiteral("Work, Fax"));
    QVERIFY(saved.contains(QStringLiteral("TEL;type=WORK;type=FAX:+49 40 5550199")));
    // Reading the saved card back must give two fax numbers: the relabelled one and the work fax.
    // flat() yields entries of the form label=value, and the filter matches "Fax" anywhere in
    // them, so a combined label counts as well.
    QCOMPARE(flat(parse_vcard(f.save()).phones).filter(QStringLiteral("Fax")).size(), 2);
}

// A phone and an e-mail share item1 and one X-ABLabel line. Removing that line with the phone
// would strip the e-mail's label, while writing it per row would double it.
void TstContactEditForm::shared_item_group_label_is_written_once() {
    const ContactRecord stored = producer("shared_item_group.vcf");
    Form f(stored, QStringLiteral("de"));
    PhoneEditRow* row = row_with_value(f.w().phone_rows, QStringLiteral("+39 06 5550123"));
    row->type_combo()->setCurrentText(QStringLiteral("Mobiltelefon"));
    const QString saved = f.save();
    // The e-mail still uses the group and its one label line; the phone left it.
    QCOMPARE(saved.count(QLatin1String("X-ABLabel:Studio")), 1);
    QVERIFY(saved.contains(QLatin1String("item1.EMAIL;type=INTERNET:francesca@example.it\r\n")));
    // The line end directly before TEL proves that the group prefix is gone:
    // "item1.TEL;TYPE=CELL:..." would not match.
    QVERIFY(saved.contains(QLatin1String("\r\nTEL;TYPE=CELL:+39 06 5550123\r\n")));
    // Unchanged, saved twice: still once.
    Form again(stored_card(Form(stored, QStringLiteral("de")).save()), QStringLiteral("de"));
    QCOMPARE(again.save().count(QLatin1String("X-ABLabel:Studio")), 1);
}

void TstContactEditForm::names_keep_their_other_components() {
    const ContactRecord stored = producer("property_rich.vcf");
    // The first-name field shows given and additional names together.
    Form f(stored, QStringLiteral("de"));
    QCOMPARE(line(f.w().edit_first_name)->text(), QStringLiteral("Wiebke Maria"));
    // The first-name field is left alone, so "Wiebke Maria" must not be written back as one given
    // name. N keeps Wiebke and Maria in separate components along with Dr. and MBA, while FN is
    // rebuilt from first and last name without them.
    line(f.w().edit_last_name)->setText(QStringLiteral("Nordfrau"));
    const QStringList saved = lines_without_rev(f.save());
    QVERIFY(saved.contains(QStringLiteral("N:Nordfrau;Wiebke;Maria;Dr.;MBA")));
    QVERIFY(saved.contains(QStringLiteral("FN:Wiebke Maria Nordfrau")));
    Form g(stored, QStringLiteral("en"));
    // Once the first name is edited, the form can't tell which part was the additional name. The
    // whole text becomes the given name and the additional component is emptied: "Wiebke;Maria"
    // turns into "Wibke;" with nothing after it.
    line(g.w().edit_first_name)->setText(QStringLiteral("Wibke"));
    QVERIFY(lines_without_rev(g.save()).contains(QStringLiteral("N:Keeperfrau;Wibke;;Dr.;MBA")));
}

void TstContactEditForm::company_and_nameless_cards_keep_their_names() {
    for (const char* file : {"company_show_as.vcf", "company_fn_equals_org.vcf"}) {
        const ContactRecord stored = producer(file);
        Form f(stored, QStringLiteral("en"));
        QVERIFY(line(f.w().edit_first_name)->text().isEmpty());
        QVERIFY(line(f.w().edit_last_name)->text().isEmpty());
        // Changing the company forces a real edit on a card whose title comes from the
        // organization. The names must still be empty after reading the save back, so the title
        // has not leaked into N.
        line(f.w().edit_company)->setText(stored.organization + QStringLiteral(" AG"));
        const QString saved = f.save();
        QVERIFY(parse_vcard(saved).first_name.isEmpty());
        QVERIFY(parse_vcard(saved).last_name.isEmpty());
    }
    // A new contact's card holds only its title: the fields split it and the save writes N.
    ContactRecord fresh;
    fresh.uid = QStringLiteral("new-1");
    fresh.display_name = QStringLiteral("Neuer Kontakt");
    fresh.raw_vcard = build_vcard(fresh);
    Form made(fresh, QStringLiteral("de"));
    QCOMPARE(line(made.w().edit_first_name)->text(), QStringLiteral("Neuer"));
    QCOMPARE(line(made.w().edit_last_name)->text(), QStringLiteral("Kontakt"));
    // Nothing was typed here, yet N appears: the split of "Neuer Kontakt" into "Neuer" and
    // "Kontakt" is what gets saved, family name first as N requires.
    QVERIFY(lines_without_rev(made.save()).contains(QStringLiteral("N:Kontakt;Neuer;;;")));
    // No name at all: the placeholder title is never written.
    for (const char* language : {"de", "en"}) {
        Form f(producer("email_only.vcf"), QString::fromLatin1(language));
        QVERIFY(line(f.w().edit_first_name)->text().isEmpty());
        row_with_value(f.w().email_rows, QStringLiteral("nur.mail@example.org"))
            ->value_edit()
            ->setText(QStringLiteral("neu@example.org"));
        const QStringList saved = lines_without_rev(f.save());
        // The vCard format requires an FN property, so the line stays and is left empty. Both
        // placeholder words are checked in both languages, because the title shown depends on the
        // form's language.
        QVERIFY(saved.contains(QStringLiteral("FN:")));
        QVERIFY(!saved.join(u'\n').contains(QLatin1String("Unbekannt")));
        QVERIFY(!saved.join(u'\n').contains(QLatin1String("Unknown")));
        // The pattern matches N followed by a colon or by parameters, and so passes over
        // properties such as NOTE or NICKNAME.
        QVERIFY(saved.filter(QRegularExpression(QStringLiteral("^N[:;]"))).isEmpty());
    }
}

void TstContactEditForm::address_keeps_box_extended_part_and_parameters() {
    const ContactRecord stored = producer("property_rich.vcf");
    Form f(stored, QStringLiteral("de"));
    QCOMPARE(line(f.w().edit_street)->text(), QStringLiteral("Hafenstra\u00dfe 7"));
    // ADR has seven components: box, extended part, street, city, region, postal code and country.
    // The street edit may replace the third and nothing else; "Postfach 12 34" and "Haus B" must
    // come through, as must both type parameters.
    line(f.w().edit_street)->setText(QStringLiteral("Kaistra\u00dfe 1"));
    QVERIFY(lines_without_rev(f.save()).contains(QStringLiteral(
        "ADR;type=WORK;type=pref:Postfach 12 34;Haus B;Kaistra\u00dfe 1;Hamburg;;20457;Deutschland")));
    // An address only in the extended part is shown and kept.
    const ContactRecord extended = producer("adr_extended_only.vcf");
    Form g(extended, QStringLiteral("de"));
    QCOMPARE(line(g.w().edit_street)->text(), QStringLiteral("Storgatan 5, 111 22 Stockholm, Schweden"));
    // Edits the name rather than the address, so the save happens while the street field shows
    // text borrowed from the extended part. That text must stay in the second component, commas
    // escaped, and not move to the street.
    line(g.w().edit_first_name)->setText(QStringLiteral("Svenne"));
    QVERIFY(lines_without_rev(g.save()).contains(
        QStringLiteral("ADR;TYPE=HOME:;Storgatan 5\\, 111 22 Stockholm\\, Schweden;;;;;")));
}

// In vCard 4.0 the LABEL parameter holds the formatted address as text. After a change to "Weg 2"
// it would still say "Weg 1", so it is dropped, while TYPE and PREF remain true and stay.
void TstContactEditForm::vcard40_address_label_goes_with_a_change() {
    const ContactRecord stored = stored_card(
        card({QStringLiteral("VERSION:4.0"), QStringLiteral("FN:Tom Lang"), QStringLiteral("N:Lang;Tom;;;"),
              QStringLiteral("ADR;TYPE=home;PREF=1;LABEL=\"Weg 1\\n12345 Ort\":;;Weg 1;Ort;;12345;")}));
    Form f(stored, QStringLiteral("de"));
    line(f.w().edit_street)->setText(QStringLiteral("Weg 2"));
    QVERIFY(lines_without_rev(f.save()).contains(QStringLiteral("ADR;TYPE=home;PREF=1:;;Weg 2;Ort;;12345;")));
}

void TstContactEditForm::groups_change_only_the_ticked_box() {
    ContactRecord stored = stored_card(card({QStringLiteral("FN:Paul"), QStringLiteral("N:;Paul;;;"),
                                             QStringLiteral("CATEGORIES:Kontakte,Verein")}));
    // Added to the record but not to CATEGORIES, the state of a contact whose membership is
    // recorded elsewhere. Its box starts ticked, yet the name must not turn up in the card's own
    // line.
    stored.groups.append(QStringLiteral("Segelclub"));  // from a group card
    Form f(stored, QStringLiteral("de"),
           {QStringLiteral("Verein"), QStringLiteral("Segelclub"), QStringLiteral("Familie")});
    // Boxes follow the list passed in: 0 is Verein, 1 is Segelclub, 2 is Familie. The book's name
    // Kontakte is not in that list and gets no box, so the user can't untick it here.
    QCOMPARE(f.w().group_checkboxes.size(), 3);
    QVERIFY(f.w().group_checkboxes.at(1)->isChecked());
    QVERIFY(lines_without_rev(f.save()).contains(QStringLiteral("CATEGORIES:Kontakte,Verein")));
    f.w().group_checkboxes.at(2)->setChecked(true);
    // The book's own name stays; the group card's membership is not written.
    QVERIFY(lines_without_rev(f.save()).contains(QStringLiteral("CATEGORIES:Kontakte,Verein,Familie")));
    // The steps build on one another in the same form. Familie, ticked before, was appended at the
    // end; removing Verein now leaves Kontakte,Familie in the order they had.
    f.w().group_checkboxes.at(0)->setChecked(false);
    QVERIFY(lines_without_rev(f.save()).contains(QStringLiteral("CATEGORIES:Kontakte,Familie")));
}

void TstContactEditForm::group_card_ticks_leave_categories_alone_data() {
    QTest::addColumn<QStringList>("toggled");
    QTest::addColumn<bool>("newer_source");  // the record saved is a copy that arrived since
    QTest::addColumn<QString>("categories");
    // Segelclub's and Team's group cards list the members; Familie is an ordinary group.
    const QString kept = QStringLiteral("CATEGORIES:Verein , Kontakte");
    for (const bool newer : {false, true}) {
        const char* copy = newer ? ", newer copy" : "";
        QTest::addRow("untick a group card's group%s", copy)
            << QStringList{QStringLiteral("Segelclub")} << newer << kept;
        QTest::addRow("tick a group card's group%s", copy)
            << QStringList{QStringLiteral("Team")} << newer << kept;
        QTest::addRow("both, and an ordinary tick%s", copy)
            << QStringList{QStringLiteral("Segelclub"), QStringLiteral("Team"), QStringLiteral("Familie")}
            << newer << QStringLiteral("CATEGORIES:Verein,Kontakte,Familie");
    }
}

void TstContactEditForm::group_card_ticks_leave_categories_alone() {
    QFETCH(QStringList, toggled);
    QFETCH(bool, newer_source);
    QFETCH(QString, categories);
    ContactRecord stored = stored_card(card({QStringLiteral("FN:Paul"), QStringLiteral("N:;Paul;;;"),
                                             QStringLiteral("CATEGORIES:Verein , Kontakte")}));
    stored.groups.append(QStringLiteral("Segelclub"));  // from its group card
    Form f(stored, QStringLiteral("de"),
           {QStringLiteral("Familie"), QStringLiteral("Segelclub"), QStringLiteral("Team"),
            QStringLiteral("Verein")});
    // Tells the form which groups are kept in group cards. Ticks on these two must not reach
    // CATEGORIES, whereas Familie and Verein are written there.
    f.form.set_group_card_groups({QStringLiteral("Segelclub"), QStringLiteral("Team")});
    for (const QPointer<QCheckBox>& box : f.w().group_checkboxes) {
        // Flips the box instead of setting it, because the starting states differ: Segelclub
        // starts ticked and becomes unticked, Team starts unticked and becomes ticked.
        if (toggled.contains(box->text())) {
            box->setChecked(!box->isChecked());
        }
    }
    QCOMPARE(f.form.changed_group_ticks().size(), toggled.size());
    ContactRecord source = stored;
    if (newer_source) {
        // Puts an extra property in front of FN, as if another program had saved the card while
        // the form was open. The form was built from the older text, so the save has to apply its
        // changes to a source it has not seen.
        source.raw_vcard.replace(QStringLiteral("FN:Paul"), QStringLiteral("NOTE:elsewhere\r\nFN:Paul"));
    }
    const ContactRecord edited = f.form.get_edited_contact(source, std::nullopt);
    const QStringList saved = lines_without_rev(edited.raw_vcard);
    // Comparing with a one-element list also rules out a second CATEGORIES line.
    QCOMPARE(saved.filter(QRegularExpression(QStringLiteral("^CATEGORIES"))), QStringList{categories});
    // The record keeps the ticks: the save changes the group cards from them.
    QCOMPARE(edited.groups.contains(QStringLiteral("Team")), toggled.contains(QStringLiteral("Team")));
    // Negated because Segelclub is a member at the start, so a toggle takes it out; Team starts
    // outside, so a toggle brings it in.
    QCOMPARE(edited.groups.contains(QStringLiteral("Segelclub")),
             !toggled.contains(QStringLiteral("Segelclub")));
}

// Both BDAY lines carry ALTID=1, which marks them as two forms of the same date. An edit elsewhere
// keeps both; a new date makes the Chinese-calendar text wrong, so one line remains. "16.01.1980",
// typed the German way, is stored as 1980-01-16.
void TstContactEditForm::birthday_alternatives_go_with_a_change() {
    const ContactRecord stored =
        stored_card(card({QStringLiteral("VERSION:4.0"), QStringLiteral("FN:A B"), QStringLiteral("N:B;A;;;"),
                          QStringLiteral("BDAY;ALTID=1:19800115"),
                          QStringLiteral("BDAY;ALTID=1;CALSCALE=chinese;VALUE=text:Jahr des Affen")}));
    Form kept(stored, QStringLiteral("de"));
    line(kept.w().edit_first_name)->setText(QStringLiteral("C"));
    QCOMPARE(lines_without_rev(kept.save()).filter(QStringLiteral("BDAY")).size(), 2);
    Form f(stored, QStringLiteral("de"));
    f.w().edit_birthday->text_edit()->setText(QStringLiteral("16.01.1980"));
    QCOMPARE(lines_without_rev(f.save()).filter(QStringLiteral("BDAY")),
             QStringList{QStringLiteral("BDAY;ALTID=1:1980-01-16")});
}

void TstContactEditForm::control_characters_are_removed() {
    Form f(producer("property_rich.vcf"), QStringLiteral("de"));
    // The literal is split after \x1b because a hex escape takes in every hex digit that follows:
    // "\x1b178" would be read as one number instead of an escape character and "178".
    row_with_value(f.w().phone_rows, QStringLiteral("+49 40 5550177"))
        ->value_edit()
        ->setText(QStringLiteral("+49 40\x01 5550\x1b"
                                 "178"));
    // Newline and tab are control characters too but belong in a note, so they must stay while
    // \x07 and \x0c go.
    qobject_cast<QPlainTextEdit*>(f.w().edit_notes->editor())
        ->setPlainText(QStringLiteral("Zeile\x07 eins\n\tZeile\x0c zwei"));
    line(f.w().edit_company)->setText(QStringLiteral("Nord\x7f\x08licht"));
    const ContactRecord edited = f.form.get_edited_contact(f.stored, std::nullopt);
    QVERIFY(flat(edited.phones).contains(QStringLiteral("Pager=+49 40 5550178")));
    QCOMPARE(edited.notes, QStringLiteral("Zeile eins\n\tZeile zwei"));
    // \x08 is removed, but \x7f is expected to stay: the filter covers the low control characters,
    // not DEL.
    QCOMPARE(edited.organization, QStringLiteral("Nord\x7flicht"));
    const ContactRecord again = parse_vcard(edited.raw_vcard);
    // Reads the notes back from the card text to confirm that the line break and tab survive
    // escaping as well as the cleanup.
    QCOMPARE(again.notes, QStringLiteral("Zeile eins\n\tZeile zwei"));
}

void TstContactEditForm::has_changes_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("changed");
    QTest::newRow("nothing") << "none" << false;
    // Typing "x" and then the stored company again must count as no change. The form therefore has
    // to compare values, not remember that a field was touched.
    QTest::newRow("typed and typed back") << "typed back" << false;
    QTest::newRow("a field") << "field" << true;
    QTest::newRow("a row's value") << "row value" << true;
    QTest::newRow("a row's label") << "row label" << true;
    QTest::newRow("a row added") << "add row" << true;
    QTest::newRow("a row removed") << "remove row" << true;
    QTest::newRow("a group tick") << "tick" << true;
    QTest::newRow("the birthday") << "birthday" << true;
    QTest::newRow("a pending photo") << "photo" << true;
}

void TstContactEditForm::has_changes() {
    QFETCH(QString, action);
    QFETCH(bool, changed);
    Form f(producer("property_rich.vcf"), QStringLiteral("de"), {QStringLiteral("Kunden")});
    const EditFormWidgets& w = f.w();
    if (action == u"typed back") {
        line(w.edit_company)->setText(QStringLiteral("x"));
        line(w.edit_company)->setText(QStringLiteral("Nordlicht GmbH / Einkauf"));
    } else if (action == u"field") {
        line(w.edit_city)->setText(QStringLiteral("Kiel"));
    } else if (action == u"row value") {
        w.email_rows.first()->value_edit()->setText(QStringLiteral("a@b.c"));
    } else if (action == u"row label") {
        // Counts as a change as long as the first phone's label is not already the entry at index
        // 3; keep that in mind when editing the fixture or the label list.
        w.phone_rows.first()->type_combo()->setCurrentIndex(3);
    } else if (action == u"add row") {
        w.add_url_btn->click();
    } else if (action == u"remove row") {
        w.phone_rows.first()->remove_btn()->click();
    } else if (action == u"tick") {
        w.group_checkboxes.first()->setChecked(false);
    } else if (action == u"birthday") {
        w.edit_birthday->text_edit()->setText(QStringLiteral("01.01.2000"));
    } else if (action == u"photo") {
        f.form.set_photo_pending(true);
    }
    QCOMPARE(f.form.has_changes(), changed);
    // The conflict box's summary names exactly the fields the user changed.
    QCOMPARE(f.form.edited_fields_summary(std::nullopt).isEmpty(),
             !changed || action == u"photo" || action == u"add row");

    // The pane asks its form; without a form there is nothing to lose.
    ContactDetailWidget pane(table(QStringLiteral("de")), QStringLiteral("de"));
    QVERIFY(!pane.has_unsaved_changes());
    pane.show_contact(make_contact(producer("property_rich.vcf")), true);
    QVERIFY(!pane.has_unsaved_changes());
    line(pane.edit_form().edit_city)->setText(QStringLiteral("Kiel"));
    QVERIFY(pane.has_unsaved_changes());
    // Showing the same contact with false leaves edit mode and drops the form, and the typed city
    // with it, so the pane has nothing unsaved to report.
    pane.show_contact(pane.current_contact(), false);
    QVERIFY(!pane.has_unsaved_changes());
}

void TstContactEditForm::combo_takes_the_wheel_only_with_focus() {
    QScrollArea area;
    // On the heap because setWidget() hands it to the scroll area, which deletes it. The reference
    // below is valid as long as the area lives.
    auto* pane_widget = new ContactDetailWidget(table(QStringLiteral("de")), QStringLiteral("de"));
    ContactDetailWidget& pane = *pane_widget;
    area.setWidgetResizable(true);
    area.setWidget(pane_widget);
    // The window is kept low so that the form is taller than the view. Without that the scroll bar
    // would have no range and the scrolling checks could not succeed.
    area.resize(700, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    pane.show_contact(make_contact(producer("property_rich.vcf")), true);
    QTest::qWait(50);
    QComboBox* combo = pane.edit_form().phone_rows.at(1)->type_combo();
    QLineEdit* birthday = pane.edit_form().edit_birthday->text_edit();
    // StrongFocus takes focus by Tab and click but not by the wheel. With WheelFocus, scrolling
    // over the combo could focus it and so let the wheel change the choice.
    QCOMPARE(combo->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(birthday->focusPolicy(), Qt::StrongFocus);
    // Sends one wheel notch to the middle of the target; -120 is one step down. Qt passes a wheel
    // event that a widget ignores on to its parent, which is how it reaches the scroll area.
    const auto wheel = [](QWidget* target, int delta = -120) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    const int index = combo->currentIndex();
    area.verticalScrollBar()->setValue(0);
    wheel(combo);
    // Without focus: the choice stays and the form scrolls.
    QCOMPARE(combo->currentIndex(), index);
    QVERIFY(area.verticalScrollBar()->value() > 0);
    // The baseline for the birthday field: the combo has already scrolled the form, so a value
    // above zero would prove nothing here.
    const int scrolled = area.verticalScrollBar()->value();
    wheel(birthday);
    QVERIFY(area.verticalScrollBar()->value() > scrolled);
    // With focus the wheel changes the choice.
    combo->setFocus();
    // Focus may arrive only after the window system has activated the window, so this keeps the
    // event loop running until it does or the wait times out.
    QTRY_VERIFY(combo->hasFocus());
    wheel(combo, 120);  // the stored label is the last choice: up
    QVERIFY(combo->currentIndex() != index);
}

// Supplies main() with the QApplication that the widgets need, then runs the private slots. The
// moc include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstContactEditForm)
#include "tst_contact_edit_form.moc"
