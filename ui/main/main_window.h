#pragma once

// The program's one main window: owner of the running program's state (settings,
// language and texts, address books and contacts, current group and contact, edit
// and synchronisation flags) and the frame into which the list, the detail view,
// the editor, synchronisation, photos and the settings dialog are built.
//
// The operations are grouped by the code that owns them: main_window.cpp (state,
// construction, layout, style, window behaviour, language), main_window_sync.cpp,
// main_window_list.cpp, main_window_editor.cpp, main_window_backup.cpp and
// main_window_settings.cpp.
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

#include "app_core/translator.h"
#include "model/contact_record.h"
#include "sync/credential_store.h"
#include "ui/settings/settings_host.h"

class QAction;
class QCloseEvent;
class QEvent;
class QLabel;
class QListWidgetItem;
class QLocalServer;
class QScrollArea;
class QSettings;
class QShortcut;
class QShowEvent;
class QSplitter;
class QToolBar;
class QToolButton;

namespace quillon {

class CardDAVClient;
class ContactDetailWidget;
class ContactListController;
class ContactSearchIndex;
class EditorWorkflow;
class ContactStore;
class SyncController;
class ListPanel;
class SearchBox;
class Notifier;

class MainWindow final : public QMainWindow, public SettingsHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

  public:
    // lang_code: the UI language; empty takes gui/language from the settings ("de" when absent).
    // settings_file: the INI file of the settings store; empty means SETTINGS_FILE().
    explicit MainWindow(const QString& lang_code = QStringLiteral("de"),
                        const QString& settings_file = QString());
    ~MainWindow() override;

    // The public operations are the ones the program entry, the settings dialog (through
    // SettingsHost) and the tests call; the work lives in the classes behind them.

    // --- settings dialog and its host (the host's other operations are below)
    void show_settings_dialog();
    void change_language(const QString& lang_code) override;
    // Text of key in strings, or key itself. Not named tr(): QObject::tr would win for literals.
    QString t(const QString& key) const override;
    bool setting_bool(const QString& key, bool default_value = false) const override;
    void apply_background_mode() override;
    void quit_application() override;
    // A failure that escaped an operation the settings dialog started: box and status bar.
    void report_error(const QString& message) override;
    QWidget* host_widget() override { return this; }
    QString language_code() const override { return current_lang_code_; }
    QList<QPair<QString, QString>> available_languages() const override;
    // Through the window's one settings store (which also keeps the [General] language
    // entry), synced at once so the value is in the file on return.
    void store_setting(const QString& key, const QVariant& value) override;

    // --- account and synchronisation (the work itself lives in SyncController)
    // Writes credentials.enc; throws (FileWriteError, user-readable text) on failure.
    void save_credentials(const QString& url, const QString& username, const QString& password);
    Credentials load_credentials() const;
    bool has_saved_credentials() const;
    // A new client from the stored credentials, or null when one is empty; never asks.
    // It trusts the origins of the address books held now (single-contact operations).
    std::unique_ptr<CardDAVClient> get_saved_client();
    // Asks for the account and saves it; a failed save is shown, never thrown.
    void login_dialog() override;
    // As get_saved_client, but opens the login dialog once when the account is incomplete.
    std::unique_ptr<CardDAVClient> get_client();
    void sync_contacts(bool automatic = false) override;
    void force_sync_contacts() override;
    // The controls' enabled states and texts for the controller's running flag.
    void _set_sync_running(bool running);
    SyncController& sync_controller() { return *sync_; }
    // The window's message boxes (plain text), shared (not owned) by the editor, the backup
    // and the detail pane's rows; tests put their own in.
    Notifier& notifier() { return *notifier_; }
    void set_notifier(std::unique_ptr<Notifier> notifier);

    // --- backup
    void export_contact_pictures() override;

    // --- groups and contact list
    void populate_groups();
    void on_group_item_changed(QListWidgetItem* current, QListWidgetItem* _previous);
    void refresh_contact_list();
    // The search text or the group changed: the records are the ones already shown.
    void on_filter_changed();
    void on_contact_item_clicked(QListWidgetItem* item);

    // --- editor
    void toggle_edit_mode();
    void save_current_contact();
    void new_contact();
    void delete_current_contact();
    // The editor's workflows (made on first use); tests inject message boxes and clients here.
    EditorWorkflow& editor();

    // --- cache
    void load_cache();

