#pragma once

// The in-process side of the end-to-end test: the real program entry runs with a script
// that a queued call starts once the application object exists. The script finds widgets
// by object name (or by what the user sees: a field's text, a button's caption), sends Qt
// input events to them on the xcb platform, answers modal dialogs from timers, and prints
// one line per step ("STEP n name: ok", or "FAIL step n name: why", after which the
// process ends with status 1).
#include <QString>

namespace quillon::e2e {

struct PhaseConfig {
    QString phase;     // "online" or "offline"
    QString base_url;  // the server's root, as the user types it into the login dialog
    QString book_url;  // the address book the fixture filled, ending in "/"
    QString user;
    QString password;
    QString program_dir;  // the folder of the program copy (backup and pictures land there)
    QString shots_dir;    // screenshots go here when not empty
    int step_limit = 0;   // stop after this step (counted over both phases); 0: run all
};

// Runs one phase of the user path inside the real program entry. Returns the process status.
int run_phase(const PhaseConfig& config, char* argv0);

// Numbers of the first and last step of a phase (steps are numbered over both phases).
int first_step_of(const QString& phase);
int last_step_of(const QString& phase);

}  // namespace quillon::e2e
