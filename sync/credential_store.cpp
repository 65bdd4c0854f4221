/*
 * Keeps one account as three separately encrypted Fernet tokens in a small JSON file. Saving turns
 * each text into a token under the machine's key, joins the tokens into the file text and replaces
 * the file; loading reads, parses and decrypts in the reverse direction. The key comes from the
 * computer and user names through a slow derivation, so credential_key keeps its results in a
 * mutex-guarded cache shared by the process. Encryption failures are thrown, whereas a token that
 * does not verify becomes empty text.
 */
#include "sync/credential_store.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSettings>
#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

#include "app_core/constants.h"
#include "model/json_writer.h"
#include "sync/bounded_file.h"

namespace quillon {

namespace {

constexpr unsigned char FERNET_VERSION = 0x80;
constexpr int BLOCK = 16;
constexpr int MAC_LEN = 32;
constexpr int HEADER_LEN = 1 + 8 + BLOCK;  // version, timestamp, IV

const unsigned char* ubytes(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// Keeps "unset" apart from "set but empty", because machine_text puts a default only in place of
// an unset name: with computer "A1", an unset user gives "A1_user" and an empty one gives "A1_".
std::optional<QString> env_value(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(name);
}

QByteArray b64url(const QByteArray& raw) {
    return raw.toBase64(QByteArray::Base64UrlEncoding);
}

// By default Qt skips characters outside the base64 alphabet; the abort flag makes one such
// character refuse the whole input, so a damaged key or token is not decoded to something shorter.
std::optional<QByteArray> b64url_decode(const QByteArray& text) {
    auto result = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return std::nullopt;
    }
    return std::move(result.decoded);
}

// Signing key (first half) and encryption key (second half) of a Fernet key.
bool split_key(const QByteArray& key, QByteArray& signing, QByteArray& encryption) {
    const auto raw = b64url_decode(key);
    if (!raw || raw->size() != 32) {
        return false;
    }
    signing = raw->left(16);
    encryption = raw->mid(16);
    return true;
}

QByteArray hmac_sha256(const QByteArray& key, const QByteArray& data) {
    QByteArray mac(MAC_LEN, '\0');
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()), ubytes(data),
              static_cast<size_t>(data.size()), reinterpret_cast<unsigned char*>(mac.data()), &len) ||
        len != MAC_LEN) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return mac;
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

std::optional<QByteArray> aes_cbc(bool encrypt, const QByteArray& key, const QByteArray& iv,
                                  const QByteArray& input) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, ubytes(key), ubytes(iv),
                                  encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // EVP pads by default, so ciphertext can be up to one block longer than the input: 16 bytes
    // become 32, 5 become 16. The spare block covers that.
    QByteArray out(input.size() + BLOCK, '\0');
    int len = 0;
    int total = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), dst, &len, ubytes(input), static_cast<int>(input.size())) != 1) {
        return std::nullopt;
    }
    total = len;
    // The final call writes after what the update wrote, hence the offset. When encrypting it
    // emits the padded last block; when decrypting it checks and strips the padding, and bad
    // padding fails here.
    if (EVP_CipherFinal_ex(ctx.get(), dst + total, &len) != 1) {
        return std::nullopt;
    }
    total += len;
    out.truncate(total);
    return out;
}

std::optional<QString> strict_utf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

qint64 now_seconds() {
    return QDateTime::currentSecsSinceEpoch();
}

QString member_text(const QJsonObject& object, const QString& name, const MachineIdentity& identity) {
    const QJsonValue value = object.value(name);
    if (!value.isString()) {
        return QString();  // missing or not text: like an undecryptable token
    }
    return decrypt_credential(value.toString(), identity);
}

// With no user name and no password, complete() is false, so has_saved_credentials reports such a
// file as no saved account.
Credentials unreadable_file() {
    return Credentials{DEFAULT_CARD_DAV_URL, QString(), QString()};
}

}  // namespace

MachineIdentity MachineIdentity::from_environment() {
    return MachineIdentity{env_value("COMPUTERNAME"), env_value("USERNAME")};
}

QString machine_text(const MachineIdentity& identity) {
    return identity.computer_name.value_or(DEFAULT_COMPUTER_NAME) + MACHINE_SEPARATOR +
           identity.user_name.value_or(DEFAULT_USER_NAME);
}

QByteArray _derive_key(const MachineIdentity& identity) {
    const QByteArray password = machine_text(identity).toUtf8();
    QByteArray raw(32, '\0');
    // Salt, iteration count, hash and the text from machine_text all shape the key: changing one
    // makes credentials files written before undecryptable. The 32 bytes are what split_key later
    // cuts into two 16-byte halves.
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()), ubytes(CREDENTIALS_SALT),
                          static_cast<int>(CREDENTIALS_SALT.size()), CREDENTIALS_KDF_ITERATIONS, EVP_sha256(),
                          static_cast<int>(raw.size()), reinterpret_cast<unsigned char*>(raw.data())) != 1) {
        throw std::runtime_error("PBKDF2 key derivation failed");
    }
    return b64url(raw);
}

