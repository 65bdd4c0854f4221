// The read-only card: row order, separators, titles, birthday, notes and the hint.
#include <QFrame>
#include <QLabel>
#include <QTest>

#include "detail_test_util.h"
#include "tests/support/window_env.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/detail/copyable_value_label.h"
#include "ui/detail/detail_row.h"
#include "ui/detail/phone_detail_row.h"

using namespace quillon;
using namespace quillon::test;
using namespace Qt::Literals::StringLiterals;

using quillon::test::find_child;

namespace {

// (kind, title, value) per row; separators are checked to follow each row.
struct Row {
    // kind is "phone" for a row with a call button and "detail" for any other; rows_of derives it
    // from the widget's class.
    QString kind, title, value;
    // QCOMPARE on a QList<Row> needs this comparison.
    bool operator==(const Row& o) const { return kind == o.kind && title == o.title && value == o.value; }
};

// Reads the card back from its layout, where rows sit at even positions and their separators at
// odd ones. A broken pattern gives one made-up row instead of the real list, so the caller's
// comparison fails with "missing separator" rather than with shifted rows.
QList<Row> rows_of(const ContactDetailWidget& w) {
    QList<Row> out;
    const QList<QWidget*> widgets = layout_widgets(find_child<QVBoxLayout>(w, "ContactDisplayLayout"));
    for (int i = 0; i < widgets.size(); i += 2) {
        QWidget* row = widgets[i];
        // A last row without a partner yields null here and is reported like a wrong widget.
        const auto* sep = qobject_cast<QFrame*>(i + 1 < widgets.size() ? widgets[i + 1] : nullptr);
        if (!sep || sep->frameShape() != QFrame::HLine)
            return {{QStringLiteral("missing separator"), QString(), QString()}};
        const auto* value = row->findChild<CopyableValueLabel*>();
        QString title;
        // The value label is a QLabel as well and has to be left out. The title is recognised by
        // its 13px font in the style sheet, so a change of that style leaves the titles empty
        // here.
        for (const QLabel* label : row->findChildren<QLabel*>())
            if (label != value && label->styleSheet().contains(QStringLiteral("font-size:13px")))
                title = label->text();
        out.append({qobject_cast<PhoneDetailRow*>(row) ? QStringLiteral("phone") : QStringLiteral("detail"),
                    title, value ? value->text() : QString()});
    }
    return out;
}

// Returns the text of the hint when it is the sole item in the layout. Otherwise the result is a
// text such as "count 2", which matches no hint and shows the number in the failure message.
QString only_hint(const ContactDetailWidget& w) {
    if (find_child<QVBoxLayout>(w, "ContactDisplayLayout")->count() != 1)
        return QStringLiteral("count %1").arg(find_child<QVBoxLayout>(w, "ContactDisplayLayout")->count());
    const auto* label =
        qobject_cast<QLabel*>(find_child<QVBoxLayout>(w, "ContactDisplayLayout")->itemAt(0)->widget());
    return label ? label->text() : QString();
}

}  // namespace

// The tests fill a ContactRecord, show it in a new ContactDetailWidget and read the built widgets
// back, mainly through rows_of and only_hint. The widget gets its text table and language code
// separately, and both must name the same language. detail_row_layout looks at a single row
// without the pane.
class TstDetailDisplay : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void rows_in_order_with_separators();
    void labels_follow_the_language_data();
    void labels_follow_the_language();
    void fax_has_its_label_and_no_call_button_data();
    void fax_has_its_label_and_no_call_button();
    void card_text_is_plain_text();
    void nameless_card_title_follows_the_language();
    void birthday_forms_data();
    void birthday_forms();
    void no_details_hint();
    void empty_entries_still_shown();
    void second_contact_replaces_first();
    void detail_row_layout();
};

