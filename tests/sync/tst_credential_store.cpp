/*
 * Checks how account data is encrypted under a key derived from a machine identity and kept in a
 * small JSON file. The first tests compare key derivation and Fernet tokens with values and tokens
 * made by Python, so they need python3 with the cryptography package. The next ones save, damage
 * and load files in temporary folders, and expect unreadable data to give the default URL and
 * empty strings, while a failed save throws. Identity and time are passed in explicitly, so
 * results do not depend on the computer running the tests. Derived keys are cached across the
 * process, which the derivation count test has to clear first.
 */
#include <QtTest>

#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include "app_core/constants.h"
#include "sync/credential_store.h"
#include "tests/support/test_env.h"

using namespace quillon;
using quillon::test::add_irregular_file_rows;
using quillon::test::irregular_file_kept;
using quillon::test::make_irregular_file;
using quillon::test::read_all;
using quillon::test::write_all;

// Lets an identity travel through a QtTest data column and QFETCH. The macro specialises a Qt
// template and therefore has to stand outside any namespace.
Q_DECLARE_METATYPE(quillon::MachineIdentity)

namespace {

// The two identities differ only in the first value, so a token of one that the other cannot read
// proves that this value alone changes the key.
const MachineIdentity HERE{QStringLiteral("WS-07"), QStringLiteral("anna")};
const MachineIdentity ELSEWHERE{QStringLiteral("WS-08"), QStringLiteral("anna")};
constexpr qint64 NOW = 1700000000;

// Runs a Python snippet with the cryptography package (an independent Fernet).
QByteArray python(const QString& code, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), code} + args);
    // A missing interpreter, a missing package, a script error and a 30 second timeout all end
    // here. The marker text makes the caller's comparison fail visibly; the test is not skipped.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return QByteArray("<python failed>");
    }
    return p.readAllStandardOutput().trimmed();
}

// The conversion to Latin-1 loses nothing because tokens are pure ASCII, which
// empty_texts_and_fresh_tokens() checks.
QByteArray token(const QString& text, const MachineIdentity& who = HERE) {
    return encrypt_credential(text, who, NOW).toLatin1();
}

}  // namespace

class TstCredentialStore : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void key_matches_an_independent_pbkdf2_data();
    void key_matches_an_independent_pbkdf2();
    void tokens_interoperate_with_an_independent_fernet();
    void damaged_tokens_are_rejected_and_any_timestamp_is_accepted();
    void empty_texts_and_fresh_tokens();
    void file_is_one_exact_line_readable_by_the_owner_only();
    void load_cases_data();
    void load_cases();
    void another_machine_or_user_reads_empty();
    void failed_commit_keeps_the_old_file();
    void key_is_derived_once_per_identity();
    void only_a_regular_file_within_the_limit_is_read_data();
    void only_a_regular_file_within_the_limit_is_read();
};

// QtTest calls this function first and then runs the test of the same name without "_data" once
// for each row.
void TstCredentialStore::key_matches_an_independent_pbkdf2_data() {
    QTest::addColumn<MachineIdentity>("identity");
    QTest::addColumn<QByteArray>("key");
    // Expected values from Python's hashlib.pbkdf2_hmac over the same machine text.
    QTest::newRow("both set") << HERE << QByteArray("d1r_dGMxqZBhLrsR7vABVhAjmy8DbjbSrMXZumjUwnE=");
    // An absent value is replaced by a default, while an empty string in the next row is used as
    // it is. The two rows must therefore give different keys, and merging the cases would make
    // existing files unreadable.
    QTest::newRow("neither set: the defaults") << MachineIdentity{std::nullopt, std::nullopt}
                                               << QByteArray("ewh0d8_RlmmjkNVcUVsavA8_6OBXDr86S2k8gRlwdsg=");
    QTest::newRow("set but empty: no default") << MachineIdentity{QString(), QString()}
                                               << QByteArray("YIHWdHP0TILvVAOb-hZUs9JOjH9MmiHYB7HychW49OM=");
    // In UTF-8 ä is the two bytes C3 A4, in Latin-1 the single byte E4, so a wrong encoding
    // changes the derived key.
    QTest::newRow("non-ASCII names as UTF-8")
        << MachineIdentity{QStringLiteral("Rechner\u00e4"), QStringLiteral("j\u00fcrgen")}
        << QByteArray("aU-hlJozW63Cpl-Q7E-H7w5LxmCglJAnriMeCB_tF-A=");
}

