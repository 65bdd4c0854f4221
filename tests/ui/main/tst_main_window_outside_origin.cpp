// Two starts of the window against an account server that redirects discovery to an outside origin
// (the scripted fake server logs every header): the outside origin never sees the credentials,
// neither from the first start's discovery nor from books a cache holds at the second start.
#include <QtTest>

#include "app_core/paths.h"
#include "carddav/carddav_client.h"
#include "sync/cache.h"
#include "sync/contact_store.h"
#include "sync/credential_store.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/recording_notifier.h"
#include "tests/support/window_env.h"
#include "ui/main/main_window.h"

using namespace quillon;
using quillon::test::FakeAnswer;
using quillon::test::FakeHttpServer;
using quillon::test::FakeRequest;

namespace {

QByteArray multistatus(const QByteArray& responses) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:multistatus xmlns:d=\"DAV:\" "
           "xmlns:card=\"urn:ietf:params:xml:ns:carddav\">" +
           responses + "</d:multistatus>";
}

QByteArray prop_response(const QByteArray& href, const QByteArray& prop) {
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + prop +
           "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

const QByteArray CARD = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:c\r\nFN:Fremd\r\nN:Fremd;;;;\r\nEND:VCARD\r\n";

}  // namespace

class TstMainWindowOutsideOrigin : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void outside_origin_never_sees_credentials();
};

void TstMainWindowOutsideOrigin::outside_origin_never_sees_credentials() {
    test::WindowEnv env;
    FakeHttpServer srv;
    FakeHttpServer outside;
    QString why;
    QVERIFY2(srv.start(&why), qPrintable(why));
    QVERIFY2(outside.start(&why), qPrintable(why));
    srv.on(QStringLiteral("/"),
           FakeAnswer::xml(
               207, multistatus(prop_response(
                        "/", "<d:current-user-principal><d:href>/p/</d:href></d:current-user-principal>"))),
           QStringLiteral("PROPFIND"));
    srv.on(QStringLiteral("/p/"), FakeAnswer::redirect(307, outside.url(QStringLiteral("/p/")).toUtf8()),
           QStringLiteral("PROPFIND"));
    outside.on(
        QStringLiteral("/p/"),
        FakeAnswer::xml(207, multistatus(prop_response("/p/",
                                                       "<card:addressbook-home-set><d:href>/home/</d:href>"
                                                       "</card:addressbook-home-set>"))),
        QStringLiteral("PROPFIND"));
    outside.on(QStringLiteral("/home/"),
               FakeAnswer::xml(207, multistatus(prop_response(
                                        "/home/b/",
                                        "<d:displayname>B</d:displayname><d:resourcetype><d:collection/>"
                                        "<card:addressbook/></d:resourcetype>"))),
               QStringLiteral("PROPFIND"));
    outside.set_default(FakeAnswer::xml(
        207, multistatus(prop_response("/home/b/c.vcf", "<d:getetag>\"1\"</d:getetag><card:address-data>" +
                                                            CARD + "</card:address-data>"))));
    save_credentials(CREDS_FILE(), Credentials{srv.url(QStringLiteral("/")), QStringLiteral("anna"),
                                               QStringLiteral("geheim")});

    {
        // First start: the start-up synchronisation fails, naming the outside origin; nothing of
        // it is stored.
        MainWindow w(QStringLiteral("en"));
        auto boxes_owner = std::make_unique<RecordingNotifier>();
        RecordingNotifier& boxes = *boxes_owner;
        w.set_notifier(std::move(boxes_owner));
        QTRY_VERIFY_WITH_TIMEOUT(!srv.requests().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 30000);
        QCOMPARE(boxes.messages.size(), 1);
        QVERIFY2(boxes.messages[0].text.contains(outside.origin()), qPrintable(boxes.messages[0].text));
        QVERIFY(w.store().addressbooks().isEmpty());
    }
    QVERIFY(!outside.requests().isEmpty());

    // A cache that names the outside book, as an older build wrote it from that discovery.
    CardDAVClient::forget_vouched_origins();  // a new process
    ContactRecord stored;
    stored.uid = QStringLiteral("c");
    stored.display_name = QStringLiteral("Fremd");
    stored.href = outside.url(QStringLiteral("/home/b/c.vcf"));
    stored.etag = QStringLiteral("\"1\"");
    stored.addressbook_name = QStringLiteral("B");
    stored.raw_vcard = QString::fromUtf8(CARD);
    write_cache_file(env.cache_file(),
                     {AddressBookRecord(QStringLiteral("B"), outside.url(QStringLiteral("/home/b/")),
                                        {make_contact(stored)})},
                     QStringLiteral("en"));
    srv.clear_requests();
    {
        // Second start: the window's clients take no trust from that book, for the sync nor for
        // the editor.
        MainWindow w(QStringLiteral("en"));
        w.set_notifier(std::make_unique<RecordingNotifier>());
        QTRY_VERIFY_WITH_TIMEOUT(!srv.requests().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.is_sync_running(), 30000);
        QCOMPARE(w.store().addressbooks().size(), 1);  // the cache was read, and kept by the failed sync
        QCOMPARE(w.store().addressbooks()[0].href, outside.url(QStringLiteral("/home/b/")));
        const std::unique_ptr<CardDAVClient> editor = w.get_saved_client();
        QVERIFY(editor);
        QVERIFY(!editor->sends_credentials_to(stored.href));
    }
    for (const FakeRequest& r : outside.requests()) {
        QVERIFY2(!r.has_header("Authorization"), r.target.constData());
    }
    QVERIFY(srv.requests().first().has_header("Authorization"));
}

QTEST_MAIN(TstMainWindowOutsideOrigin)
#include "tst_main_window_outside_origin.moc"
