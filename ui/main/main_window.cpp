/*
 * Builds the contact manager's main window and ties its tool bar, three panes, settings, language
 * and blur mode together. The constructor settles the language first, then creates the widgets,
 * restores their saved layout, loads the cache and fills the lists; after that the store's changed
 * signal keeps them current. Edit, save and delete arrive at the same slots from the actions and
 * from the detail pane. Layout and language go through one QSettings object, which closeEvent
 * flushes and the next start reads. strings_, language_ and current_group_ are shared state that a
 * language change has to update before the lists are rebuilt.
 */
#include "ui/main/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_core/constants.h"
#include "app_core/paths.h"
#include "app_core/windows_shell.h"
#include "carddav/client_texts.h"
#include "sync/contact_store.h"
#include "sync/sync_controller.h"
#include "ui/common/notifier.h"
#include "ui/common/painted_icons.h"
#include "ui/common/palette.h"
#include "ui/common/style_sheet.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/contact_filter.h"
#include "ui/main/contact_list_controller.h"
#include "ui/main/group_collection.h"
#include "ui/main/group_panel.h"
#include "ui/main/list_panel.h"
#include "ui/main/search_box.h"

namespace quillon {

namespace {

// Dynamic property that carries the blur mode on the window, where style sheet rules can select on
// it.
const char* const BLUR_PROPERTY = "contactBlur";

// The fixed tooltip of the clear button; it is not part of the translation table.
QString clear_filter_tooltip(const QString& language) {
    return language == QLatin1String("de") ? QStringLiteral("Filter l\u00f6schen")
                                           : QStringLiteral("Clear filter");
}

}  // namespace

QString main_window_title(const QString& window_title_text) {
    return window_title_text + QStringLiteral(" - V.") + APP_VERSION;
}

// The order of the steps matters: strings_ must be loaded before setup_ui takes its labels from
// it, and the widgets must exist before styling, restore_gui_state and the filling of the lists
// reach them.
MainWindow::MainWindow(const QString& lang_code, const QString& settings_file) : QMainWindow(nullptr) {
    // The window itself is always translucent; its opaque surfaces come from the style sheet.
    setAttribute(Qt::WA_TranslucentBackground, true);
    setProperty(BLUR_PROPERTY, false);

    // The window is the parent of both, so Qt deletes them with it. The controller works on the
    // store by reference, so the store comes first.
    store_ = new ContactStore(this);
    sync_ = new SyncController(*store_, this);
    notifier_ = std::make_unique<MessageBoxNotifier>();
    settings_ =
        new QSettings(settings_file.isEmpty() ? SETTINGS_FILE() : settings_file, QSettings::IniFormat, this);
    // An explicit code wins over the saved gui/language, and German is used when neither is set.
    if (!lang_code.isEmpty()) {
        language_ = lang_code;
    } else {
        language_ = settings_->value(QStringLiteral("gui/language")).toString();
        if (language_.isEmpty())
            language_ = QStringLiteral("de");
    }
    current_lang_code_ = language_;
    translator().load_language(language_);
    set_client_language(language_);
    strings_ = translator().translations();
    wire_sync();

    // The all-contacts text doubles as the name of the current group; rebuild_group_panel finds
    // row 0 by comparing names with it.
    current_group_ = strings_.value(QStringLiteral("all_contacts"), QStringLiteral("All Contacts"));
    setWindowTitle(strings_.value(QStringLiteral("window_title"), QStringLiteral("Quillon")));
    resize(1460, 860);
    _apply_window_controls();

    // Ctrl+Q ends the program even when closing is set to minimise.
    quit_shortcut_ = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this);
    quit_shortcut_->setObjectName(QStringLiteral("QuitShortcut"));
    connect(quit_shortcut_, &QShortcut::activated, this, &MainWindow::quit_application);

