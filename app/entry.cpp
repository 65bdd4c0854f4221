#include "app/entry.h"

#include <QApplication>
#include <QDir>
#include <QLocale>

#include <exception>
#include <memory>
#include <optional>

#include "app/app_icon.h"
#include "app/single_instance.h"
#include "app_core/constants.h"
#include "app_core/paths.h"
#include "app_core/translator.h"
#include "app_core/windows_shell.h"
#include "carddav/carddav_settings.h"
#include "platform/platform.h"
#include "sync/migration.h"
#include "ui/common/app_style.h"
#include "ui/main/main_window.h"

namespace quillon {

namespace {

// Work done once per process before the entry proper: paths, the data folder,
// the server client's settings and the English texts.
void load_time_init() {
    // The model does not ask the platform where the program lies: start-up tells it.
    init_paths(QString::fromStdString(platform::executable_dir()));
    // Files of earlier program folders arrive before anything reads settings.ini, cache.json or
    // credentials.enc.
    const std::optional<QString> appdata = qEnvironmentVariableIsSet("APPDATA")
                                               ? std::optional<QString>(qEnvironmentVariable("APPDATA"))
                                               : std::nullopt;
    _migrate_legacy_files({SCRIPT_DIR(), appdata, QDir::homePath(), APP_DATA_DIR()});
    load_carddav_settings(SETTINGS_FILE());
    translator();
}

int start(int argc, char** argv) {
    load_time_init();

    set_windows_app_id();
    if (!acquire_single_instance()) {
        if (!notify_existing_instance()) {
            show_already_running_message();
        }
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setOrganizationName(ORG_NAME);
    // The application takes the style over and deletes it with itself.
    QApplication::setStyle(new AppStyle());

    const QString lang_code =
        choose_language(join_path(APP_DATA_DIR(), QStringLiteral("settings.ini")), QLocale::system().name());
    translator().load_language(lang_code);
    install_qt_translations(lang_code);

    const QIcon icon = make_app_icon();
    QApplication::setWindowIcon(icon);

    auto window = std::make_unique<MainWindow>(lang_code);
    window->setWindowIcon(icon);
    window->set_activation_server(start_activation_server(window.get()));
    window->show();
    return QApplication::exec();
}

void report_start_failure(const QString& text) {
    // Native box on Windows, one line on stderr elsewhere; works with or without a QApplication.
    platform::show_info_message(APP_NAME.toStdString(),
                                (QStringLiteral("Quillon konnte nicht starten: ") + text).toStdString());
}

}  // namespace

int run_application(int argc, char** argv) {
    // Nothing may end the process silently: every start-up error gets a message and status 1.
    try {
        return start(argc, argv);
    } catch (const std::exception& e) {
        report_start_failure(QString::fromUtf8(e.what()));
    } catch (...) {
        report_start_failure(QStringLiteral("unbekannter Fehler"));
    }
    return 1;
}

}  // namespace quillon
