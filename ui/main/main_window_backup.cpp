// The local full backup of the main window.
#include "ui/main/main_window.h"

namespace quillon {

void MainWindow::export_contact_pictures() {
    // Placeholder until the backup lands: nothing is written.
}

}  // namespace quillon