    setup_ui();
    setWindowTitle(main_window_title(t(QStringLiteral("window_title"))));
    apply_dark_style();
    apply_background_mode();
    restore_gui_state();
    load_cache();
    populate_groups();
    refresh_contact_list();
    // From here on the lists follow the store (the start-up status above stays as it was).
    connect(store_, &ContactStore::changed, this, &MainWindow::on_contacts_changed);
    _prev_window_minimized = false;
    // The first sync waits for the event loop and the delay, so it does not hold up the
    // construction.
    QTimer::singleShot(AUTO_SYNC_ON_START_DELAY_MS, this, &MainWindow::_auto_sync_on_start);
}

bool MainWindow::is_edit_mode() const {
    // Can be asked before setup_ui has made the detail pane; the answer is then false.
    return detail_widget_ != nullptr && detail_widget_->is_edit_mode();
}

MainWindow::~MainWindow() {
    // No result may reach a window that is going away.
    _stop_sync_worker();
}

// A missing key comes back as itself, so the gap shows on screen; strings_.value(key) without a
// default gives an empty text instead.
QString MainWindow::t(const QString& key) const {
    return strings_.value(key, key);
}

void MainWindow::setup_ui() {
    addToolBar(build_toolbar());

    auto* root = new QWidget();
    blur_root_ = root;
    root->setObjectName(QStringLiteral("BlurRoot"));
    auto* wrap = new QHBoxLayout(root);
    wrap->setContentsMargins(0, 0, 0, 0);

    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->setObjectName(QStringLiteral("MainSplitter"));
    splitter_->setHandleWidth(12);
    wrap->addWidget(splitter_);
    // The pane order is part of the saved layout: the sizes below and the stored gui/splitter
    // state are matched to the panes by position.
    splitter_->addWidget(build_group_pane());
    splitter_->addWidget(build_list_pane());
    splitter_->addWidget(build_detail_pane());
    splitter_->setSizes({270, 560, 820});

    setCentralWidget(root);
    statusBar()->showMessage(strings_.value(QStringLiteral("ready")));
    setMenuBar(nullptr);
}

// The window is the parent, so an action lives as long as the window whether or not a tool bar
// shows it. The caller connects the signal.
QAction* MainWindow::make_toolbar_action(const QString& object_name, const QString& symbol,
                                         const QString& text) {
    auto* action = new QAction(make_toolbar_icon(symbol), text, this);
    action->setObjectName(object_name);
    action->setToolTip(text);
    return action;
}

