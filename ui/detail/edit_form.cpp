// The contact editor inside the detail pane: the form, its list sections and the
// assembly of the edited record.
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/address.h"
#include "model/text_util.h"
#include "model/vcard_resave.h"
#include "ui/detail/birthday_field.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/detail/editor_rows.h"

namespace quillon {

namespace {

// These style texts are read through QLatin1String, so they must stay within Latin-1. Their
// colours are written out here and do not go through palette::sheet.
const char* const SECTION_STYLE = "color:#A1A1AA; font-size:13px;";
const char* const ADD_STYLE =
    "QPushButton { background:#2C2C31; color:#F5F5F7; border:1px solid #3A3A40; border-radius:8px; "
    "padding:7px 12px; font-size:14px; }QPushButton:hover { background:#3A3A40; }";
const char* const GROUP_STYLE =
    "QCheckBox { spacing:6px; padding:3px 8px; background:#1D1D21; border:1px solid #2C2C31; "
    "border-radius:8px; color:#F5F5F7; }QCheckBox:checked { background:#2A1717; border:1px solid #FF5A52; "
    "color:#FFFFFF; }QCheckBox::indicator { width:14px; height:14px; border-radius:7px; border:1px solid "
    "#6A6A72; background:#111113; }QCheckBox::indicator:checked { background:#FF3B30; border:1px solid "
    "#FF8A84; }QCheckBox::indicator:hover { border:1px solid #B0B0B8; }";
const char* const SAVE_STYLE =
    "QPushButton { background:#0A84FF; color:white; border:1px solid #59ADFF; border-radius:8px; "
    "padding:8px 18px; font-size:14px; font-weight:700; }QPushButton:hover { background:#2292FF; }";
const char* const DELETE_STYLE =
    "QPushButton { background:#3A1C1C; color:#FF6B6B; border:1px solid #7E2D2D; border-radius:8px; "
    "padding:8px 18px; font-size:14px; font-weight:600; }QPushButton:hover { background:#502222; "
    "color:#FF8585; }";
const char* const CANCEL_STYLE =
    "QPushButton { background:#2C2C31; color:#F5F5F7; border:1px solid #3A3A40; border-radius:8px; "
    "padding:8px 18px; font-size:14px; }QPushButton:hover { background:#3A3A40; }";
// The key under which each group box carries its unescaped name: render_edit writes it and
// _selected_groups_from_editor reads it back, so both must use this constant.
const char* const GROUP_NAME_PROPERTY = "group_name";

QLabel* section_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QLatin1String(SECTION_STYLE));
    return label;
}

// A grid without margins on a new holder widget (its parentWidget(), which goes into the form).
QGridLayout* new_grid(int vertical_spacing) {
    // The holder has no parent yet. The caller must add it to a layout, or nothing owns it and the
    // grid's fields never appear.
    auto* grid = new QGridLayout(new QWidget());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(vertical_spacing);
    return grid;
}

QPushButton* styled_button(const QString& text, const char* style) {
    auto* button = new QPushButton(text);
    button->setStyleSheet(QLatin1String(style));
    return button;
}

// A section container with its rows layout.
QWidget* rows_wrap(QPointer<QVBoxLayout>& layout_out) {
    // The layout is handed out before any row exists, because the functions that add rows look it
    // up in form_ and do nothing while it is null.
    auto* wrap = new QWidget();
    auto* layout = new QVBoxLayout(wrap);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout_out = layout;
    return wrap;
}

// Flattens a list to one line, for comparing as well as for showing: "Home 1; Work 2" for two
// labelled entries. A changed label or a changed order therefore counts as a change, just like a
// changed value.
QString entries_text(const LabelValueList& entries) {
    QStringList parts;
    for (const LabelValue& entry : entries) {
        parts << (entry.label.isEmpty() ? entry.value : entry.label + QStringLiteral(" ") + entry.value);
    }
    return parts.join(QStringLiteral("; "));
}

}  // namespace

