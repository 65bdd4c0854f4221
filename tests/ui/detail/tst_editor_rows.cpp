// The editor's row widgets: how stored labels become choices, and what data() reads.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "detail_test_util.h"
#include "tests/support/window_env.h"
#include "ui/detail/editor_rows.h"

using namespace quillon;
using namespace Qt::StringLiterals;
using namespace quillon::test;

namespace {

// Builds the editor's row widgets directly, without the surrounding form, and checks them through
// their child widgets and through data() or text(). The label tests are table driven: a row gives
// a language and a stored label, and states which choice must be selected and how many choices the
// combo box then holds. That number tells whether the label was mapped to a standard choice or was
// added as a further item. The remaining tests cover trimming, placeholders, tooltips and the two
// kinds of text editor.
QStringList items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

}  // namespace

class TstEditorRows : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void phone_labels_data();
    void phone_labels();
    void labeled_value_labels_data();
    void labeled_value_labels();
    void data_trims_and_placeholders();
    void editable_line_text();
};

void TstEditorRows::phone_labels_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("count");
    // An empty label selects the first standard choice. A count of 6 means that the label is
    // covered by the standard list, 7 that it got an item of its own.
    QTest::newRow("empty de") << u"de"_s << u""_s << u"Mobiltelefon"_s << 6;
    QTest::newRow("empty en") << u"en"_s << u""_s << u"Mobile"_s << 6;
    QTest::newRow("Telefon de") << u"de"_s << u"Telefon"_s << u"Telefon"_s << 7;
    // A label can need its own item and still be translated: Telefon is outside the six choices,
    // yet the English editor shows it as Phone.
    QTest::newRow("Telefon en") << u"en"_s << u"Telefon"_s << u"Phone"_s << 7;
    QTest::newRow("Sonstiges") << u"de"_s << u"Sonstiges"_s << u"Sonstiges"_s << 6;
    QTest::newRow("Sonstiges en") << u"en"_s << u"Sonstiges"_s << u"Other"_s << 6;
    // A label no choice covers is shown as it is, in both languages.
    QTest::newRow("custom label") << u"de"_s << u"Oma"_s << u"Oma"_s << 7;
    QTest::newRow("custom label en") << u"en"_s << u"Ferienhaus"_s << u"Ferienhaus"_s << 7;
    QTest::newRow("pager") << u"en"_s << u"Pager"_s << u"Pager"_s << 7;
    // A compound label must not be reduced to Fax or Arbeit, as saving the row would then lose
    // half of it.
    QTest::newRow("work fax keeps fax") << u"de"_s << u"Arbeit, Fax"_s << u"Arbeit, Fax"_s << 7;
    QTest::newRow("decoded apple label") << u"de"_s << u"HomePage"_s << u"HomePage"_s << 7;
    // These stored labels differ from the choice in wording, language or case and are still mapped
    // to it, so the count stays at 6.
    QTest::newRow("iPhone en") << u"en"_s << u"iPhone"_s << u"Mobile"_s << 6;
    QTest::newRow("Privat en") << u"en"_s << u"Privat"_s << u"Home"_s << 6;
    QTest::newRow("fax") << u"de"_s << u"FAX"_s << u"Fax"_s << 6;
}

void TstEditorRows::phone_labels() {
    QFETCH(QString, language);
    QFETCH(QString, label);
    QFETCH(QString, selected);
    QFETCH(int, count);
    PhoneEditRow row(table(language), language, label, QStringLiteral("0171"));
    QCOMPARE(row.type_combo()->count(), count);
    QCOMPARE(row.type_combo()->currentText(), selected);
    // The user can pick from the list but not type, so a stored label outside it has to be added
    // as an item to survive.
    QVERIFY(!row.type_combo()->isEditable());
    const QStringList standard =
        language == QLatin1String("de")
            ? QStringList{u"Mobiltelefon"_s, u"Privat"_s, u"Arbeit"_s,
                          u"Hauptnummer"_s,  u"Fax"_s,    u"Sonstiges"_s}
            : QStringList{u"Mobile"_s, u"Home"_s, u"Work"_s, u"Main"_s, u"Fax"_s, u"Other"_s};
    // The standard choices come first and in fixed order. Comparing the first six also proves that
    // an extra label, where there is one, stands last.
    QCOMPARE(items(row.type_combo()).mid(0, 6), standard);
    // data() hands back the text on show, not the stored spelling: Privat opened in English is
    // read as Home.
    QCOMPARE(row.data().label, selected);
}

