#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

#include "app_core/constants.h"
#include "sync/credential_store.h"

class QComboBox;
class QLineEdit;

namespace quillon {

// Asks for the server URL, user name and app password. Checks nothing itself: the
// caller tests the trimmed values for completeness. The fields are found by their
// object names: LoginProviderCombo, LoginUrlEdit, LoginUserEdit, LoginPasswordEdit.
class LoginDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginDialog)

  public:
    enum Provider { ICLOUD = 0, WEBDAV = 1, LOCAL = 2 };

    explicit LoginDialog(const QHash<QString, QString>& strings, QWidget* parent = nullptr,
                         const QString& url = DEFAULT_CARD_DAV_URL, const QString& username = QString());

    // The three field texts with white space removed at both ends.
    Credentials values() const;

  private:
    void _on_provider_changed(int index);
    QString text(const QString& key) const;

    QHash<QString, QString> strings_;
    QComboBox* provider_combo = nullptr;
    QLineEdit* url_edit = nullptr;
    QLineEdit* user_edit = nullptr;
    QLineEdit* pass_edit = nullptr;
};

}  // namespace quillon
