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

using quillon::test::find_child;

namespace {

// (kind, title, value) per row; separators are checked to follow each row.
struct Row {
    QString kind, title, value;
    bool operator==(const Row& o) const { return kind == o.kind && title == o.title && value == o.value; }
};

QList<Row> rows_of(const ContactDetailWidget& w) {
    QList<Row> out;
    const QList<QWidget*> widgets = layout_widgets(find_child<QVBoxLayout>(w, "ContactDisplayLayout"));
    for (int i = 0; i < widgets.size(); i += 2) {
        QWidget* row = widgets[i];
        const auto* sep = qobject_cast<QFrame*>(i + 1 < widgets.size() ? widgets[i + 1] : nullptr);
        if (!sep || sep->frameShape() != QFrame::HLine)
            return {{QStringLiteral("missing separator"), QString(), QString()}};
        const auto* value = row->findChild<CopyableValueLabel*>();
        QString title;
        for (const QLabel* label : row->findChildren<QLabel*>())
            if (label != value && label->styleSheet().contains(QStringLiteral("font-size:13px")))
                title = label->text();
        out.append({qobject_cast<PhoneDetailRow*>(row) ? QStringLiteral("phone") : QStringLiteral("detail"),
                    title, value ? value->text() : QString()});
    }
    return out;
}

QString only_hint(const ContactDetailWidget& w) {
    if (find_child<QVBoxLayout>(w, "ContactDisplayLayout")->count() != 1)
        return QStringLiteral("count %1").arg(find_child<QVBoxLayout>(w, "ContactDisplayLayout")->count());
    const auto* label =
        qobject_cast<QLabel*>(find_child<QVBoxLayout>(w, "ContactDisplayLayout")->itemAt(0)->widget());
    return label ? label->text() : QString();
}

}  // namespace

class TstDetailDisplay : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void rows_in_order_with_separators();
    void labels_are_translated_for_phones_only();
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
    r.phones = {{QStringLiteral("Mobiltelefon"), QStringLiteral("+49 170 1")},
                {QString(), QStringLiteral("030 2")}};
    r.emails = {{QStringLiteral("Arbeit"), QStringLiteral("a@example.org")}};
    r.urls = {{QString(), QStringLiteral("https://example.org")}};
    // The empty region keeps its place in the stored text but is no blank line on the card.
    r.addresses = {{QStringLiteral("Arbeit"), QStringLiteral("Weg 1\nStadt\n\n12345")}};
    r.birthday = QStringLiteral("1990-03-07");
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
    QCOMPARE(find_child<QVBoxLayout>(w, "ContactDisplayLayout")->count(), 16);
    QVERIFY(find_child<QWidget>(w, "ContactEditForm")->isHidden());
}

void TstDetailDisplay::labels_are_translated_for_phones_only() {
    ContactRecord r;
    r.phones = {{QStringLiteral("Privat"), QStringLiteral("1")}};
    r.emails = {{QStringLiteral("Privat"), QStringLiteral("p@example.org")},
                {QString(), QStringLiteral("e@x")}};
    r.urls = {{QStringLiteral("Blog"), QStringLiteral("u")}};
    r.addresses = {{QStringLiteral("Privat"), QStringLiteral("Street")}};
    ContactDetailWidget w(table(QStringLiteral("en")), QStringLiteral("en"));
    w.show_contact(make_contact(r), false);
    const QList<Row> rows = rows_of(w);
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0].title, QStringLiteral("Home"));
    QCOMPARE(rows[1].title, QStringLiteral("Privat"));
    QCOMPARE(rows[2].title, QStringLiteral("Email"));
    QCOMPARE(rows[3].title, QStringLiteral("Blog"));
    QCOMPARE(rows[4].title, QStringLiteral("Address"));
}

void TstDetailDisplay::birthday_forms_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("birthday");
    QTest::addColumn<QString>("shown");
    QTest::newRow("de date") << QStringLiteral("de") << QStringLiteral("1990-03-07")
                             << QStringLiteral("07.03.1990");
    QTest::newRow("en date") << QStringLiteral("en") << QStringLiteral("1990-03-07")
                             << QStringLiteral("03/07/1990");
    QTest::newRow("raw text trimmed")
        << QStringLiteral("en") << QStringLiteral("  --0307 ") << QStringLiteral("--0307");
    QTest::newRow("blanks give an empty row") << QStringLiteral("de") << QStringLiteral("   ") << QString();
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
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].title, builtin_text(language, QStringLiteral("field_birthday")));
    QCOMPARE(rows[0].value, shown);
}

void TstDetailDisplay::no_details_hint() {
    ContactRecord r;
    r.display_name = QStringLiteral("Nobody");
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
    QCOMPARE(find_child<QVBoxLayout>(w, "ContactDisplayLayout")->count(), 2);
    QCOMPARE(rows_of(w).first().title, QStringLiteral("E-Mail"));
}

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
    w.show_contact(first, true);
    w.show_contact(first, false);
    w.show_contact(make_contact(b), false);
    QCOMPARE(
        rows_of(w),
        (QList<Row>{{QStringLiteral("detail"), QStringLiteral("Website"), QStringLiteral("https://b")}}));
    QVERIFY(find_child<QWidget>(w, "ContactEditForm")->isHidden());
    process_deferred_deletes();
    QCOMPARE(find_child<QWidget>(w, "ContactDisplay")->findChildren<DetailRow*>().size(), 1);
}

void TstDetailDisplay::detail_row_layout() {
    DetailRow row(QStringLiteral("\u2709"), QStringLiteral("Email"), QStringLiteral("a@b"));
    QCOMPARE(label_texts(&row).first(), QStringLiteral("\u2709"));
    auto* value = row.findChild<CopyableValueLabel*>();
    QVERIFY(value);
    QVERIFY(value->wordWrap());
    QCOMPARE(value->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QCOMPARE(row.layout()->contentsMargins(), QMargins(0, 10, 0, 10));
    QCOMPARE(row.findChildren<QLabel*>().first()->size(), QSize(38, 38));
}

QTEST_MAIN(TstDetailDisplay)
#include "tst_detail_display.moc"
