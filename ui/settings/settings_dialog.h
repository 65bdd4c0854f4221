#pragma once

// The settings window: the connection actions (credentials, synchronisation, full
// synchronisation, local backup), the UI language, the three window options and quitting.
// It keeps no data of its own; every action and option goes through its SettingsHost.
#include <QDialog>
#include <QSize>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace quillon {

class CheckOptionButton;
class SettingsHost;

// The dialog's own rules; the window's main sheet reaches it as well, being its parent's.
const QString& settings_dialog_style_sheet();

class SettingsDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsDialog)

  public:
    // Built complete, with host.host_widget() as parent. All texts, the option states and the
    // preselected language are taken from the host now and not refreshed while open.
    explicit SettingsDialog(SettingsHost& host);

  private:
    // Accepts the dialog, then runs action on a later turn of the event loop, after exec has
    // returned. The action must not refer to the dialog, which may be gone by then.
    void _run_window_action(std::function<void()> action);

    void _change_language();
    void _change_minimize_on_close(bool checked);
    void _change_disable_maximize_button(bool checked);
    void _change_background_blur(bool checked);
    void _quit_application();

    // 980 x 760, or less where the screen's free area is smaller.
    QSize _initial_size() const;
    QWidget* _build_connection_card();
    QWidget* _build_app_card();
    void _fill_language_combo();
    void _store_option(const QString& key, bool checked);
    // Text of key, or the German text when the host's table has no such key.
    QString _text_or(const QString& key, const QString& german) const;

    SettingsHost& host;
    // The host's language code at construction.
    const QString language;

    // Found by object name: SettingsLoginButton, SettingsSyncButton, SettingsForceSyncButton,
    // SettingsExportButton, SettingsLanguageCombo, DangerButton (quit). The option buttons and
    // the muted labels share the object name their look comes from (CheckOptionButton,
    // SettingsMuted) and are found in the dialog's order.
    QLabel* version_label = nullptr;
    QPushButton* login_button = nullptr;
    QPushButton* sync_button = nullptr;
    QPushButton* force_sync_button = nullptr;
    QPushButton* export_button = nullptr;
    QLabel* export_hint = nullptr;
    QComboBox* language_combo = nullptr;
    CheckOptionButton* minimize_on_close_check = nullptr;
    CheckOptionButton* disable_maximize_check = nullptr;
    CheckOptionButton* blur_check = nullptr;
    QPushButton* quit_app_button = nullptr;
};

}  // namespace quillon
