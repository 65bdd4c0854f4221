// The settings dialog of the main window.
#include "ui/main/main_window.h"

namespace quillon {

void MainWindow::show_settings_dialog() {
    // Placeholder until the settings dialog lands: nothing opens.
}

}  // namespace quillon