void TstDetailDisplay::rows_in_order_with_separators() {
    ContactRecord r;
    r.display_name = QStringLiteral("Anna");
    // The second number has no label, so its row falls back to the general title "Telefon".
    r.phones = {{QStringLiteral("Mobiltelefon"), QStringLiteral("+49 170 1")},
                {QString(), QStringLiteral("030 2")}};
    r.emails = {{QStringLiteral("Arbeit"), QStringLiteral("a@example.org")}};
    r.urls = {{QString(), QStringLiteral("https://example.org")}};
    // The empty region keeps its place in the stored text but is no blank line on the card.
    r.addresses = {{QStringLiteral("Arbeit"), QStringLiteral("Weg 1\nStadt\n\n12345")}};
    r.birthday = QStringLiteral("1990-03-07");
    // White space around the notes is cut off, but the blank line between the two paragraphs
    // stays, unlike the blank line in the address.
    r.notes = QStringLiteral("\n\n  first line\n\nsecond  \n ");
    r.groups = {QStringLiteral("Familie"), QStringLiteral("iCloud")};
    ContactDetailWidget w(table(QStringLiteral("de")), QStringLiteral("de"));
    w.show_contact(make_contact(r), false);
    const QList<Row> expected = {
        {QStringLiteral("phone"), QStringLiteral("Mobiltelefon"), QStringLiteral("+49 170 1")},
        {QStringLiteral("phone"), QStringLiteral("Telefon"), QStringLiteral("030 2")},
        {QStringLiteral("detail"), QStringLiteral("Arbeit"), QStringLiteral("a@example.org")},
        {QStringLiteral("detail"), QStringLiteral("Webseite"), QStringLiteral("https://example.org")},
        {QStringLiteral("detail"), QStringLiteral("Adresse"), QStringLiteral("Weg 1\nStadt\n12345")},
        {QStringLiteral("detail"), QStringLiteral("Geburtstag"), QStringLiteral("07.03.1990")},
        {QStringLiteral("detail"), QStringLiteral("Notizen"), QStringLiteral("first line\n\nsecond")},
        {QStringLiteral("detail"), QStringLiteral("Gruppen"), QStringLiteral("Familie, iCloud")},
    };
    QCOMPARE(rows_of(w), expected);
    // Eight rows with a separator each make 16 items, so nothing else, such as a hint, is left in
    // the layout.
    QCOMPARE(find_child<QVBoxLayout>(w, "ContactDisplayLayout")->count(), 16);
    QVERIFY(find_child<QWidget>(w, "ContactEditForm")->isHidden());
}

// One stored label is given to both an e-mail and a link. The known words for home, work and other
// are translated, a custom word is kept, and an empty label gives the title of the field itself.
void TstDetailDisplay::labels_follow_the_language_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("email_title");
    QTest::addColumn<QString>("url_title");
    QTest::newRow("en Privat") << u"en"_s << u"Privat"_s << u"Home"_s << u"Home"_s;
    QTest::newRow("en Arbeit") << u"en"_s << u"Arbeit"_s << u"Work"_s << u"Work"_s;
    QTest::newRow("en Sonstiges") << u"en"_s << u"Sonstiges"_s << u"Other"_s << u"Other"_s;
    // "E-Mail" counts as no label at all, even on a link: the link is titled "Website", not
    // "Email". The next row checks the reverse with "Webseite".
    QTest::newRow("en reader default E-Mail") << u"en"_s << u"E-Mail"_s << u"Email"_s << u"Website"_s;
    QTest::newRow("en reader default Webseite") << u"en"_s << u"Webseite"_s << u"Email"_s << u"Website"_s;
    QTest::newRow("en empty") << u"en"_s << QString() << u"Email"_s << u"Website"_s;
    QTest::newRow("en custom kept") << u"en"_s << u"Blog"_s << u"Blog"_s << u"Blog"_s;
    // The English word is recognised too, so a label stored under one language is still translated
    // under the other.
    QTest::newRow("de Home from the English editor") << u"de"_s << u"Home"_s << u"Privat"_s << u"Privat"_s;
    QTest::newRow("de empty") << u"de"_s << QString() << u"E-Mail"_s << u"Webseite"_s;
    QTest::newRow("de E-Mail") << u"de"_s << u"E-Mail"_s << u"E-Mail"_s << u"Webseite"_s;
}

