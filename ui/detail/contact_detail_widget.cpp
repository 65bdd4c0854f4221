/*
 * Shows one contact either as read-only rows or as an edit form, under a shared header with
 * avatar, title and buttons. show_contact and show_placeholder set the contact and the mode first,
 * then fill one container and hide the other, refresh the buttons and finally report a changed
 * mode. A newly picked photo is held in _edited_photo_b64, apart from the contact, and the form
 * learns only whether one is pending until the edited record is asked for. Edit, save and delete
 * leave as signals; the contact record itself is not modified here.
 */
#include "ui/detail/contact_detail_widget.h"

#include <QByteArray>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_core/translator.h"
#include "model/labels.h"
#include "model/photo.h"
#include "model/text_util.h"
#include "ui/common/painted_icons.h"
#include "ui/common/palette.h"
#include "ui/common/photo_decode.h"
#include "ui/detail/detail_avatar.h"
#include "ui/detail/detail_row.h"
#include "ui/detail/phone_detail_row.h"
#include "ui/photos/avatar_editing.h"
#include "ui/photos/clickable_label.h"
#include "ui/photos/photo_text.h"

namespace quillon {

namespace {

constexpr int AVATAR_SIZE = 78;
// A single word longer than this is cut rather than pushing the action buttons out of view.
constexpr int MIN_TITLE_WIDTH = 80;

// The object name selects the button's look in the main style sheet. The caption is left empty
// here and filled by _update_action_buttons, in the current language.
QToolButton* make_action_button(const QString& object_name, const QString& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(object_name);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(make_toolbar_icon(symbol));
    return button;
}

// Created without a parent; the layout it is added to hands it to that layout's container.
QLabel* make_hint(const QString& text) {
    auto* hint = new QLabel(text);
    hint->setStyleSheet(palette::sheet(QStringLiteral("font-size:15px; color:@text_muted;")));
    return hint;
}

}  // namespace

ContactDetailWidget::ContactDetailWidget(const QHash<QString, QString>& new_strings,
                                         const QString& new_language, QWidget* parent)
    : QWidget(parent), strings_(new_strings), language_(new_language) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(26, 22, 26, 22);
    root->setSpacing(12);

    auto* header_row = new QHBoxLayout();
    header_row->setSpacing(14);
    avatar_label_ = new ClickableLabel(this);
    avatar_label_->setObjectName(QStringLiteral("ContactAvatar"));
    avatar_label_->setFixedSize(AVATAR_SIZE, AVATAR_SIZE);
    connect(avatar_label_, &ClickableLabel::clicked, this, &ContactDetailWidget::_on_avatar_clicked);
    connect(avatar_label_, &ClickableLabel::dropped_file, this, &ContactDetailWidget::_on_avatar_dropped);
    header_row->addWidget(avatar_label_, 0, Qt::AlignTop);

    auto* title_wrap = new QVBoxLayout();
    title_wrap->setSpacing(4);
    header_ = new QLabel(text(QStringLiteral("no_contact_selected")), this);
    header_->setObjectName(QStringLiteral("ContactTitle"));
    header_->setStyleSheet(palette::sheet(QStringLiteral("font-size:22px; font-weight:700; color:@text;")));
    org_label_ = new QLabel(this);
    org_label_->setObjectName(QStringLiteral("ContactOrganization"));
    org_label_->setStyleSheet(palette::sheet(QStringLiteral("font-size:14px; color:@text_muted;")));
    // Long names and companies wrap instead of widening the pane past its scroll area.
    for (QLabel* label : {header_, org_label_}) {
        // Names come from servers: never rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setMinimumWidth(MIN_TITLE_WIDTH);
    }
    title_wrap->addWidget(header_);
    title_wrap->addWidget(org_label_);
    header_row->addLayout(title_wrap, 1);

