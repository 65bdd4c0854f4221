// The birthday field: shown and typed forms per language, and the date picker.
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>

#include "ui/common/style_sheet.h"
#include "ui/detail/birthday_field.h"

using namespace quillon;
using namespace Qt::StringLiterals;

namespace {

// Runs `answer` on the date picker as soon as it is open.
void answer_dialog(const std::function<void(QDialog*)>& answer) {
    // The click that opens the picker returns only after the dialog is closed, so the answer has
    // to be queued before it. The zero timer then fires inside the dialog's own event loop. The
    // answer must end by closing the dialog, or the click never returns.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        answer(dialog);
    });
}

// An invalid date leaves the selection as the dialog set it. The button click ends the dialog, so
// callers read what they need from it before calling this.
void pick(QDialog* dialog, const QDate& date, QDialogButtonBox::StandardButton button) {
    auto* calendar = dialog->findChild<QCalendarWidget*>();
    if (date.isValid())
        calendar->setSelectedDate(date);
    dialog->findChild<QDialogButtonBox*>()->button(button)->click();
}

// WCAG contrast ratio of two opaque colours (1 = none, 21 = black on white).
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each sRGB channel is turned into linear light and then weighted. The
    // weights add up to 1, so white gives 1 and black gives 0.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Dividing the lighter by the darker makes the order of the arguments irrelevant, and 0.05
    // keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// The field has two forms of its value. text_edit()->text() is what the user sees; text() is
// yyyy-MM-dd when that can be read as a date, and the seen text unchanged when it cannot.
class TstBirthdayField : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void display_and_parse_data();
    void display_and_parse();
    void empty_field();
    void calendar_writes_picked_date_data();
    void calendar_writes_picked_date();
    void calendar_opens_on_typed_date();
    void calendar_cancel_keeps_text();
    void calendar_colours_are_readable();
};

void TstBirthdayField::display_and_parse_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");  // empty: keep what is shown
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");
    QTest::newRow("de stored") << u"de"_s << u"1990-03-05"_s << u""_s << u"05.03.1990"_s << u"1990-03-05"_s;
    QTest::newRow("en stored") << u"en"_s << u"1990-03-05"_s << u""_s << u"03/05/1990"_s << u"1990-03-05"_s;
    QTest::newRow("fr uses US form") << u"fr"_s << u"1990-03-05"_s << u""_s << u"03/05/1990"_s
                                     << u"1990-03-05"_s;
    QTest::newRow("de short") << u"de"_s << u""_s << u"5.3.1990"_s << u"5.3.1990"_s << u"1990-03-05"_s;
    // Two-digit years fall into a window of a hundred years: 90 is read as 1990 but 68 as 2068, so
    // the century changes somewhere between the two.
    QTest::newRow("de two-digit 90") << u"de"_s << u""_s << u"05.03.90"_s << u"05.03.90"_s << u"1990-03-05"_s;
    QTest::newRow("de two-digit 68") << u"de"_s << u""_s << u"05.03.68"_s << u"05.03.68"_s << u"2068-03-05"_s;
    // The German field also reads the ISO form. Typed text is not rewritten on screen; only text()
    // converts it.
    QTest::newRow("de iso") << u"de"_s << u""_s << u"1990-03-05"_s << u"1990-03-05"_s << u"1990-03-05"_s;
    QTest::newRow("en short") << u"en"_s << u""_s << u"3/5/1990"_s << u"3/5/1990"_s << u"1990-03-05"_s;
    // The English field does not read the dotted form, so text() hands it back as typed and the
    // input is not lost.
    QTest::newRow("en german form kept")
        << u"en"_s << u""_s << u"05.03.1990"_s << u"05.03.1990"_s << u"05.03.1990"_s;
    // The form is right but February has no 31st day, so this counts as plain text and not as a
    // date moved into March.
    QTest::newRow("no such day") << u"de"_s << u""_s << u"31.02.1990"_s << u"31.02.1990"_s << u"31.02.1990"_s;
    QTest::newRow("year alone") << u"de"_s << u"1990"_s << u""_s << u"1990"_s << u"1990"_s;
    // Blanks around the date are ignored for reading but stay in the line edit.
    QTest::newRow("blanks") << u"de"_s << u""_s << u"  05.03.1990 "_s << u"  05.03.1990 "_s
                            << u"1990-03-05"_s;
}