void TstEditorRows::labeled_value_labels_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("field_key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("count");
    // Emails and web addresses share a list of three, so 3 stands for a mapped label and 4 for one
    // with its own item.
    QTest::newRow("email empty de") << u"de"_s << u"field_email"_s << u""_s << u"Privat"_s << 3;
    QTest::newRow("url empty en") << u"en"_s << u"field_url"_s << u""_s << u"Home"_s << 3;
    QTest::newRow("Arbeit en") << u"en"_s << u"field_email"_s << u"Arbeit"_s << u"Work"_s << 3;
    // The reader's default label is an item of its own, in the UI language.
    QTest::newRow("E-Mail kept de") << u"de"_s << u"field_email"_s << u"E-Mail"_s << u"E-Mail"_s << 4;
    QTest::newRow("E-Mail in English") << u"en"_s << u"field_email"_s << u"E-Mail"_s << u"Email"_s << 4;
    QTest::newRow("Webseite in English") << u"en"_s << u"field_url"_s << u"Webseite"_s << u"Website"_s << 4;
    QTest::newRow("Website in German") << u"de"_s << u"field_url"_s << u"website"_s << u"Webseite"_s << 4;
    // Here a label that merely contains home or work is mapped to that choice, as the next row
    // also shows with Networking. The phone table expects the opposite for HomePage, which stays
    // an item of its own there.
    QTest::newRow("Homepage") << u"de"_s << u"field_url"_s << u"Homepage"_s << u"Privat"_s << 3;
    QTest::newRow("Networking") << u"en"_s << u"field_email"_s << u"Networking"_s << u"Work"_s << 3;
    QTest::newRow("OTHER") << u"de"_s << u"field_email"_s << u"OTHER"_s << u"Sonstiges"_s << 3;
}

void TstEditorRows::labeled_value_labels() {
    QFETCH(QString, language);
    QFETCH(QString, field_key);
    QFETCH(QString, label);
    QFETCH(QString, selected);
    QFETCH(int, count);
    LabeledValueEditRow row(table(language), language, field_key, label, QStringLiteral("x"));
    QCOMPARE(row.type_combo()->count(), count);
    QCOMPARE(row.type_combo()->currentText(), selected);
    QCOMPARE(row.data().label, selected);
}

void TstEditorRows::data_trims_and_placeholders() {
    PhoneEditRow phone(table(QStringLiteral("de")), QStringLiteral("de"), QString(),
                       QStringLiteral("  0171 1234 "));
    QCOMPARE(phone.data().value, QStringLiteral("0171 1234"));
    QCOMPARE(phone.value_edit()->placeholderText(), QStringLiteral("Telefon"));
    QCOMPARE(phone.remove_btn()->toolTip(), QStringLiteral("Nummer entfernen"));
    // This is the minus sign U+2212, not the hyphen from the keyboard; the two look alike but
    // compare as different.
    QCOMPARE(phone.remove_btn()->text(), QStringLiteral("\u2212"));
    phone.value_edit()->clear();
    // QString treats null and empty as equal in a comparison, so this holds for either kind of
    // result from a cleared field.
    QCOMPARE(phone.data().value, QString());

    // The tooltip is given by the caller in this row, while the phone row above brings its own.
    // The value ends in a tab to show that trimming covers more than spaces.
    LabeledValueEditRow url(table(QStringLiteral("en")), QStringLiteral("en"), QStringLiteral("field_url"),
                            QString(), QStringLiteral(" https://a.example\t"),
                            QStringLiteral("Remove website"));
    QCOMPARE(url.data().value, QStringLiteral("https://a.example"));
    QCOMPARE(url.value_edit()->placeholderText(), QStringLiteral("Website"));
    QCOMPARE(url.remove_btn()->toolTip(), QStringLiteral("Remove website"));
    // The chosen item is what data() gives.
    url.type_combo()->setCurrentIndex(2);
    // The empty label gave the plain list of three, so index 2 is its last item.
    QCOMPARE(url.data().label, QStringLiteral("Other"));
}

void TstEditorRows::editable_line_text() {
    // The last argument asks for the multi-line editor. Trimming takes blank lines and spaces from
    // both ends of the whole text, while the line break between first and second stays.
    EditableLine notes(QStringLiteral("Notizen"), QStringLiteral("\n\n  first\nsecond  \n\n"), true);
    QVERIFY(qobject_cast<QPlainTextEdit*>(notes.editor()));
    QCOMPARE(notes.text(), QStringLiteral("first\nsecond"));
    QCOMPARE(notes.editor()->minimumHeight(), 280);
    EditableLine line(QStringLiteral("Vorname"), QStringLiteral(" Anna "));
    QVERIFY(qobject_cast<QLineEdit*>(line.editor()));
    QCOMPARE(line.text(), QStringLiteral("Anna"));
    // set_text puts the text into the editor as given, spaces included; trimming happens in text()
    // on reading. The check therefore looks at the line edit itself.
    line.set_text(QStringLiteral(" B "));
    QCOMPARE(qobject_cast<QLineEdit*>(line.editor())->text(), QStringLiteral(" B "));
}

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TstEditorRows)
#include "tst_editor_rows.moc"
