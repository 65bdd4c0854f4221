// Account, synchronisation and local cache of the main window: thin slots around the
// credential store, the login dialog, SyncController and ContactStore. No exception
// leaves any of them: a failure becomes a box or a status text.
#include <QAction>
#include <QDialog>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>

#include <exception>

#include "app_core/constants.h"
#include "app_core/paths.h"
#include "app_core/translator.h"
#include "carddav/carddav_client.h"
#include "sync/contact_store.h"
#include "sync/credential_store.h"
#include "sync/login/login_dialog.h"
#include "sync/sync_controller.h"
#include "ui/common/notifier.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/main/contact_list_controller.h"
#include "ui/main/editor_workflow.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"

namespace quillon {

namespace {

// Rethrows the pointer to learn the exception's type: a std::exception gives its what() read as
// UTF-8, anything else the translated "unknown_error" text. The pointer must not be null, so the
// callers pass std::current_exception() from inside a catch block.
QString error_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return translator().get(QStringLiteral("unknown_error"));
    }
}

}  // namespace

// Hands the controller and the store what they need from the window, then routes the controller's
// signals to it. sync_, store_ and language_ must be set before. Run it once: a second call would
// connect the signals again, and each would then reach its slot twice.
void MainWindow::wire_sync() {
    sync_->set_client_factory([this](bool interactive) { return make_client(interactive); });
    sync_->set_credentials_check([this] { return has_saved_credentials(); });
    store_->set_cache_file(CACHE_FILE());
    store_->set_language(language_);
    connect(sync_, &SyncController::running_changed, this, &MainWindow::_set_sync_running);
    connect(sync_, &SyncController::sync_started, this, [this](bool full) {
        // A full run takes the contact off the screen at once; an ordinary one leaves it in view.
        if (full) {
            current_contact_.reset();
            detail_widget_->show_placeholder();
        }
        statusBar()->showMessage(full ? t(QStringLiteral("full_sync_running"))
                                      : t(QStringLiteral("sync_running")));
    });
    // A full synchronisation shows no contact again.
    connect(sync_, &SyncController::result_arriving, this, [this](bool full) {
        if (full)
            current_contact_.reset();
    });
    connect(sync_, &SyncController::result_applied, this, &MainWindow::_on_sync_finished);
    connect(sync_, &SyncController::sync_error, this, &MainWindow::_on_sync_error);
}

// Takes ownership. A null notifier is ignored, because the other methods here use notifier_
// without checking it.
void MainWindow::set_notifier(std::unique_ptr<Notifier> notifier) {
    if (!notifier)
        return;
    // The users get the new one before the old one goes.
    if (editor_ != nullptr)
        editor_->set_notifier(*notifier);
    // The editor and the detail view keep no ownership, so both must be switched while the old
    // notifier still exists; the assignment below releases it.
    if (detail_widget_ != nullptr)
        detail_widget_->set_notifier(notifier.get());
    notifier_ = std::move(notifier);
}

// The quillon:: prefix is needed here and in the next two methods: inside the class the plain name
// finds the member, which hides the free function. An exception passes through to the caller, and
// login_dialog turns it into a box.
void MainWindow::save_credentials(const QString& url, const QString& username, const QString& password) {
    quillon::save_credentials(CREDS_FILE(), Credentials{url, username, password});
}

// Reads from the credentials file and the settings, the same two sources has_saved_credentials
// asks, so that both answer for the same account.
Credentials MainWindow::load_credentials() const {
    return quillon::load_credentials(CREDS_FILE(), settings_);
}

bool MainWindow::has_saved_credentials() const {
    return quillon::has_saved_credentials(CREDS_FILE(), settings_);
}

// Builds a client from the stored account, or gives null when that account is incomplete, so
// callers must check the result. With interactive set and nothing saved, the modal login dialog
// runs first; its outcome is read back from the store, not returned by the dialog.
std::unique_ptr<CardDAVClient> MainWindow::make_client(bool interactive) {
    if (interactive && !has_saved_credentials())
        login_dialog();
    const Credentials account = load_credentials();
    // A cancelled or incomplete login ends here too: it saved nothing, so the account read above
    // is still incomplete.
    if (!account.complete())
        return nullptr;
    auto client = std::make_unique<CardDAVClient>(account.url, account.username, account.password);
    // The cards of the stored books may lie on another origin than the account URL.
    QStringList hrefs;
    // The list is read anew for each client, so it covers the books the store holds at this
    // moment.
    for (const AddressBookRecord& book : store_->addressbooks())
        hrefs.append(book.href);
    client->trust_addressbooks(hrefs);
    return client;
}

// For callers that must not open a dialog: an incomplete account gives null at once.
std::unique_ptr<CardDAVClient> MainWindow::get_saved_client() {
    return make_client(false);
}

// Fills in the stored URL and user name but not the password, which has to be entered again. It
// reports no result: a caller such as make_client loads the credentials again to see whether an
// account was saved.
void MainWindow::login_dialog() {
    try {
        const Credentials stored = load_credentials();
        LoginDialog dialog(strings_, this, stored.url, stored.username);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const Credentials entered = dialog.values();
        // Incomplete input returns before the save, so an account stored earlier stays as it was.
        if (!entered.complete()) {
            notifier_->warning(this, t(QStringLiteral("missing_data_title")),
                               t(QStringLiteral("missing_data_text")));
            return;
        }
        save_credentials(entered.url, entered.username, entered.password);
        // Reached only when the save did not throw; otherwise the box below tells the reason.
        statusBar()->showMessage(t(QStringLiteral("saved_credentials")));
    } catch (...) {
        notifier_->critical(this, t(QStringLiteral("login_title")), error_text(std::current_exception()));
    }
}