// action_new_ goes on the bar as an action; the search box, settings and quick sync follow as
// widgets. The other actions are made and connected in this method without being placed on the
// bar.
QToolBar* MainWindow::build_toolbar() {
    auto* toolbar = new QToolBar(this);
    // saveState() can only record (and restoreState() find) a tool bar that has a name.
    toolbar->setObjectName(QStringLiteral("MainToolBar"));
    toolbar->setMovable(false);
    toolbar->setIconSize(QSize(24, 24));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The tool bar holds every command: no context menu may offer to hide it.
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->toggleViewAction()->setVisible(false);
    toolbar->toggleViewAction()->setEnabled(false);

    // triggered(bool) carries the check state; no receiver takes it.
    action_login_ = make_toolbar_action(QStringLiteral("LoginAction"), QStringLiteral("\U0001F510"),
                                        strings_.value(QStringLiteral("toolbar_login")));
    connect(action_login_, &QAction::triggered, this, [this] { login_dialog(); });
    action_sync_ = make_toolbar_action(QStringLiteral("SyncAction"), QStringLiteral("\U0001F504"),
                                       strings_.value(QStringLiteral("toolbar_sync")));
    connect(action_sync_, &QAction::triggered, this, [this] { sync_contacts(); });
    action_force_sync_ = make_toolbar_action(QStringLiteral("ForceSyncAction"), QStringLiteral("\u26A1"),
                                             strings_.value(QStringLiteral("toolbar_force_sync")));
    connect(action_force_sync_, &QAction::triggered, this, [this] { force_sync_contacts(); });
    action_export_pictures_ =
        make_toolbar_action(QStringLiteral("ExportPicturesAction"), QStringLiteral("\U0001F5BC"),
                            t(QStringLiteral("settings_export_pictures")));
    connect(action_export_pictures_, &QAction::triggered, this, [this] { export_contact_pictures(); });
    action_new_ = make_toolbar_action(QStringLiteral("NewAction"), QStringLiteral("\u2795"),
                                      strings_.value(QStringLiteral("toolbar_new")));
    connect(action_new_, &QAction::triggered, this, [this] { new_contact(); });
    toolbar->addAction(action_new_);
    action_delete_ = make_toolbar_action(QStringLiteral("DeleteAction"), QStringLiteral("\U0001F5D1"),
                                         strings_.value(QStringLiteral("toolbar_delete")));
    connect(action_delete_, &QAction::triggered, this, [this] { delete_current_contact(); });
    action_edit_ = make_toolbar_action(QStringLiteral("EditAction"), QStringLiteral("\u270F"),
                                       strings_.value(QStringLiteral("toolbar_edit")));
    connect(action_edit_, &QAction::triggered, this, [this] { toggle_edit_mode(); });
    action_save_ = make_toolbar_action(QStringLiteral("SaveAction"), QStringLiteral("\U0001F4BE"),
                                       strings_.value(QStringLiteral("toolbar_save")));
    connect(action_save_, &QAction::triggered, this, [this] { save_current_contact(); });

    toolbar->addSeparator();
    toolbar->addWidget(build_search_box());
    toolbar->addSeparator();

    settings_button_ = new QToolButton();
    settings_button_->setObjectName(QStringLiteral("SettingsButton"));
    settings_button_->setText(t(QStringLiteral("menu_settings")));
    settings_button_->setToolTip(t(QStringLiteral("settings_dialog_title")));
    settings_button_->setIcon(make_gear_icon());
    settings_button_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(settings_button_, &QToolButton::clicked, this, [this] { show_settings_dialog(); });
    toolbar->addWidget(settings_button_);

    quick_sync_button_ = new QToolButton();
    quick_sync_button_->setObjectName(QStringLiteral("QuickSyncButton"));
    quick_sync_button_->setText(t(QStringLiteral("toolbar_sync")));
    quick_sync_button_->setToolTip(t(QStringLiteral("toolbar_sync")));
    quick_sync_button_->setIcon(make_toolbar_icon(QStringLiteral("\U0001F504")));
    quick_sync_button_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Runs the same sync_contacts as action_sync_, so a change to that command reaches both.
    connect(quick_sync_button_, &QToolButton::clicked, this, [this] { sync_contacts(); });
    toolbar->addWidget(quick_sync_button_);
    return toolbar;
}

// The guard is a callback because whether a form is open, and may close, has to be asked at the
// moment of the change.
QWidget* MainWindow::build_search_box() {
    search_box_ = new SearchBox();
    search_box_->set_texts(strings_.value(QStringLiteral("search_placeholder")),
                           clear_filter_tooltip(language_));
    // Typing or clearing closes an open form only when the user lets it.
    search_box_->set_change_guard([this] { return _editor_may_close(); });
    connect(search_box_, &SearchBox::filter_changed, this, &MainWindow::on_filter_changed);
    return search_box_;
}

QWidget* MainWindow::build_group_pane() {
    auto* left_panel = new QWidget();
    left_panel->setObjectName(QStringLiteral("ContactsSidePanel"));
    auto* left_layout = new QVBoxLayout(left_panel);
    left_layout->setContentsMargins(14, 14, 14, 14);
    left_layout->setSpacing(10);
    left_title_ = new QLabel(strings_.value(QStringLiteral("groups_title")));
    left_title_->setObjectName(QStringLiteral("GroupsTitle"));
    left_title_->setStyleSheet(
        palette::sheet(QStringLiteral("font-size:17px; font-weight:700; color:@text;")));
    left_layout->addWidget(left_title_);
    group_list_ = new ListPanel();
    group_list_->setObjectName(QStringLiteral("GroupList"));
    // Follows the user's choice by mouse or keyboard; rebuild_group_panel blocks the signal while
    // it refills the list.
    connect(group_list_, &QListWidget::currentItemChanged, this, &MainWindow::on_group_item_changed);
    left_layout->addWidget(group_list_);
    return left_panel;
}

