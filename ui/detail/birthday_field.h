#pragma once

// The editor's birthday entry: a date typed in the UI language's form, or picked
// from a calendar; stored as YYYY-MM-DD, text that is no date is kept as typed.
#include <QDate>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace quillon {

class BirthdayEditWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BirthdayEditWidget)

  public:
    BirthdayEditWidget(const QString& title, const QString& value = QString(),
                       const QString& language = QStringLiteral("de"), QWidget* parent = nullptr);

    // The birthday to store: "" for an empty field, YYYY-MM-DD for a date, else the trimmed text.
    QString text() const;
    // Shows a stored birthday in the language's form.
    void set_text(const QString& value);
    // Whether the field differs from what it showed when it was built.
    bool changed() const;

    // The date in the field, none for an empty or unreadable text.
    std::optional<QDate> _parse_date() const;
    // The language's written form of a date (four-digit year).
    static QString format_date(const QDate& date, const QString& language);

    const QString& language() const { return language_; }
    QLabel* title_label() const { return title_label_; }
    QLineEdit* text_edit() const { return text_edit_; }
    QToolButton* cal_btn() const { return cal_btn_; }

  private:
    void _open_calendar();

    QString language_;
    QString initial_;
    QLabel* title_label_ = nullptr;
    QLineEdit* text_edit_ = nullptr;
    QToolButton* cal_btn_ = nullptr;
};

}  // namespace quillon