void TstBirthdayField::display_and_parse() {
    QFETCH(QString, language);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, text);
    BirthdayEditWidget field(QStringLiteral("Geburtstag"), stored, language);
    if (!typed.isEmpty())
        field.text_edit()->setText(typed);
    QCOMPARE(field.text_edit()->text(), shown);
    QCOMPARE(field.text(), text);
    // The expected text itself tells whether a date was read, so no extra column is needed:
    // 1990-03-05 demands a value from _parse_date(), while 1990 or 31.02.1990 demands none.
    const bool is_date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
    QCOMPARE(field._parse_date().has_value(), is_date);
}

void TstBirthdayField::empty_field() {
    BirthdayEditWidget de(QStringLiteral("Geburtstag"), QString(), QStringLiteral("de"));
    QCOMPARE(de.text_edit()->placeholderText(), QStringLiteral("TT.MM.JJJJ"));
    QCOMPARE(de.text_edit()->maximumWidth(), 150);
    QCOMPARE(de.cal_btn()->toolTip(), QStringLiteral("Kalender \u00f6ffnen"));
    QCOMPARE(de.text(), QString());
    QVERIFY(!de._parse_date());
    BirthdayEditWidget en(QStringLiteral("Birthday"), QString(), QStringLiteral("en"));
    QCOMPARE(en.text_edit()->placeholderText(), QStringLiteral("MM/DD/YYYY"));
    QCOMPARE(en.text_edit()->maximumWidth(), 140);
    QCOMPARE(en.cal_btn()->toolTip(), QStringLiteral("Open calendar"));
}

void TstBirthdayField::calendar_writes_picked_date_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("title");
    QTest::newRow("de") << u"de"_s << QDate(1990, 3, 5) << u"05.03.1990"_s << u"Datum ausw\u00e4hlen"_s;
    QTest::newRow("en") << u"en"_s << QDate(1990, 3, 5) << u"03/05/1990"_s << u"Select date"_s;
    // A year before 1000 still reads back as the picked day.
    QTest::newRow("early year") << u"de"_s << QDate(812, 1, 2) << u"02.01.0812"_s
                                << u"Datum ausw\u00e4hlen"_s;
}

void TstBirthdayField::calendar_writes_picked_date() {
    QFETCH(QString, language);
    QFETCH(QDate, date);
    QFETCH(QString, written);
    QFETCH(QString, title);
    BirthdayEditWidget field(QStringLiteral("t"), QString(), language);
    // Filled inside the answer and compared after the click. A QCOMPARE that failed inside the
    // lambda would leave it before pick() runs, and the dialog would stay open.
    QString seen_title;
    QDate start;
    answer_dialog([&](QDialog* dialog) {
        seen_title = dialog->windowTitle();
        start = dialog->findChild<QCalendarWidget*>()->selectedDate();
        pick(dialog, date, QDialogButtonBox::Ok);
    });
    field.cal_btn()->click();
    QCOMPARE(seen_title, title);
    // With an empty field the picker starts on today's date.
    QCOMPARE(start, QDate::currentDate());
    QCOMPARE(field.text_edit()->text(), written);
    QCOMPARE(field.text(), date.toString(QStringLiteral("yyyy-MM-dd")));
}

void TstBirthdayField::calendar_opens_on_typed_date() {
    BirthdayEditWidget field(QStringLiteral("t"), QStringLiteral("1990-03-05"), QStringLiteral("de"));
    QDate start;
    int month = 0;
    answer_dialog([&](QDialog* dialog) {
        auto* calendar = dialog->findChild<QCalendarWidget*>();
        start = calendar->selectedDate();
        month = calendar->monthShown();
        // With no new date chosen, OK accepts the day the picker opened on, so the field must end
        // up with the text it had before.
        pick(dialog, QDate(), QDialogButtonBox::Ok);
    });
    field.cal_btn()->click();
    QCOMPARE(start, QDate(1990, 3, 5));
    QCOMPARE(month, 3);
    QCOMPARE(field.text_edit()->text(), QStringLiteral("05.03.1990"));
}

