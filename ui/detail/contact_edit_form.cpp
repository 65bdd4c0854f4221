/*
 * Builds the contact editor from a record and turns what the user typed back into a record and a
 * vCard edit. The constructor fills form_ with fields, value rows and group boxes and notes the
 * starting state: where entries sit in the stored card, which boxes were ticked, what the rows
 * said. On a save _require_open_form comes first, then _assemble_from_form makes the record and
 * card_edit lists the differences that merge_card_edit puts into the card. The change test and the
 * summary compare the same widgets with that starting state. Widget pointers go null with their
 * widgets, so a torn-down form is noticed before it is read.
 */
#include "ui/detail/contact_edit_form.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "model/address.h"
#include "model/text_util.h"
#include "model/vcard_blocks.h"
#include "model/vcard_resave.h"
#include "model/vcard_writer.h"
#include "ui/common/palette.h"
#include "ui/detail/birthday_field.h"
#include "ui/detail/editor_rows.h"

namespace quillon {

namespace {

// The @names in these templates are no Qt style sheet syntax, so a template has to pass through
// palette::sheet before it is set on a widget.
const char16_t* const SECTION_STYLE = u"color:@text_muted; font-size:13px;";
// The second literal has no prefix but joins the u literal before it, so the whole template is
// UTF-16.
const char16_t* const ADD_STYLE =
    u"QPushButton { background:@control; color:@text; border:1px solid @control_light; border-radius:8px; "
    "padding:7px 12px; font-size:14px; }QPushButton:hover { background:@control_light; }";
const char16_t* const GROUP_STYLE =
    u"QCheckBox { spacing:6px; padding:3px 8px; background:@field; border:1px solid @control; "
    "border-radius:8px; color:@text; }QCheckBox:checked { background:@tick_checked; border:1px solid "
    "@tick_checked_edge; "
    "color:@white; }QCheckBox::indicator { width:14px; height:14px; border-radius:7px; border:1px solid "
    "@tick_edge; background:@window; }QCheckBox::indicator:checked { background:@tick_mark; border:1px solid "
    "@tick_mark_edge; }QCheckBox::indicator:hover { border:1px solid @tick_edge_hover; }";
const char16_t* const SAVE_STYLE =
    u"QPushButton { background:@accent; color:white; border:1px solid @accent_edge; border-radius:8px; "
    "padding:8px 18px; font-size:14px; font-weight:700; }QPushButton:hover { background:@accent_hover; }";
const char16_t* const DELETE_STYLE =
    u"QPushButton { background:@danger; color:@danger_text; border:1px solid @danger_edge; "
    u"border-radius:8px; "
    "padding:8px 18px; font-size:14px; font-weight:600; }QPushButton:hover { background:@danger_hover; "
    "color:@danger_hover_text; }";
const char16_t* const CANCEL_STYLE =
    u"QPushButton { background:@control; color:@text; border:1px solid @control_light; border-radius:8px; "
    "padding:8px 18px; font-size:14px; }QPushButton:hover { background:@control_light; }";
// Key of the dynamic property that holds a group box's real name. build_groups writes it, and the
// readers of the ticks look names up in initial_ticks_ by it, so both sides must use this one key.
const char* const GROUP_NAME_PROPERTY = "group_name";

// The label has no parent yet; adding it to a layout that belongs to a widget hands it over.
QLabel* section_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(palette::sheet(SECTION_STYLE));
    return label;
}

// A grid without margins on a new holder widget (its parentWidget(), which goes into the form).
QGridLayout* new_grid(int vertical_spacing) {
    auto* grid = new QGridLayout(new QWidget());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(vertical_spacing);
    return grid;
}

QPushButton* styled_button(const QString& text, const char16_t* style) {
    auto* button = new QPushButton(text);
    button->setStyleSheet(palette::sheet(style));
    return button;
}

// A section container with its rows layout.
QWidget* rows_wrap(QPointer<QVBoxLayout>& layout_out) {
    // The layout goes out through a QPointer, which becomes null when the section is deleted. The
    // row-adding methods test it for that reason before they create a row.
    auto* wrap = new QWidget();
    auto* layout = new QVBoxLayout(wrap);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout_out = layout;
    return wrap;
}

// One line of text for a list: ("Work", "123") and ("", "456") give "Work 123; 456". The summary
// both shows this text and compares it, so a changed label counts as well as a changed value.
QString entries_text(const LabelValueList& entries) {
    QStringList parts;
    for (const LabelValue& entry : entries) {
        parts << (entry.label.isEmpty() ? entry.value : entry.label + QStringLiteral(" ") + entry.value);
    }
    return parts.join(QStringLiteral("; "));
}

// Entries of the rows in form order: empty values skipped, and a changed or new row
// that repeats an earlier one (label folded, same value) left out; rows the user did
// not touch always stay.
template <typename Row>
QList<EntryEdit> entry_edits(const QList<QPointer<Row>>& rows) {
    // The result is a list of what remains: a stored entry whose row was removed or emptied is
    // missing from it, and its stored index with it.
    QList<EntryEdit> out;
    QSet<QPair<QString, QString>> seen;
    for (const QPointer<Row>& row : rows) {
        if (!row) {
            continue;
        }
        const LabelValue data = row->data();
        EntryEdit edit;
        // The origin is the entry's index in the stored card, or -1 for a row that matches none
        // there. With -1 both change flags below are set, because the card has nothing to keep for
        // it.
        edit.stored = row->origin();
        edit.entry = {trim_ws(data.label), trim_ws(without_control_characters(data.value))};
        const bool untouched = edit.stored >= 0 && !row->changed();
        edit.value_changed = edit.stored < 0 || row->value_changed();
        edit.label_changed = edit.stored < 0 || row->label_changed();
        if (edit.entry.value.isEmpty()) {
            continue;
        }
        // With an untouched row "Work 123", a new row " work 123 " is trimmed and folded to the
        // same key and dropped. Two untouched rows with one key both stay, so a duplicate already
        // in the card is not lost by opening and saving.
        const QPair<QString, QString> key(case_fold(edit.entry.label), edit.entry.value);
        if (!untouched && seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        out.append(edit);
    }
    return out;
}

// The entries the record holds: non-empty values, the first of equal entries.
template <typename Row>
LabelValueList entries_of(const QList<QPointer<Row>>& rows) {
    // Stricter than entry_edits: equal entries are dropped here even when their rows are
    // untouched. The record may therefore list a number once while the card edit keeps both stored
    // lines.
    LabelValueList out;
    for (const EntryEdit& e : entry_edits(rows)) {
        if (!out.contains(e.entry)) {
            out.append(e.entry);
        }
    }
    return out;
}

// Each entry's place among the stored card's entries of its kind, when the stored
// entry at the same place is the one the record shows.
QList<int> origins(const LabelValueList& shown, const LabelValueList& stored) {
    // Matching is by place and value, not by search. Shown [A, B] against stored [A, X, B] gives
    // [0, -1]: B sits at place 1, where the card has X. Labels are not compared. The result has as
    // many items as `shown`, so callers may index it with the same i.
    QList<int> out;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        out.append(i < stored.size() && stored.at(i).value == shown.at(i).value ? static_cast<int>(i) : -1);
    }
    return out;
}

// The entries the rows show, as one text.
template <typename Row>
QString rows_text(const QList<QPointer<Row>>& rows) {
    // Reads the rows as they stand, without the trimming and duplicate check of entry_edits, so
    // the text is what the user sees in them. Rows that are gone or empty are left out.
    LabelValueList entries;
    for (const auto& row : rows) {
        if (row && !row->data().value.isEmpty()) {
            entries.append(row->data());
        }
    }
    return entries_text(entries);
}

}  // namespace