QByteArray _derive_key() {
    return _derive_key(MachineIdentity::from_environment());
}

namespace {

struct KeyCache {
    QMutex mutex;
    // The key depends on nothing but this text, so an unset computer name and one set to "PC"
    // share an entry.
    QHash<QString, QByteArray> keys;  // by machine text
    qint64 derivations = 0;
};

KeyCache& key_cache() {
    static KeyCache cache;
    return cache;
}

}  // namespace

QByteArray credential_key(const MachineIdentity& identity) {
    const QString machine = machine_text(identity);
    KeyCache& cache = key_cache();
    // The lock is held through the derivation, so a second thread asking for the same machine
    // waits and then finds the key instead of deriving it again. If the derivation throws, neither
    // the count nor the map changes and the next call tries anew.
    const QMutexLocker lock(&cache.mutex);
    const auto it = cache.keys.constFind(machine);
    if (it != cache.keys.constEnd()) {
        return *it;
    }
    const QByteArray key = _derive_key(identity);
    ++cache.derivations;
    cache.keys.insert(machine, key);
    return key;
}

void forget_credential_keys() {
    KeyCache& cache = key_cache();
    const QMutexLocker lock(&cache.mutex);
    cache.keys.clear();
}

qint64 credential_key_derivations() {
    KeyCache& cache = key_cache();
    const QMutexLocker lock(&cache.mutex);
    return cache.derivations;
}

QByteArray fernet_encrypt(const QByteArray& key, const QByteArray& plaintext, qint64 timestamp,
                          const QByteArray& iv_in) {
    QByteArray signing;
    QByteArray encryption;
    if (!split_key(key, signing, encryption)) {
        throw std::runtime_error("invalid Fernet key");
    }
    QByteArray iv = iv_in;
    // A fresh vector for each token makes equal texts encrypt differently. A given one must be
    // exactly 16 bytes, as aes_cbc passes only a pointer and OpenSSL reads a full block from it.
    if (iv.isEmpty()) {
        iv.resize(BLOCK);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), BLOCK) != 1) {
            throw std::runtime_error("no random bytes for the initialisation vector");
        }
    } else if (iv.size() != BLOCK) {
        throw std::runtime_error("invalid initialisation vector");
    }
    const auto ciphertext = aes_cbc(true, encryption, iv, plaintext);
    if (!ciphertext) {
        throw std::runtime_error("AES-128-CBC encryption failed");
    }
    QByteArray token;
    token.reserve(HEADER_LEN + ciphertext->size() + MAC_LEN);
    token.append(static_cast<char>(FERNET_VERSION));
    const auto ts = static_cast<quint64>(timestamp);
    // Big-endian, as the token format requires: 258 becomes six zero bytes, then 1 and 2.
    for (int shift = 56; shift >= 0; shift -= 8) {
        token.append(static_cast<char>((ts >> shift) & 0xFF));
    }
    token.append(iv);
    token.append(*ciphertext);
    // The code covers version, timestamp, vector and ciphertext, so it has to be computed after
    // all of them are in place.
    token.append(hmac_sha256(signing, token));
    return b64url(token);
}

