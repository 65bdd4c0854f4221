#include "ui/settings/settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "app_core/constants.h"
#include "ui/common/palette.h"
#include "ui/settings/check_option_button.h"
#include "ui/settings/settings_host.h"

namespace quillon {

namespace {

constexpr int FRAME_ALLOWANCE_W = 16;
constexpr int FRAME_ALLOWANCE_H = 48;

const QString KEY_MINIMIZE_ON_CLOSE = QStringLiteral("gui/minimize_on_close");
const QString KEY_DISABLE_MAXIMIZE = QStringLiteral("gui/disable_maximize_button");
const QString KEY_BACKGROUND_BLUR = QStringLiteral("gui/background_blur");

// The window operations report their own failures; whatever still escapes one is shown by
// the window, and nothing reaches the event loop.
void run_guarded(SettingsHost& host, const std::function<void()>& action) {
    QString message;
    try {
        action();
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = host.t(QStringLiteral("unknown_error"));
    }
    try {
        host.report_error(message);
    } catch (...) {
        // A report that fails itself must not reach the event loop either.
    }
}

QLabel* make_label(const QString& text, const QString& object_name) {
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    return label;
}

QFrame* make_card(QVBoxLayout** layout) {
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("SettingsCard"));
    *layout = new QVBoxLayout(card);
    (*layout)->setContentsMargins(18, 14, 18, 14);
    (*layout)->setSpacing(8);
    return card;
}

}  // namespace

const QString& settings_dialog_style_sheet() {
    static const QString sheet = palette::sheet(
        u"QDialog { background: @window; color: @text; }\n"
        "QFrame#SettingsCard { background: @card; border: 1px solid @control; border-radius: 18px; }\n"
        "QLabel#SettingsTitle { font-size: 24px; font-weight: 700; color: @text; }\n"
        "QLabel#SettingsSection { font-size: 17px; font-weight: 700; color: @text; }\n"
        "QLabel#SettingsMuted { color: @text_muted; font-size: 13px; }\n"
        // min-height counts inside padding and border: fields come out 36 px and buttons 40 px
        // tall, so the dialog fits a laptop screen.
        "QLineEdit, QComboBox { background: @field; border: 1px solid @control; border-radius: 10px;"
        " color: @text; min-height: 22px; padding: 6px 10px; }\n"
        "QPushButton { background: @control; color: @text; border: 1px solid @control_light; border-radius: "
        "10px;"
        " min-height: 22px; padding: 8px 14px; }\n"
        "QPushButton:hover { background: @control_light; }\n"
        "QPushButton#CheckOptionButton { text-align: left; background: @field; color: @text;"
        " border: 2px solid @option_edge; font-weight: 600; }\n"
        "QPushButton#CheckOptionButton:hover { border-color: @text_muted; background: @option_hover; }\n"
        "QPushButton#CheckOptionButton:checked { background: @accent; border-color: @option_checked_edge; "
        "color: white; "
        "}\n"
        "QPushButton#DangerButton { color: @danger_link; font-weight: 700; }\n"
        "QPushButton#DangerButton:hover { color: @danger_link_hover; }\n"
        "QDialogButtonBox QPushButton { min-width: 120px; }\n"
        // Keyboard focus in the accent colour, over every button's own border colour.
        "QPushButton:focus, QPushButton#CheckOptionButton:focus, QComboBox:focus { border-color: @accent; }\n"
        // The window's sheet gives every QWidget the window background; on a card the labels
        // would show it as dark boxes.
        "QFrame#SettingsCard QLabel { background: transparent; }\n"
        "QScrollArea#SettingsScroll, QScrollArea#SettingsScroll > QWidget#qt_scrollarea_viewport,"
        " QWidget#SettingsCards { background: @window; border: none; }\n"
        // A flat arrow field: the native one is a bevelled box that cuts the rounded corner.
        "QComboBox::drop-down { border: none; background: transparent; width: 30px; }\n"
        "QComboBox::down-arrow { image: url(:/quillon/common/combo_arrow.png); width: 10px; height: 6px; "
        "}\n"
        "QComboBox QAbstractItemView { border: 1px solid @control; padding: 4px; outline: none; }\n");
    return sheet;
}

