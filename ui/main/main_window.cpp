#include "ui/main/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/constants.h"
#include "app/paths.h"
#include "app/windows_shell.h"
#include "ui/common/painted_icons.h"
#include "ui/common/style_sheet.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/list_panel.h"

namespace quillon {

namespace {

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

MainWindow::MainWindow(const QString& lang_code, const QString& settings_file) : QMainWindow(nullptr) {
    // The window itself is always translucent; its opaque surfaces come from the style sheet.
    setAttribute(Qt::WA_TranslucentBackground, true);
    setProperty(BLUR_PROPERTY, false);

    settings =
        new QSettings(settings_file.isEmpty() ? SETTINGS_FILE() : settings_file, QSettings::IniFormat, this);
    if (!lang_code.isEmpty()) {
        language = lang_code;
    } else {
        language = settings->value(QStringLiteral("gui/language")).toString();
        if (language.isEmpty())
            language = QStringLiteral("de");
    }
    current_lang_code = language;
    translator().load_language(language);
    strings = translator().translations();

    current_group = strings.value(QStringLiteral("all_contacts"), QStringLiteral("All Contacts"));
    setWindowTitle(strings.value(QStringLiteral("window_title"), QStringLiteral("Quillon")));
    resize(1460, 860);
    _apply_window_controls();

    quit_shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this);
    connect(quit_shortcut, &QShortcut::activated, this, &MainWindow::quit_application);

