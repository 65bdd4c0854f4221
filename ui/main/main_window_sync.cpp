// Account, synchronisation and local cache of the main window.
// Placeholder until the synchronisation lands: no credentials are stored, so no client is
// ever made and no worker starts; the cache is read without the picture lookup. Complete
// already: _set_sync_running, _auto_sync_on_start, _maybe_sync_after_resume.
#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>

#include <stdexcept>

#include "app/constants.h"
#include "app/paths.h"
#include "sync/contact_store.h"
#include "ui/main/main_window.h"

namespace quillon {

void MainWindow::save_credentials(const QString& /*url*/, const QString& /*username*/,
                                  const QString& /*password*/) {
    // Placeholder until the synchronisation lands: nothing is stored.
}

std::tuple<QString, QString, QString> MainWindow::load_credentials() const {
    // Placeholder until the synchronisation lands: the older connection keys, never a password.
    return {settings_->value(QStringLiteral("carddav/url"), DEFAULT_CARD_DAV_URL).toString(),
            settings_->value(QStringLiteral("carddav/username"), QString()).toString(), QString()};
}

bool MainWindow::has_saved_credentials() const {
    const auto [url, username, password] = load_credentials();
    return !url.isEmpty() && !username.isEmpty() && !password.isEmpty();
}

std::shared_ptr<CardDAVClient> MainWindow::get_saved_client() {
    // Placeholder until the synchronisation lands: no client.
    return nullptr;
}

void MainWindow::login_dialog() {
    // Placeholder until the synchronisation lands: no login dialog yet.
}

std::shared_ptr<CardDAVClient> MainWindow::get_client() {
    // Placeholder until the synchronisation lands: no client.
    return nullptr;
}

void MainWindow::_auto_sync_on_start() {
    if (has_saved_credentials())
        sync_contacts(true);
}

void MainWindow::_maybe_sync_after_resume() {
    if (edit_mode_ || !has_saved_credentials())
        return;
    if (!_last_sync_started_at ||
        _last_sync_started_at->secsTo(QDateTime::currentDateTime()) >= AUTO_SYNC_ON_RESUME_AFTER_SECONDS)
        sync_contacts(true);
}

void MainWindow::sync_contacts(bool automatic) {
    if (_sync_running)
        return;
    // Placeholder until the synchronisation lands: without a client nothing starts.
    const auto client = automatic ? get_saved_client() : get_client();
    if (!client)
        return;
}

void MainWindow::force_sync_contacts() {
    if (_sync_running)
        return;
    // Placeholder until the synchronisation lands: without a client nothing starts.
    const auto client = get_client();
    if (!client)
        return;
}

void MainWindow::_on_force_sync_finished(const AddressBookList& books) {
    // Placeholder until the synchronisation lands.
    _on_sync_finished(books);
}

void MainWindow::_on_sync_finished(const AddressBookList& /*books*/) {
    // Placeholder until the synchronisation lands: the result is not taken over yet.
    _set_sync_running(false);
}

void MainWindow::_on_sync_error(const QString& /*msg*/) {
    // Placeholder until the synchronisation lands.
    _set_sync_running(false);
    statusBar()->showMessage(t(QStringLiteral("sync_failed_status")));
}

void MainWindow::_set_sync_running(bool running) {
    _sync_running = running;
    const bool enabled = !running;
    action_sync_->setEnabled(enabled);
    action_force_sync_->setEnabled(enabled);
    action_new_->setEnabled(enabled);
    action_delete_->setEnabled(enabled);
    quick_sync_button_->setEnabled(enabled);
    if (running) {
        action_sync_->setText(QStringLiteral("\u23F3 Sync l\u00e4uft\u2026"));
        action_force_sync_->setText(QStringLiteral("\u23F3"));
        quick_sync_button_->setText(QStringLiteral("\u23F3"));
    } else {
        action_sync_->setText(t(QStringLiteral("toolbar_sync")));
        action_force_sync_->setText(t(QStringLiteral("toolbar_force_sync")));
        quick_sync_button_->setText(t(QStringLiteral("toolbar_sync")));
    }
}

void MainWindow::save_cache() {
    // Placeholder until the synchronisation lands: nothing is written.
}

void MainWindow::load_cache() {
    // Placeholder until the synchronisation lands: the books and contacts of cache.json,
    // without the photos of earlier picture exports.
    store_->clear();
    QFile file(CACHE_FILE());
    if (!file.exists())
        return;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable");
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw std::runtime_error("invalid");
        AddressBookList books;
        const QJsonArray book_entries = doc.object().value(QStringLiteral("addressbooks")).toArray();
        for (const QJsonValue& entry : book_entries) {
            const QJsonObject book = entry.toObject();
            AddressBookRecord record(book.value(QStringLiteral("name")).toString(QStringLiteral("Standard")),
                                     book.value(QStringLiteral("href")).toString());
            const QJsonArray stored = book.value(QStringLiteral("contacts")).toArray();
            for (const QJsonValue& contact : stored)
                record.contacts.append(
                    make_contact(ContactRecord::from_map(contact.toObject().toVariantMap())));
            books.append(std::move(record));
        }
        // The store builds the flat list (the same records) sorted by sort_key.
        store_->set_addressbooks(std::move(books));
        statusBar()->showMessage(
            t(QStringLiteral("cache_loaded"))
                .replace(QStringLiteral("{count}"), QString::number(store_->all_contacts().size())));
    } catch (const std::exception&) {
        store_->clear();
        statusBar()->showMessage(t(QStringLiteral("cache_failed")));
    }
}

}  // namespace quillon