    contact_actions_ = new QWidget(this);
    contact_actions_->setObjectName(QStringLiteral("ContactActions"));
    auto* contact_actions_layout = new QHBoxLayout(contact_actions_);
    contact_actions_layout->setContentsMargins(0, 0, 0, 0);
    contact_actions_layout->setSpacing(8);
    local_edit_btn_ =
        make_action_button(QStringLiteral("ContactActionButton"), QStringLiteral("\u270F"), contact_actions_);
    local_save_btn_ = make_action_button(QStringLiteral("ContactPrimaryActionButton"),
                                         QStringLiteral("\U0001F4BE"), contact_actions_);
    local_delete_btn_ = make_action_button(QStringLiteral("ContactDangerActionButton"),
                                           QStringLiteral("\U0001F5D1"), contact_actions_);
    contact_actions_layout->addWidget(local_edit_btn_);
    contact_actions_layout->addWidget(local_save_btn_);
    contact_actions_layout->addWidget(local_delete_btn_);
    header_row->addWidget(contact_actions_, 0, Qt::AlignTop | Qt::AlignRight);
    // A click only passes the wish on. The mode stays as it is until show_contact is called with
    // the new one.
    connect(local_edit_btn_, &QToolButton::clicked, this, &ContactDetailWidget::edit_requested);
    connect(local_save_btn_, &QToolButton::clicked, this, &ContactDetailWidget::save_requested);
    connect(local_delete_btn_, &QToolButton::clicked, this, &ContactDetailWidget::delete_requested);
    root->addLayout(header_row);

    root->addWidget(make_line());

    // This container and the edit one below live as long as the pane. Only the contents of their
    // layouts are rebuilt, and at most one of the two is shown.
    display_container_ = new QWidget(this);
    display_container_->setObjectName(QStringLiteral("ContactDisplay"));
    display_layout_ = new QVBoxLayout(display_container_);
    display_layout_->setObjectName(QStringLiteral("ContactDisplayLayout"));
    display_layout_->setContentsMargins(0, 0, 0, 0);
    display_layout_->setSpacing(2);
    root->addWidget(display_container_);

    edit_container_ = new QWidget(this);
    edit_container_->setObjectName(QStringLiteral("ContactEditForm"));
    edit_layout_ = new QVBoxLayout(edit_container_);
    edit_layout_->setObjectName(QStringLiteral("ContactEditLayout"));
    edit_layout_->setContentsMargins(0, 0, 0, 0);
    edit_layout_->setSpacing(10);
    root->addWidget(edit_container_);
    root->addStretch(1);

    // Has to come last: it writes to the header labels, both containers and the buttons created
    // above.
    show_placeholder();
}

QString ContactDetailWidget::avatar_title() const {
    // Without a contact the title is empty, and the short-circuit below then keeps the null
    // pointer from being dereferenced.
    const QString title = current_contact_ ? current_contact_->display_title() : QString();
    // The card reader names a card without any name with the German text; it is no name
    // the user gave, so it follows the UI language.
    const bool nameless =
        title.isEmpty() ||
        (title == builtin_text(QStringLiteral("de"), QStringLiteral("unknown_contact")) &&
         trim_ws(current_contact_->first_name + current_contact_->last_name + current_contact_->organization)
             .isEmpty());
    return nameless ? text(QStringLiteral("unknown_contact")) : title;
}

// The place is recognised in the stored label, in German or English, but shown in the UI language.
// A label that names no place, such as "Fax", gives the bare fax title.
QString ContactDetailWidget::fax_title(const QString& label) const {
    // "Arbeit, Fax" keeps its place: "Fax (Arbeit)".
    const QString place = translate_phone_label(label, language_);
    const QString fax = text(QStringLiteral("field_fax"));
    const QString folded = case_fold(label);
    const bool has_place = folded.contains(QLatin1String("arbeit")) ||
                           folded.contains(QLatin1String("work")) ||
                           folded.contains(QLatin1String("privat")) || folded.contains(QLatin1String("home"));
    return has_place ? fax + QStringLiteral(" (") + place + QLatin1Char(')') : fax;
}

