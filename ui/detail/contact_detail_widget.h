#pragma once

// Placeholder until the detail view lands: the frame of the contact card with
// its real signals, object names and entry points, a plain read-only card and a
// drawn initial instead of the photo; no editor.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "model/contact_record.h"

class QLabel;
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

    // Shows a record (the placeholder for none), read-only unless edit_mode.
    void show_contact(const ContactPtr& contact, bool edit_mode = false);
    void show_placeholder();
    // Takes the new table and code and shows the current contact again.
    void set_language(const QHash<QString, QString>& strings, const QString& language);
    void set_available_groups(const QStringList& group_names);

    const QHash<QString, QString>& strings() const { return strings_; }
    const QString& language() const { return language_; }
    const ContactPtr& current_contact() const { return current_contact_; }
    bool is_edit_mode() const { return edit_mode_; }

  Q_SIGNALS:
    void edit_requested();
    void save_requested();
    void delete_requested();

  private:
    QString text(const QString& key) const { return strings_.value(key, key); }
    void _update_action_buttons();
    void clear_display();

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
};

}  // namespace quillon
