#pragma once

// What the settings dialog needs of the window that opens it. MainWindow implements it;
// the tests give a fake, so this library never links the window's.
//
// The names and signatures are the window's own operations, so the window's existing
// members become the overrides.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class QWidget;

namespace quillon {

class SettingsHost {
  public:
    virtual ~SettingsHost() = default;

    // The window itself: the dialog's parent (so the window's style sheet reaches it) and
    // the context of the actions deferred past the dialog's end, which must outlive it.
    virtual QWidget* host_widget() = 0;

    // Text of a translation key in the window's current table, or the key itself when missing.
    virtual QString t(const QString& key) const = 0;
    // The window's current UI language code.
    virtual QString language_code() const = 0;
    // The languages to offer: (code, display name) pairs in display order.
    virtual QList<QPair<QString, QString>> available_languages() const = 0;

    // Reads a flag from the window's settings store (text values "yes", "true", "1", "on").
    virtual bool setting_bool(const QString& key, bool default_value) const = 0;
    // Stores one value through the window's one settings writer; it is in the file on return.
    virtual void store_setting(const QString& key, const QVariant& value) = 0;

    // The window's operations that the dialog starts.
    virtual void apply_background_mode() = 0;
    virtual void change_language(const QString& lang_code) = 0;
    virtual void login_dialog() = 0;
    virtual void sync_contacts(bool automatic) = 0;
    virtual void force_sync_contacts() = 0;
    virtual void export_contact_pictures() = 0;
    virtual void quit_application() = 0;
    // An error one of these operations let escape (its text): shown in a box and the status bar.
    virtual void report_error(const QString& message) = 0;

  protected:
    SettingsHost() = default;
    SettingsHost(const SettingsHost&) = default;
    SettingsHost& operator=(const SettingsHost&) = default;
};

}  // namespace quillon