void TstDetailDisplay::labels_follow_the_language() {
    QFETCH(QString, language);
    QFETCH(QString, stored);
    QFETCH(QString, email_title);
    QFETCH(QString, url_title);
    ContactRecord r;
    r.phones = {{QStringLiteral("Privat"), QStringLiteral("1")}};
    r.emails = {{stored, QStringLiteral("p@example.org")}};
    r.urls = {{stored, QStringLiteral("u")}};
    // The address has a label on purpose: its title must remain the general word for an address
    // and not become the one for "Privat".
    r.addresses = {{QStringLiteral("Privat"), QStringLiteral("Street")}};
    ContactDetailWidget w(table(language), language);
    w.show_contact(make_contact(r), false);
    const QList<Row> rows = rows_of(w);
    // The indexes below rely on the order phone, e-mail, link, address with one row for each.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].title, builtin_text(language, QStringLiteral("field_private")));
    QCOMPARE(rows[1].title, email_title);
    QCOMPARE(rows[2].title, url_title);
    QCOMPARE(rows[3].title, builtin_text(language, QStringLiteral("field_address")));
}

void TstDetailDisplay::fax_has_its_label_and_no_call_button_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("title");
    // The stored label lists its parts with a comma; the title puts the fax first and the place in
    // brackets, so "Arbeit, Fax" becomes "Fax (Arbeit)", with the place translated in English.
    QTest::newRow("de work fax") << u"de"_s << u"Arbeit, Fax"_s << u"Fax (Arbeit)"_s;
    QTest::newRow("en work fax") << u"en"_s << u"Arbeit, Fax"_s << u"Fax (Work)"_s;
    QTest::newRow("en home fax") << u"en"_s << u"Privat, Fax"_s << u"Fax (Home)"_s;
    QTest::newRow("de fax alone") << u"de"_s << u"Fax"_s << u"Fax"_s;
    // The word is matched without regard to case, and the title uses the table's spelling.
    QTest::newRow("en fax in any case") << u"en"_s << u"FAX"_s << u"Fax"_s;
}

void TstDetailDisplay::fax_has_its_label_and_no_call_button() {
    QFETCH(QString, language);
    QFETCH(QString, stored);
    QFETCH(QString, title);
    ContactRecord r;
    r.phones = {{stored, QStringLiteral("+49 30 9")}, {QStringLiteral("Arbeit"), QStringLiteral("+49 30 1")}};
    ContactDetailWidget w(table(language), language);
    w.show_contact(make_contact(r), false);
    const QList<Row> rows = rows_of(w);
    QCOMPARE(rows.size(), 2);
    // The kind "detail" is the check for the missing call button, since rows_of gives "phone" to a
    // PhoneDetailRow alone.
    QCOMPARE(rows[0], (Row{QStringLiteral("detail"), title, QStringLiteral("+49 30 9")}));
    // The work number next to it keeps its call button.
    QCOMPARE(rows[1], (Row{QStringLiteral("phone"), builtin_text(language, QStringLiteral("field_work")),
                           QStringLiteral("+49 30 1")}));
}

void TstDetailDisplay::card_text_is_plain_text() {
    // Markup from a server is shown as it is written: no image is loaded, no 16000 px
    // picture laid out, no bold name.
    const QString img = QStringLiteral("<img src=\"//host/share/x.png\" width=16000 height=16000>");
    const QString bold = QStringLiteral("<b>Anna</b>");
    ContactRecord r;
    r.display_name = bold;
    r.organization = QStringLiteral("<i>ACME</i> ") + img;
    r.phones = {{QStringLiteral("<b>Privat</b>"), bold}};
    r.emails = {{img, QStringLiteral("<a href=\"https://x\">mail</a>")}};
    r.urls = {{QString(), QStringLiteral("<a href=\"file:///etc\">link</a>")}};
    r.addresses = {{QString(), img}};
    r.notes = img;
    r.groups = {bold, img};
    ContactDetailWidget w(table(QStringLiteral("en")), QStringLiteral("en"));
    w.resize(600, 400);
    w.show_contact(make_contact(r), false);
    QCOMPARE(find_child<QLabel>(w, "ContactTitle")->text(), bold);
    const QList<QLabel*> labels = w.findChildren<QLabel*>();
    // Counts the labels that were really checked. Without the total below, the loop would also
    // pass if the markup never reached a label.
    int with_markup = 0;
    for (QLabel* label : labels) {
        if (!label->text().contains(QLatin1Char('<')))
            continue;
        ++with_markup;
        // A QLabel left at its default format detects tags by itself and would render them, so the
        // format has to be set to plain text.
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
        // Rendered as rich text, the picture would ask for a height of 16000; as plain text the
        // tag is just a few wrapped lines.
        QVERIFY2(label->sizeHint().height() < 400, qPrintable(label->text()));
        QVERIFY2(label->openExternalLinks() == false, qPrintable(label->text()));
    }
    // Title, organisation, the phone's value, the e-mail's title and value, the link, the
    // address, the notes and the groups.
    QCOMPARE(with_markup, 9);
    // The pane as a whole must stay small too, as one oversized label would stretch the window
    // around it.
    QVERIFY(w.sizeHint().height() < 2000);
    QVERIFY(w.sizeHint().width() < 2000);
}

