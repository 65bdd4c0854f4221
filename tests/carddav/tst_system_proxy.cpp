/*
 * Checks the steps that lead from system proxy settings to a decision: which proxy a scheme gets,
 * whether a host bypasses it, and whether the environment already names one. The first two are
 * tables of strings with no shared state; the functions take std::string, so the QString columns
 * are converted at the call. The last test works on the process environment, which makes the order
 * of its lines matter. An empty result stands for a direct connection.
 */
#include "carddav/system_proxy.h"

#include <QtTest>

using namespace quillon;

class TstSystemProxy : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void proxy_setting_data();
    void proxy_setting();
    void bypass_list_data();
    void bypass_list();
    void environment_comes_first();
};

void TstSystemProxy::proxy_setting_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("proxy");
    QTest::newRow("one proxy for all") << "proxy.corp:8080"
                                       << "https"
                                       << "proxy.corp:8080";
    // With "scheme=" entries only the matching one counts, and its prefix is cut off:
    // "https=p2:443" gives "p2:443".
    QTest::newRow("per scheme: https") << "http=p1:80;https=p2:443"
                                       << "https"
                                       << "p2:443";
    QTest::newRow("per scheme: http") << "http=p1:80;https=p2:443"
                                      << "http"
                                      << "p1:80";
    // The proxy listed for http must not be used for https in its place.
    QTest::newRow("per scheme without https entry: direct") << "ftp=f:21;http=p1:80"
                                                            << "https"
                                                            << "";
    QTest::newRow("scheme names compare without case") << "HTTPS=p2:443"
                                                       << "https"
                                                       << "p2:443";
    QTest::newRow("none") << ""
                          << "https"
                          << "";
}

void TstSystemProxy::proxy_setting() {
    QFETCH(QString, setting);
    QFETCH(QString, scheme);
    QFETCH(QString, proxy);
    QCOMPARE(QString::fromStdString(proxy_for_scheme(setting.toStdString(), scheme.toStdString())), proxy);
}

void TstSystemProxy::bypass_list_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("bypassed");
    QTest::newRow("wildcard domain") << "*.corp.example;10.*"
                                     << "dav.corp.example" << true;
    QTest::newRow("wildcard address") << "*.corp.example;10.*"
                                      << "10.1.2.3" << true;
    QTest::newRow("not on the list") << "*.corp.example;10.*"
                                     << "contacts.icloud.com" << false;
    QTest::newRow("local: no dot") << "<local>"
                                   << "intranet" << true;
    QTest::newRow("local: dotted host goes through the proxy") << "<local>"
                                                               << "dav.example" << false;
    // Blanks separate entries just as semicolons do. Leading and repeated ones must not upset the
    // split.
    QTest::newRow("case ignored, blanks as separators") << "  *.Corp.Example   other"
                                                        << "DAV.corp.example" << true;
    QTest::newRow("entry with scheme") << "https://dav.example"
                                       << "dav.example" << true;
    // An entry without a wildcard has to match the whole host; a comparison of endings alone would
    // wrongly accept this one.
    QTest::newRow("exact host only") << "dav.example"
                                     << "evil-dav.example" << false;
    // The host comes in brackets, as in a URL, while the list has the bare address.
    QTest::newRow("IPv6 literal") << "::1"
                                  << "[::1]" << true;
    QTest::newRow("empty list") << ""
                                << "dav.example" << false;
}

void TstSystemProxy::bypass_list() {
    QFETCH(QString, list);
    QFETCH(QString, host);
    QFETCH(bool, bypassed);
    QCOMPARE(proxy_bypassed(list.toStdString(), host.toStdString()), bypassed);
}

void TstSystemProxy::environment_comes_first() {
    // Variables inherited from the shell would make the first checks fail, so the test starts by
    // removing them.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "HTTP_PROXY"})
        qunsetenv(v);
    QVERIFY(!proxy_env_set_for("http"));
    QVERIFY(!proxy_env_set_for("https"));
    // libcurl ignores HTTP_PROXY, so the system settings still apply.
    qputenv("HTTP_PROXY", "http://127.0.0.1:9");
    QVERIFY(!proxy_env_set_for("http"));
    qputenv("http_proxy", "http://127.0.0.1:9");
    QVERIFY(proxy_env_set_for("http"));
    // http_proxy speaks for http alone and must not count for https.
    QVERIFY(!proxy_env_set_for("https"));
    qputenv("HTTPS_PROXY", "http://127.0.0.1:9");
    QVERIFY(proxy_env_set_for("https"));
    // The specific variables go first, so that the next check can succeed only through all_proxy.
    qunsetenv("http_proxy");
    qunsetenv("HTTPS_PROXY");
    qunsetenv("HTTP_PROXY");
    qputenv("all_proxy", "http://127.0.0.1:9");
    QVERIFY(proxy_env_set_for("https"));
    qunsetenv("all_proxy");
#ifndef _WIN32
    // Outside Windows there are no such settings to ask, and the answer is empty.
    QCOMPARE(windows_proxy_for("https", "dav.example"), std::string());
#endif
}

// No application object is created; nothing tested here needs one.
QTEST_APPLESS_MAIN(TstSystemProxy)
#include "tst_system_proxy.moc"