void TstCredentialStore::key_matches_an_independent_pbkdf2() {
    QFETCH(MachineIdentity, identity);
    QFETCH(QByteArray, key);
    QCOMPARE(_derive_key(identity), key);
    // A Fernet key is 32 bytes in URL-safe base64: 11 groups of 4 characters, padding included,
    // make 44.
    QCOMPARE(_derive_key(identity).size(), 44);
}

void TstCredentialStore::tokens_interoperate_with_an_independent_fernet() {
    const QByteArray key = _derive_key(HERE);
    // Mixes a space, two-byte characters and one beyond U+FFFF, which QString stores as a
    // surrogate pair and UTF-8 as four bytes.
    const QString secret = QStringLiteral("p\u00e4ss w\u00f6rd \U0001F511");
    // Python encrypts, we decrypt.
    const QByteArray theirs = python(QStringLiteral("import sys\nfrom cryptography.fernet import Fernet\n"
                                                    "print(Fernet(sys.argv[1].encode()).encrypt("
                                                    "sys.argv[2].encode()).decode())"),
                                     {QString::fromLatin1(key), secret});
    QCOMPARE(decrypt_credential(QString::fromLatin1(theirs), HERE), secret);
    // We encrypt, Python decrypts (no time-to-live).
    const QString ours = encrypt_credential(secret, HERE, NOW);
    // The plaintext comes back as hex so that neither the console encoding nor the trimmed() in
    // python() can alter it.
    const QByteArray back =
        python(QStringLiteral("import sys\nfrom cryptography.fernet import Fernet\n"
                              "sys.stdout.buffer.write(Fernet(sys.argv[1].encode()).decrypt("
                              "sys.argv[2].encode()).hex().encode())"),
               {QString::fromLatin1(key), ours});
    QCOMPARE(QByteArray::fromHex(back), secret.toUtf8());
    // A fixed IV gives the token Python builds from the same parts.
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray fixed = fernet_encrypt(key, QByteArrayLiteral("alice"), NOW, iv);
    // The method called here has a leading underscore and is internal to the Python package; it is
    // used because the time and the IV can be handed in.
    const QByteArray reference = python(QStringLiteral("import sys\nfrom cryptography.fernet import Fernet\n"
                                                       "print(Fernet(sys.argv[1].encode())._encrypt_from_"
                                                       "parts(b'alice', %1, bytes(range(16))).decode())")
                                            .arg(NOW),
                                        {QString::fromLatin1(key)});
    QCOMPARE(fixed, reference);
}

void TstCredentialStore::damaged_tokens_are_rejected_and_any_timestamp_is_accepted() {
    const QByteArray key = _derive_key(HERE);
    const QByteArray good = fernet_encrypt(key, QByteArrayLiteral("secret"), NOW);
    QCOMPARE(fernet_decrypt(key, good).value_or("-"), QByteArray("secret"));
    // The bits are flipped in the decoded bytes, so each offset hits a known field. "secret" is
    // padded to 16 bytes, giving 1 version + 8 timestamp + 16 IV + 16 ciphertext + 32 MAC = 73
    // bytes. Offsets 0, 3, 12, 30 and 72 thus touch each field once.
    const QByteArray raw = QByteArray::fromBase64(good, QByteArray::Base64UrlEncoding);
    // One flipped bit anywhere: version, timestamp, IV, ciphertext, MAC.
    for (const int at : {0, 3, 12, 30, static_cast<int>(raw.size()) - 1}) {
        QByteArray bad = raw;
        bad[at] = static_cast<char>(bad[at] ^ 0x01);
        QVERIFY2(!fernet_decrypt(key, bad.toBase64(QByteArray::Base64UrlEncoding)),
                 qPrintable(QString::number(at)));
    }
    // One byte short: the remaining 72 bytes no longer hold a matching MAC, although they are
    // valid base64.
    QVERIFY(!fernet_decrypt(key, raw.left(raw.size() - 1).toBase64(QByteArray::Base64UrlEncoding)));
    QVERIFY(!fernet_decrypt(key, QByteArrayLiteral("not a token!")));
    QVERIFY(!fernet_decrypt(key, QByteArray()));
    // The two layers report failure differently: fernet_decrypt() returns no value,
    // decrypt_credential() an empty string.
    QCOMPARE(decrypt_credential(QStringLiteral("gAAAAA=="), HERE), QString());
    // No time-to-live: the epoch and a far future both read.
    for (const qint64 ts : {qint64(0), qint64(1) << 40}) {
        // The second timestamp, 2^40 seconds, lies more than 34,000 years after 1970 and does not
        // fit in 32 bits, so the whole 64-bit field has to survive.
        const QByteArray t = fernet_encrypt(key, QByteArrayLiteral("old or new"), ts);
        QCOMPARE(fernet_decrypt(key, t).value_or("-"), QByteArray("old or new"));
    }
    // A verified token whose plaintext is not UTF-8 reads as "".
    const QByteArray latin1 = fernet_encrypt(key, QByteArray("\xe4\xff"), NOW);
    QCOMPARE(decrypt_credential(QString::fromLatin1(latin1), HERE), QString());
}