SettingsDialog::SettingsDialog(SettingsHost& settings_host)
    : QDialog(settings_host.host_widget()), host(settings_host), language(settings_host.language_code()) {
    setWindowTitle(host.t(QStringLiteral("settings_dialog_title")));
    setModal(true);
    resize(_initial_size());
    setStyleSheet(settings_dialog_style_sheet());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(22, 16, 22, 16);
    root->setSpacing(12);

    auto* title_row = new QHBoxLayout();
    title_row->addWidget(
        make_label(host.t(QStringLiteral("settings_dialog_title")), QStringLiteral("SettingsTitle")));
    title_row->addStretch(1);
    version_label = make_label(APP_NAME + QStringLiteral(" ") + APP_VERSION, QStringLiteral("SettingsMuted"));
    title_row->addWidget(version_label);
    root->addLayout(title_row);

    // The cards scroll when a small screen or a large font leaves too little height, so every
    // control stays reachable; on a usual screen everything fits and no bar shows.
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("SettingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cards = new QWidget();
    cards->setObjectName(QStringLiteral("SettingsCards"));
    auto* grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    scroll->setWidget(cards);
    root->addWidget(scroll, 1);
    grid->addWidget(_build_connection_card(), 0, 0);
    grid->addWidget(_build_app_card(), 1, 0);
    grid->setColumnStretch(0, 1);
    // The right column holds nothing: without a stretch the cards take the dialog's width
    // instead of leaving two thirds of it empty.
    grid->setColumnStretch(1, 0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
}

QSize SettingsDialog::_initial_size() const {
    const QSize wanted(980, 760);
    const QScreen* shown_on =
        host.host_widget() ? host.host_widget()->screen() : QGuiApplication::primaryScreen();
    if (shown_on == nullptr)
        return wanted;
    // Room for the title bar and the frame, which the window system adds outside this size.
    const QSize room = shown_on->availableGeometry().size() - QSize(FRAME_ALLOWANCE_W, FRAME_ALLOWANCE_H);
    return wanted.boundedTo(room);
}

QWidget* SettingsDialog::_build_connection_card() {
    QVBoxLayout* connection_layout = nullptr;
    QFrame* connection_card = make_card(&connection_layout);
    connection_layout->addWidget(
        make_label(host.t(QStringLiteral("settings_section_connection")), QStringLiteral("SettingsSection")));

    login_button = new QPushButton(host.t(QStringLiteral("settings_open_login")));
    sync_button = new QPushButton(host.t(QStringLiteral("settings_sync_now")));
    force_sync_button = new QPushButton(host.t(QStringLiteral("settings_force_sync_now")));
    export_button = new QPushButton(
        _text_or(QStringLiteral("settings_export_pictures"), QStringLiteral("Lokales Vollbackup erstellen")));
    login_button->setObjectName(QStringLiteral("SettingsLoginButton"));
    sync_button->setObjectName(QStringLiteral("SettingsSyncButton"));
    force_sync_button->setObjectName(QStringLiteral("SettingsForceSyncButton"));
    export_button->setObjectName(QStringLiteral("SettingsExportButton"));
    export_hint = make_label(
        _text_or(QStringLiteral("settings_export_hint"),
                 QStringLiteral(
                     "Speichert Kontakte, Bilder und lokale App-Daten in einen Backup-Ordner plus ZIP.")),
        QStringLiteral("SettingsMuted"));
    export_hint->setWordWrap(true);
    for (QWidget* w : {static_cast<QWidget*>(login_button), static_cast<QWidget*>(sync_button),
                       static_cast<QWidget*>(force_sync_button), static_cast<QWidget*>(export_button),
                       static_cast<QWidget*>(export_hint)})
        connection_layout->addWidget(w);
    connection_layout->addStretch(1);

    // The deferred actions hold the host only: the dialog is gone by the time they run.
    SettingsHost* h = &host;
    connect(login_button, &QPushButton::clicked, this,
            [this, h] { _run_window_action([h] { h->login_dialog(); }); });
    connect(sync_button, &QPushButton::clicked, this,
            [this, h] { _run_window_action([h] { h->sync_contacts(false); }); });
    connect(force_sync_button, &QPushButton::clicked, this,
            [this, h] { _run_window_action([h] { h->force_sync_contacts(); }); });
    // The backup runs at once, on top of the still open dialog.
    connect(export_button, &QPushButton::clicked, this,
            [h] { run_guarded(*h, [h] { h->export_contact_pictures(); }); });
    return connection_card;
}

QWidget* SettingsDialog::_build_app_card() {
    QVBoxLayout* app_layout = nullptr;
    QFrame* app_card = make_card(&app_layout);
    app_layout->addWidget(
        make_label(host.t(QStringLiteral("settings_section_app")), QStringLiteral("SettingsSection")));
    app_layout->addWidget(make_label(host.t(QStringLiteral("language")), QStringLiteral("SettingsMuted")));

    language_combo = new QComboBox();
    language_combo->setObjectName(QStringLiteral("SettingsLanguageCombo"));
    _fill_language_combo();
    app_layout->addWidget(language_combo);

    minimize_on_close_check = new CheckOptionButton(host.t(QStringLiteral("settings_minimize_on_close")));
    disable_maximize_check = new CheckOptionButton(host.t(QStringLiteral("settings_disable_maximize")));
    blur_check = new CheckOptionButton(host.t(QStringLiteral("settings_background_blur")));
    blur_check->setToolTip(host.t(QStringLiteral("settings_background_blur_hint")));

    const struct {
        CheckOptionButton* button;
        const QString& key;
        void (SettingsDialog::*handler)(bool);
    } options[] = {
        {minimize_on_close_check, KEY_MINIMIZE_ON_CLOSE, &SettingsDialog::_change_minimize_on_close},
        {disable_maximize_check, KEY_DISABLE_MAXIMIZE, &SettingsDialog::_change_disable_maximize_button},
        {blur_check, KEY_BACKGROUND_BLUR, &SettingsDialog::_change_background_blur},
    };
    for (const auto& option : options) {
        // The stored state is shown before the handler is connected, so opening writes nothing.
        option.button->setChecked(host.setting_bool(option.key, false));
        connect(option.button, &QPushButton::toggled, this, option.handler);
        app_layout->addWidget(option.button);
    }

    quit_app_button = new QPushButton(host.t(QStringLiteral("settings_quit_app")));
    quit_app_button->setObjectName(QStringLiteral("DangerButton"));
    connect(quit_app_button, &QPushButton::clicked, this, &SettingsDialog::_quit_application);
    app_layout->addWidget(quit_app_button);
    app_layout->addStretch(1);
    return app_card;
}

void SettingsDialog::_fill_language_combo() {
    const auto languages = host.available_languages();
    for (const auto& [code, name] : languages)
        language_combo->addItem(name, code);
    const int index = language_combo->findData(host.language_code());
    language_combo->setCurrentIndex(index >= 0 ? index : 0);
    // Connected only now, so filling and preselecting never change the language.
    connect(language_combo, &QComboBox::currentIndexChanged, this, [this] { _change_language(); });
}

QString SettingsDialog::_text_or(const QString& key, const QString& german) const {
    const QString text = host.t(key);
    return text == key ? german : text;
}

void SettingsDialog::_run_window_action(std::function<void()> action) {
    accept();
    SettingsHost* h = &host;
    QTimer::singleShot(0, host.host_widget(), [h, action = std::move(action)] { run_guarded(*h, action); });
}

void SettingsDialog::_change_language() {
    const QString code = language_combo->currentData().toString();
    if (code.isEmpty() || code == host.language_code())
        return;
    SettingsHost* h = &host;
    _run_window_action([h, code] { h->change_language(code); });
}

void SettingsDialog::_store_option(const QString& key, bool checked) {
    run_guarded(host, [this, &key, checked] { host.store_setting(key, checked); });
}

void SettingsDialog::_change_minimize_on_close(bool checked) {
    _store_option(KEY_MINIMIZE_ON_CLOSE, checked);
}

void SettingsDialog::_change_disable_maximize_button(bool checked) {
    // Read only when the window is built, that is at the next start.
    _store_option(KEY_DISABLE_MAXIMIZE, checked);
}

void SettingsDialog::_change_background_blur(bool checked) {
    _store_option(KEY_BACKGROUND_BLUR, checked);
    run_guarded(host, [this] { host.apply_background_mode(); });
}

void SettingsDialog::_quit_application() {
    SettingsHost* h = &host;
    _run_window_action([h] { h->quit_application(); });
}

}  // namespace quillon
