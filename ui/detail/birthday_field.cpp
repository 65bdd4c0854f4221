#include "ui/detail/birthday_field.h"

#include <QCalendarWidget>
#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/birthday.h"
#include "model/text_util.h"
#include "ui/common/painted_icons.h"
#include "ui/common/palette.h"

namespace quillon {

namespace {

bool is_de(const QString& language) {
    return language == QLatin1String("de");
}

const char16_t* const CALENDAR_STYLE =
    u"QDialog { background:@window; color:@text; }"
    "QCalendarWidget { background:@field; color:@text; }"
    // The weekday header and the week numbers are drawn in the alternate base colour, the days
    // of the neighbouring months in the disabled text colour: both must differ from the
    // light text and the field colour, or they vanish.
    "QCalendarWidget QAbstractItemView { background:@field; color:@text; "
    "alternate-background-color:@control; "
    "selection-background-color:@accent; selection-color:white; }"
    "QCalendarWidget QAbstractItemView:disabled { color:@calendar_disabled; }"
    "QCalendarWidget QToolButton { background:@control; color:@text; border-radius:4px; padding:4px 8px; }"
    "QCalendarWidget QToolButton:hover { background:@control_light; }"
    "QCalendarWidget QMenu { background:@field; color:@text; }"
    "QCalendarWidget #qt_calendar_navigationbar { background:@bar; }"
    "QCalendarWidget QSpinBox { background:@field; color:@text; border:1px solid @control; "
    "border-radius:4px; }"
    "QDialogButtonBox QPushButton { background:@control; color:@text; border:1px solid @control_light; "
    "border-radius:8px; padding:6px 16px; font-size:14px; }"
    "QDialogButtonBox QPushButton:hover { background:@control_light; }";

}  // namespace

BirthdayEditWidget::BirthdayEditWidget(const QString& title, const QString& value, const QString& language,
                                       QWidget* parent)
    : QWidget(parent), language_(language) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    title_label_ = new QLabel(title, this);
    title_label_->setStyleSheet(palette::sheet(QStringLiteral("color:@text_muted; font-size:13px;")));
    layout->addWidget(title_label_);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    text_edit_ = new QLineEdit(this);
    text_edit_->setPlaceholderText(is_de(language_) ? QStringLiteral("TT.MM.JJJJ")
                                                    : QStringLiteral("MM/DD/YYYY"));
    text_edit_->setFixedWidth(is_de(language_) ? 150 : 140);
    text_edit_->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(text_edit_, 0);
    cal_btn_ = new QToolButton(this);
    cal_btn_->setToolTip(is_de(language_) ? QStringLiteral("Kalender \u00f6ffnen")
                                          : QStringLiteral("Open calendar"));
    cal_btn_->setFixedSize(32, 32);
    cal_btn_->setIcon(make_toolbar_icon(QStringLiteral("\U0001F4C5"), 20));
    cal_btn_->setStyleSheet(palette::sheet(
        u"QToolButton { background:@control; border:1px solid @control_light; border-radius:8px; "
        "padding:0px; }QToolButton:hover { background:@control_light; }"));
    connect(cal_btn_, &QToolButton::clicked, this, &BirthdayEditWidget::_open_calendar);
    row->addWidget(cal_btn_, 0);
    row->addStretch(1);
    layout->addLayout(row);

    if (!value.isEmpty()) {
        set_text(value);
    }
    initial_ = trim_ws(text_edit_->text());
}

bool BirthdayEditWidget::changed() const {
    return trim_ws(text_edit_->text()) != initial_;
}

QString BirthdayEditWidget::text() const {
    const QString typed = trim_ws(text_edit_->text());
    if (typed.isEmpty()) {
        return QString();
    }
    return parse_birthday_input(typed, language_);
}

void BirthdayEditWidget::set_text(const QString& value) {
    text_edit_->setText(format_birthday_display(value, language_));
}

std::optional<QDate> BirthdayEditWidget::_parse_date() const {
    const QString typed = trim_ws(text_edit_->text());
    if (typed.isEmpty()) {
        return std::nullopt;
    }
    // The model's parser is the one rule for typed dates; a text it keeps as typed
    // does not read as yyyy-MM-dd, or does not name a real day.
    const QDate date =
        QDate::fromString(parse_birthday_input(typed, language_), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QString BirthdayEditWidget::format_date(const QDate& date, const QString& language) {
    const QLatin1Char zero('0');
    const QString day = QStringLiteral("%1").arg(date.day(), 2, 10, zero);
    const QString month = QStringLiteral("%1").arg(date.month(), 2, 10, zero);
    // Always four digits: the input patterns read a two-digit year as 1969-2068 and
    // a three-digit one not at all, so a shorter year would not come back as picked.
    const QString year = QStringLiteral("%1").arg(date.year(), 4, 10, zero);
    if (is_de(language)) {
        return day + QLatin1Char('.') + month + QLatin1Char('.') + year;
    }
    return month + QLatin1Char('/') + day + QLatin1Char('/') + year;
}

void BirthdayEditWidget::_open_calendar() {
    // A QPointer: the form may be cleared while the nested loop runs.
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setWindowTitle(is_de(language_) ? QStringLiteral("Datum ausw\u00e4hlen")
                                            : QStringLiteral("Select date"));
    dialog->setModal(true);
    dialog->setStyleSheet(palette::sheet(CALENDAR_STYLE));
    auto* layout = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setGridVisible(true);
    // Qt's pure red weekends are too dark on the dark fields.
    QTextCharFormat weekend;
    weekend.setForeground(palette::DANGER_TEXT);
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    if (const std::optional<QDate> current = _parse_date()) {
        calendar->setSelectedDate(*current);
    }
    layout->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    const int result = dialog->exec();
    if (!dialog) {
        return;
    }
    if (result == QDialog::Accepted && calendar->selectedDate().isValid()) {
        text_edit_->setText(format_date(calendar->selectedDate(), language_));
    }
    delete dialog.data();
}

}  // namespace quillon