QString edit_form_closed_text(const QString& language) {
    return language == QLatin1String("de")
               ? QStringLiteral(
                     "Das Bearbeitungsformular ist nicht mehr ge\u00f6ffnet. Bitte den Kontakt "
                     "erneut bearbeiten.")
               : QStringLiteral("The edit form is no longer open. Please edit the contact again.");
}

// Drops characters below 0x20 except tab and line feed. A carriage return goes too, so "a\r\nb"
// becomes "a\nb" and line breaks in a note or address survive as a single character.
QString without_control_characters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n') {
            continue;
        }
        out.append(c);
    }
    return out;
}

ContactEditForm::ContactEditForm(const QHash<QString, QString>& strings, const QString& language,
                                 const ContactRecord& contact, const QStringList& available_groups,
                                 QWidget* parent)
    : QWidget(parent),
      strings_(strings),
      language_(language),
      contact_(contact),
      available_groups_(available_groups) {
    // The members are set in the initialiser list before build() runs; it needs the translation
    // table, the language and the record for nearly every widget it makes.
    setObjectName(QStringLiteral("ContactEditFormWidget"));
    build();
}

// StrongFocus takes focus by Tab and click but not by wheel. With wheel focus, Qt would focus the
// widget as the wheel turned over it, and the hasFocus() test in eventFilter would then let the
// event change its value.
void ContactEditForm::take_wheel_only_with_focus(QWidget* widget) {
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(this);
}

