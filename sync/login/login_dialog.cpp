/*
 * Builds a modal form whose provider choice decides which account fields can be edited and what
 * they hold. The constructor creates the fields, picks a provider from the URL passed in and then
 * applies that provider's rules through _on_provider_changed, which also runs on each later change
 * of the combo box. The caller reads the result with values().
 */
#include "sync/login/login_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLayoutItem>
#include <QLineEdit>
#include <QVBoxLayout>

#include "carddav/carddav_settings.h"
#include "model/text_util.h"

namespace quillon {

LoginDialog::LoginDialog(const QHash<QString, QString>& strings, QWidget* parent, const QString& url,
                         const QString& username)
    : QDialog(parent), strings_(strings) {
    setWindowTitle(text(QStringLiteral("login_title")));
    setModal(true);
    resize(500, 220);

    provider_combo = new QComboBox(this);
    provider_combo->setObjectName(QStringLiteral("LoginProviderCombo"));
    // Items stand in the order of the Provider enum, whose values are used as indexes. Filling
    // comes before the connect: the first item moves the index from -1 to 0, and the handler would
    // then run while the line edits are still null.
    provider_combo->addItems({QStringLiteral("iCloud"), text(QStringLiteral("login_provider_webdav")),
                              text(QStringLiteral("login_provider_local"))});
    connect(provider_combo, &QComboBox::currentIndexChanged, this, &LoginDialog::_on_provider_changed);

    url_edit = new QLineEdit(url, this);
    user_edit = new QLineEdit(username, this);
    pass_edit = new QLineEdit(this);
    url_edit->setObjectName(QStringLiteral("LoginUrlEdit"));
    user_edit->setObjectName(QStringLiteral("LoginUserEdit"));
    pass_edit->setObjectName(QStringLiteral("LoginPasswordEdit"));
    pass_edit->setEchoMode(QLineEdit::Password);

    // The edits must exist by now, as an index change runs the handler. A blank URL selects LOCAL,
    // which also clears a user name passed in.
    if (trim_ws(url).isEmpty()) {
        provider_combo->setCurrentIndex(LOCAL);
    } else if (case_fold(url).contains(ICLOUD_DOMAIN())) {
        provider_combo->setCurrentIndex(ICLOUD);
    } else {
        provider_combo->setCurrentIndex(WEBDAV);
    }

    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->addRow(QStringLiteral("Provider:"), provider_combo);
    form->addRow(text(QStringLiteral("server_url")), url_edit);
    form->addRow(text(QStringLiteral("username")), user_edit);
    form->addRow(text(QStringLiteral("app_password")), pass_edit);
    // The styled fields are taller than a label line, and a form layout keeps a label near the
    // top of its row unless it may grow: let it take the row's height and centre its text.
    for (int row = 0; row < form->rowCount(); ++row) {
        if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget()) {
            item->widget()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        }
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // Spare height goes below the fields, not into the rows.
    layout->addStretch(1);
    layout->addWidget(buttons);

    // The combo already stands at 0, so choosing ICLOUD above emits no signal; without this call
    // the URL field would stay editable. For the other two it repeats rules already applied.
    _on_provider_changed(provider_combo->currentIndex());
}

QString LoginDialog::text(const QString& key) const {
    return strings_.value(key, key);
}

void LoginDialog::_on_provider_changed(int index) {
    switch (index) {
        case ICLOUD:
            url_edit->setText(DEFAULT_CARD_DAV_URL);
            url_edit->setEnabled(false);
            user_edit->setEnabled(true);
            pass_edit->setEnabled(true);
            break;
        case WEBDAV:
            url_edit->setEnabled(true);
            // An iCloud address left from the other choice is dropped, while user name and
            // password stay.
            if (url_edit->text().contains(ICLOUD_DOMAIN())) {
                url_edit->clear();
            }
            user_edit->setEnabled(true);
            pass_edit->setEnabled(true);
            break;
        case LOCAL:
            // Clearing makes values() return three empty texts, so complete() is false; going back
            // to another provider does not restore what was typed.
            url_edit->clear();
            user_edit->clear();
            pass_edit->clear();
            url_edit->setEnabled(false);
            user_edit->setEnabled(false);
            pass_edit->setEnabled(false);
            break;
        default:
            break;
    }
}

Credentials LoginDialog::values() const {
    return Credentials{trim_ws(url_edit->text()), trim_ws(user_edit->text()), trim_ws(pass_edit->text())};
}

}  // namespace quillon