// Empties a layout but keeps the layout object passed in, so it can be filled again at once.
// Spacers have neither widget nor nested layout and are simply deleted with their item.
void ContactDetailWidget::clear_layout(QLayout* layout) {
    if (layout == nullptr) {
        return;
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once: until the event loop deletes it, a nested loop (a message box)
            // would paint it under the new content.
            widget->hide();
            // Deferred because the rebuild may have been started by a signal of this very widget,
            // for example the form's cancel, and its code is then still on the call stack.
            widget->deleteLater();
        } else if (QLayout* nested = item->layout()) {
            // A nested layout's widgets belong to the container, not to the layout:
            // without this they would stay behind, shown on top of the next content.
            clear_layout(nested);
        }
        // The item is ours once taken; for a nested layout it is the layout itself.
        delete item;
    }
}

// A null pixmap means there is no usable photo and selects the painted disc. Otherwise the shorter
// side is fitted to the square: a 200 x 100 picture becomes 156 x 78.
QPixmap ContactDetailWidget::make_avatar(const QString& text, const QPixmap& pixmap) {
    if (!pixmap.isNull()) {
        // Not cropped: the fixed-size label shows what falls inside it.
        return pixmap.scaled(AVATAR_SIZE, AVATAR_SIZE, Qt::KeepAspectRatioByExpanding,
                             Qt::SmoothTransformation);
    }
    return paint_initial_disc(text, AVATAR_SIZE, 28);
}

QFrame* ContactDetailWidget::make_line() {
    auto* line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(palette::sheet(
        QStringLiteral("color:@separator; background:@separator; min-height:1px; max-height:1px;")));
    return line;
}

// Edit and save take turns with the mode, while delete is there in both as long as a contact is
// shown. With the placeholder, edit stays visible but disabled. Captions are set again on each
// call, which is how a language switch reaches them.
void ContactDetailWidget::_update_action_buttons() {
    const bool has_contact = current_contact_ != nullptr;
    local_edit_btn_->setText(text(QStringLiteral("toolbar_edit")));
    local_edit_btn_->setToolTip(local_edit_btn_->text());
    local_save_btn_->setText(text(QStringLiteral("toolbar_save")));
    local_save_btn_->setToolTip(local_save_btn_->text());
    local_delete_btn_->setText(text(QStringLiteral("toolbar_delete")));
    local_delete_btn_->setToolTip(local_delete_btn_->text());
    local_edit_btn_->setEnabled(has_contact && !edit_mode_);
    local_edit_btn_->setVisible(!edit_mode_);
    local_save_btn_->setEnabled(has_contact && edit_mode_);
    local_save_btn_->setVisible(edit_mode_);
    local_delete_btn_->setEnabled(has_contact);
    local_delete_btn_->setVisible(has_contact);
}

// Callers pass the mode they noted before changing it, so a rebuild within the same mode, such as
// a language switch, stays silent.
void ContactDetailWidget::_tell_edit_mode(bool was_editing) {
    if (edit_mode_ != was_editing) {
        Q_EMIT edit_mode_changed(edit_mode_);
    }
}

void ContactDetailWidget::show_placeholder() {
    // The pending photo and the avatar's cursor keep their values.
    const bool was_editing = edit_mode_;
    current_contact_.reset();
    edit_mode_ = false;
    header_->setText(text(QStringLiteral("no_contact_selected")));
    org_label_->setText(QString());
    avatar_label_->setPixmap(make_avatar(QStringLiteral("?")));
    clear_layout(display_layout_);
    // Leaves form_ null, so the getters for edited data see no form while the placeholder is up.
    _clear_edit_form();
    display_layout_->addWidget(make_hint(text(QStringLiteral("select_contact_hint"))));
    edit_container_->hide();
    display_container_->show();
    _update_action_buttons();
    // Told last, once the pane shows what it says.
    _tell_edit_mode(was_editing);
}

