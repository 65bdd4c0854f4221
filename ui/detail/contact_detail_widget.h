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

    QHash<QString, QString> strings;
    QString language;
    ContactPtr current_contact;
    bool edit_mode = false;
    QStringList available_groups;

    QLabel* avatar_label = nullptr;
    QLabel* header = nullptr;
    QLabel* org_label = nullptr;
    QWidget* contact_actions = nullptr;
    QToolButton* local_edit_btn = nullptr;
    QToolButton* local_save_btn = nullptr;
    QToolButton* local_delete_btn = nullptr;
    QWidget* display_container = nullptr;

  Q_SIGNALS:
    void edit_requested();
    void save_requested();
    void delete_requested();

  private:
    QString text(const QString& key) const { return strings.value(key, key); }
    void _update_action_buttons();
    void clear_display();

    QVBoxLayout* display_layout_ = nullptr;
};

}  // namespace quillon