QWidget* MainWindow::build_list_pane() {
    auto* middle_panel = new QWidget();
    middle_panel->setObjectName(QStringLiteral("ContactsMidPanel"));
    auto* middle_layout = new QVBoxLayout(middle_panel);
    middle_layout->setContentsMargins(14, 14, 14, 14);
    middle_layout->setSpacing(10);
    contact_list_ = new ListPanel();
    contact_list_->setObjectName(QStringLiteral("ContactList"));
    contact_list_->setIconSize(QSize(40, 40));
    contact_list_->setTextElideMode(Qt::ElideNone);
    // Both signals are needed: clicking the row that is already current changes nothing and so
    // emits itemClicked alone.
    connect(contact_list_, &QListWidget::currentItemChanged, this, &MainWindow::on_contact_item_changed);
    connect(contact_list_, &QListWidget::itemClicked, this, &MainWindow::on_contact_item_clicked);
    middle_layout->addWidget(contact_list_);
    contact_count_label_ = new QLabel();
    contact_count_label_->setObjectName(QStringLiteral("ContactCountLabel"));
    contact_count_label_->setAlignment(Qt::AlignCenter);
    contact_count_label_->setStyleSheet(
        palette::sheet(QStringLiteral("color:@text_muted; font-size:13px; padding:6px 0px;")));
    middle_layout->addWidget(contact_count_label_);
    // The controller is given the list and the label, so both have to exist by now.
    contact_rows_ = std::make_unique<ContactListController>(contact_list_, contact_count_label_);
    search_index_ = std::make_unique<ContactSearchIndex>();
    return middle_panel;
}

QWidget* MainWindow::build_detail_pane() {
    detail_widget_ = new ContactDetailWidget(strings_, language_);
    detail_widget_->setObjectName(QStringLiteral("ContactsDetail"));
    detail_widget_->set_notifier(notifier_.get());
    // The pane's requests end in the same slots as action_edit_, action_save_ and action_delete_.
    connect(detail_widget_, &ContactDetailWidget::edit_requested, this, &MainWindow::toggle_edit_mode);
    connect(detail_widget_, &ContactDetailWidget::save_requested, this, &MainWindow::save_current_contact);
    connect(detail_widget_, &ContactDetailWidget::delete_requested, this,
            &MainWindow::delete_current_contact);
    // A result arriving while the form is open waits until the pane leaves edit mode.
    connect(detail_widget_, &ContactDetailWidget::edit_mode_changed, sync_, &SyncController::set_editor_open);
    detail_scroll_ = new QScrollArea();
    detail_scroll_->setObjectName(QStringLiteral("ContactsDetailScroll"));
    // The scroll area takes ownership of the pane. Being resizable, it lets the pane follow the
    // viewport's width, which is what makes going without a horizontal scroll bar workable.
    detail_scroll_->setWidget(detail_widget_);
    detail_scroll_->setWidgetResizable(true);
    detail_scroll_->setFrameShape(QFrame::NoFrame);
    detail_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail_scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return detail_scroll_;
}

void MainWindow::apply_dark_style() {
    setStyleSheet(main_style_sheet());
}

// An INI file gives values back as text, while a value set in this run can still be a bool, so
// both forms are read. " On " is trimmed and lowered to "on" and counts as true; text outside the
// list, such as "2" or "off", is false even when the default is true.
bool MainWindow::setting_bool(const QString& key, bool default_value) const {
    const QVariant value = settings_->value(key, default_value);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (!value.isValid() || value.isNull())
        return default_value;
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("yes") || text == QLatin1String("true") || text == QLatin1String("1") ||
           text == QLatin1String("on");
}

bool MainWindow::background_blur_enabled() const {
    return setting_bool(QStringLiteral("gui/background_blur"), false);
}

