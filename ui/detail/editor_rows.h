#pragma once

// The small widgets the contact editor's form is made of: a titled text field, a
// phone row and an e-mail/website row, each with a label choice and a remove button.
// They set no style on their fields: the main style sheet styles them by type.
#include <QHash>
#include <QString>
#include <QWidget>

#include "model/contact_record.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillon {

// A title over a single-line or multi-line text field.
class EditableLine final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditableLine)

  public:
    explicit EditableLine(const QString& title, const QString& value = QString(), bool multiline = false,
                          QWidget* parent = nullptr);

    // The whole text without white space at both ends; inner line breaks stay.
    QString text() const;
    void set_text(const QString& value);
    // Whether the text differs from the one the field was built with.
    bool changed() const { return text() != initial_; }

    bool multiline() const { return multiline_; }
    QLabel* title_label() const { return title_label_; }
    // A QPlainTextEdit when multiline, else a QLineEdit.
    QWidget* editor() const { return editor_; }

  private:
    bool multiline_ = false;
    QString initial_;
    QLabel* title_label_ = nullptr;
    QWidget* editor_ = nullptr;
};

// Shared by both row kinds: label choice, value field, remove button.
class LabelValueRowBase : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LabelValueRowBase)

  public:
    ~LabelValueRowBase() override = default;

    // The chosen label and the typed value, both without white space at both ends.
    LabelValue data() const;
    // What the row showed when it was built, and whether the user changed it since.
    const LabelValue& initial() const { return initial_; }
    bool label_changed() const;
    bool value_changed() const;
    bool changed() const { return label_changed() || value_changed(); }
    // The stored entry the row was filled from (its place among the card's entries
    // of its kind); -1 for a row the user added.
    int origin() const { return origin_; }
    void set_origin(int origin) { origin_ = origin; }

    QComboBox* type_combo() const { return type_combo_; }
    QLineEdit* value_edit() const { return value_edit_; }
    // Connected by the row's owner.
    QPushButton* remove_btn() const { return remove_btn_; }
    const QString& language() const { return language_; }

  protected:
    LabelValueRowBase(const QHash<QString, QString>& strings, const QString& language, QWidget* parent);
    QString text_of(const QString& key) const { return strings_.value(key, key); }
    // items: the standard choices; normalized: the stored label in their language.
    void build(const QStringList& items, const QString& normalized, const QString& value,
               const QString& placeholder, const QString& remove_tooltip);

  private:
    QHash<QString, QString> strings_;
    QString language_;
    QComboBox* type_combo_ = nullptr;
    QLineEdit* value_edit_ = nullptr;
    QPushButton* remove_btn_ = nullptr;
    LabelValue initial_;
    int origin_ = -1;
};

class PhoneEditRow final : public LabelValueRowBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PhoneEditRow)

  public:
    PhoneEditRow(const QHash<QString, QString>& strings, const QString& language,
                 const QString& label = QString(), const QString& value = QString(),
                 QWidget* parent = nullptr);

    // The choice a stored label selects, or the label itself as a further choice.
    QString _phone_choice(const QString& label) const;
};

// One e-mail address or website; field_key is field_email or field_url.
class LabeledValueEditRow final : public LabelValueRowBase {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LabeledValueEditRow)

  public:
    LabeledValueEditRow(const QHash<QString, QString>& strings, const QString& language,
                        const QString& field_key, const QString& label = QString(),
                        const QString& value = QString(), const QString& remove_tooltip = QString(),
                        QWidget* parent = nullptr);

    const QString& field_key() const { return field_key_; }
    // A stored label as one of the row's choices; an unknown label stays as it is.
    QString _translate_label(const QString& label) const;

  private:
    QString field_key_;
};

}  // namespace quillon
