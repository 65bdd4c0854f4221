#pragma once

// The right-hand pane: a header (avatar, title, organisation, edit/save/delete) over
// either the read-only rows of a contact or the editor's form, or the empty state.
// It never talks to the server or the window: its buttons only emit signals.
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "model/contact_record.h"
#include "ui/detail/contact_edit_form.h"

class QFrame;
class QLabel;
class QLayout;
class QToolButton;
class QVBoxLayout;

namespace quillon {

class ClickableLabel;
class Notifier;

class ContactDetailWidget : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContactDetailWidget)

  public:
    // strings: the window's translation table; language: the UI language code.
    ContactDetailWidget(const QHash<QString, QString>& strings, const QString& language,
                        QWidget* parent = nullptr);

    // Shows a record read-only, or the editor when edit_mode; none gives the empty state.
    // Drops a pending photo change and rebuilds the pane from scratch.
    void show_contact(const ContactPtr& contact, bool edit_mode = false);
    // The empty state; it leaves edit mode (nothing is left to edit).
    void show_placeholder();
    // Takes the new table and code and shows the current state again in that language.
    void set_language(const QHash<QString, QString>& strings, const QString& language);
    // The message boxes of the rows (not owned; the dialer's warning). Null: plain boxes.
    void set_notifier(Notifier* notifier);
    // The groups the editor offers; an open editor is rebuilt (the pending photo stays).
    void set_available_groups(const QStringList& group_names);

    // The read-only rows and the editor's form; both empty both layouts first.
    void render_display(const ContactRecord& contact);
    void render_edit(const ContactRecord& contact);

    // Empties a layout: its widgets (also those of nested layouts) are deleted by the
    // event loop, never at once, since a button inside may still be delivering its click.
    static void clear_layout(QLayout* layout);
    // The 78 x 78 header picture: the photo covering the square, else the initial's disc.
    static QPixmap make_avatar(const QString& text, const QPixmap& pixmap = QPixmap());
    // A new 1-pixel separator line.
    static QFrame* make_line();

    // The edited contact: `source` (the record being edited) with the form's content,
    // and as raw_vcard the card to send: the stored card with exactly the user's
    // changes merged in. Throws EditFormError when no form is open any more; errors
    // of the vCard writer pass through. Changes nothing.
    ContactRecord get_edited_contact(const ContactRecord& source) const;
    // What the user typed into the fields they changed, one "title: old -> new" line
    // each, in the UI language; empty when nothing changed or no form is open.
    QString edited_fields_summary() const;
    // Whether the open form holds changes the user made (false when no form is open).
    bool has_unsaved_changes() const;
    // The open form's widgets (read-only view; the pointers go null as the form goes).
    const EditFormWidgets& edit_form() const;
    // The open form, null when none is open.
    ContactEditForm* form() const { return form_; }
    // The names of the ticked group boxes, in form order.
    QStringList _selected_groups_from_editor() const;

    // The avatar while editing: a click opens the crop dialog, a dropped file is taken whole.
    void _on_avatar_clicked();
    void _on_avatar_dropped(const QString& path);
    // A new photo for the open editor: stored as JPEG base64 and shown in the avatar.
    void _set_avatar_from_pixmap(const QPixmap& pix);
    // The pending photo change: none = unchanged, "" = removed, else the new JPEG as base64.
    const std::optional<QString>& edited_photo_b64() const { return _edited_photo_b64; }

    const QHash<QString, QString>& strings() const { return strings_; }
    const QString& language() const { return language_; }
    // The caller's record object, never a copy.
    const ContactPtr& current_contact() const { return current_contact_; }
    // The pane owns edit mode: it is on exactly while the form is shown.
    bool is_edit_mode() const { return edit_mode_; }

    const QStringList& available_groups() const { return available_groups_; }

  Q_SIGNALS:
    // From every path that enters or leaves edit mode, once per change.
    void edit_mode_changed(bool editing);
    void edit_requested();
    void save_requested();
    void delete_requested();

  private:
    QString text(const QString& key) const { return strings_.value(key, key); }
    QString avatar_title() const;
    // The title of a fax number's row: the fax label, with the place it names.
    QString fax_title(const QString& label) const;
    void _update_action_buttons();
    // Emits edit_mode_changed when the flag differs from was_editing.
    void _tell_edit_mode(bool was_editing);
    bool is_de() const { return language_ == QLatin1String("de"); }
    // Empties the edit layout and forgets the form.
    void _clear_edit_form();
    // Takes a pending photo change and tells the form.
    void _set_pending_photo(const std::optional<QString>& photo);
    // Redraws the avatar from the pending photo (when there is one).
    void _show_pending_photo();

    QHash<QString, QString> strings_;
    QString language_;
    Notifier* notifier_ = nullptr;
    ContactPtr current_contact_;
    bool edit_mode_ = false;
    QStringList available_groups_;

    ClickableLabel* avatar_label_ = nullptr;
    QLabel* header_ = nullptr;
    QLabel* org_label_ = nullptr;
    QWidget* contact_actions_ = nullptr;
    QToolButton* local_edit_btn_ = nullptr;
    QToolButton* local_save_btn_ = nullptr;
    QToolButton* local_delete_btn_ = nullptr;
    QWidget* display_container_ = nullptr;
    QVBoxLayout* display_layout_ = nullptr;
    QWidget* edit_container_ = nullptr;
    QVBoxLayout* edit_layout_ = nullptr;

    std::optional<QString> _edited_photo_b64;
    QPointer<ContactEditForm> form_;
};

}  // namespace quillon