    // --- seams and read-only views for the program entry and tests
    // The program entry hands over the activation server; it lives as long as the window.
    void set_activation_server(QLocalServer* server) { _activation_server = server; }
    QSettings* settings() const { return settings_; }
    const TranslationTable& strings() const { return strings_; }
    const QString& language() const { return language_; }
    const QString& current_lang_code() const { return current_lang_code_; }
    const QString& current_group() const { return current_group_; }
    const ContactPtr& current_contact() const { return current_contact_; }
    const ContactStore& store() const { return *store_; }
    // Tests point the cache file elsewhere through it.
    ContactStore& store() { return *store_; }
    // Edit mode is the detail pane's: the window reads it, never keeps a copy.
    bool is_edit_mode() const;
    bool is_sync_running() const;
    bool is_force_quit() const { return _force_quit; }
    bool was_minimized() const { return _prev_window_minimized; }
    // Monotonic time of the latest start of a synchronisation; none before the first.
    std::optional<std::chrono::nanoseconds> last_sync_started_at() const;
    // How long closing waits for a running synchronisation worker.
    void set_sync_stop_timeout_ms(int ms) { _sync_stop_timeout_ms = ms; }

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // --- construction, layout, style and window behaviour
    void setup_ui();
    // One function per pane of setup_ui.
    QToolBar* build_toolbar();
    QAction* make_toolbar_action(const QString& object_name, const QString& symbol, const QString& text);
    QWidget* build_search_box();
    QWidget* build_group_pane();
    QWidget* build_list_pane();
    QWidget* build_detail_pane();
    void apply_dark_style();
    bool background_blur_enabled() const;
    void _apply_window_controls();
    void retranslate_ui();
    void restore_gui_state();

    // --- synchronisation
    void wire_sync();
    void _auto_sync_on_start();
    void _maybe_sync_after_resume();
    // The status of a taken-over result (the store's change has rebuilt the lists).
    void _on_sync_finished(int count, bool full, const QString& cache_error);
    void _on_sync_error(const QString& msg);
    // Drops the running worker's result and waits (bounded) for it to stop.
    void _stop_sync_worker();
    // The one client factory of the sync path and the editor: a client of the stored account
    // that trusts the origins of the books held now; null when the account is incomplete.
    // interactive: opens the login dialog once first when the account is incomplete.
    std::unique_ptr<CardDAVClient> make_client(bool interactive);

    // --- groups, list and editor
    QStringList _collect_selectable_groups() const;
    ContactList filter_contacts() const;
    // Fills the list and shows its selected record; with pane_may_stay, a pane that
    // already shows that record (or the empty state) is not built again.
    void _rebuild_contact_list(bool pane_may_stay);
    void on_contact_item_changed(QListWidgetItem* current, QListWidgetItem* previous);
    // The store changed: groups and list rebuilt once, and the contact shown before found
    // again (also where the filter hides its row).
    void on_contacts_changed();
    // Asks before a row, the search text, a group, the language or a full synchronisation
    // closes a form that holds changes; false when the user keeps editing.
    bool _editor_may_close();

    QSettings* settings_ = nullptr;
    QString language_;
    QString current_lang_code_;
    TranslationTable strings_;
    // Owner of the address books and the flat contact list.
    ContactStore* store_ = nullptr;
    // Owner of the synchronisation: worker, running flag, start times, held results, journal.
    SyncController* sync_ = nullptr;
    // The editor's workflows, a child object made by editor().
    EditorWorkflow* editor_ = nullptr;
    QString current_group_;
    ContactPtr current_contact_;
    // The row the user was just kept from moving to: its click that follows is no new request.
    const QListWidgetItem* kept_from_item_ = nullptr;
    bool _force_quit = false;
    QShortcut* quit_shortcut_ = nullptr;
    bool _prev_window_minimized = false;

    // How long closing waits for a running worker before leaving it to end on its own.
    int _sync_stop_timeout_ms = 5000;
    std::unique_ptr<Notifier> notifier_;
    // Stored by the program entry; lives as long as the window.
    QLocalServer* _activation_server = nullptr;

    // --- widgets made by setup_ui
    QAction* action_login_ = nullptr;
    QAction* action_sync_ = nullptr;
    QAction* action_force_sync_ = nullptr;
    QAction* action_export_pictures_ = nullptr;
    QAction* action_new_ = nullptr;
    QAction* action_delete_ = nullptr;
    QAction* action_edit_ = nullptr;
    QAction* action_save_ = nullptr;
    SearchBox* search_box_ = nullptr;
    QToolButton* settings_button_ = nullptr;
    QToolButton* quick_sync_button_ = nullptr;
    QWidget* blur_root_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QLabel* left_title_ = nullptr;
    ListPanel* group_list_ = nullptr;
    ListPanel* contact_list_ = nullptr;
    QLabel* contact_count_label_ = nullptr;
    ContactDetailWidget* detail_widget_ = nullptr;
    QScrollArea* detail_scroll_ = nullptr;
    // The filter's folded texts, kept between keystrokes; and the rows of contact_list_.
    std::unique_ptr<ContactSearchIndex> search_index_;
    std::unique_ptr<ContactListController> contact_rows_;
};

// The window title: the window_title text, " - V." and the version.
QString main_window_title(const QString& window_title_text);

}  // namespace quillon
