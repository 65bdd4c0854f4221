#pragma once

// The contact editor's form: names, company, phones, e-mails, websites, birthday,
// the first address, groups and notes, with Save, Delete and Cancel. Every row and
// field remembers what it was filled from, so the save changes exactly what the
// user changed and keeps every other line of the stored card.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <stdexcept>

#include "model/contact_record.h"
#include "model/text_util.h"
#include "model/vcard_resave.h"
#include "ui/detail/editor_rows.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillon {

class BirthdayEditWidget;

// Reading an edit form that is no longer open (the pane was re-shown meanwhile).
// Its text is for the user.
class EditFormError final : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The form's widgets. Every pointer is guarded: the widgets are deleted by the
// event loop once the pane shows something else.
struct EditFormWidgets {
    bool open = false;  // a form was built and not cleared since
    QPointer<EditableLine> edit_first_name;
    QPointer<EditableLine> edit_last_name;
    QPointer<EditableLine> edit_company;
    QPointer<BirthdayEditWidget> edit_birthday;
    QPointer<EditableLine> edit_street;
    QPointer<EditableLine> edit_city;
    QPointer<EditableLine> edit_code;
    QPointer<EditableLine> edit_region;
    QPointer<EditableLine> edit_country;
    QPointer<EditableLine> edit_notes;
    QPointer<QLabel> phone_label;
    QPointer<QLabel> email_label;
    QPointer<QLabel> url_label;
    QPointer<QLabel> address_label;
    QPointer<QLabel> groups_label;
    QPointer<QWidget> phone_rows_wrap;
    QPointer<QWidget> email_rows_wrap;
    QPointer<QWidget> url_rows_wrap;
    QPointer<QVBoxLayout> phone_rows_layout;
    QPointer<QVBoxLayout> email_rows_layout;
    QPointer<QVBoxLayout> url_rows_layout;
    QList<QPointer<PhoneEditRow>> phone_rows;
    QList<QPointer<LabeledValueEditRow>> email_rows;
    QList<QPointer<LabeledValueEditRow>> url_rows;
    QPointer<QPushButton> add_phone_btn;
    QPointer<QPushButton> add_email_btn;
    QPointer<QPushButton> add_url_btn;
    QPointer<QWidget> address_grid_wrap;
    QPointer<QGridLayout> address_grid;
    QPointer<QWidget> groups_wrap;
    QPointer<QGridLayout> groups_layout;
    QList<QPointer<QCheckBox>> group_checkboxes;
    QPointer<QLabel> none_label;
    QPointer<QPushButton> bottom_save_btn;
    QPointer<QPushButton> bottom_delete_btn;
    QPointer<QPushButton> bottom_cancel_btn;
};

class ContactEditForm final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContactEditForm)

  public:
    // Builds the form for `contact` (read, never changed); `available_groups` are the
    // groups offered as check boxes (the contact's own book is never one).
    ContactEditForm(const QHash<QString, QString>& strings, const QString& language,
                    const ContactRecord& contact, const QStringList& available_groups,
                    QWidget* parent = nullptr);

    // The edited contact: `source` (the record being edited) with the form's content,
    // and as raw_vcard the stored card with exactly the user's changes merged in.
    // `photo`: none = unchanged, "" = removed, else the new photo. Throws
    // EditFormError when the form's widgets are gone; errors of the writer pass through.
    ContactRecord get_edited_contact(const ContactRecord& source, const std::optional<QString>& photo) const;
    // What the user changed, row by row.
    CardEdit card_edit(bool photo_changed) const;
    // Groups that group cards of the contact's book give: a tick there changes that
    // card (the caller's business), never the contact's CATEGORIES.
    void set_group_card_groups(const QStringList& names) { group_card_groups_ = names; }
    // The groups whose tick the user changed, in form order.
    QStringList changed_group_ticks() const;
    // True when the user changed a field or row, added or removed a row, changed a
    // group tick, or a photo change is pending.
    bool has_changes() const;
    // The pending photo change the host keeps (counted by has_changes).
    void set_photo_pending(bool pending) { photo_pending_ = pending; }
    // What the user typed, one "title: old -> new" line per changed field in the UI
    // language (the whole typed text, notes included); empty when nothing changed.
    QString edited_fields_summary(const std::optional<QString>& photo) const;

    const EditFormWidgets& widgets() const { return form_; }
    // Forgets the widgets (the pane is being cleared).
    void close_form() { form_.open = false; }

    // The list sections: add a row at the end, remove one (a section never drops below one row).
    void _add_phone_row(const QString& label = QString(), const QString& value = QString(), int origin = -1);
    void _remove_phone_row(PhoneEditRow* row_widget);
    void _add_labeled_value_row(const QString& field_key, const QString& label = QString(),
                                const QString& value = QString(), int origin = -1);
    void _remove_labeled_value_row(LabeledValueEditRow* row_widget, const QString& field_key);
    // The names of the ticked group boxes, in form order.
    QStringList _selected_groups_from_editor() const;

  Q_SIGNALS:
    void save_requested();
    void delete_requested();
    void cancel_requested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString text(const QString& key) const { return strings_.value(key, key); }
    bool is_de() const { return language_ == QLatin1String("de"); }
    void build();
    void build_sections(QVBoxLayout* layout);
    void build_address(QVBoxLayout* layout);
    void build_groups(QVBoxLayout* layout);
    void build_buttons(QVBoxLayout* layout);
    void _require_open_form() const;
    // The form's content over a copy of source, without the vCard.
    ContactRecord _assemble_from_form(const ContactRecord& source, const std::optional<QString>& photo) const;
    QList<QPointer<LabeledValueEditRow>>* _rows_for(const QString& field_key);
    QVBoxLayout* _layout_for(const QString& field_key) const;
    bool address_changed() const;
    // Only a focused choice takes the wheel.
    void take_wheel_only_with_focus(QWidget* widget);

    QHash<QString, QString> strings_;
    QString language_;
    ContactRecord contact_;
    QStringList available_groups_;
    EditFormWidgets form_;
    int stored_address_ = -1;  // the stored entry the address grid shows
    QHash<QString, bool> initial_ticks_;
    QStringList group_card_groups_;
    int rows_added_or_removed_ = 0;
    bool photo_pending_ = false;
    bool names_split_ = false;      // the name fields were split from the display name
    QStringList initial_sections_;  // what the phone, e-mail and website rows showed at first
};

// The text of EditFormError in the UI language.
QString edit_form_closed_text(const QString& language);

// A typed or pasted value without the C0 control characters a card cannot carry
// (tab and line feed stay).
QString without_control_characters(const QString& text);

}  // namespace quillon