bool ContactEditForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // A widget the user has focused keeps its normal wheel behaviour; the event falls through
        // to the base class below.
        if (widget != nullptr && !widget->hasFocus()) {
            // The wheel goes to the scroll area around the form, which scrolls on.
            for (QWidget* outer = widget->parentWidget(); outer != nullptr; outer = outer->parentWidget()) {
                if (auto* area = qobject_cast<QAbstractScrollArea*>(outer)) {
                    // The viewport is where a scroll area receives wheel events. Returning true
                    // afterwards keeps the event from the watched widget, so scrolling past a type
                    // box does not switch its value.
                    QCoreApplication::sendEvent(area->viewport(), event);
                    return true;
                }
            }
            // With no scroll area around the form the event is still kept from the widget, but
            // marked ignored so that Qt can offer it to the parents.
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The order matters in three places: the single fields must exist before build_address places
// them, the rows must exist before their text is noted in initial_sections_, and `open` is set
// last, so the form does not count as open while it is half built.
void ContactEditForm::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    EditFormWidgets& f = form_;
    const ContactRecord& contact = contact_;

    // A company's card keeps empty name fields; a record without a stored card is
    // split from its display name.
    QString first = contact.first_name;
    QString last = contact.last_name;
    const bool has_card = !trim_ws(contact.raw_vcard).isEmpty();
    const bool company = has_card && _is_company_card(contact.raw_vcard);
    // A display name the card's FN does not hold is the reader's stand-in title, no name.
    const QList<VCardBlock> blocks =
        has_card ? _card_property_blocks(contact.raw_vcard) : QList<VCardBlock>();
    // Nested blocks are skipped, so an FN that belongs to something inside the card does not count
    // as the contact's own name.
    const bool card_has_fn = std::any_of(blocks.cbegin(), blocks.cend(),
                                         [](const VCardBlock& b) { return !b.nested && b.name == u"FN"; });
    // The fields start out empty, and that is their unchanged state: unless a name or the company
    // is edited, the record keeps its own first and last name.
    if (company) {
        first.clear();
        last.clear();
    } else if (first.isEmpty() && last.isEmpty() && !contact.display_name.isEmpty() &&
               (!has_card || card_has_fn)) {
        const QPair<QString, QString> split = split_display_name(contact.display_name);
        first = split.first;
        last = split.second;
        // The fields are filled with the split names from the start, so their changed() stays
        // false. This flag makes a save write them all the same. has_changes() leaves it out, so
        // merely opening such a contact is no unsaved change.
        names_split_ = true;
    }
    f.edit_first_name = new EditableLine(text(QStringLiteral("field_first_name")), first);
    f.edit_last_name = new EditableLine(text(QStringLiteral("field_last_name")), last);
    f.edit_company = new EditableLine(text(QStringLiteral("field_company")), contact.organization);
    f.edit_birthday =
        new BirthdayEditWidget(text(QStringLiteral("field_birthday")), contact.birthday, language_);
    // The birthday field gets the same wheel treatment as the type boxes of the rows.
    take_wheel_only_with_focus(f.edit_birthday->text_edit());

    // The grid shows the first address only; value() and the empty string cover a contact that has
    // none, which gives the split an empty text.
    const AddressParts address =
        split_address_text(contact.addresses.isEmpty() ? QString() : contact.addresses.first().value);
    // One entry is compared, so the result is 0 when the card's first ADR has the value shown, and
    // -1 otherwise. card_edit uses it to decide between changing that stored address and adding a
    // new one.
    if (!contact.addresses.isEmpty()) {
        stored_address_ = origins({contact.addresses.first()},
                                  _stored_card_entries(contact.raw_vcard, QStringLiteral("ADR")))
                              .value(0, -1);
    }
    f.edit_street = new EditableLine(text(QStringLiteral("address_street")), address.street);
    f.edit_city = new EditableLine(text(QStringLiteral("address_city")), address.city);
    f.edit_code = new EditableLine(text(QStringLiteral("address_code")), address.code);
    f.edit_region = new EditableLine(text(QStringLiteral("address_region")), address.region);
    f.edit_country = new EditableLine(text(QStringLiteral("address_country")), address.country);

    f.edit_notes = new EditableLine(text(QStringLiteral("field_notes")), contact.notes, true);
    f.edit_notes->editor()->setMinimumHeight(360);

    auto* name_row = new QWidget();
    auto* name_layout = new QHBoxLayout(name_row);
    name_layout->setContentsMargins(0, 0, 0, 0);
    name_layout->setSpacing(10);
    name_layout->addWidget(f.edit_first_name, 1);
    name_layout->addWidget(f.edit_last_name, 1);
    layout->addWidget(name_row);
    layout->addWidget(f.edit_company);

    build_sections(layout);
    layout->addWidget(f.edit_birthday);
    build_address(layout);
    build_groups(layout);
    layout->addWidget(f.edit_notes, 1);
    build_buttons(layout);
    // The positions are fixed: 0 phones, 1 emails, 2 websites. edited_fields_summary reads them
    // back by these numbers.
    initial_sections_ = {rows_text(f.phone_rows), rows_text(f.email_rows), rows_text(f.url_rows)};
    f.open = true;
}