void ContactDetailWidget::show_contact(const ContactPtr& contact, bool editing) {
    const bool was_editing = edit_mode_;
    // set_language passes current_contact_ itself, so contact may be a reference to this member;
    // resetting the member further down would empty both.
    current_contact_ = contact;
    edit_mode_ = editing;
    // Dropped even when the same contact is shown again, and before render_edit, which tells the
    // new form whether a photo is pending.
    _edited_photo_b64.reset();
    avatar_label_->setCursor(edit_mode_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    avatar_label_->setToolTip(!edit_mode_ ? QString()
                              : language_ == QLatin1String("de")
                                  ? QStringLiteral("Klicken oder Bild hineinziehen")
                                  : QStringLiteral("Click or drop image"));
    if (!contact) {
        // show_placeholder notes the mode on entry and compares it at the end. Without this step,
        // leaving the editor with a null contact and editing false would compare false with false,
        // and edit_mode_changed would not be emitted.
        edit_mode_ = was_editing;
        show_placeholder();
        return;
    }
    // avatar_title reads current_contact_, so it can only be asked after the assignment above.
    const QString title = avatar_title();
    header_->setText(title);
    org_label_->setText(contact->organization);
    const std::optional<QPixmap> photo = decode_photo(contact->photo_b64);
    // An undecodable or missing photo arrives as a null pixmap, and the disc is drawn from the
    // title.
    avatar_label_->setPixmap(make_avatar(title, photo.value_or(QPixmap())));
    if (edit_mode_) {
        render_edit(*contact);
    } else {
        render_display(*contact);
    }
    _update_action_buttons();
    _tell_edit_mode(was_editing);
}

// Rebuilds the rows from scratch. The edit form is closed as well, so a switch from editing to
// display leaves no form behind.
void ContactDetailWidget::render_display(const ContactRecord& contact) {
    clear_layout(display_layout_);
    _clear_edit_form();
    edit_container_->hide();
    display_container_->show();

    // Row and line are parentless until the layout takes them. They go in as a pair, so the layout
    // is empty at the end only if the card had nothing to show, which the hint below relies on.
    const auto add_row = [this](QWidget* row) {
        display_layout_->addWidget(row);
        display_layout_->addWidget(make_line());
    };
    for (const LabelValue& phone : contact.phones) {
        // A fax cannot take a call: its own title and no call button.
        if (case_fold(phone.label).contains(QLatin1String("fax"))) {
            add_row(new DetailRow(QStringLiteral("\u213B"), fax_title(phone.label), phone.value));
        } else {
            // The row gets the notifier known now; a later one reaches it through set_notifier.
            add_row(new PhoneDetailRow(translate_phone_label(phone.label, language_), phone.value, language_,
                                       notifier_));
        }
    }
    for (const LabelValue& email : contact.emails) {
        add_row(new DetailRow(QStringLiteral("\u2709"),
                              card_value_label(email.label, strings_, QStringLiteral("field_email")),
                              email.value));
    }
    for (const LabelValue& url : contact.urls) {
        add_row(new DetailRow(QStringLiteral("\u2301"),
                              card_value_label(url.label, strings_, QStringLiteral("field_url")), url.value));
    }
    for (const LabelValue& address : contact.addresses) {
        // Empty parts keep their place in the stored text; the card shows only the filled lines.
        QStringList lines = address.value.split(QLatin1Char('\n'));
        // "Main Street 1", an empty line and "Town" are shown as two lines.
        lines.removeIf([](const QString& line) { return trim_ws(line).isEmpty(); });
        // With nothing but blank lines the stored value is used as it is, so the address still
        // gets its row.
        const QString shown = lines.isEmpty() ? address.value : lines.join(QLatin1Char('\n'));
        add_row(new DetailRow(QStringLiteral("\u2302"), text(QStringLiteral("field_address")), shown));
    }
    if (!contact.birthday.isEmpty()) {
        add_row(new DetailRow(QStringLiteral("\u2605"), text(QStringLiteral("field_birthday")),
                              card_birthday_text(contact.birthday, language_)));
    }
    // Notes made only of white space count as none and get no row.
    const QString notes = trim_ws(contact.notes);
    if (!notes.isEmpty()) {
        add_row(new DetailRow(QStringLiteral("\u2630"), text(QStringLiteral("field_notes")), notes));
    }
    if (!contact.groups.isEmpty()) {
        add_row(new DetailRow(QStringLiteral("\u25CE"), text(QStringLiteral("field_groups")),
                              contact.groups.join(QStringLiteral(", "))));
    }
    if (display_layout_->count() == 0) {
        display_layout_->addWidget(make_hint(text(QStringLiteral("contact_no_details"))));
    }
}

void ContactDetailWidget::set_notifier(Notifier* notifier) {
    notifier_ = notifier;
    // Rows already shown take it too: the one they had may be gone.
    const auto rows = findChildren<PhoneDetailRow*>();
    // The search covers all descendants, so rows that clear_layout has hidden but the event loop
    // has not yet deleted get the new notifier too.
    for (PhoneDetailRow* row : rows)
        row->set_notifier(notifier);
}

void ContactDetailWidget::set_language(const QHash<QString, QString>& new_strings,
                                       const QString& new_language) {
    // Both must be in place before show_contact, which builds its texts from them.
    strings_ = new_strings;
    language_ = new_language;
    // A language switch while editing rebuilds the form but is no new display of the
    // contact: a photo the user picked stays pending.
    const std::optional<QString> pending = edit_mode_ ? _edited_photo_b64 : std::nullopt;
    // With no contact this ends in the placeholder, now in the new language.
    show_contact(current_contact_, edit_mode_);
    if (current_contact_ && pending) {
        // Only possible after show_contact, which cleared the pending photo; going through the
        // setter also tells the newly built form.
        _set_pending_photo(pending);
        _show_pending_photo();
    }
}

// The pending photo has three states: no value leaves the avatar alone, an empty string shows the
// initial disc in place of a photo, and any other text is decoded and shown.
void ContactDetailWidget::_show_pending_photo() {
    if (!_edited_photo_b64) {
        return;
    }
    const std::optional<QPixmap> photo =
        _edited_photo_b64->isEmpty() ? std::nullopt : decode_photo(*_edited_photo_b64);
    avatar_label_->setPixmap(make_avatar(avatar_title(), photo.value_or(QPixmap())));
}

void ContactDetailWidget::_on_avatar_clicked() {
    if (!edit_mode_ || !current_contact_) {
        return;
    }
    // A copy of the pointer, because current_contact_ may be replaced while the dialog is open.
    const ContactPtr editing = current_contact_;
    // The dialog runs a nested loop: a sync or a selection may re-show the pane meanwhile.
    // Its result belongs to this contact's open editor only.
    const QPointer<ContactDetailWidget> self(this);
    // A re-shown contact may be a new object for the same card, so an equal uid counts as well as
    // the same pointer. Empty uids are excluded, or two different contacts without one would pass
    // as the same. self is tested first, before any member is read.
    const auto still_editing = [self, editing] {
        return self && self->edit_mode_ && self->current_contact_ && self->form_ &&
               self->form_->widgets().open &&
               (self->current_contact_ == editing ||
                (!editing->uid.isEmpty() && self->current_contact_->uid == editing->uid));
    };
    const std::optional<QString> result =
        run_avatar_photo_dialog(this, language_, _edited_photo_b64, editing->photo_b64, still_editing);
    // The pane may have been destroyed during the dialog, so self is checked before a member is
    // touched. No result leaves an earlier pending photo in place.
    if (!self || !result) {
        return;
    }
    _set_pending_photo(*result);
    _show_pending_photo();
}

void ContactDetailWidget::_on_avatar_dropped(const QString& path) {
    if (!edit_mode_ || !current_contact_) {
        return;
    }
    const std::optional<DroppedPhoto> photo = photo_from_dropped_file(path);
    // A file that yields no photo changes nothing: the avatar and an earlier pending photo stay.
    if (!photo) {
        return;
    }
    _set_pending_photo(photo->photo_b64);
    avatar_label_->setPixmap(make_avatar(avatar_title(), photo->pixmap));
}

// Keeps the form's flag in step with the stored value. The test is for a value, not for content,
// so an empty string also counts as a pending change.
void ContactDetailWidget::_set_pending_photo(const std::optional<QString>& photo) {
    _edited_photo_b64 = photo;
    if (form_) {
        form_->set_photo_pending(photo.has_value());
    }
}

// The form is told to close before it is removed, because the widget outlives this call until the
// event loop deletes it. form_ is then nulled, so later calls go to the next form or to none.
void ContactDetailWidget::_clear_edit_form() {
    if (form_) {
        form_->close_form();
    }
    clear_layout(edit_layout_);
    form_ = nullptr;
}

void ContactDetailWidget::render_edit(const ContactRecord& contact) {
    clear_layout(display_layout_);
    _clear_edit_form();
    display_container_->hide();
    edit_container_->show();
    form_ = new ContactEditForm(strings_, language_, contact, available_groups_);
    // Matters when set_available_groups rebuilds the form while a photo is pending; coming from
    // show_contact the value has just been cleared.
    form_->set_photo_pending(_edited_photo_b64.has_value());
    connect(form_, &ContactEditForm::save_requested, this, &ContactDetailWidget::save_requested);
    connect(form_, &ContactEditForm::delete_requested, this, &ContactDetailWidget::delete_requested);
    // Cancel leaves as the same signal as the edit button. That button is disabled while editing,
    // so edit_requested in edit mode means leaving the editor.
    connect(form_, &ContactEditForm::cancel_requested, this, &ContactDetailWidget::edit_requested);
    edit_layout_->addWidget(form_, 1);
}

// Without a form this refers to a shared empty set, so callers need no null test. A reference to a
// real form's widgets must not be kept across a rebuild.
const EditFormWidgets& ContactDetailWidget::edit_form() const {
    static const EditFormWidgets none;
    return form_ ? form_->widgets() : none;
}

QStringList ContactDetailWidget::_selected_groups_from_editor() const {
    return form_ ? form_->_selected_groups_from_editor() : QStringList();
}

bool ContactDetailWidget::has_unsaved_changes() const {
    // A form that is no longer open reports no changes, even if it still exists.
    return edit_mode_ && form_ && form_->widgets().open && form_->has_changes();
}

ContactRecord ContactDetailWidget::get_edited_contact(const ContactRecord& source) const {
    if (!form_) {
        // A missing form is an error rather than an empty record, so a caller cannot mistake it
        // for a contact whose fields were all cleared.
        throw EditFormError(edit_form_closed_text(language_).toStdString());
    }
    // The edits are applied to the source the caller passes in, which need not be the contact
    // shown, together with the pending photo.
    return form_->get_edited_contact(source, _edited_photo_b64);
}

QString ContactDetailWidget::edited_fields_summary() const {
    if (!current_contact_ || !form_) {
        return QString();
    }
    return form_->edited_fields_summary(_edited_photo_b64);
}

void ContactDetailWidget::set_available_groups(const QStringList& group_names) {
    available_groups_ = group_names;
    if (current_contact_ && edit_mode_) {
        // Calls render_edit directly instead of show_contact, so the pending photo and its preview
        // survive and no mode change is reported. Outside the editor the names are only stored for
        // the next form.
        render_edit(*current_contact_);
    }
}

void ContactDetailWidget::_set_avatar_from_pixmap(const QPixmap& pix) {
    if (pix.isNull() || !current_contact_) {
        return;
    }
    // The scaled picture is both encoded and shown, so the preview matches what would be saved.
    const QPixmap scaled = scale_dropped_photo(pix);
    _set_pending_photo(encode_pixmap_to_b64(scaled));
    avatar_label_->setPixmap(make_avatar(avatar_title(), scaled));
}

}  // namespace quillon
