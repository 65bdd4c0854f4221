#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "sync/atomic_file.h"

class QSettings;

// The stored CardDAV account: three Fernet tokens in credentials.enc under a key
// derived from the computer and user names. That only obscures the password:
// anyone with the file and both names can read it.
namespace quillon {

struct Credentials {
    QString url;
    QString username;
    QString password;

    bool complete() const { return !url.isEmpty() && !username.isEmpty() && !password.isEmpty(); }
    bool operator==(const Credentials& o) const {
        return url == o.url && username == o.username && password == o.password;
    }
    bool operator!=(const Credentials& o) const { return !(*this == o); }
};

// The two names the key is derived from; std::nullopt means the variable is not set
// (an empty value is kept as the empty text).
struct MachineIdentity {
    std::optional<QString> computer_name;
    std::optional<QString> user_name;

    // COMPUTERNAME and USERNAME of the process, read at each call.
    static MachineIdentity from_environment();
};

// Stand-ins for names that are not set, and the separator between them.
inline const QString DEFAULT_COMPUTER_NAME = QStringLiteral("PC");
inline const QString DEFAULT_USER_NAME = QStringLiteral("user");
inline const QString MACHINE_SEPARATOR = QStringLiteral("_");

inline const QByteArray CREDENTIALS_SALT = QByteArrayLiteral("mq_pern_k7");
inline constexpr int CREDENTIALS_KDF_ITERATIONS = 100000;
// Three tokens of a few hundred bytes; anything far larger is not ours.
inline constexpr qint64 MAX_CREDENTIALS_FILE_BYTES = 1024 * 1024;

// computer name + separator + user name, defaults for unset variables.
QString machine_text(const MachineIdentity& identity);

// PBKDF2-HMAC-SHA256 of the UTF-8 machine text; 32 bytes as 44 characters of
// URL-safe base64 with padding (the Fernet key form). Throws std::runtime_error.
QByteArray _derive_key(const MachineIdentity& identity);
QByteArray _derive_key();

// The key of an identity, derived on its first use and kept for the process (the
// derivation takes tens of milliseconds; the names do not change while it runs).
// Thread-safe. Throws std::runtime_error.
QByteArray credential_key(const MachineIdentity& identity);
// Forgets the kept keys, so the next use derives again.
void forget_credential_keys();
// How many derivations credential_key has run in this process.
qint64 credential_key_derivations();

// Fernet tokens (version 0x80, AES-128-CBC, HMAC-SHA256), key in its 44-character form.
// `iv` (16 bytes) is for tests; empty means fresh random bytes. Throws std::runtime_error.
QByteArray fernet_encrypt(const QByteArray& key, const QByteArray& plaintext, qint64 timestamp,
                          const QByteArray& iv = QByteArray());
// The plaintext, or std::nullopt for a token that does not verify or decode. No time-to-live.
std::optional<QByteArray> fernet_decrypt(const QByteArray& key, const QByteArray& token);

// "" for "" (no key derived); otherwise a fresh token. `timestamp` in seconds since the epoch.
QString encrypt_credential(const QString& text, const MachineIdentity& identity, qint64 timestamp);
QString encrypt_credential(const QString& text);
// "" for "" and for any token that does not decrypt to valid UTF-8 under this identity's key.
QString decrypt_credential(const QString& encrypted, const MachineIdentity& identity);
QString decrypt_credential(const QString& encrypted);

// The file content: {"url": "...", "username": "...", "password": "..."} on one line.
QByteArray credentials_file_text(const QString& url_token, const QString& username_token,
                                 const QString& password_token);

// Encrypts the three values and replaces the file atomically, readable by the owner only.
// Throws FileWriteError (or std::runtime_error from the crypto).
void save_credentials(const QString& path, const Credentials& credentials, const MachineIdentity& identity,
                      qint64 timestamp, const BeforeCommitHook& before_commit = {});
void save_credentials(const QString& path, const Credentials& credentials);

// The account: from the file when there is one (DEFAULT_CARD_DAV_URL for an empty url;
// (DEFAULT_CARD_DAV_URL, "", "") for a file that cannot be read, also one that is no
// regular file or larger than MAX_CREDENTIALS_FILE_BYTES, which is left as it is); otherwise the settings
// keys carddav/url (default DEFAULT_CARD_DAV_URL) and carddav/username with an empty
// password. `settings` may be null (then the defaults). Never fails because of the file.
Credentials load_credentials(const QString& path, const QSettings* settings, const MachineIdentity& identity);
Credentials load_credentials(const QString& path, const QSettings* settings);

bool has_saved_credentials(const QString& path, const QSettings* settings, const MachineIdentity& identity);
bool has_saved_credentials(const QString& path, const QSettings* settings);

}  // namespace quillon
