#pragma once

// The right-hand pane: a header (avatar, title, organisation, edit/save/delete) over
// either the read-only rows of a contact or the editor's form, or the empty state.
// It never talks to the server or the window: its buttons only emit signals.
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "model/contact_record.h"

class QFrame;
class QLabel;
class QLayout;
class QToolButton;
class QVBoxLayout;

namespace quillon {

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
    void show_placeholder();
    // Takes the new table and code and shows the current state again in that language.
    void set_language(const QHash<QString, QString>& strings, const QString& language);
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

    // A new photo for the open editor: stored as JPEG base64 and shown in the avatar.
    void _set_avatar_from_pixmap(const QPixmap& pix);
    // The pending photo change: none = unchanged, "" = removed, else the new JPEG as base64.
    const std::optional<QString>& edited_photo_b64() const { return _edited_photo_b64; }

    const QHash<QString, QString>& strings() const { return strings_; }
    const QString& language() const { return language_; }
    // The caller's record object, never a copy.
    const ContactPtr& current_contact() const { return current_contact_; }
    bool is_edit_mode() const { return edit_mode_; }

    // TEMPORARY (eflow, until the editor form lands): begin
    // The edited record assembled from the form; throws with a user-visible text when no form is shown.
    ContactRecord get_edited_contact(const ContactRecord& source) const;
    // Plain-text summary of the fields the form changed.
    QString edited_fields_summary() const;
    // TEMPORARY (eflow, until the editor form lands): end
    const QStringList& available_groups() const { return available_groups_; }

  Q_SIGNALS:
    void edit_requested();
    void save_requested();
    void delete_requested();

  private:
    QString text(const QString& key) const { return strings_.value(key, key); }
    QString avatar_title() const;
    void _update_action_buttons();

    QHash<QString, QString> strings_;
    QString language_;
    ContactPtr current_contact_;
    bool edit_mode_ = false;
    QStringList available_groups_;

    QLabel* avatar_label_ = nullptr;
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
};

}  // namespace quillon