// May open the login dialog and block until it closes. Null still comes back when the user cancels
// and no complete account is stored.
std::unique_ptr<CardDAVClient> MainWindow::get_client() {
    return make_client(true);
}

void MainWindow::_auto_sync_on_start() {
    try {
        sync_->_auto_sync_on_start();
    } catch (...) {
        _on_sync_error(error_text(std::current_exception()));
    }
}

// Reads the edit state at the moment of the call and passes it on, so the controller decides with
// the current state and not with one from before the pause.
void MainWindow::_maybe_sync_after_resume() {
    try {
        sync_->_maybe_sync_after_resume(is_edit_mode());
    } catch (...) {
        _on_sync_error(error_text(std::current_exception()));
    }
}

void MainWindow::sync_contacts(bool automatic) {
    try {
        sync_->sync_contacts(automatic);
    } catch (...) {
        _on_sync_error(error_text(std::current_exception()));
    }
}

void MainWindow::force_sync_contacts() {
    // The running test comes first, so the editor is not asked to close for a run that would be
    // refused anyway.
    try {
        // A full synchronisation clears the current contact at its start; refused while running.
        if (is_sync_running() || !_editor_may_close())
            return;
        sync_->force_sync_contacts();
    } catch (...) {
        _on_sync_error(error_text(std::current_exception()));
    }
}

// A cache error does not make the run a failure: the contacts were applied, and the status text
// carries both the count and the error.
void MainWindow::_on_sync_finished(int count, bool /*full*/, const QString& cache_error) {
    // The lists and the contact shown were rebuilt by the store's change.
    try {
        const QString count_text = QString::number(count);
        if (cache_error.isEmpty()) {
            statusBar()->showMessage(
                t(QStringLiteral("sync_done")).replace(QStringLiteral("{count}"), count_text));
        } else {
            // {count} is filled before {error}; the other way round, a "{count}" inside the error
            // text would be replaced as well.
            statusBar()->showMessage(t(QStringLiteral("sync_cache_failed"))
                                         .replace(QStringLiteral("{count}"), count_text)
                                         .replace(QStringLiteral("{error}"), cache_error));
        }
    } catch (...) {
        statusBar()->showMessage(t(QStringLiteral("sync_failed_status")));
    }
}

// Also the last stop for the catch blocks of the sync slots, so it must not throw itself: an
// exception from here would leave the slot that called it. The status text is set after the
// notifier returns.
void MainWindow::_on_sync_error(const QString& msg) {
    try {
        notifier_->critical(this, t(QStringLiteral("sync_failed_title")), msg);
        statusBar()->showMessage(t(QStringLiteral("sync_failed_status")));
    } catch (...) {
        // A box that cannot be shown must not keep the window in the running state.
    }
}

void MainWindow::_set_sync_running(bool running) {
    const bool enabled = !running;
    action_sync_->setEnabled(enabled);
    action_force_sync_->setEnabled(enabled);
    action_new_->setEnabled(enabled);
    action_delete_->setEnabled(enabled);
    quick_sync_button_->setEnabled(enabled);
    // "⏳" is narrower than the idle text: the button keeps its width, so the tool bar and
    // the search box do not jump while the synchronisation runs.
    quick_sync_button_->setMinimumWidth(running ? quick_sync_button_->sizeHint().width() : 0);
    // The texts change after the minimum width was set above: once the short sign is in place,
    // sizeHint() would give the narrow width. When the run ends, the minimum of 0 lets the button
    // follow its text again.
    if (running) {
        action_sync_->setText(t(QStringLiteral("sync_running_short")));
        action_force_sync_->setText(QStringLiteral("\u23F3"));
        quick_sync_button_->setText(QStringLiteral("\u23F3"));
    } else {
        action_sync_->setText(t(QStringLiteral("toolbar_sync")));
        action_force_sync_->setText(t(QStringLiteral("toolbar_force_sync")));
        quick_sync_button_->setText(t(QStringLiteral("toolbar_sync")));
    }
}

void MainWindow::_stop_sync_worker() {
    sync_->stop_worker(std::chrono::milliseconds(_sync_stop_timeout_ms));
}

bool MainWindow::is_sync_running() const {
    return sync_->is_running();
}

std::optional<std::chrono::nanoseconds> MainWindow::last_sync_started_at() const {
    return sync_->last_sync_started_at();
}

// Needs the cache file and language that wire_sync gives the store. A missing cache is no error
// and leaves the status bar untouched; a failed load gives a status text but no box.
void MainWindow::load_cache() {
    switch (store_->load_cache()) {
        case CacheLoad::Status::Missing:
            break;
        case CacheLoad::Status::Loaded:
            statusBar()->showMessage(
                t(QStringLiteral("cache_loaded"))
                    .replace(QStringLiteral("{count}"), QString::number(store_->all_contacts().size())));
            break;
        case CacheLoad::Status::Failed:
            statusBar()->showMessage(t(QStringLiteral("cache_failed")));
            break;
    }
}

}  // namespace quillon