// A section must have its rows layout before its first row, because the row-adding methods return
// without doing anything when the layout is null. An empty list still gets one blank row, so there
// is a field to type into; blank rows are skipped on reading.
void ContactEditForm::build_sections(QVBoxLayout* layout) {
    EditFormWidgets& f = form_;
    const ContactRecord& contact = contact_;
    f.phone_label = section_label(text(QStringLiteral("field_phone")));
    layout->addWidget(f.phone_label);
    f.phone_rows_wrap = rows_wrap(f.phone_rows_layout);
    const QList<int> phone_origins =
        origins(contact.phones, _stored_card_entries(contact.raw_vcard, QStringLiteral("TEL")));
    for (qsizetype i = 0; i < contact.phones.size(); ++i) {
        _add_phone_row(contact.phones.at(i).label, contact.phones.at(i).value, phone_origins.at(i));
    }
    if (contact.phones.isEmpty()) {
        _add_phone_row();
    }
    layout->addWidget(f.phone_rows_wrap);
    f.add_phone_btn =
        styled_button(is_de() ? QStringLiteral("Weitere Nummer") : QStringLiteral("Add number"), ADD_STYLE);
    // The counter goes up in the click handler and not in _add_phone_row, because build and the
    // refill after a removal call that method too and those rows are not the user's change.
    connect(f.add_phone_btn, &QPushButton::clicked, this, [this] {
        ++rows_added_or_removed_;
        _add_phone_row();
    });
    layout->addWidget(f.add_phone_btn);

    // The references bind to members of form_, so assigning `rows_layout` here is what makes
    // _layout_for(key) find it a few lines later. The key and the layout reference passed in must
    // therefore belong to the same section.
    const auto add_section = [this, layout, &contact](
                                 const QString& key, const LabelValueList& entries, const QString& property,
                                 QPointer<QLabel>& label, QPointer<QWidget>& wrap,
                                 QPointer<QVBoxLayout>& rows_layout, QPointer<QPushButton>& add_btn,
                                 const QString& add_text) {
        label = section_label(text(key));
        layout->addWidget(label);
        wrap = rows_wrap(rows_layout);
        const QList<int> entry_origins = origins(entries, _stored_card_entries(contact.raw_vcard, property));
        for (qsizetype i = 0; i < entries.size(); ++i) {
            _add_labeled_value_row(key, entries.at(i).label, entries.at(i).value, entry_origins.at(i));
        }
        if (entries.isEmpty()) {
            _add_labeled_value_row(key);
        }
        layout->addWidget(wrap);
        add_btn = styled_button(add_text, ADD_STYLE);
        // The key is captured by value: the parameter is a reference that is gone long before the
        // button is clicked.
        connect(add_btn, &QPushButton::clicked, this, [this, key] {
            ++rows_added_or_removed_;
            _add_labeled_value_row(key);
        });
        layout->addWidget(add_btn);
    };
    add_section(QStringLiteral("field_email"), contact.emails, QStringLiteral("EMAIL"), f.email_label,
                f.email_rows_wrap, f.email_rows_layout, f.add_email_btn,
                is_de() ? QStringLiteral("Weitere E-Mail") : QStringLiteral("Add email"));
    add_section(QStringLiteral("field_url"), contact.urls, QStringLiteral("URL"), f.url_label,
                f.url_rows_wrap, f.url_rows_layout, f.add_url_btn,
                is_de() ? QStringLiteral("Weitere Webseite") : QStringLiteral("Add website"));
}

// The fields were created in build() and are only placed here. Street spans both columns; city and
// code share the second line, region and country the third.
void ContactEditForm::build_address(QVBoxLayout* layout) {
    EditFormWidgets& f = form_;
    f.address_label = section_label(text(QStringLiteral("field_address")));
    layout->addWidget(f.address_label);
    f.address_grid = new_grid(8);
    f.address_grid_wrap = f.address_grid->parentWidget();
    f.address_grid->addWidget(f.edit_street, 0, 0, 1, 2);
    f.address_grid->addWidget(f.edit_city, 1, 0, 1, 1);
    f.address_grid->addWidget(f.edit_code, 1, 1, 1, 1);
    f.address_grid->addWidget(f.edit_region, 2, 0, 1, 1);
    f.address_grid->addWidget(f.edit_country, 2, 1, 1, 1);
    layout->addWidget(f.address_grid_wrap);
}