    setup_ui();
    setWindowTitle(main_window_title(t(QStringLiteral("window_title"))));
    apply_dark_style();
    apply_background_mode();
    restore_gui_state();
    load_cache();
    populate_groups();
    refresh_contact_list();
    _prev_window_minimized = false;
    QTimer::singleShot(AUTO_SYNC_ON_START_DELAY_MS, this, &MainWindow::_auto_sync_on_start);
}

MainWindow::~MainWindow() {
    // The worker may be a child of the window: a QThread destroyed while running aborts the process.
    _stop_sync_worker();
}

QString MainWindow::t(const QString& key) const {
    return strings.value(key, key);
}

void MainWindow::setup_ui() {
    auto* toolbar = new QToolBar(this);
    // saveState() can only record (and restoreState() find) a tool bar that has a name.
    toolbar->setObjectName(QStringLiteral("MainToolBar"));
    toolbar->setMovable(false);
    toolbar->setIconSize(QSize(24, 24));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(toolbar);

    const auto make_action = [this](const QString& symbol, const QString& text, auto receiver) {
        auto* action = new QAction(make_toolbar_icon(symbol), text, this);
        action->setToolTip(text);
        // triggered(bool) carries the check state; no receiver takes it.
        connect(action, &QAction::triggered, this, [this, receiver] { (this->*receiver)(); });
        return action;
    };
    action_login = make_action(QStringLiteral("\U0001F510"), strings.value(QStringLiteral("toolbar_login")),
                               &MainWindow::login_dialog);
    action_sync = new QAction(make_toolbar_icon(QStringLiteral("\U0001F504")),
                              strings.value(QStringLiteral("toolbar_sync")), this);
    action_sync->setToolTip(action_sync->text());
    connect(action_sync, &QAction::triggered, this, [this] { sync_contacts(); });
    action_force_sync =
        make_action(QStringLiteral("\u26A1"), strings.value(QStringLiteral("toolbar_force_sync")),
                    &MainWindow::force_sync_contacts);
    action_export_pictures =
        make_action(QStringLiteral("\U0001F5BC"), t(QStringLiteral("settings_export_pictures")),
                    &MainWindow::export_contact_pictures);
    action_new = make_action(QStringLiteral("\u2795"), strings.value(QStringLiteral("toolbar_new")),
                             &MainWindow::new_contact);
    toolbar->addAction(action_new);
    action_delete = make_action(QStringLiteral("\U0001F5D1"), strings.value(QStringLiteral("toolbar_delete")),
                                &MainWindow::delete_current_contact);
    action_edit = make_action(QStringLiteral("\u270F"), strings.value(QStringLiteral("toolbar_edit")),
                              &MainWindow::toggle_edit_mode);
    action_save = make_action(QStringLiteral("\U0001F4BE"), strings.value(QStringLiteral("toolbar_save")),
                              &MainWindow::save_current_contact);

    toolbar->addSeparator();

    search_wrap = new QWidget();
    search_wrap->setObjectName(QStringLiteral("SearchWrap"));
    auto* search_layout = new QHBoxLayout(search_wrap);
    search_layout->setContentsMargins(0, 0, 0, 0);
    search_layout->setSpacing(6);
    search_edit = new QLineEdit();
    search_edit->setObjectName(QStringLiteral("SearchFilterEdit"));
    search_edit->setPlaceholderText(strings.value(QStringLiteral("search_placeholder")));
    connect(search_edit, &QLineEdit::textChanged, this, &MainWindow::_on_search_text_changed);
    search_edit->setMinimumWidth(320);
    search_edit->setClearButtonEnabled(false);
    search_layout->addWidget(search_edit, 1);

    search_clear_btn = new QToolButton();
    search_clear_btn->setObjectName(QStringLiteral("SearchClearButton"));
    search_clear_btn->setText(QStringLiteral("\u2715"));
    search_clear_btn->setFixedSize(18, 18);
    search_clear_btn->setToolTip(clear_filter_tooltip(language));
    connect(search_clear_btn, &QToolButton::clicked, this, [this] { _clear_search(); });
    search_clear_btn->hide();
    search_clear_btn->setStyleSheet(_search_clear_style(0.2));
    search_layout->addWidget(search_clear_btn, 0);

    search_blink_timer = new QTimer(this);
    search_blink_timer->setInterval(65);
    search_blink_timer->setSingleShot(false);
    connect(search_blink_timer, &QTimer::timeout, this, &MainWindow::_update_search_clear_pulse);
    _search_pulse_phase = 0.0;
    toolbar->addWidget(search_wrap);

    toolbar->addSeparator();

    settings_button = new QToolButton();
    settings_button->setText(t(QStringLiteral("menu_settings")));
    settings_button->setToolTip(t(QStringLiteral("settings_dialog_title")));
    settings_button->setIcon(make_gear_icon());
    settings_button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(settings_button, &QToolButton::clicked, this, [this] { show_settings_dialog(); });
    toolbar->addWidget(settings_button);

    quick_sync_button = new QToolButton();
    quick_sync_button->setText(t(QStringLiteral("toolbar_sync")));
    quick_sync_button->setToolTip(t(QStringLiteral("toolbar_sync")));
    quick_sync_button->setIcon(make_toolbar_icon(QStringLiteral("\U0001F504")));
    quick_sync_button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(quick_sync_button, &QToolButton::clicked, this, [this] { sync_contacts(); });
    toolbar->addWidget(quick_sync_button);

    auto* root = new QWidget();
    blur_root = root;
    root->setObjectName(QStringLiteral("BlurRoot"));
    auto* wrap = new QHBoxLayout(root);
    wrap->setContentsMargins(0, 0, 0, 0);

    splitter = new QSplitter(Qt::Horizontal);
    splitter->setHandleWidth(12);
    wrap->addWidget(splitter);

    auto* left_panel = new QWidget();
    left_panel->setObjectName(QStringLiteral("ContactsSidePanel"));
    auto* left_layout = new QVBoxLayout(left_panel);
    left_layout->setContentsMargins(14, 14, 14, 14);
    left_layout->setSpacing(10);
    left_title = new QLabel(strings.value(QStringLiteral("groups_title")));
    left_title->setStyleSheet(QStringLiteral("font-size:17px; font-weight:700; color:#F5F5F7;"));
    left_layout->addWidget(left_title);
    group_list = new ListPanel();
    connect(group_list, &QListWidget::currentItemChanged, this, &MainWindow::on_group_item_changed);
    left_layout->addWidget(group_list);

    auto* middle_panel = new QWidget();
    middle_panel->setObjectName(QStringLiteral("ContactsMidPanel"));
    auto* middle_layout = new QVBoxLayout(middle_panel);
    middle_layout->setContentsMargins(14, 14, 14, 14);
    middle_layout->setSpacing(10);
    contact_list = new ListPanel();
    contact_list->setIconSize(QSize(40, 40));
    contact_list->setTextElideMode(Qt::ElideNone);
    connect(contact_list, &QListWidget::currentItemChanged, this, &MainWindow::on_contact_item_changed);
    connect(contact_list, &QListWidget::itemClicked, this, &MainWindow::on_contact_item_clicked);
    middle_layout->addWidget(contact_list);
    contact_count_label = new QLabel();
    contact_count_label->setAlignment(Qt::AlignCenter);
    contact_count_label->setStyleSheet(QStringLiteral("color:#A1A1AA; font-size:13px; padding:6px 0px;"));
    middle_layout->addWidget(contact_count_label);

    detail_widget = new ContactDetailWidget(strings, language);
    detail_widget->setObjectName(QStringLiteral("ContactsDetail"));
    connect(detail_widget, &ContactDetailWidget::edit_requested, this, &MainWindow::toggle_edit_mode);
    connect(detail_widget, &ContactDetailWidget::save_requested, this, &MainWindow::save_current_contact);
    connect(detail_widget, &ContactDetailWidget::delete_requested, this, &MainWindow::delete_current_contact);
    detail_scroll = new QScrollArea();
    detail_scroll->setObjectName(QStringLiteral("ContactsDetailScroll"));
    detail_scroll->setWidget(detail_widget);
    detail_scroll->setWidgetResizable(true);
    detail_scroll->setFrameShape(QFrame::NoFrame);
    detail_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    splitter->addWidget(left_panel);
    splitter->addWidget(middle_panel);
    splitter->addWidget(detail_scroll);
    splitter->setSizes({270, 560, 820});

    setCentralWidget(root);
    statusBar()->showMessage(strings.value(QStringLiteral("ready")));
    setMenuBar(nullptr);
}

void MainWindow::apply_dark_style() {
    setStyleSheet(main_style_sheet());
}

bool MainWindow::setting_bool(const QString& key, bool default_value) const {
    const QVariant value = settings->value(key, default_value);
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

void MainWindow::apply_background_mode() {
    const bool enabled = background_blur_enabled();
    setProperty(BLUR_PROPERTY, enabled);
    if (blur_root) {
        blur_root->setAttribute(Qt::WA_TranslucentBackground, enabled);
        // Scoped to BlurRoot itself: a sheet without a selector would reach every descendant and,
        // being nearer than the window's sheet, take the colours of the panes, lists, fields and
        // the detail view's buttons away.
        blur_root->setStyleSheet(
            enabled ? QStringLiteral("QWidget#BlurRoot { background: rgba(17, 17, 19, 55); }") : QString());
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
    try {
        set_windows_live_transparency(static_cast<quintptr>(winId()), enabled);
    } catch (...) {
        // The platform blur is an extra; the style part above stands on its own.
    }
    setWindowOpacity(1.0);
    update();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    setProperty(BLUR_PROPERTY, background_blur_enabled());
    QTimer::singleShot(0, this, &MainWindow::apply_background_mode);
}

void MainWindow::_apply_window_controls() {
    const bool maximize_enabled = !setting_bool(QStringLiteral("gui/disable_maximize_button"), false);
    if (!maximize_enabled && (windowState() & Qt::WindowMaximized)) {
        // Only the state changes: the window is still being built and must not be shown yet.
        setWindowState(windowState() & ~Qt::WindowMaximized);
    }
    setWindowFlag(Qt::WindowMaximizeButtonHint, maximize_enabled);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool now_min = windowState().testFlag(Qt::WindowMinimized);
    if (_prev_window_minimized && !now_min) {
        if (search_edit)
            _pulse_search_filter_border_notice();
        _maybe_sync_after_resume();
    }
    _prev_window_minimized = now_min;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    settings->setValue(QStringLiteral("gui/geometry"), saveGeometry());
    settings->setValue(QStringLiteral("gui/windowState"), saveState());
    settings->setValue(QStringLiteral("gui/splitter"), splitter->saveState());
    settings->setValue(QStringLiteral("gui/language"), language);
    settings->sync();
    if (setting_bool(QStringLiteral("gui/minimize_on_close"), false) && !_force_quit) {
        event->ignore();
        showMinimized();
        return;
    }
    _stop_sync_worker();
    QMainWindow::closeEvent(event);
}

void MainWindow::restore_gui_state() {
    const QVariant geometry = settings->value(QStringLiteral("gui/geometry"));
    if (geometry.isValid() && !geometry.toByteArray().isEmpty())
        restoreGeometry(geometry.toByteArray());
    const QVariant state = settings->value(QStringLiteral("gui/windowState"));
    if (state.isValid() && !state.toByteArray().isEmpty())
        restoreState(state.toByteArray());
    const QVariant splitter_state = settings->value(QStringLiteral("gui/splitter"));
    if (splitter_state.typeId() == QMetaType::QByteArray && !splitter_state.toByteArray().isEmpty())
        splitter->restoreState(splitter_state.toByteArray());
}

void MainWindow::quit_application() {
    _force_quit = true;
    close();
}

void MainWindow::_stop_sync_worker() {
    QThread* worker = _sync_worker.data();
    if (!worker)
        return;
    // No result or error may reach a window that is going away.
    disconnect(worker, nullptr, this, nullptr);
    if (!worker->isRunning())
        return;
    worker->requestInterruption();
    worker->quit();
    if (worker->wait(QDeadlineTimer(_sync_stop_timeout_ms)))
        return;
    // Still inside a blocking request. Destroying a running QThread aborts the process,
    // so the worker is cut loose from the window and frees itself once it ends.
    worker->setParent(nullptr);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // It may have ended between the wait and the connect; a second deleteLater is harmless.
    if (worker->isFinished())
        worker->deleteLater();
    _sync_worker.clear();
}

void MainWindow::change_language(const QString& lang_code) {
    if (lang_code.isEmpty() || lang_code == current_lang_code)
        return;
    current_lang_code = lang_code;
    language = lang_code;
    translator().load_language(lang_code);
    strings = translator().translations();
    install_qt_translations(lang_code);
    settings->setValue(QStringLiteral("gui/language"), lang_code);
    // [General] language is read first at the next start. Written through the one settings
    // store (a group-less key lands in [General]), so every other key of the file is kept and
    // no second writer can put stale values back.
    settings->setValue(QStringLiteral("language"), lang_code);
    settings->sync();
    retranslate_ui();
}

void MainWindow::retranslate_ui() {
    setWindowTitle(main_window_title(t(QStringLiteral("window_title"))));
    const auto set_action = [this](QAction* action, const QString& key) {
        action->setText(t(key));
        action->setToolTip(t(key));
    };
    set_action(action_login, QStringLiteral("toolbar_login"));
    set_action(action_sync, QStringLiteral("toolbar_sync"));
    set_action(action_force_sync, QStringLiteral("toolbar_force_sync"));
    set_action(action_new, QStringLiteral("toolbar_new"));
    set_action(action_delete, QStringLiteral("toolbar_delete"));
    set_action(action_edit, QStringLiteral("toolbar_edit"));
    set_action(action_save, QStringLiteral("toolbar_save"));
    set_action(action_export_pictures, QStringLiteral("settings_export_pictures"));
    search_edit->setPlaceholderText(t(QStringLiteral("search_placeholder")));
    if (search_clear_btn)
        search_clear_btn->setToolTip(clear_filter_tooltip(language));
    left_title->setText(t(QStringLiteral("groups_title")));
    settings_button->setText(t(QStringLiteral("menu_settings")));
    settings_button->setToolTip(t(QStringLiteral("settings_dialog_title")));
    quick_sync_button->setText(t(QStringLiteral("toolbar_sync")));
    quick_sync_button->setToolTip(t(QStringLiteral("toolbar_sync")));

    detail_widget->set_language(strings, language);

    const QString all_key = QStringLiteral("all_contacts");
    if (current_group == builtin_text(QStringLiteral("de"), all_key) ||
        current_group == builtin_text(QStringLiteral("en"), all_key))
        current_group = t(all_key);
    populate_groups();
    refresh_contact_list();
}

}  // namespace quillon