std::optional<QByteArray> fernet_decrypt(const QByteArray& key, const QByteArray& token) {
    QByteArray signing;
    QByteArray encryption;
    if (!split_key(key, signing, encryption)) {
        return std::nullopt;
    }
    const auto data = b64url_decode(token);
    // The shortest token is 25 + 16 + 32 = 73 bytes, since padding turns even an empty plaintext
    // into one block. The length test stands before at(0), which needs at least one byte.
    if (!data || data->size() < HEADER_LEN + BLOCK + MAC_LEN ||
        static_cast<unsigned char>(data->at(0)) != FERNET_VERSION ||
        (data->size() - HEADER_LEN - MAC_LEN) % BLOCK != 0) {
        return std::nullopt;
    }
    const QByteArray signed_part = data->left(data->size() - MAC_LEN);
    const QByteArray mac = data->right(MAC_LEN);
    QByteArray expected;
    try {
        expected = hmac_sha256(signing, signed_part);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    // Checked before any decryption, so a token made under another key or altered later does not
    // reach the cipher. CRYPTO_memcmp takes the same time wherever the bytes differ.
    if (CRYPTO_memcmp(mac.constData(), expected.constData(), MAC_LEN) != 0) {
        return std::nullopt;
    }
    // Any timestamp is accepted: the store reads tokens without a time-to-live.
    return aes_cbc(false, encryption, data->mid(9, BLOCK),
                   data->mid(HEADER_LEN, data->size() - HEADER_LEN - MAC_LEN));
}

QString encrypt_credential(const QString& text, const MachineIdentity& identity, qint64 timestamp) {
    if (text.isEmpty()) {
        return QString();
    }
    return QString::fromLatin1(fernet_encrypt(credential_key(identity), text.toUtf8(), timestamp));
}

QString encrypt_credential(const QString& text) {
    return encrypt_credential(text, MachineIdentity::from_environment(), now_seconds());
}

QString decrypt_credential(const QString& encrypted, const MachineIdentity& identity) {
    if (encrypted.isEmpty()) {
        return QString();
    }
    const QByteArray key = credential_key(identity);  // a failure here goes to the caller
    const auto plain = fernet_decrypt(key, encrypted.toUtf8());
    if (!plain) {
        return QString();
    }
    return strict_utf8(*plain).value_or(QString());
}

QString decrypt_credential(const QString& encrypted) {
    return decrypt_credential(encrypted, MachineIdentity::from_environment());
}

QByteArray credentials_file_text(const QString& url_token, const QString& username_token,
                                 const QString& password_token) {
    QByteArray out;
    out.append("{\"url\": ");
    json_append_quoted(out, url_token);
    out.append(", \"username\": ");
    json_append_quoted(out, username_token);
    out.append(", \"password\": ");
    json_append_quoted(out, password_token);
    out.append('}');
    return out;
}

void save_credentials(const QString& path, const Credentials& credentials, const MachineIdentity& identity,
                      qint64 timestamp, const BeforeCommitHook& before_commit) {
    // All three tokens exist before the file is touched, so a key or cipher failure throws while
    // the old file is still in place.
    const QString url = encrypt_credential(credentials.url, identity, timestamp);
    const QString username = encrypt_credential(credentials.username, identity, timestamp);
    const QString password = encrypt_credential(credentials.password, identity, timestamp);
    write_file_atomically(path, credentials_file_text(url, username, password),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner, before_commit);
}

void save_credentials(const QString& path, const Credentials& credentials) {
    save_credentials(path, credentials, MachineIdentity::from_environment(), now_seconds());
}

Credentials load_credentials(const QString& path, const QSettings* settings,
                             const MachineIdentity& identity) {
    // exists() follows links and is false for a dangling one. The second test keeps such a link
    // out of the settings fallback: it goes on to the read below.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        if (!settings) {
            return Credentials{DEFAULT_CARD_DAV_URL, QString(), QString()};
        }
        return Credentials{settings->value(QStringLiteral("carddav/url"), DEFAULT_CARD_DAV_URL).toString(),
                           settings->value(QStringLiteral("carddav/username"), QString()).toString(),
                           QString()};
    }
    const BoundedRead read = read_regular_file(path, MAX_CREDENTIALS_FILE_BYTES);
    if (!read.bytes) {
        qWarning("credentials not read: %s", qUtf8Printable(read.error));
        return unreadable_file();
    }
    const QByteArray& bytes = *read.bytes;
    // Qt's reader would skip a byte-order mark; the file format has none.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return unreadable_file();
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return unreadable_file();
    }
    const QJsonObject object = doc.object();
    // A failed key derivation throws out of member_text and ends in the same defaults as an
    // unreadable file, so no half-filled account is returned.
    try {
        Credentials result;
        result.url = member_text(object, QStringLiteral("url"), identity);
        // Tokens fail one by one: a damaged url token alone gives the default URL beside a good
        // user name and password. After a change of the machine's user name all three fail, which
        // leaves the default URL and two empty fields.
        if (result.url.isEmpty()) {
            result.url = DEFAULT_CARD_DAV_URL;
        }
        result.username = member_text(object, QStringLiteral("username"), identity);
        result.password = member_text(object, QStringLiteral("password"), identity);
        return result;
    } catch (const std::exception&) {
        return unreadable_file();
    }
}

Credentials load_credentials(const QString& path, const QSettings* settings) {
    return load_credentials(path, settings, MachineIdentity::from_environment());
}

// Runs a full load, with decryption and, on first use, the slow derivation. A file whose tokens no
// longer decrypt counts as not saved, and so do the settings alone, which supply no password.
bool has_saved_credentials(const QString& path, const QSettings* settings, const MachineIdentity& identity) {
    return load_credentials(path, settings, identity).complete();
}

bool has_saved_credentials(const QString& path, const QSettings* settings) {
    return load_credentials(path, settings).complete();
}

}  // namespace quillon
