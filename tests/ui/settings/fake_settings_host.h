#pragma once

// A stand-in for the main window behind the settings dialog: a real QSettings INI store
// written the way the window writes it (options and the [General] language entry through
// the one store), a plain widget as the dialog's parent, and a record of every call.
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QWidget>

#include <stdexcept>

#include "app_core/translator.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/settings_host.h"

namespace quillon::test {

class FakeSettingsHost final : public SettingsHost {
  public:
    FakeSettingsHost(const QString& ini_path, const QString& lang_code)
        : settings(ini_path, QSettings::IniFormat), lang(lang_code), translator_(lang_code) {}

    QWidget* host_widget() override { return &window; }
    QString t(const QString& key) const override {
        return missing_keys.contains(key) ? key : translator_.get(key);
    }
    QString language_code() const override { return lang; }
    QList<QPair<QString, QString>> available_languages() const override { return languages; }

    bool setting_bool(const QString& key, bool default_value) const override {
        const QVariant value = settings.value(key, default_value);
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        if (!value.isValid() || value.isNull())
            return default_value;
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("yes") || text == QLatin1String("true") || text == QLatin1String("1") ||
               text == QLatin1String("on");
    }
    void store_setting(const QString& key, const QVariant& value) override {
        settings.setValue(key, value);
        settings.sync();
    }

    void apply_background_mode() override {
        record(QStringLiteral("apply_background_mode"));
        blur_at_apply << setting_bool(QStringLiteral("gui/background_blur"), false);
    }
    void change_language(const QString& lang_code) override {
        record(QStringLiteral("change_language ") + lang_code);
        if (lang_code.isEmpty() || lang_code == lang)
            return;
        lang = lang_code;
        translator_.load_language(lang_code);
        // As the window does: gui/language and the group-less key (it lands in [General]).
        settings.setValue(QStringLiteral("gui/language"), lang_code);
        settings.setValue(QStringLiteral("language"), lang_code);
        settings.sync();
    }
    void login_dialog() override { record(QStringLiteral("login_dialog")); }
    void sync_contacts(bool automatic) override {
        record(automatic ? QStringLiteral("sync_contacts automatic") : QStringLiteral("sync_contacts"));
    }
    void force_sync_contacts() override { record(QStringLiteral("force_sync_contacts")); }
    void export_contact_pictures() override { record(QStringLiteral("export_contact_pictures")); }
    void quit_application() override { record(QStringLiteral("quit_application")); }
    void report_error(const QString& message) override { record(QStringLiteral("report_error ") + message); }

    // Each call, and whether the watched dialog was on screen when it came.
    QStringList calls;
    QList<bool> dialog_visible_at_call;
    QList<bool> blur_at_apply;
    QPointer<SettingsDialog> watched;
    // The call that throws once it is recorded: a std::runtime_error with failure_text, or
    // (failure_text empty) something that is no std::exception.
    QString failing_call;
    QString failure_text;
    // Keys looked up as if the table did not hold them.
    QStringList missing_keys;

    QWidget window;
    QSettings settings;
    QString lang;
    QList<QPair<QString, QString>> languages = {{QStringLiteral("de"), QStringLiteral("Deutsch")},
                                                {QStringLiteral("en"), QStringLiteral("English")}};

  private:
    void record(const QString& call) {
        calls << call;
        dialog_visible_at_call << (watched && watched->isVisible());
        if (call != failing_call)
            return;
        if (failure_text.isEmpty())
            throw 42;
        throw std::runtime_error(failure_text.toStdString());
    }
    Translator translator_;
};

}  // namespace quillon::test