void TstDetailDisplay::nameless_card_title_follows_the_language() {
    // The card reader names a card without any name "Unbekannter Kontakt".
    ContactRecord nameless;
    nameless.display_name = QStringLiteral("Unbekannter Kontakt");
    ContactRecord empty;
    for (const ContactRecord& r : {nameless, empty}) {
        ContactDetailWidget en(table(QStringLiteral("en")), QStringLiteral("en"));
        en.show_contact(make_contact(r), false);
        QCOMPARE(find_child<QLabel>(en, "ContactTitle")->text(), QStringLiteral("Unknown contact"));
        ContactDetailWidget de(table(QStringLiteral("de")), QStringLiteral("de"));
        de.show_contact(make_contact(r), false);
        QCOMPARE(find_child<QLabel>(de, "ContactTitle")->text(), QStringLiteral("Unbekannter Kontakt"));
    }
}

void TstDetailDisplay::birthday_forms_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("birthday");
    QTest::addColumn<QString>("shown");
    QTest::newRow("de date") << QStringLiteral("de") << QStringLiteral("1990-03-07")
                             << QStringLiteral("07.03.1990");
    QTest::newRow("en date") << QStringLiteral("en") << QStringLiteral("1990-03-07")
                             << QStringLiteral("03/07/1990");
    // This form has no year and is not read as a date, so it is shown as stored, without the outer
    // blanks and without reordering day and month.
    QTest::newRow("raw text trimmed")
        << QStringLiteral("en") << QStringLiteral("  --0307 ") << QStringLiteral("--0307");
    QTest::newRow("blanks give an empty row") << QStringLiteral("de") << QStringLiteral("   ") << QString();
    // Apple stores a birthday without a year in the year 1604.
    QTest::newRow("de without year") << QStringLiteral("de") << QStringLiteral("1604-06-12")
                                     << QStringLiteral("12.06.");
    QTest::newRow("en without year") << QStringLiteral("en") << QStringLiteral("1604-06-12")
                                     << QStringLiteral("06/12");
    // The year is dropped for 1604 alone; the very next year is shown in full.
    QTest::newRow("de 1605 is a year")
        << QStringLiteral("de") << QStringLiteral("1605-06-12") << QStringLiteral("12.06.1605");
}

void TstDetailDisplay::birthday_forms() {
    QFETCH(QString, language);
    QFETCH(QString, birthday);
    QFETCH(QString, shown);
    ContactRecord r;
    r.birthday = birthday;
    ContactDetailWidget w(table(language), language);
    w.show_contact(make_contact(r), false);
    const QList<Row> rows = rows_of(w);
    // Also holds for the row of blanks: a stored birthday that is not empty gets its row even if
    // nothing is left to show after trimming.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].title, builtin_text(language, QStringLiteral("field_birthday")));
    QCOMPARE(rows[0].value, shown);
}

