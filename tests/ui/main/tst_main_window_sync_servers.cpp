// The window against a real Radicale on loopback with the real client: the start-up
// synchronisation, a delta that fetches exactly what changed, a full synchronisation, a
// refused login and a server that is gone. Fails (never skips) when Radicale cannot start.
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStatusBar>
#include <QtTest>

#include "app_core/paths.h"
#include "carddav/carddav_client.h"
#include "sync/contact_store.h"
#include "sync/credential_store.h"
#include "sync/sync_controller.h"
#include "tests/support/carddav_servers.h"
#include "tests/support/recording_notifier.h"
#include "tests/support/window_env.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"

using namespace quillon;
using quillon::test::CardDAVServer;
using quillon::test::find_child;

namespace {

// The card names named in the multiget requests of the observed clients.
struct ExchangeLog {
    QMutex mutex;
    QSet<QString> multiget_cards;
    int queries = 0;

    void clear() {
        QMutexLocker lock(&mutex);
        multiget_cards.clear();
        queries = 0;
    }
};

QStringList names(const MainWindow& w) {
    QStringList out;
    for (const ContactPtr& c : w.store().all_contacts())
        out << c->display_name;
    return out;
}

}  // namespace

class TstMainWindowSyncServers : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void window_against_radicale();
};

void TstMainWindowSyncServers::window_against_radicale() {
    test::WindowEnv env;
    CardDAVServer server(CardDAVServer::Kind::Radicale);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error + server.log_tail()));
    const QString book = server.book_url();
    for (const auto& [uid, given] : {std::pair{"anna", "Anna"}, {"bert", "Bert"}, {"carl", "Carl"}}) {
        const QString id = QString::fromLatin1(uid);
        QVERIFY(server.put_card(book + id + QStringLiteral(".vcf"),
                                test::make_card(id, QString::fromLatin1(given), QStringLiteral("Muster"))) /
                    100 ==
                2);
    }
    save_credentials(CREDS_FILE(), Credentials{server.base_url(), server.username(), server.password()});

    MainWindow w(QStringLiteral("en"));
    auto boxes_owner = std::make_unique<RecordingNotifier>();
    RecordingNotifier& boxes = *boxes_owner;
    w.set_notifier(std::move(boxes_owner));

    // With stored credentials the window synchronises at start.
    QTRY_COMPARE_WITH_TIMEOUT(find_child<ListPanel>(w, "ContactList")->count(), 3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 10000);
    QVERIFY2(boxes.messages.isEmpty(), qPrintable(boxes.messages.value(0).text));
    QCOMPARE(names(w), (QStringList{QStringLiteral("Anna Muster"), QStringLiteral("Bert Muster"),
                                    QStringLiteral("Carl Muster")}));
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Synchronization finished: 3 contacts loaded."));

    // An add, a change and a delete on the server.
    QVERIFY(server.put_card(
                book + QStringLiteral("dora.vcf"),
                test::make_card(QStringLiteral("dora"), QStringLiteral("Dora"), QStringLiteral("Neu"))) /
                100 ==
            2);
    const QByteArray bert_etag = server.etag_of(book + QStringLiteral("bert.vcf"));
    QVERIFY(server.put_card(
                book + QStringLiteral("bert.vcf"),
                test::make_card(QStringLiteral("bert"), QStringLiteral("Berta"), QStringLiteral("Muster")),
                bert_etag) /
                100 ==
            2);
    QCOMPARE(server.request("DELETE", book + QStringLiteral("carl.vcf")).status / 100, 2);

    // Clients of the window, observed.
    ExchangeLog log;
    w.sync_controller().set_client_factory([&w, &log](bool interactive) {
        std::unique_ptr<CardDAVClient> client = interactive ? w.get_client() : w.get_saved_client();
        if (client) {
            client->on_exchange = [&log](const QString& method, const QString&, const QByteArray& sent,
                                         const HttpResponse&) {
                if (method != QLatin1String("REPORT"))
                    return;
                QMutexLocker lock(&log.mutex);
                if (sent.contains("addressbook-multiget")) {
                    static const QRegularExpression card(QStringLiteral("([A-Za-z0-9_-]+)\\.vcf"));
                    auto it = card.globalMatch(QString::fromUtf8(sent));
                    while (it.hasNext())
                        log.multiget_cards.insert(it.next().captured(1));
                } else if (sent.contains("addressbook-query")) {
                    ++log.queries;
                }
            };
        }
        return client;
    });

    // The delta fetches exactly the new and the changed card and drops the deleted one.
    w.sync_contacts();
    QVERIFY(w.is_sync_running());
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 30000);
    QVERIFY2(boxes.messages.isEmpty(), qPrintable(boxes.messages.value(0).text));
    QCOMPARE(names(w), (QStringList{QStringLiteral("Anna Muster"), QStringLiteral("Berta Muster"),
                                    QStringLiteral("Dora Neu")}));
    {
        QMutexLocker lock(&log.mutex);
        QCOMPARE(log.multiget_cards, (QSet<QString>{QStringLiteral("bert"), QStringLiteral("dora")}));
        QCOMPARE(log.queries, 0);
    }
    QCOMPARE(read_cache_file(env.cache_file(), PhotoLookup()).books, w.store().addressbooks());

    // A full synchronisation downloads everything with one query and selects the first row.
    log.clear();
    find_child<ListPanel>(w, "ContactList")->setCurrentRow(2);
    w.force_sync_contacts();
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 30000);
    QVERIFY2(boxes.messages.isEmpty(), qPrintable(boxes.messages.value(0).text));
    QCOMPARE(names(w).size(), 3);
    QCOMPARE(find_child<ListPanel>(w, "ContactList")->currentRow(), 0);
    QCOMPARE(w.current_contact()->display_name, QStringLiteral("Anna Muster"));
    {
        QMutexLocker lock(&log.mutex);
        QVERIFY(log.multiget_cards.isEmpty());
        QCOMPARE(log.queries, 1);
    }

    // A wrong password: the server's 401 in the box, the data stays.
    w.save_credentials(server.base_url(), server.username(), QStringLiteral("wrong"));
    w.sync_contacts();
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 30000);
    QCOMPARE(boxes.messages.size(), 1);
    QCOMPARE(boxes.messages[0].kind, Notifier::Kind::Critical);
    QCOMPARE(boxes.messages[0].title, QStringLiteral("Synchronization failed"));
    // In the UI language, saying what was refused, beside the server's own text.
    QVERIFY2(boxes.messages[0].text.startsWith(
                 QStringLiteral("Server error 401: The server refused the user name or app password. ")),
             qPrintable(boxes.messages[0].text));
    QCOMPARE(names(w).size(), 3);

    // A server that is gone: the client's network error.
    w.save_credentials(server.base_url(), server.username(), server.password());
    server.stop();
    w.sync_contacts();
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 60000);
    QCOMPARE(boxes.messages.size(), 2);
    QVERIFY2(boxes.messages[1].text.startsWith(QStringLiteral("Connection to ")),
             qPrintable(boxes.messages[1].text));
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Synchronization failed."));
    QCOMPARE(names(w).size(), 3);
}

QTEST_MAIN(TstMainWindowSyncServers)
#include "tst_main_window_sync_servers.moc"
