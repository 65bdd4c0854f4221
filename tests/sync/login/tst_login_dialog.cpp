#include <QtTest>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app_core/translator.h"
#include "sync/login/login_dialog.h"

using namespace quillon;

namespace {

QHash<QString, QString> english() {
    return LANGS().value(QStringLiteral("en"));
}

}  // namespace

class TstLoginDialog : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void provider_from_the_stored_url_data();
    void provider_from_the_stored_url();
    void switching_providers();
    void values_are_trimmed();
    void cancelled_and_accepted_dialogs();
};

void TstLoginDialog::provider_from_the_stored_url_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("url_enabled");
    QTest::addColumn<QString>("user");
    QTest::newRow("default url") << DEFAULT_CARD_DAV_URL << 0 << DEFAULT_CARD_DAV_URL << false
                                 << QStringLiteral("anna");
    QTest::newRow("other server") << QStringLiteral("https://dav.example/") << 1
                                  << QStringLiteral("https://dav.example/") << true << QStringLiteral("anna");
    QTest::newRow("iCloud in any case") << QStringLiteral("https://P01-Contacts.ICLOUD.COM/x") << 0
                                        << DEFAULT_CARD_DAV_URL << false << QStringLiteral("anna");
    QTest::newRow("blank url: local mode") << QStringLiteral("  ") << 2 << QString() << false << QString();
}

void TstLoginDialog::provider_from_the_stored_url() {
    QFETCH(QString, url);
    QFETCH(int, index);
    QFETCH(QString, shown);
    QFETCH(bool, url_enabled);
    QFETCH(QString, user);
    LoginDialog dialog(english(), nullptr, url, QStringLiteral("anna"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Login / CardDAV"));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.provider_combo->count(), 3);
    QCOMPARE(dialog.provider_combo->itemText(1), QStringLiteral("WebDAV / Own server"));
    QCOMPARE(dialog.provider_combo->itemText(2), QStringLiteral("Local mode (no cloud sync)"));
    QCOMPARE(dialog.provider_combo->currentIndex(), index);
    QCOMPARE(dialog.url_edit->text(), shown);
    QCOMPARE(dialog.url_edit->isEnabled(), url_enabled);
    QCOMPARE(dialog.user_edit->text(), user);
    QCOMPARE(dialog.user_edit->isEnabled(), index != 2);
    QCOMPARE(dialog.pass_edit->text(), QString());
    QCOMPARE(dialog.pass_edit->echoMode(), QLineEdit::Password);
}

void TstLoginDialog::switching_providers() {
    LoginDialog dialog(english(), nullptr, DEFAULT_CARD_DAV_URL, QStringLiteral("anna"));
    dialog.pass_edit->setText(QStringLiteral("pw"));
    dialog.provider_combo->setCurrentIndex(1);
    QCOMPARE(dialog.url_edit->text(), QString());
    QVERIFY(dialog.url_edit->isEnabled());
    dialog.url_edit->setText(QStringLiteral("https://dav.example"));
    dialog.provider_combo->setCurrentIndex(0);
    QCOMPARE(dialog.url_edit->text(), DEFAULT_CARD_DAV_URL);
    QVERIFY(!dialog.url_edit->isEnabled());
    dialog.provider_combo->setCurrentIndex(2);
    QVERIFY(dialog.url_edit->text().isEmpty() && dialog.user_edit->text().isEmpty() &&
            dialog.pass_edit->text().isEmpty());
    QVERIFY(!dialog.pass_edit->isEnabled());
    dialog.provider_combo->setCurrentIndex(1);  // cleared texts do not come back
    QVERIFY(dialog.user_edit->text().isEmpty());
    QVERIFY(dialog.user_edit->isEnabled());
    QVERIFY(!dialog.values().complete());
}

void TstLoginDialog::values_are_trimmed() {
    LoginDialog dialog(english(), nullptr, QStringLiteral("https://dav.example"), QString());
    dialog.url_edit->setText(QStringLiteral("  https://dav.example/dav \t"));
    dialog.user_edit->setText(QStringLiteral(" anna "));
    dialog.pass_edit->setText(QStringLiteral("   "));
    Credentials v = dialog.values();
    QCOMPARE(v.url, QStringLiteral("https://dav.example/dav"));
    QCOMPARE(v.username, QStringLiteral("anna"));
    QCOMPARE(v.password, QString());  // spaces only count as empty
    QVERIFY(!v.complete());
    dialog.pass_edit->setText(QStringLiteral(" p w "));
    QCOMPARE(dialog.values().password, QStringLiteral("p w"));
}

void TstLoginDialog::cancelled_and_accepted_dialogs() {
    for (const bool accept : {false, true}) {
        LoginDialog dialog(english(), nullptr, QStringLiteral("https://dav.example"), QStringLiteral("anna"));
        QTimer::singleShot(0, &dialog, [&dialog, accept] {
            dialog.pass_edit->setText(QStringLiteral("pw"));
            auto* box = dialog.findChild<QDialogButtonBox*>();
            box->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        QCOMPARE(dialog.exec(), accept ? int(QDialog::Accepted) : int(QDialog::Rejected));
        if (accept) {
            QCOMPARE(dialog.values(), (Credentials{QStringLiteral("https://dav.example"),
                                                   QStringLiteral("anna"), QStringLiteral("pw")}));
        }
    }
}

QTEST_MAIN(TstLoginDialog)
#include "tst_login_dialog.moc"