void TstDetailDisplay::no_details_hint() {
    ContactRecord r;
    r.display_name = QStringLiteral("Nobody");
    // Notes made of white space count as no notes, so the contact has no details and the hint
    // appears. A birthday of blanks would still have produced a row.
    r.notes = QStringLiteral(" \n\t ");
    for (const QString& code : {QStringLiteral("de"), QStringLiteral("en")}) {
        ContactDetailWidget w(table(code), code);
        w.show_contact(make_contact(r), false);
        QCOMPARE(only_hint(w), builtin_text(code, QStringLiteral("contact_no_details")));
    }
    // One e-mail and nothing else: the row and its separator.
    r.emails = {{QString(), QStringLiteral("a@b")}};
    ContactDetailWidget w(table(QStringLiteral("de")), QStringLiteral("de"));
    w.show_contact(make_contact(r), false);
    // The record still carries its blank notes, so a count of 2 also shows that they add no row
    // beside the e-mail and that the hint is gone.
    QCOMPARE(find_child<QVBoxLayout>(w, "ContactDisplayLayout")->count(), 2);
    QCOMPARE(rows_of(w).first().title, QStringLiteral("E-Mail"));
}

// An entry in a list gets its row because it exists, not because it has text. With an empty value
// the title still follows the label, or the field when there is none.
void TstDetailDisplay::empty_entries_still_shown() {
    ContactRecord r;
    r.phones = {{QStringLiteral("Arbeit"), QString()}};
    r.emails = {{QString(), QString()}};
    r.addresses = {{QString(), QString()}};
    ContactDetailWidget w(table(QStringLiteral("en")), QStringLiteral("en"));
    w.show_contact(make_contact(r), false);
    const QList<Row> rows = rows_of(w);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (Row{QStringLiteral("phone"), QStringLiteral("Work"), QString()}));
    QCOMPARE(rows[1], (Row{QStringLiteral("detail"), QStringLiteral("Email"), QString()}));
}

void TstDetailDisplay::second_contact_replaces_first() {
    ContactRecord a;
    a.emails = {{QString(), QStringLiteral("a@x")}, {QString(), QStringLiteral("b@x")}};
    ContactRecord b;
    b.urls = {{QString(), QStringLiteral("https://b")}};
    ContactDetailWidget w(table(QStringLiteral("en")), QStringLiteral("en"));
    const ContactPtr first = make_contact(a);
    // Goes through the editor first, so the later check that the form is hidden covers a form that
    // was in use.
    w.show_contact(first, true);
    w.show_contact(first, false);
    w.show_contact(make_contact(b), false);
    QCOMPARE(
        rows_of(w),
        (QList<Row>{{QStringLiteral("detail"), QStringLiteral("Website"), QStringLiteral("https://b")}}));
    QVERIFY(find_child<QWidget>(w, "ContactEditForm")->isHidden());
    // The old rows are hidden at once: a box opened before the deletion runs shows none of them.
    int shown_rows = 0;
    // isHidden tells whether a widget was hidden on purpose. isVisible would be no use here, as it
    // is false for every child of a pane that was never shown.
    for (const DetailRow* row : find_child<QWidget>(w, "ContactDisplay")->findChildren<DetailRow*>())
        shown_rows += row->isHidden() ? 0 : 1;
    QCOMPARE(shown_rows, 1);
    // Rows removed with deleteLater remain children until their delete events run. After that the
    // two e-mail rows must be gone and the single link row left.
    process_deferred_deletes();
    QCOMPARE(find_child<QWidget>(w, "ContactDisplay")->findChildren<DetailRow*>().size(), 1);
}

void TstDetailDisplay::detail_row_layout() {
    DetailRow row(QStringLiteral("\u2709"), QStringLiteral("Email"), QStringLiteral("a@b"));
    // The symbol has to be the first label of the row; the size check at the end relies on the
    // same order.
    QCOMPARE(label_texts(&row).first(), QStringLiteral("\u2709"));
    auto* value = row.findChild<CopyableValueLabel*>();
    QVERIFY(value);
    QVERIFY(value->wordWrap());
    // Both ways of selecting are required, so the value can be marked with the mouse and with the
    // keyboard.
    QCOMPARE(value->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QCOMPARE(row.layout()->contentsMargins(), QMargins(0, 10, 0, 10));
    // The row is never shown, so the square of 38 has to be set on the symbol's label itself and
    // cannot come from a layout pass.
    QCOMPARE(row.findChildren<QLabel*>().first()->size(), QSize(38, 38));
}

// Creates the QApplication that widgets need before running the tests. The moc file is included
// after it because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TstDetailDisplay)
#include "tst_detail_display.moc"