// Brings the window in line with gui/background_blur, in either direction. The property has to be
// set before the polishing below, because Qt does not re-evaluate style sheet rules by itself when
// a dynamic property changes.
void MainWindow::apply_background_mode() {
    const bool enabled = background_blur_enabled();
    setProperty(BLUR_PROPERTY, enabled);
    if (blur_root_) {
        blur_root_->setAttribute(Qt::WA_TranslucentBackground, enabled);
        // Scoped to BlurRoot itself: a sheet without a selector would reach every descendant and,
        // being nearer than the window's sheet, take the colours of the panes, lists, fields and
        // the detail view's buttons away.
        blur_root_->setStyleSheet(
            enabled ? palette::sheet(u"QWidget#BlurRoot { background: rgba(@window.rgb, 55); }") : QString());
    }
    if (QStyle* window_style = style()) {
        window_style->unpolish(this);
        window_style->polish(this);
        // Polishing the window alone leaves its tool bar, panes, lists and status bar
        // with the rules of the old mode; every descendant has to be evaluated again.
        const auto children = findChildren<QWidget*>();
        for (QWidget* child : children) {
            QStyle* child_style = child->style();
            child_style->unpolish(child);
            child_style->polish(child);
            child->update();
        }
    }
    // The platform blur is an extra (it reports failure, never throws); the style part stands alone.
    set_windows_live_transparency(static_cast<quintptr>(winId()), enabled);
    setWindowOpacity(1.0);
    update();
}

// The mode is applied once more after the show has been handled: the zero timer defers it to the
// event loop, when the native window is up. The property is set at once so that it holds the right
// value until then.
void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    setProperty(BLUR_PROPERTY, background_blur_enabled());
    QTimer::singleShot(0, this, &MainWindow::apply_background_mode);
}

// The constructor calls this before the window is shown. On a visible window setWindowFlag hides
// it until the next show(), so a later caller has to show it again.
void MainWindow::_apply_window_controls() {
    const bool maximize_enabled = !setting_bool(QStringLiteral("gui/disable_maximize_button"), false);
    if (!maximize_enabled && (windowState() & Qt::WindowMaximized)) {
        // Only the state changes: the window is still being built and must not be shown yet.
        setWindowState(windowState() & ~Qt::WindowMaximized);
    }
    setWindowFlag(Qt::WindowMaximizeButtonHint, maximize_enabled);
}

// Acts on the step from minimised to not minimised. Minimising sets the flag; the restore finds it
// set, acts once and clears it. Going from normal to maximised finds it false and triggers
// nothing.
void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool now_min = windowState().testFlag(Qt::WindowMinimized);
    if (_prev_window_minimized && !now_min) {
        // A state change may come before build_search_box has run.
        if (search_box_)
            search_box_->pulse_notice();
        _maybe_sync_after_resume();
    }
    _prev_window_minimized = now_min;
}

// The layout is saved before the minimise decision, so it is kept in both cases. With
// gui/minimize_on_close on, the close is refused, the window minimised and the sync worker left
// alone; _force_quit bypasses that.
void MainWindow::closeEvent(QCloseEvent* event) {
    settings_->setValue(QStringLiteral("gui/geometry"), saveGeometry());
    settings_->setValue(QStringLiteral("gui/windowState"), saveState());
    settings_->setValue(QStringLiteral("gui/splitter"), splitter_->saveState());
    settings_->setValue(QStringLiteral("gui/language"), language_);
    // Written out now rather than when the settings object is destroyed, so the file is up to date
    // even if the process is ended while minimised.
    settings_->sync();
    if (setting_bool(QStringLiteral("gui/minimize_on_close"), false) && !_force_quit) {
        event->ignore();
        showMinimized();
        return;
    }
    // Stopped before the base class handles the close; the destructor repeats the call for a
    // window destroyed without being closed.
    _stop_sync_worker();
    QMainWindow::closeEvent(event);
}