void TstCredentialStore::empty_texts_and_fresh_tokens() {
    // Empty text is not encrypted at all. After decryption an empty value and an unreadable one
    // therefore look the same to the caller.
    QCOMPARE(encrypt_credential(QString(), HERE, NOW), QString());
    QCOMPARE(decrypt_credential(QString(), HERE), QString());
    // Text, identity and time are equal, so the tokens can differ only through a fresh IV for each
    // call.
    const QString a = encrypt_credential(QStringLiteral("same"), HERE, NOW);
    const QString b = encrypt_credential(QStringLiteral("same"), HERE, NOW);
    QVERIFY(a != b);
    QCOMPARE(decrypt_credential(a, HERE), QStringLiteral("same"));
    QCOMPARE(decrypt_credential(b, HERE), QStringLiteral("same"));
    for (const QChar c : a) {
        QVERIFY(c.unicode() < 128);
    }
}

void TstCredentialStore::file_is_one_exact_line_readable_by_the_owner_only() {
    // Pins the key order and the single space after each colon and comma, not just the JSON
    // meaning.
    QCOMPARE(credentials_file_text(QStringLiteral("a"), QStringLiteral("b"), QString()),
             QByteArray(R"({"url": "a", "username": "b", "password": ""})"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("credentials.enc"));
    write_all(path, "old");
    // An existing file with wide permissions shows that saving narrows them and does not carry
    // them over.
    QFile::setPermissions(path, QFileDevice::Permissions(0x6666));  // rw for everyone before
    save_credentials(
        path,
        Credentials{QStringLiteral("https://dav.example"), QStringLiteral("anna"), QStringLiteral("pw")},
        HERE, NOW);
    const QByteArray text = read_all(path);
    // Not covered by the pattern below, because $ in a regular expression also matches just before
    // a final line feed.
    QVERIFY(!text.contains('\n') && !text.contains('\r'));
    // Each value needs at least one character of the URL-safe base64 alphabet, so a plain URL with
    // its colon and slashes would not match.
    const QRegularExpression layout(QString::fromLatin1(
        R"re(^\{"url": "([A-Za-z0-9_=-]+)", "username": "([A-Za-z0-9_=-]+)", "password": "([A-Za-z0-9_=-]+)"\}$)re"));
    const auto m = layout.match(QString::fromLatin1(text));
    QVERIFY2(m.hasMatch(), text.constData());
    QCOMPARE(decrypt_credential(m.captured(1), HERE), QStringLiteral("https://dav.example"));
    QCOMPARE(decrypt_credential(m.captured(3), HERE), QStringLiteral("pw"));
    // The mask covers the owner, user, group and other digits. The expected value is 0x6600: Qt
    // reports the rights of the current user separately, and here that user owns the file.
    QCOMPARE(
        QFileInfo(path).permissions() & QFileDevice::Permissions(0x7777),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(
        load_credentials(path, nullptr, HERE),
        (Credentials{QStringLiteral("https://dav.example"), QStringLiteral("anna"), QStringLiteral("pw")}));
}

void TstCredentialStore::load_cases_data() {
    // $D, also used in the rows, stands for the token of the URL. Tokens are filled in by
    // load_cases() since they differ on every run.
    QTest::addColumn<QByteArray>("file");  // "<none>": no file; $U/$P/$X: tokens
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    const QString def = DEFAULT_CARD_DAV_URL;
    const QString alice = QStringLiteral("alice");
    const QString secret = QStringLiteral("secret");
    const QString dav = QStringLiteral("https://dav.example");
    QTest::newRow("no file, no keys")
        << QByteArray("<none>") << QByteArray() << def << QString() << QString();
    QTest::newRow("no file, keys") << QByteArray("<none>")
                                   << QByteArray("[carddav]\nurl=https://dav.example\nusername=bob\n") << dav
                                   << QStringLiteral("bob") << QString();
    // A settings key that is present but empty counts as a choice and gives an empty URL; the
    // default applies only when the key is absent. Inside the credentials file it is the other way
    // round: an empty URL there falls back to the default.
    QTest::newRow("no file, empty url key")
        << QByteArray("<none>") << QByteArray("[carddav]\nurl=\n") << QString() << QString() << QString();
    // A complete file wins over both settings keys; bob and the other URL must not show through.
    QTest::newRow("complete file, keys ignored")
        << QByteArray(R"({"url": "$D", "username": "$U", "password": "$P"})")
        << QByteArray("[carddav]\nurl=https://other\nusername=bob\n") << dav << alice << secret;
    QTest::newRow("empty url") << QByteArray(R"({"url": "", "username": "$U", "password": "$P"})")
                               << QByteArray() << def << alice << secret;
    QTest::newRow("missing url") << QByteArray(R"({"username": "$U", "password": "$P"})") << QByteArray()
                                 << def << alice << secret;
    QTest::newRow("url not a string") << QByteArray(R"({"url": 5, "username": "$U", "password": "$P"})")
                                      << QByteArray() << def << alice << secret;
    // $X is a well-formed token made under another identity. It spoils only its own field: the URL
    // becomes the default while user name and password are still read.
    QTest::newRow("url undecryptable") << QByteArray(R"({"url": "$X", "username": "$U", "password": "$P"})")
                                       << QByteArray() << def << alice << secret;
    // Only the URL has a default. A missing or null password reads as empty and leaves the other
    // two values intact.
    QTest::newRow("password missing")
        << QByteArray(R"({"url": "$D", "username": "$U"})") << QByteArray() << dav << alice << QString();
    QTest::newRow("password null") << QByteArray(R"({"url": "$D", "username": "$U", "password": null})")
                                   << QByteArray() << dav << alice << QString();
    QTest::newRow("empty file") << QByteArray("") << QByteArray() << def << QString() << QString();
    QTest::newRow("not JSON") << QByteArray("{\"url\": ") << QByteArray() << def << QString() << QString();
    QTest::newRow("array") << QByteArray(R"(["$D", "$U", "$P"])") << QByteArray() << def << QString()
                           << QString();
    // Without its first three bytes this would be a complete account, yet the mark makes the whole
    // file count as unreadable.
    QTest::newRow("byte-order mark")
        << QByteArray("\xEF\xBB\xBF{\"url\": \"$D\", \"username\": \"$U\", \"password\": \"$P\"}")
        << QByteArray() << def << QString() << QString();
    // One bad byte inside the URL discards the whole file, unlike an undecryptable URL, which
    // costs just that field.
    QTest::newRow("not UTF-8") << QByteArray(
                                      "{\"url\": \"\xff\", \"username\": \"$U\", \"password\": \"$P\"}")
                               << QByteArray() << def << QString() << QString();
}

void TstCredentialStore::load_cases() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, ini);
    QFETCH(QString, url);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("credentials.enc"));
    const QString ini_path = dir.filePath(QStringLiteral("settings.ini"));
    // Written before the QSettings object is created so that the keys are there when it opens the
    // file.
    write_all(ini_path, ini);
    QSettings settings(ini_path, QSettings::IniFormat);
    if (file != "<none>") {
        // Tokens contain no $, so a later replacement cannot hit text inserted by an earlier one.
        file.replace("$D", token(QStringLiteral("https://dav.example")));
        file.replace("$U", token(QStringLiteral("alice")));
        file.replace("$P", token(QStringLiteral("secret")));
        file.replace("$X", token(QStringLiteral("x"), ELSEWHERE));
        write_all(path, file);
    }
    const Credentials got = load_credentials(path, &settings, HERE);
    QCOMPARE(got.url, url);
    QCOMPARE(got.username, username);
    QCOMPARE(got.password, password);
    // An account counts as saved only when all three values are non-empty. Settings keys alone
    // never suffice in these rows: "no file, keys" has a URL and bob but no password.
    QCOMPARE(has_saved_credentials(path, &settings, HERE),
             !url.isEmpty() && !username.isEmpty() && !password.isEmpty());
    if (file != "<none>") {
        QCOMPARE(read_all(path), file);  // never rewritten or removed
    }
}

