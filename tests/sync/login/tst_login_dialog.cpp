/*
 * Drives the login dialog through its own widgets, found by object name, and checks how the stored
 * address picks a provider, how switching providers rewrites the fields and what values() returns.
 * Index 0 is the default server with a locked address, 1 an own server with a free address, and 2
 * local mode with the fields emptied and locked. Each test builds its own dialogs with the English
 * texts, and the last one also runs the modal loop.
 */
#include <QtTest>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app_core/translator.h"
#include "sync/login/login_dialog.h"
#include "tests/support/window_env.h"

using namespace quillon;

namespace {

QHash<QString, QString> english() {
    return LANGS().value(QStringLiteral("en"));
}

QComboBox* provider(const LoginDialog& d) {
    return test::find_child<QComboBox>(d, "LoginProviderCombo");
}
QLineEdit* url_edit(const LoginDialog& d) {
    return test::find_child<QLineEdit>(d, "LoginUrlEdit");
}
QLineEdit* user_edit(const LoginDialog& d) {
    return test::find_child<QLineEdit>(d, "LoginUserEdit");
}
QLineEdit* pass_edit(const LoginDialog& d) {
    return test::find_child<QLineEdit>(d, "LoginPasswordEdit");
}

}  // namespace

class TstLoginDialog : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Qt Test pairs the two slots by name: this one fills the table, then the slot without _data
    // runs once for each row.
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
    // The host is recognised whatever its case, and the field then shows the default address, so
    // the stored path /x does not appear.
    QTest::newRow("iCloud in any case") << QStringLiteral("https://P01-Contacts.ICLOUD.COM/x") << 0
                                        << DEFAULT_CARD_DAV_URL << false << QStringLiteral("anna");
    // Two spaces count as no address. The dialog is still given the user name anna, but local mode
    // drops it, hence the empty last column.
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
    QCOMPARE(provider(dialog)->count(), 3);
    QCOMPARE(provider(dialog)->itemText(1), QStringLiteral("WebDAV / Own server"));
    QCOMPARE(provider(dialog)->itemText(2), QStringLiteral("Local mode (no cloud sync)"));
    QCOMPARE(provider(dialog)->currentIndex(), index);
    QCOMPARE(url_edit(dialog)->text(), shown);
    QCOMPARE(url_edit(dialog)->isEnabled(), url_enabled);
    QCOMPARE(user_edit(dialog)->text(), user);
    QCOMPARE(user_edit(dialog)->isEnabled(), index != 2);
    QCOMPARE(pass_edit(dialog)->text(), QString());
    QCOMPARE(pass_edit(dialog)->echoMode(), QLineEdit::Password);
}

// The steps build on one another in a single dialog, so their order matters: 0 to 1 empties the
// address, 1 to 0 puts the default back over the typed one, and 2 clears all three texts.
void TstLoginDialog::switching_providers() {
    LoginDialog dialog(english(), nullptr, DEFAULT_CARD_DAV_URL, QStringLiteral("anna"));
    pass_edit(dialog)->setText(QStringLiteral("pw"));
    provider(dialog)->setCurrentIndex(1);
    QCOMPARE(url_edit(dialog)->text(), QString());
    QVERIFY(url_edit(dialog)->isEnabled());
    url_edit(dialog)->setText(QStringLiteral("https://dav.example"));
    provider(dialog)->setCurrentIndex(0);
    QCOMPARE(url_edit(dialog)->text(), DEFAULT_CARD_DAV_URL);
    QVERIFY(!url_edit(dialog)->isEnabled());
    provider(dialog)->setCurrentIndex(2);
    QVERIFY(url_edit(dialog)->text().isEmpty() && user_edit(dialog)->text().isEmpty() &&
            pass_edit(dialog)->text().isEmpty());
    QVERIFY(!pass_edit(dialog)->isEnabled());
    provider(dialog)->setCurrentIndex(1);  // cleared texts do not come back
    QVERIFY(user_edit(dialog)->text().isEmpty());
    QVERIFY(user_edit(dialog)->isEnabled());
    // Local mode took the user name and password with it, so going back to an own server leaves
    // the login incomplete.
    QVERIFY(!dialog.values().complete());
}

void TstLoginDialog::values_are_trimmed() {
    LoginDialog dialog(english(), nullptr, QStringLiteral("https://dav.example"), QString());
    url_edit(dialog)->setText(QStringLiteral("  https://dav.example/dav \t"));
    user_edit(dialog)->setText(QStringLiteral(" anna "));
    pass_edit(dialog)->setText(QStringLiteral("   "));
    Credentials v = dialog.values();
    QCOMPARE(v.url, QStringLiteral("https://dav.example/dav"));
    QCOMPARE(v.username, QStringLiteral("anna"));
    QCOMPARE(v.password, QString());  // spaces only count as empty
    QVERIFY(!v.complete());
    // Blanks inside a password stay; just the outer ones go, so " p w " becomes "p w".
    pass_edit(dialog)->setText(QStringLiteral(" p w "));
    QCOMPARE(dialog.values().password, QStringLiteral("p w"));
}

void TstLoginDialog::cancelled_and_accepted_dialogs() {
    for (const bool accept : {false, true}) {
        LoginDialog dialog(english(), nullptr, QStringLiteral("https://dav.example"), QStringLiteral("anna"));
        // exec() blocks until the dialog closes, so the typing and the click are queued first and
        // run once its event loop turns. With the dialog as context object, the call is dropped if
        // the dialog is destroyed earlier.
        QTimer::singleShot(0, &dialog, [&dialog, accept] {
            pass_edit(dialog)->setText(QStringLiteral("pw"));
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

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TstLoginDialog)
#include "tst_login_dialog.moc"