// Removes the widgets and then replaces the whole form state, so no row list, pointer or baseline
// of the previous contact is left for the next one.
void ContactDetailWidget::_clear_edit_form() {
    clear_layout(edit_layout_);
    form_ = ContactEditForm();
}

// Rebuilds the editor from nothing for one contact. The old form is cleared first, then the fields
// are created and placed from top to bottom, then the form is marked open, and last its untouched
// content is recorded as the baseline for edited_fields_summary. The contact passed in is only
// read.
void ContactDetailWidget::render_edit(const ContactRecord& contact) {
    clear_layout(display_layout_);
    _clear_edit_form();
    display_container_->hide();
    edit_container_->show();
    // An alias, not a copy: the row helpers called below work on form_ directly and must see what
    // is stored through f.
    ContactEditForm& f = form_;

    QString first = contact.first_name;
    QString last = contact.last_name;
    // The display name is split only when both name parts are missing. A contact with just a last
    // name keeps its empty first name. The baseline is taken after this step, so the split alone
    // is not reported as a change.
    if (first.isEmpty() && last.isEmpty() && !contact.display_name.isEmpty()) {
        const QPair<QString, QString> split = split_display_name(contact.display_name);
        first = split.first;
        last = split.second;
    }
    f.edit_first_name = new EditableLine(text(QStringLiteral("field_first_name")), first);
    f.edit_last_name = new EditableLine(text(QStringLiteral("field_last_name")), last);
    f.edit_company = new EditableLine(text(QStringLiteral("field_company")), contact.organization);
    f.edit_birthday =
        new BirthdayEditWidget(text(QStringLiteral("field_birthday")), contact.birthday, language_);

    // The form edits one address. Any further ones have no fields here and are carried over from
    // the source by _assemble_from_form.
    const AddressParts address =
        split_address_text(contact.addresses.isEmpty() ? QString() : contact.addresses.first().value);
    f.edit_street = new EditableLine(text(QStringLiteral("address_street")), address.street);
    f.edit_city = new EditableLine(text(QStringLiteral("address_city")), address.city);
    f.edit_code = new EditableLine(text(QStringLiteral("address_code")), address.code);
    f.edit_region = new EditableLine(text(QStringLiteral("address_region")), address.region);
    f.edit_country = new EditableLine(text(QStringLiteral("address_country")), address.country);

    f.edit_notes = new EditableLine(text(QStringLiteral("field_notes")), contact.notes, true);
    f.edit_notes->editor()->setMinimumHeight(360);

    // Both names share one line with equal stretch, so each takes half of the width.
    auto* name_row = new QWidget();
    auto* name_layout = new QHBoxLayout(name_row);
    name_layout->setContentsMargins(0, 0, 0, 0);
    name_layout->setSpacing(10);
    name_layout->addWidget(f.edit_first_name, 1);
    name_layout->addWidget(f.edit_last_name, 1);
    edit_layout_->addWidget(name_row);
    edit_layout_->addWidget(f.edit_company);

    // Phones.
    f.phone_label = section_label(text(QStringLiteral("field_phone")));
    edit_layout_->addWidget(f.phone_label);
    // This must come before the loop: _add_phone_row returns without adding anything as long as
    // form_.phone_rows_layout is null.
    f.phone_rows_wrap = rows_wrap(f.phone_rows_layout);
    f.phone_rows.clear();
    for (const LabelValue& phone : contact.phones) {
        _add_phone_row(phone.label, phone.value);
    }
    // A contact without phones still gets one blank row to type into. _remove_phone_row keeps the
    // same rule when the last row is removed.
    if (contact.phones.isEmpty()) {
        _add_phone_row();
    }
    edit_layout_->addWidget(f.phone_rows_wrap);
    f.add_phone_btn =
        styled_button(is_de() ? QStringLiteral("Weitere Nummer") : QStringLiteral("Add number"), ADD_STYLE);
    // The lambda drops the button's checked argument and calls with the default label and value,
    // which adds a blank row.
    connect(f.add_phone_btn, &QPushButton::clicked, this, [this] { _add_phone_row(); });
    edit_layout_->addWidget(f.add_phone_btn);

    // E-mails and websites.
    const auto add_section = [this](const QString& key, const LabelValueList& entries,
                                    QPointer<QLabel>& label, QPointer<QWidget>& wrap,
                                    QPointer<QVBoxLayout>& layout, QPointer<QPushButton>& add_btn,
                                    const QString& add_text) {
        // The reference parameters are members of form_, so this fills the same pointers that
        // _rows_for and _layout_for look up by key. The order matters as it does for phones: the
        // layout must be set before the first row is added.
        label = section_label(text(key));
        edit_layout_->addWidget(label);
        wrap = rows_wrap(layout);
        // The result is used without a null test, so add_section may only be called with a key
        // that _rows_for knows.
        _rows_for(key)->clear();
        for (const LabelValue& entry : entries) {
            _add_labeled_value_row(key, entry.label, entry.value);
        }
        if (entries.isEmpty()) {
            _add_labeled_value_row(key);
        }
        edit_layout_->addWidget(wrap);
        add_btn = styled_button(add_text, ADD_STYLE);
        // The key is captured by value because the click comes long after add_section has returned
        // and its parameters are gone.
        connect(add_btn, &QPushButton::clicked, this, [this, key] { _add_labeled_value_row(key); });
        edit_layout_->addWidget(add_btn);
    };
    add_section(QStringLiteral("field_email"), contact.emails, f.email_label, f.email_rows_wrap,
                f.email_rows_layout, f.add_email_btn,
                is_de() ? QStringLiteral("Weitere E-Mail") : QStringLiteral("Add email"));
    add_section(QStringLiteral("field_url"), contact.urls, f.url_label, f.url_rows_wrap, f.url_rows_layout,
                f.add_url_btn, is_de() ? QStringLiteral("Weitere Webseite") : QStringLiteral("Add website"));

    edit_layout_->addWidget(f.edit_birthday);

    // The first address.
    f.address_label = section_label(text(QStringLiteral("field_address")));
    edit_layout_->addWidget(f.address_label);
    f.address_grid = new_grid(8);
    f.address_grid_wrap = f.address_grid->parentWidget();
    // The street spans both columns; the other four fields sit two by two below it.
    f.address_grid->addWidget(f.edit_street, 0, 0, 1, 2);
    f.address_grid->addWidget(f.edit_city, 1, 0, 1, 1);
    f.address_grid->addWidget(f.edit_code, 1, 1, 1, 1);
    f.address_grid->addWidget(f.edit_region, 2, 0, 1, 1);
    f.address_grid->addWidget(f.edit_country, 2, 1, 1, 1);
    edit_layout_->addWidget(f.address_grid_wrap);

    // Groups, four to a row; the contact's own book is no choice.
    f.groups_label = section_label(text(QStringLiteral("field_groups")));
    edit_layout_->addWidget(f.groups_label);
    f.groups_layout = new_grid(6);
    f.groups_wrap = f.groups_layout->parentWidget();
    f.group_checkboxes.clear();
    QStringList selectable;
    // Leaving out the contact's own book here goes together with _assemble_from_form, which puts
    // it back into the groups. If it got a box, the user could untick it without any effect.
    for (const QString& name : available_groups_) {
        if (!name.isEmpty() && name != contact.addressbook_name) {
            selectable << name;
        }
    }
    QSet<QString> current(contact.groups.cbegin(), contact.groups.cend());
    current.remove(contact.addressbook_name);
    for (int index = 0; index < selectable.size(); ++index) {
        const QString& name = selectable.at(index);
        // "&" would mark a mnemonic and vanish from the box; the name itself is the property.
        auto* box = new QCheckBox(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        box->setProperty(GROUP_NAME_PROPERTY, name);
        box->setChecked(current.contains(name));
        box->setCursor(Qt::PointingHandCursor);
        box->setStyleSheet(QLatin1String(GROUP_STYLE));
        f.group_checkboxes.append(box);
        // Fills row by row: index 5 lands in row 1, column 1.
        f.groups_layout->addWidget(box, index / 4, index % 4);
    }
    // The hint takes the place of the boxes across all four columns. It is a plain label and is
    // not in group_checkboxes, so it is never read as a group.
    if (selectable.isEmpty()) {
        f.none_label = section_label(is_de() ? QStringLiteral("Keine zus\u00e4tzlichen Gruppen vorhanden.")
                                             : QStringLiteral("No additional groups available."));
        f.groups_layout->addWidget(f.none_label, 0, 0, 1, 4);
    }
    edit_layout_->addWidget(f.groups_wrap);

    // The stretch of 1 gives the notes the height that the other parts of the form do not need.
    edit_layout_->addWidget(f.edit_notes, 1);

    // Save, Delete ... Cancel.
    auto* bottom_actions_wrap = new QWidget();
    auto* bottom_actions_layout = new QHBoxLayout(bottom_actions_wrap);
    bottom_actions_layout->setContentsMargins(0, 10, 0, 0);
    bottom_actions_layout->setSpacing(10);
    f.bottom_save_btn =
        styled_button(QStringLiteral("\U0001F4BE  ") + text(QStringLiteral("toolbar_save")), SAVE_STYLE);
    f.bottom_save_btn->setObjectName(QStringLiteral("PrimaryButton"));
    // The buttons change nothing in the form themselves; each click is passed on to a member of
    // this widget. Cancel has no member of its own and goes to edit_requested.
    connect(f.bottom_save_btn, &QPushButton::clicked, this, &ContactDetailWidget::save_requested);
    f.bottom_delete_btn =
        styled_button(QStringLiteral("\U0001F5D1  ") + text(QStringLiteral("toolbar_delete")), DELETE_STYLE);
    connect(f.bottom_delete_btn, &QPushButton::clicked, this, &ContactDetailWidget::delete_requested);
    f.bottom_cancel_btn = styled_button(
        QStringLiteral("\u2715  ") + (is_de() ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel")),
        CANCEL_STYLE);
    connect(f.bottom_cancel_btn, &QPushButton::clicked, this, &ContactDetailWidget::edit_requested);
    bottom_actions_layout->addWidget(f.bottom_save_btn);
    bottom_actions_layout->addWidget(f.bottom_delete_btn);
    // The stretch pushes Cancel to the right edge, away from Save and Delete.
    bottom_actions_layout->addStretch();
    bottom_actions_layout->addWidget(f.bottom_cancel_btn);
    edit_layout_->addWidget(bottom_actions_wrap);

    // This has to be set before the baseline is assembled, since _assemble_from_form throws
    // EditFormError for a form that is not open. For the same reason every field must exist by
    // now.
    f.open = true;
    // What the untouched form gives back: the changes summary compares against it, so
    // labels the form only normalised do not count as changes.
    form_.initial = _assemble_from_form(contact);
}

// Maps a section key to its row list. Phones are not covered: they use another row type and have
// their own add and remove functions. Any other key gives null, which callers have to expect.
QList<QPointer<LabeledValueEditRow>>* ContactDetailWidget::_rows_for(const QString& field_key) {
    if (field_key == QLatin1String("field_email")) {
        return &form_.email_rows;
    }
    if (field_key == QLatin1String("field_url")) {
        return &form_.url_rows;
    }
    return nullptr;
}

// The counterpart of _rows_for and bound to the same keys; a new section needs a branch in both.
// The result is also null for a known key once the layout has been destroyed, because the member
// is a QPointer.
QVBoxLayout* ContactDetailWidget::_layout_for(const QString& field_key) const {
    if (field_key == QLatin1String("field_email")) {
        return form_.email_rows_layout;
    }
    if (field_key == QLatin1String("field_url")) {
        return form_.url_rows_layout;
    }
    return nullptr;
}

// Appends one row to both the list and the layout. The list is what gets read back and the layout
// is what the user sees, so the two must stay in step.
void ContactDetailWidget::_add_phone_row(const QString& label, const QString& value) {
    if (!form_.phone_rows_layout) {
        return;
    }
    auto* row_widget = new PhoneEditRow(strings_, language_, label, value);
    // The click handler holds a guarded pointer, which turns null when the row is destroyed, so
    // the handler never passes on a dangling row.
    const QPointer<PhoneEditRow> guarded(row_widget);
    connect(row_widget->remove_btn(), &QPushButton::clicked, this, [this, guarded] {
        if (guarded) {
            _remove_phone_row(guarded);
        }
    });
    form_.phone_rows.append(row_widget);
    form_.phone_rows_layout->addWidget(row_widget);
}

// Runs inside the click signal of a button that belongs to this very row, which decides how the
// row may be taken down.
void ContactDetailWidget::_remove_phone_row(PhoneEditRow* row_widget) {
    if (row_widget == nullptr) {
        return;
    }
    // The list entry has to go first. Left in place, it would turn null once the row is deleted,
    // and _require_open_form would then reject the whole form.
    form_.phone_rows.removeAll(QPointer<PhoneEditRow>(row_widget));
    // Taking the parent away removes the row from view at once. The deletion itself waits for the
    // event loop, because destroying the row here would destroy the button that is still emitting
    // its signal.
    row_widget->setParent(nullptr);
    row_widget->deleteLater();
    // Only while this form is open: a row of a cleared form must not refill the next one.
    if (form_.open && form_.phone_rows.isEmpty()) {
        _add_phone_row();
    }
}

void ContactDetailWidget::_add_labeled_value_row(const QString& field_key, const QString& label,
                                                 const QString& value) {
    QList<QPointer<LabeledValueEditRow>>* rows = _rows_for(field_key);
    QVBoxLayout* layout = _layout_for(field_key);
    // An unknown key or a form that has been cleared ends here, before a row without an owner is
    // created.
    if (rows == nullptr || layout == nullptr) {
        return;
    }
    QString tooltip;
    if (field_key == QLatin1String("field_email")) {
        tooltip = is_de() ? QStringLiteral("E-Mail entfernen") : QStringLiteral("Remove email");
    } else if (field_key == QLatin1String("field_url")) {
        tooltip = is_de() ? QStringLiteral("Webseite entfernen") : QStringLiteral("Remove website");
    }
    auto* row_widget = new LabeledValueEditRow(strings_, language_, field_key, label, value, tooltip);
    const QPointer<LabeledValueEditRow> guarded(row_widget);
    // The key travels with the handler, so the removal finds the same list the row was added to.
    connect(row_widget->remove_btn(), &QPushButton::clicked, this, [this, guarded, field_key] {
        if (guarded) {
            _remove_labeled_value_row(guarded, field_key);
        }
    });
    rows->append(row_widget);
    layout->addWidget(row_widget);
}

void ContactDetailWidget::_remove_labeled_value_row(LabeledValueEditRow* row_widget,
                                                    const QString& field_key) {
    if (row_widget == nullptr) {
        return;
    }
    QList<QPointer<LabeledValueEditRow>>* rows = _rows_for(field_key);
    // With an unknown key the row is still taken out of view and deleted; just the list update and
    // the refill are left out.
    if (rows != nullptr) {
        rows->removeAll(QPointer<LabeledValueEditRow>(row_widget));
    }
    row_widget->setParent(nullptr);
    row_widget->deleteLater();
    // Removing the last row brings a blank one back, so an open section keeps at least one row.
    // During clearing, open is false and nothing is added.
    if (form_.open && rows != nullptr && rows->isEmpty()) {
        _add_labeled_value_row(field_key);
    }
}

// Gives the ticked names in the order of the boxes, which follows available_groups_ and not the
// contact's own order. The baseline is built the same way, so a different stored order does not
// show up as a change.
QStringList ContactDetailWidget::_selected_groups_from_editor() const {
    QStringList out;
    if (!form_.open) {
        return out;
    }
    for (const QPointer<QCheckBox>& box : form_.group_checkboxes) {
        if (!box || !box->isChecked()) {
            continue;
        }
        const QString name = box->property(GROUP_NAME_PROPERTY).toString();
        // The box text is only a fallback for a box without the property. It has doubled
        // ampersands, so a group "R&B" stands there as "R&&B" and is turned back.
        out << (name.isEmpty() ? QString(box->text()).replace(QStringLiteral("&&"), QStringLiteral("&"))
                               : name);
    }
    return out;
}

// The guard in front of every read of the form. The members are tested one by one because Qt may
// have destroyed a widget while form_ still lists it; one null is enough to refuse, so a half-gone
// form is not read as emptied fields.
void ContactDetailWidget::_require_open_form() const {
    const ContactEditForm& f = form_;
    bool complete = f.open && f.edit_first_name && f.edit_last_name && f.edit_company && f.edit_birthday &&
                    f.edit_street && f.edit_city && f.edit_code && f.edit_region && f.edit_country &&
                    f.edit_notes;
    for (const auto& row : f.phone_rows) {
        complete = complete && row;
    }
    for (const auto& row : f.email_rows) {
        complete = complete && row;
    }
    for (const auto& row : f.url_rows) {
        complete = complete && row;
    }
    for (const auto& box : f.group_checkboxes) {
        complete = complete && box;
    }
    // The exception carries a text in the UI language. get_edited_contact lets it pass to its
    // caller, while edited_fields_summary catches it.
    if (!complete) {
        const QString message =
            is_de() ? QStringLiteral(
                          "Das Bearbeitungsformular ist nicht mehr ge\u00f6ffnet. Bitte den Kontakt "
                          "erneut bearbeiten.")
                    : QStringLiteral("The edit form is no longer open. Please edit the contact again.");
        throw EditFormError(message.toStdString());
    }
}

// Builds the edited record without changing the form or the source. It serves three purposes: the
// baseline, the record to be saved and the comparison in the summary. A rule added here therefore
// applies to all three alike.
ContactRecord ContactDetailWidget::_assemble_from_form(const ContactRecord& source) const {
    _require_open_form();
    const ContactEditForm& f = form_;
    // Starting from a copy keeps whatever the form has no field for, such as the address book
    // name.
    ContactRecord record = source;
    record.first_name = f.edit_first_name->text();
    record.last_name = f.edit_last_name->text();
    record.organization = f.edit_company->text();

    // Trimming removes the joining space when one part is empty: "Ann" with no last name gives
    // "Ann". Without any name the company steps in, then the source's display name, then the
    // no_name text, so clearing every name field brings the old display name back.
    QString display = trim_ws(record.first_name + QLatin1Char(' ') + record.last_name);
    if (display.isEmpty()) {
        display = record.organization;
    }
    if (display.isEmpty()) {
        display = source.display_name;
    }
    if (display.isEmpty()) {
        display = text(QStringLiteral("no_name"));
    }
    record.display_name = display;

    record.phones = _entries_from_labeled_rows(f.phone_rows);
    record.emails = _entries_from_labeled_rows(f.email_rows);
    record.urls = _entries_from_labeled_rows(f.url_rows);

    const QString address = join_address_text(f.edit_street->text(), f.edit_city->text(), f.edit_code->text(),
                                              f.edit_region->text(), f.edit_country->text());
    LabelValueList addresses;
    // An empty address adds no entry, so clearing the fields drops the first address. With two
    // stored addresses the second then moves up to first place.
    if (!address.isEmpty()) {
        // An existing first address keeps its label (a WORK address stays WORK); only
        // a newly entered one gets the generic label.
        const QString label = source.addresses.isEmpty() ? text(QStringLiteral("field_address"))
                                                         : source.addresses.first().label;
        addresses.append({label, address});
    }
    // For a source without addresses, mid(1) is simply an empty list.
    addresses.append(source.addresses.mid(1));
    record.addresses = addresses;

    record.notes = f.edit_notes->text();
    record.birthday = f.edit_birthday->text();

    QStringList groups = _selected_groups_from_editor();
    // The own book had no box, so it is put back in front here: book "A" with "B" ticked gives
    // "A", "B". The contains test prevents a double entry.
    if (!record.addressbook_name.isEmpty() && !groups.contains(record.addressbook_name)) {
        groups.prepend(record.addressbook_name);
    }
    record.groups = groups;

    // The optional has three states: no value means the photo was not touched, an empty string
    // means it was removed, and any other content is the new photo.
    if (_edited_photo_b64) {
        record.photo_b64 = *_edited_photo_b64;
    }
    return record;
}

// The record to save. The card text is made last because it is derived from the finished record
// compared with its source. Throws EditFormError if the form is no longer complete.
ContactRecord ContactDetailWidget::get_edited_contact(const ContactRecord& source) const {
    ContactRecord record = _assemble_from_form(source);
    // The stored card's lines for what the user left alone, its unmodelled properties
    // and, with the photo unchanged, its PHOTO lines.
    record.raw_vcard = resave_vcard(record, source, _edited_photo_b64.has_value());
    return record;
}

// Describes the pending edits, one per line, by comparing two assemblies: the one stored when the
// form was opened and one made now. The empty string means no changes, but also no contact or no
// usable form, so callers cannot tell these apart.
QString ContactDetailWidget::edited_fields_summary() const {
    if (!current_contact_ || !form_.initial) {
        return QString();
    }
    const ContactRecord& source = *form_.initial;
    ContactRecord edited;
    try {
        // The current contact is the source here, just as the contact given to render_edit was for
        // the baseline, so that the parts taken over from it match on both sides.
        edited = _assemble_from_form(*current_contact_);
    } catch (const EditFormError&) {
        return QString();
    }
    const QString empty = is_de() ? QStringLiteral("(leer)") : QStringLiteral("(empty)");
    QStringList lines;
    // Adds a line only for a difference. A value "123" that was deleted reads "123 → (empty)"
    // after its title, so neither side of the arrow is ever blank.
    const auto add = [&lines, &empty](const QString& title, const QString& before, const QString& after) {
        if (before != after) {
            lines << title + QStringLiteral(": ") + (before.isEmpty() ? empty : before) +
                         QStringLiteral(" \u2192 ") + (after.isEmpty() ? empty : after);
        }
    };
    add(text(QStringLiteral("field_first_name")), source.first_name, edited.first_name);
    add(text(QStringLiteral("field_last_name")), source.last_name, edited.last_name);
    add(text(QStringLiteral("field_company")), source.organization, edited.organization);
    add(text(QStringLiteral("field_phone")), entries_text(source.phones), entries_text(edited.phones));
    add(text(QStringLiteral("field_email")), entries_text(source.emails), entries_text(edited.emails));
    add(text(QStringLiteral("field_url")), entries_text(source.urls), entries_text(edited.urls));
    // Line breaks inside an address would split its entry, since each change has to fit on one
    // line. Further addresses are not compared because the form cannot change them.
    const auto first_address = [](const ContactRecord& r) {
        return r.addresses.isEmpty()
                   ? QString()
                   : QString(r.addresses.first().value).replace(QLatin1Char('\n'), QStringLiteral(", "));
    };
    add(text(QStringLiteral("field_address")), first_address(source), first_address(edited));
    add(text(QStringLiteral("field_birthday")), source.birthday, edited.birthday);
    add(text(QStringLiteral("field_groups")), source.groups.join(QStringLiteral(", ")),
        edited.groups.join(QStringLiteral(", ")));
    // Notes can be long and have many lines, so the summary reports just the fact of a change and
    // not the texts.
    if (source.notes != edited.notes) {
        lines << text(QStringLiteral("field_notes")) +
                     (is_de() ? QStringLiteral(": ge\u00e4ndert") : QStringLiteral(": changed"));
    }
    // The photo is not compared with the old one: a value being set is enough, so choosing the
    // same picture again is listed as a change.
    if (_edited_photo_b64) {
        const bool removed = _edited_photo_b64->isEmpty();
        lines << (is_de()
                      ? (removed ? QStringLiteral("Foto: entfernt") : QStringLiteral("Foto: ge\u00e4ndert"))
                      : (removed ? QStringLiteral("Photo: removed") : QStringLiteral("Photo: changed")));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quillon
