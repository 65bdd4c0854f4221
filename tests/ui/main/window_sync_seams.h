#pragma once

// Seams of the window's synchronisation for tests: a client factory that needs no stored
// account and a scripted runner in place of the server work.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

#include "carddav/carddav_client.h"
#include "sync/login/login_dialog.h"
#include "sync/sync_controller.h"
#include "tests/support/window_env.h"
#include "ui/main/main_window.h"

namespace quillon::test {

// Stands in for the server: busy until released (or, when cooperative, until the thread
// is asked to stop), then returns `books` or throws `error`.
struct ScriptedServer {
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> cooperative{true};
    std::atomic<bool> gated{false};
    std::atomic<int> runs{0};
    AddressBookList books;
    QString error;

    SyncRunner runner() {
        return [this](CardDAVClient&, const ContactList&) {
            ++runs;
            started = true;
            while (gated && !release && !(cooperative && QThread::currentThread()->isInterruptionRequested()))
                QThread::msleep(2);
            if (!error.isEmpty())
                throw std::runtime_error(error.toStdString());
            return deep_copy(books);
        };
    }
};

// A client that sends nothing (the runner replaces the server work) for every request.
inline void use_scripted_server(MainWindow& w, ScriptedServer& server) {
    w.sync_controller().set_client_factory([](bool) {
        return std::make_unique<CardDAVClient>(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("u"),
                                               QStringLiteral("p"));
    });
    w.sync_controller().set_sync_runner(server.runner());
}

// Answers the next login dialog from the event loop: without `fill` it is cancelled,
// otherwise filled in by `fill` and confirmed. `seen` counts the dialogs answered.
inline void answer_next_login_dialog(int* seen, std::function<void(LoginDialog&)> fill = {}) {
    QTimer::singleShot(0, [seen, fill] {
        auto* dialog = qobject_cast<LoginDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (seen)
            ++*seen;
        if (fill) {
            fill(*dialog);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

// Fills the dialog's three fields (the provider becomes "own server").
inline std::function<void(LoginDialog&)> enter_account(const QString& url, const QString& user,
                                                       const QString& password) {
    return [url, user, password](LoginDialog& d) {
        find_child<QComboBox>(d, "LoginProviderCombo")->setCurrentIndex(LoginDialog::WEBDAV);
        find_child<QLineEdit>(d, "LoginUrlEdit")->setText(url);
        find_child<QLineEdit>(d, "LoginUserEdit")->setText(user);
        find_child<QLineEdit>(d, "LoginPasswordEdit")->setText(password);
    };
}

}  // namespace quillon::test