void ContactEditForm::build_groups(QVBoxLayout* layout) {
    EditFormWidgets& f = form_;
    const ContactRecord& contact = contact_;
    // Groups, four to a row; the contact's own book is no choice.
    f.groups_label = section_label(text(QStringLiteral("field_groups")));
    layout->addWidget(f.groups_label);
    f.groups_layout = new_grid(6);
    f.groups_wrap = f.groups_layout->parentWidget();
    // A name offered twice gets one box. initial_ticks_ is keyed by name, so two boxes of one name
    // would share a single starting state.
    QStringList selectable;
    for (const QString& name : available_groups_) {
        if (!name.isEmpty() && name != contact.addressbook_name && !selectable.contains(name)) {
            selectable << name;
        }
    }
    QSet<QString> current(contact.groups.cbegin(), contact.groups.cend());
    current.remove(contact.addressbook_name);
    for (int index = 0; index < selectable.size(); ++index) {
        const QString& name = selectable.at(index);
        // "&" would mark a mnemonic and vanish from the box; the name itself is the property.
        auto* box = new QCheckBox(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // Readers use this property rather than the box text, where "R&D" stands as "R&&D" and
        // would match no group name.
        box->setProperty(GROUP_NAME_PROPERTY, name);
        box->setChecked(current.contains(name));
        box->setCursor(Qt::PointingHandCursor);
        box->setStyleSheet(palette::sheet(GROUP_STYLE));
        // Read after setChecked, so it is the state the contact came with. The map also tells
        // which groups have a box at all: _assemble_from_form keeps a source group that is not a
        // key here.
        initial_ticks_.insert(name, box->isChecked());
        f.group_checkboxes.append(box);
        f.groups_layout->addWidget(box, index / 4, index % 4);
    }
    if (selectable.isEmpty()) {
        f.none_label = section_label(is_de() ? QStringLiteral("Keine zus\u00e4tzlichen Gruppen vorhanden.")
                                             : QStringLiteral("No additional groups available."));
        f.groups_layout->addWidget(f.none_label, 0, 0, 1, 4);
    }
    layout->addWidget(f.groups_wrap);
}

// The buttons only pass their clicks on as the form's own signals; saving, deleting and closing
// are left to whoever is connected.
void ContactEditForm::build_buttons(QVBoxLayout* layout) {
    EditFormWidgets& f = form_;
    // Save, Delete ... Cancel.
    auto* bottom_actions_wrap = new QWidget();
    auto* bottom_actions_layout = new QHBoxLayout(bottom_actions_wrap);
    bottom_actions_layout->setContentsMargins(0, 10, 0, 0);
    bottom_actions_layout->setSpacing(10);
    f.bottom_save_btn =
        styled_button(QStringLiteral("\U0001F4BE  ") + text(QStringLiteral("toolbar_save")), SAVE_STYLE);
    f.bottom_save_btn->setObjectName(QStringLiteral("PrimaryButton"));
    connect(f.bottom_save_btn, &QPushButton::clicked, this, &ContactEditForm::save_requested);
    f.bottom_delete_btn =
        styled_button(QStringLiteral("\U0001F5D1  ") + text(QStringLiteral("toolbar_delete")), DELETE_STYLE);
    connect(f.bottom_delete_btn, &QPushButton::clicked, this, &ContactEditForm::delete_requested);
    f.bottom_cancel_btn = styled_button(
        QStringLiteral("\u2715  ") + (is_de() ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel")),
        CANCEL_STYLE);
    connect(f.bottom_cancel_btn, &QPushButton::clicked, this, &ContactEditForm::cancel_requested);
    bottom_actions_layout->addWidget(f.bottom_save_btn);
    bottom_actions_layout->addWidget(f.bottom_delete_btn);
    bottom_actions_layout->addStretch();
    bottom_actions_layout->addWidget(f.bottom_cancel_btn);
    layout->addWidget(bottom_actions_wrap);
}

// Returns the form's own list, so appending through the pointer changes form_. An unknown key
// gives null, and callers must check for it. Phone rows are of another type and have their own
// methods.
QList<QPointer<LabeledValueEditRow>>* ContactEditForm::_rows_for(const QString& field_key) {
    if (field_key == QLatin1String("field_email")) {
        return &form_.email_rows;
    }
    if (field_key == QLatin1String("field_url")) {
        return &form_.url_rows;
    }
    return nullptr;
}

// The counterpart of _rows_for and must know the same keys: _add_labeled_value_row adds a row only
// when both lookups succeed. Null also means that the layout has been deleted.
QVBoxLayout* ContactEditForm::_layout_for(const QString& field_key) const {
    if (field_key == QLatin1String("field_email")) {
        return form_.email_rows_layout;
    }
    if (field_key == QLatin1String("field_url")) {
        return form_.url_rows_layout;
    }
    return nullptr;
}

// `origin` ties the row to its entry in the stored card. Rows added by the button or as a refill
// are made without a place there, so that saving treats them as new entries.
void ContactEditForm::_add_phone_row(const QString& label, const QString& value, int origin) {
    if (!form_.phone_rows_layout) {
        return;
    }
    auto* row_widget = new PhoneEditRow(strings_, language_, label, value);
    row_widget->set_origin(origin);
    take_wheel_only_with_focus(row_widget->type_combo());
    // The handler holds a QPointer, not the raw pointer, so a click handled after the row was
    // destroyed does nothing.
    const QPointer<PhoneEditRow> guarded(row_widget);
    connect(row_widget->remove_btn(), &QPushButton::clicked, this, [this, guarded] {
        if (guarded) {
            _remove_phone_row(guarded);
        }
    });
    form_.phone_rows.append(row_widget);
    form_.phone_rows_layout->addWidget(row_widget);
}

void ContactEditForm::_remove_phone_row(PhoneEditRow* row_widget) {
    if (row_widget == nullptr) {
        return;
    }
    // The row leaves the list first, so the emptiness test below and later reads no longer see it.
    // setParent(nullptr) takes it off the screen at once, while deleteLater waits for the event
    // loop because the row's own button is still delivering the click that led here.
    form_.phone_rows.removeAll(QPointer<PhoneEditRow>(row_widget));
    row_widget->setParent(nullptr);
    row_widget->deleteLater();
    // The counter is not lowered again: adding a row and removing it leaves 2, and has_changes()
    // reports a change. The removed row is no longer there to say so itself.
    ++rows_added_or_removed_;
    // Only while this form is open: a row of a cleared form must not refill the next one.
    if (form_.open && form_.phone_rows.isEmpty()) {
        _add_phone_row();
    }
}

// Same course as _add_phone_row, with list, layout and tooltip chosen by the key. The tooltip is
// set for the two keys that _rows_for knows.
void ContactEditForm::_add_labeled_value_row(const QString& field_key, const QString& label,
                                             const QString& value, int origin) {
    QList<QPointer<LabeledValueEditRow>>* rows = _rows_for(field_key);
    QVBoxLayout* layout = _layout_for(field_key);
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
    row_widget->set_origin(origin);
    take_wheel_only_with_focus(row_widget->type_combo());
    const QPointer<LabeledValueEditRow> guarded(row_widget);
    // The key travels with the handler, so a removal finds the list the row was appended to.
    connect(row_widget->remove_btn(), &QPushButton::clicked, this, [this, guarded, field_key] {
        if (guarded) {
            _remove_labeled_value_row(guarded, field_key);
        }
    });
    rows->append(row_widget);
    layout->addWidget(row_widget);
}

void ContactEditForm::_remove_labeled_value_row(LabeledValueEditRow* row_widget, const QString& field_key) {
    if (row_widget == nullptr) {
        return;
    }
    QList<QPointer<LabeledValueEditRow>>* rows = _rows_for(field_key);
    if (rows != nullptr) {
        rows->removeAll(QPointer<LabeledValueEditRow>(row_widget));
    }
    row_widget->setParent(nullptr);
    row_widget->deleteLater();
    ++rows_added_or_removed_;
    // Removing the last row puts a blank one in its place: the list goes from one row to none and
    // back to one, while the counter rises by one.
    if (form_.open && rows != nullptr && rows->isEmpty()) {
        _add_labeled_value_row(field_key);
    }
}

// Returns an empty list for a form that is not open, which looks the same as no box ticked.
// _assemble_from_form calls _require_open_form beforehand and so can tell the two apart.
QStringList ContactEditForm::_selected_groups_from_editor() const {
    QStringList out;
    if (!form_.open) {
        return out;
    }
    for (const QPointer<QCheckBox>& box : form_.group_checkboxes) {
        if (!box || !box->isChecked()) {
            continue;
        }
        const QString name = box->property(GROUP_NAME_PROPERTY).toString();
        // Without the property the name is recovered from the box text by undoing the doubled "&".
        out << (name.isEmpty() ? QString(box->text()).replace(QStringLiteral("&&"), QStringLiteral("&"))
                               : name);
    }
    return out;
}

// Later code dereferences the fields and rows without testing them, so this must run first.
// Removed rows are taken out of their lists, hence a null pointer still in a list means that its
// widget was destroyed with the form around it.
void ContactEditForm::_require_open_form() const {
    const EditFormWidgets& f = form_;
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
    if (!complete) {
        // toStdString encodes the text as UTF-8, which matters for the umlaut in the German
        // message.
        throw EditFormError(edit_form_closed_text(language_).toStdString());
    }
}

// Needs the five fields to exist; callers go through _require_open_form first. Changing one part
// counts for the whole address, because it is stored as one text.
bool ContactEditForm::address_changed() const {
    const EditFormWidgets& f = form_;
    return f.edit_street->changed() || f.edit_city->changed() || f.edit_code->changed() ||
           f.edit_region->changed() || f.edit_country->changed();
}

ContactRecord ContactEditForm::_assemble_from_form(const ContactRecord& source,
                                                   const std::optional<QString>& photo) const {
    _require_open_form();
    const EditFormWidgets& f = form_;
    const auto field = [](const EditableLine* line) {
        return trim_ws(without_control_characters(line->text()));
    };
    // Starts from `source`, not from the record the form was built with, so fields the user left
    // alone take the source's value. The source may be another state of the contact than the one
    // on screen.
    ContactRecord record = source;
    // Without a stored card the fields are all there is (a new contact, a split display name).
    const bool names_changed = f.edit_first_name->changed() || f.edit_last_name->changed() ||
                               f.edit_company->changed() || names_split_;
    // The three fields are written together once one of them changed, because the display name
    // below is made from them as a set.
    if (names_changed) {
        record.first_name = field(f.edit_first_name);
        record.last_name = field(f.edit_last_name);
        record.organization = field(f.edit_company);
    }

    // First "Ada" with an empty last name gives "Ada " and, trimmed, "Ada". With both empty the
    // organisation takes over, then the old display name, then the translated no-name text, so the
    // result is empty only if that text is.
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
    // A display name that differs from first plus last name survives an edit of, say, a phone
    // number; it is recomputed only after a name or company change or when there was none.
    if (names_changed || source.display_name.isEmpty()) {
        record.display_name = display;
    }

    record.phones = entries_of(f.phone_rows);
    record.emails = entries_of(f.email_rows);
    record.urls = entries_of(f.url_rows);

    const QString address = join_address_text(field(f.edit_street), field(f.edit_city), field(f.edit_code),
                                              field(f.edit_region), field(f.edit_country));
    LabelValueList addresses;
    if (!address.isEmpty()) {
        // An existing first address keeps its label (a WORK address stays WORK); only
        // a newly entered one gets the generic label.
        const QString label = source.addresses.isEmpty() ? text(QStringLiteral("field_address"))
                                                         : source.addresses.first().label;
        // An untouched address keeps the source's exact text, since splitting it into fields and
        // joining them again need not give back the same string.
        addresses.append({label, address_changed() || source.addresses.isEmpty()
                                     ? address
                                     : source.addresses.first().value});
    }
    // Only the first address is in the form. With source [A, B] and the fields emptied the result
    // is [B]; mid(1) of an empty list is empty.
    addresses.append(source.addresses.mid(1));
    record.addresses = addresses;

    record.notes = f.edit_notes->changed() ? without_control_characters(f.edit_notes->text()) : source.notes;
    record.birthday =
        f.edit_birthday->changed() ? without_control_characters(f.edit_birthday->text()) : source.birthday;

    // Groups without a box stay as they are; the boxes say the rest.
    QStringList groups;
    // The contact's own book comes first, then groups without a box, then the ticked ones, with no
    // name twice. Book "Home" and groups Home, Choir, Old, where only Choir has a box and it was
    // unticked, give Home, Old.
    if (!record.addressbook_name.isEmpty()) {
        groups.append(record.addressbook_name);
    }
    for (const QString& g : source.groups) {
        if (!initial_ticks_.contains(g) && !groups.contains(g)) {
            groups.append(g);
        }
    }
    for (const QString& g : _selected_groups_from_editor()) {
        if (!groups.contains(g)) {
            groups.append(g);
        }
    }
    record.groups = groups;

    // A present but empty string clears the photo; no value leaves the source's photo in place.
    if (photo) {
        record.photo_b64 = *photo;
    }
    return record;
}

// Describes the edit against the card in contact_: the row origins and stored_address_ are indexes
// into that card. For a source with another card they would point at the wrong entries, so
// get_edited_contact uses this only when the two cards are equal.
CardEdit ContactEditForm::card_edit(bool photo_changed) const {
    _require_open_form();
    const EditFormWidgets& f = form_;
    CardEdit edit;
    // Names split from the display name are new to the card.
    edit.names_changed = f.edit_first_name->changed() || f.edit_last_name->changed() || names_split_;
    edit.organization_changed = f.edit_company->changed();
    edit.notes_changed = f.edit_notes->changed();
    edit.birthday_changed = f.edit_birthday->changed();
    edit.photo_changed = photo_changed;
    edit.phones = entry_edits(f.phone_rows);
    edit.emails = entry_edits(f.email_rows);
    edit.urls = entry_edits(f.url_rows);

    // The grid edits one stored address; the others stay as they are.
    const LabelValueList stored = _stored_card_entries(contact_.raw_vcard, QStringLiteral("ADR"));
    const auto field = [](const EditableLine* line) {
        return trim_ws(without_control_characters(line->text()));
    };
    const QString shown = join_address_text(field(f.edit_street), field(f.edit_city), field(f.edit_code),
                                            field(f.edit_region), field(f.edit_country));
    // Stored addresses are listed again, whether edited or not. With stored [A, B] and the grid on
    // A, emptying the fields leaves just the entry for index 1.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        EntryEdit e;
        e.stored = static_cast<int>(i);
        e.entry = stored.at(i);
        if (i == stored_address_ && address_changed()) {
            if (shown.isEmpty()) {
                continue;  // emptied: removed
            }
            e.value_changed = true;
            e.entry.value = shown;
        }
        edit.addresses.append(e);
    }
    // Reached when the grid's address is not one the card holds at its first place. An unchanged
    // address is added only if the card has no address at all, as for a contact without a stored
    // card; next to other stored addresses it is added only after the user changed it.
    if (stored_address_ < 0 && !shown.isEmpty() && (address_changed() || stored.isEmpty())) {
        EntryEdit e;
        e.value_changed = e.label_changed = true;
        e.entry = {contact_.addresses.isEmpty() ? text(QStringLiteral("field_address"))
                                                : contact_.addresses.first().label,
                   shown};
        edit.addresses.append(e);
    }

    // A changed tick says which way it went: ticked at the start means removed, unticked means
    // added. Names in group_card_groups_ are kept out of the card edit, though the record's own
    // group list still follows their boxes.
    for (const QString& name : changed_group_ticks()) {
        if (group_card_groups_.contains(name)) {
            continue;
        }
        (initial_ticks_.value(name) ? edit.groups_removed : edit.groups_added).append(name);
    }
    return edit;
}

// Ticking a box and unticking it again is no change, because the present state is compared with
// the starting one and clicks are not counted.
QStringList ContactEditForm::changed_group_ticks() const {
    QStringList names;
    for (const QPointer<QCheckBox>& box : form_.group_checkboxes) {
        if (!box) {
            continue;
        }
        const QString name = box->property(GROUP_NAME_PROPERTY).toString();
        if (box->isChecked() != initial_ticks_.value(name)) {
            names.append(name);
        }
    }
    return names;
}

bool ContactEditForm::has_changes() const {
    if (!form_.open) {
        return false;
    }
    // A form that lost widgets has nothing left to save, so the exception becomes "no changes".
    // The check also has to come before the field reads below, which do not test for null.
    try {
        _require_open_form();
    } catch (const EditFormError&) {
        return false;
    }
    const EditFormWidgets& f = form_;
    // The counter is needed beside the rows' own changed(): a removed row is no longer in the
    // list, and a new blank row may not report a change.
    if (photo_pending_ || rows_added_or_removed_ > 0 || f.edit_first_name->changed() ||
        f.edit_last_name->changed() || f.edit_company->changed() || f.edit_notes->changed() ||
        f.edit_birthday->changed() || address_changed()) {
        return true;
    }
    const auto any_changed = [](const auto& rows) {
        return std::any_of(rows.cbegin(), rows.cend(), [](const auto& row) { return row && row->changed(); });
    };
    if (any_changed(f.phone_rows) || any_changed(f.email_rows) || any_changed(f.url_rows)) {
        return true;
    }
    return std::any_of(
        f.group_checkboxes.cbegin(), f.group_checkboxes.cend(), [this](const QPointer<QCheckBox>& b) {
            return b && b->isChecked() != initial_ticks_.value(b->property(GROUP_NAME_PROPERTY).toString());
        });
}

ContactRecord ContactEditForm::get_edited_contact(const ContactRecord& source,
                                                  const std::optional<QString>& photo) const {
    ContactRecord record = _assemble_from_form(source, photo);
    // The rows know their stored entries in the card the form was built from; for
    // another card only a comparison of the records can say what changed.
    CardEdit edit;
    if (source.raw_vcard == contact_.raw_vcard) {
        edit = card_edit(photo.has_value());
    } else {
        // Here the edit comes from comparing the assembled record with the source, so the row
        // origins play no part. The group names that card_edit would skip are then taken out, to
        // give both ways the same rule.
        edit = _edit_between(record, source, photo.has_value());
        for (const QString& name : group_card_groups_) {
            edit.groups_added.removeAll(name);
            edit.groups_removed.removeAll(name);
        }
    }
    // The edit is merged into the source's card, not the one the form was built from, so what the
    // source's card holds beyond the edit is the base. raw_vcard is replaced last because the
    // merge reads the finished record.
    record.raw_vcard = merge_card_edit(record, source.raw_vcard, edit);
    return record;
}

// Compares with the record the form was opened on. Assembling first also checks the form, so the
// field reads after the try block find their widgets; a closed form gives an empty string instead
// of an exception.
QString ContactEditForm::edited_fields_summary(const std::optional<QString>& photo) const {
    ContactRecord edited;
    ContactRecord source;
    try {
        edited = _assemble_from_form(contact_, photo);
        source = contact_;
    } catch (const EditFormError&) {
        return QString();
    }
    const EditFormWidgets& f = form_;
    const QString empty = is_de() ? QStringLiteral("(leer)") : QStringLiteral("(empty)");
    QStringList lines;
    // Needs both the flag and a real difference, so a field where only outer spaces were typed
    // gives no line once trimming has made both sides equal. An empty side is written out as a
    // word.
    const auto add = [&lines, &empty](bool changed, const QString& title, const QString& before,
                                      const QString& after) {
        if (changed && before != after) {
            lines << title + QStringLiteral(": ") + (before.isEmpty() ? empty : before) +
                         QStringLiteral(" \u2192 ") + (after.isEmpty() ? empty : after);
        }
    };
    // The flag matters for names split from the display name: the edited record then has a first
    // name where the source has none, although the user typed nothing.
    add(f.edit_first_name->changed(), text(QStringLiteral("field_first_name")), source.first_name,
        edited.first_name);
    add(f.edit_last_name->changed(), text(QStringLiteral("field_last_name")), source.last_name,
        edited.last_name);
    add(true, text(QStringLiteral("field_company")), source.organization, edited.organization);
    // Before and after both come from rows_text, so a label that a row presents differently from
    // the record does not show up as a change.
    add(true, text(QStringLiteral("field_phone")), initial_sections_.value(0), rows_text(f.phone_rows));
    add(true, text(QStringLiteral("field_email")), initial_sections_.value(1), rows_text(f.email_rows));
    add(true, text(QStringLiteral("field_url")), initial_sections_.value(2), rows_text(f.url_rows));
    // Turns a multi-line address into one line, since the summary gives a line to each field.
    const auto first_address = [](const ContactRecord& r) {
        return r.addresses.isEmpty()
                   ? QString()
                   : QString(r.addresses.first().value).replace(QLatin1Char('\n'), QStringLiteral(", "));
    };
    add(address_changed(), text(QStringLiteral("field_address")), first_address(source),
        first_address(edited));
    add(f.edit_birthday->changed(), text(QStringLiteral("field_birthday")), source.birthday, edited.birthday);
    const bool ticks_changed = std::any_of(
        f.group_checkboxes.cbegin(), f.group_checkboxes.cend(), [this](const QPointer<QCheckBox>& b) {
            return b && b->isChecked() != initial_ticks_.value(b->property(GROUP_NAME_PROPERTY).toString());
        });
    add(ticks_changed, text(QStringLiteral("field_groups")), source.groups.join(QStringLiteral(", ")),
        edited.groups.join(QStringLiteral(", ")));
    // The whole typed note: the conflict box is where the user copies it from.
    add(f.edit_notes->changed(), text(QStringLiteral("field_notes")), source.notes, edited.notes);
    // The photo is named as changed or removed only; its base64 text would be of no use to a
    // reader.
    if (photo) {
        const bool removed = photo->isEmpty();
        lines << (is_de()
                      ? (removed ? QStringLiteral("Foto: entfernt") : QStringLiteral("Foto: ge\u00e4ndert"))
                      : (removed ? QStringLiteral("Photo: removed") : QStringLiteral("Photo: changed")));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quillon