void TstBirthdayField::calendar_cancel_keeps_text() {
    BirthdayEditWidget field(QStringLiteral("t"), QString(), QStringLiteral("de"));
    // Text that is no date covers two cases: the picker has to fall back to today, and Cancel must
    // keep even this text after another day was selected.
    field.text_edit()->setText(QStringLiteral("31.02.1990"));
    QDate start;
    answer_dialog([&](QDialog* dialog) {
        start = dialog->findChild<QCalendarWidget*>()->selectedDate();
        pick(dialog, QDate(2001, 1, 1), QDialogButtonBox::Cancel);
    });
    field.cal_btn()->click();
    QCOMPARE(start, QDate::currentDate());
    QCOMPARE(field.text_edit()->text(), QStringLiteral("31.02.1990"));
}

void TstBirthdayField::calendar_colours_are_readable() {
    // Inside the window's sheet, as in the program: it gives every widget light text.
    QWidget window;
    window.setStyleSheet(main_style_sheet());
    // The window is the parent, so its style sheet reaches the field and the field is deleted
    // along with it.
    auto* field = new BirthdayEditWidget(QStringLiteral("t"), QStringLiteral("2024-03-15"),
                                         QStringLiteral("de"), &window);
    window.show();
    // Collected here and checked after the click, so that a bad cell does not leave the lambda
    // before the dialog is closed, and one run reports all bad cells.
    QStringList faults;
    answer_dialog([&](QDialog* dialog) {
        // The calendar draws its days through an inner table view, so the colours can be read from
        // that view's model without looking at pixels.
        auto* view = dialog->findChild<QTableView*>();
        QVERIFY(view);
        const QAbstractItemModel* model = view->model();
        const auto fg = [model](int row, int col) {
            return model->index(row, col).data(Qt::ForegroundRole).value<QColor>();
        };
        const auto bg = [model](int row, int col) {
            return model->index(row, col).data(Qt::BackgroundRole).value<QColor>();
        };
        const auto check = [&](int row, int col, double at_least, const char* what) {
            const double ratio = contrast(fg(row, col), bg(row, col));
            if (ratio < at_least)
                faults << QStringLiteral("%1 (%2,%3): %4 on %5, contrast %6")
                              .arg(QLatin1String(what))
                              .arg(row)
                              .arg(col)
                              .arg(fg(row, col).name(), bg(row, col).name())
                              .arg(ratio, 0, 'f', 2);
        };
        // Row 0: the weekday names; column 0: the week numbers.
        for (int col = 1; col < model->columnCount(); ++col)
            check(0, col, 4.5, "weekday header");
        for (int row = 1; row < model->rowCount(); ++row)
            check(row, 0, 4.5, "week number");
        // March 2024 starts on a Friday: the first row holds February's last days.
        QColor current_month;
        QColor neighbour;
        for (int row = 1; row < model->rowCount(); ++row) {
            for (int col = 1; col < model->columnCount(); ++col) {
                const int day = model->index(row, col).data().toInt();
                // The same number can occur twice in the grid, so the row decides. With Monday
                // first, row 1 runs from 26 February to 3 March and row 5 from 25 to 31 March, so
                // small numbers from row 5 on belong to April.
                const bool other_month = (row == 1 && day > 20) || (row >= 5 && day < 15);
                const int weekday = col;  // Monday first: columns 6 and 7 are the weekend
                if (weekday >= 6)
                    continue;
                // 4.5 is the WCAG minimum for normal text; days of other months may be fainter and
                // need 2.5. The colour is also kept for the comparison after the loops.
                check(row, col, other_month ? 2.5 : 4.5, other_month ? "neighbouring month" : "day");
                (other_month ? neighbour : current_month) = fg(row, col);
            }
        }
        // Being readable is not enough: the two text colours must also differ from each other by a
        // ratio of 2. An invalid colour means that none was read for a neighbouring month, which
        // is a fault too.
        if (!neighbour.isValid() || contrast(neighbour, current_month) < 2.0)
            faults << QStringLiteral("neighbouring months %1 look like the month %2")
                          .arg(neighbour.name(), current_month.name());
        // Weekend cells were skipped above because they are held to the lower limit, whichever
        // month they belong to.
        for (int row = 1; row < model->rowCount(); ++row)
            for (int col = 6; col <= 7; ++col)
                check(row, col, 2.5, "weekend");
        // Closes the dialog even when faults were found, so that the click below returns and they
        // can be reported.
        pick(dialog, QDate(), QDialogButtonBox::Cancel);
    });
    field->cal_btn()->click();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstBirthdayField)
#include "tst_birthday_field.moc"