void TstCredentialStore::another_machine_or_user_reads_empty() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("credentials.enc"));
    save_credentials(
        path,
        Credentials{QStringLiteral("https://dav.example"), QStringLiteral("anna"), QStringLiteral("pw")},
        HERE, NOW);
    // Varies one part at a time: another machine, another user, and a user that is not set and so
    // takes the default.
    for (const MachineIdentity& other :
         {ELSEWHERE, MachineIdentity{QStringLiteral("WS-07"), QStringLiteral("ben")},
          MachineIdentity{QStringLiteral("WS-07"), std::nullopt}}) {
        // Unreadable values raise no error; the result is the same as for a missing file, with the
        // default URL and not an empty one.
        QCOMPARE(load_credentials(path, nullptr, other),
                 (Credentials{DEFAULT_CARD_DAV_URL, QString(), QString()}));
        QVERIFY(!has_saved_credentials(path, nullptr, other));
    }
}

void TstCredentialStore::failed_commit_keeps_the_old_file() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("credentials.enc"));
    const Credentials first{QStringLiteral("https://a.example"), QStringLiteral("anna"), QStringLiteral("1")};
    save_credentials(path, first, HERE, NOW);
    const QByteArray before = read_all(path);
    // The last argument is a hook that receives the QSaveFile. cancelWriting() makes commit()
    // fail, so the new contents never replace the old file and the caller gets an exception.
    QVERIFY_THROWS_EXCEPTION(
        FileWriteError,
        save_credentials(path,
                         Credentials{QStringLiteral("https://b"), QStringLiteral("b"), QStringLiteral("2")},
                         HERE, NOW, [](QSaveFile& f) { f.cancelWriting(); }));
    QCOMPARE(read_all(path), before);
    // Hidden files are listed too, so a leftover temporary file would be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("credentials.enc")});
    // A folder that cannot be written: an error for the caller, nothing else.
    QVERIFY_THROWS_EXCEPTION(
        FileWriteError,
        save_credentials(dir.filePath(QStringLiteral("missing/credentials.enc")), first, HERE, NOW));
}