// Needs the finished widgets: restoreState finds tool bars by object name, and the splitter state
// applies to panes already added. Missing or empty values are passed over, which leaves the sizes
// set during construction.
void MainWindow::restore_gui_state() {
    const QVariant geometry = settings_->value(QStringLiteral("gui/geometry"));
    if (geometry.isValid() && !geometry.toByteArray().isEmpty())
        restoreGeometry(geometry.toByteArray());
    const QVariant state = settings_->value(QStringLiteral("gui/windowState"));
    if (state.isValid() && !state.toByteArray().isEmpty())
        restoreState(state.toByteArray());
    // An older run could hide the tool bar and save that; it holds every command, so it comes back.
    const auto toolbars = findChildren<QToolBar*>();
    for (QToolBar* toolbar : toolbars)
        toolbar->setVisible(true);
    // A value of another type is ignored and the default pane widths stay.
    const QVariant splitter_state = settings_->value(QStringLiteral("gui/splitter"));
    if (splitter_state.typeId() == QMetaType::QByteArray && !splitter_state.toByteArray().isEmpty())
        splitter_->restoreState(splitter_state.toByteArray());
}

// The flag is set before close(), because closeEvent reads it to decide between ending and
// minimising.
void MainWindow::quit_application() {
    _force_quit = true;
    close();
}

// An empty or unchanged code does nothing. The editor is asked before the first change, so a
// refusal leaves the old language fully in place. The texts are loaded and the store told before
// retranslate_ui, which reads strings_ and refreshes the lists.
void MainWindow::change_language(const QString& lang_code) {
    if (lang_code.isEmpty() || lang_code == current_lang_code_)
        return;
    // The re-translation shows the contact again read-only.
    if (!_editor_may_close())
        return;
    current_lang_code_ = lang_code;
    language_ = lang_code;
    translator().load_language(lang_code);
    set_client_language(lang_code);
    strings_ = translator().translations();
    install_qt_translations(lang_code);
    settings_->setValue(QStringLiteral("gui/language"), lang_code);
    // [General] language is read first at the next start. Written through the one settings
    // store (a group-less key lands in [General]), so every other key of the file is kept and
    // no second writer can put stale values back.
    settings_->setValue(QStringLiteral("language"), lang_code);
    settings_->sync();
    store_->set_language(language_);
    retranslate_ui();
}

// Sets again the translated texts that setup_ui gave the widgets; a new translated widget needs a
// line here as well or it keeps its old language.
void MainWindow::retranslate_ui() {
    setWindowTitle(main_window_title(t(QStringLiteral("window_title"))));
    const auto set_action = [this](QAction* action, const QString& key) {
        action->setText(t(key));
        action->setToolTip(t(key));
    };
    set_action(action_login_, QStringLiteral("toolbar_login"));
    set_action(action_sync_, QStringLiteral("toolbar_sync"));
    set_action(action_force_sync_, QStringLiteral("toolbar_force_sync"));
    set_action(action_new_, QStringLiteral("toolbar_new"));
    set_action(action_delete_, QStringLiteral("toolbar_delete"));
    set_action(action_edit_, QStringLiteral("toolbar_edit"));
    set_action(action_save_, QStringLiteral("toolbar_save"));
    set_action(action_export_pictures_, QStringLiteral("settings_export_pictures"));
    search_box_->set_texts(t(QStringLiteral("search_placeholder")), clear_filter_tooltip(language_));
    left_title_->setText(t(QStringLiteral("groups_title")));
    settings_button_->setText(t(QStringLiteral("menu_settings")));
    settings_button_->setToolTip(t(QStringLiteral("settings_dialog_title")));
    quick_sync_button_->setText(t(QStringLiteral("toolbar_sync")));
    quick_sync_button_->setToolTip(t(QStringLiteral("toolbar_sync")));

    // The pane was given its strings at construction, so it has to be handed the new ones.
    detail_widget_->set_language(strings_, language_);

    // The panel's row 0 still holds the previous language's all-contacts text.
    current_group_ = retranslated_current_group(current_group_, group_panel_all_text(group_list_),
                                                t(QStringLiteral("all_contacts")));
    // Refilling the panel replaces row 0, so the old all-contacts text had to be read from it
    // beforehand. On a switch from German to English with all contacts chosen, current_group_ has
    // gone from "Alle Kontakte" to the new text by now and matches the new row 0.
    populate_groups();
    refresh_contact_list();
}

}  // namespace quillon