void TstCredentialStore::key_is_derived_once_per_identity() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("credentials.enc"));
    const Credentials account{QStringLiteral("https://dav.example"), QStringLiteral("anna"),
                              QStringLiteral("pw")};
    // Earlier tests may have left the key for HERE in the cache, and the first save would then
    // derive nothing. Counts are compared with the value read next because the counter covers the
    // whole process.
    forget_credential_keys();
    const qint64 before = credential_key_derivations();
    save_credentials(path, account, HERE, NOW);  // three values, one key
    QCOMPARE(credential_key_derivations(), before + 1);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(load_credentials(path, nullptr, HERE), account);
    }
    QCOMPARE(credential_key_derivations(), before + 1);
    // Another identity has a key of its own and does not replace the first.
    QCOMPARE(load_credentials(path, nullptr, ELSEWHERE).password, QString());
    // The key for HERE is still cached after the lookup for ELSEWHERE, so the total is 2: one
    // derivation for each identity.
    QCOMPARE(load_credentials(path, nullptr, HERE), account);
    QCOMPARE(credential_key_derivations(), before + 2);
    // The cached key must equal a direct derivation. The direct call is not counted: the load
    // after forgetting the keys brings the total to 3, not 4.
    QCOMPARE(credential_key(HERE), _derive_key(HERE));
    forget_credential_keys();
    QCOMPARE(load_credentials(path, nullptr, HERE), account);
    QCOMPARE(credential_key_derivations(), before + 3);
}

void TstCredentialStore::only_a_regular_file_within_the_limit_is_read_data() {
    // Called first because the row added below relies on the "kind" column being set up already.
    add_irregular_file_rows();
    QTest::newRow("valid account padded past the limit") << QStringLiteral("large");
}

void TstCredentialStore::only_a_regular_file_within_the_limit_is_read() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("credentials.enc"));
    const Credentials account{QStringLiteral("https://dav.example"), QStringLiteral("anna"),
                              QStringLiteral("pw")};
    QByteArray large;
    if (kind != u"large") {
        QVERIFY(make_irregular_file(kind, path));
    } else {
        save_credentials(path, account, HERE, NOW);
        // The padding alone is as long as the limit, so the file exceeds it by the length of the
        // saved text. Trailing spaces are valid JSON, which leaves the size as the only reason to
        // refuse the file.
        large = read_all(path) + QByteArray(MAX_CREDENTIALS_FILE_BYTES, ' ');  // still valid JSON
        write_all(path, large);
    }
    QCOMPARE(load_credentials(path, nullptr, HERE),
             (Credentials{DEFAULT_CARD_DAV_URL, QString(), QString()}));
    QVERIFY(!has_saved_credentials(path, nullptr, HERE));
    // The entry is left as it was.
    if (kind != u"large") {
        QVERIFY(irregular_file_kept(kind, path));
    } else {
        QCOMPARE(read_all(path), large);
        // The saved text starts and ends with a brace, so trimming removes just the padding.
        write_all(path, large.trimmed());  // the same account within the limit reads
        QCOMPARE(load_credentials(path, nullptr, HERE), account);
    }
}

// Provides a QCoreApplication without any GUI, so the tests, including the QProcess calls, run
// without a display.
QTEST_GUILESS_MAIN(TstCredentialStore)
#include "tst_credential_store.moc"
