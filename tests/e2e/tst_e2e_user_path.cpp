// The whole user path on the real program: Radicale with a small address book, the program
// under Xvfb driven by its object names and real input events, a second start offline.
//
// This binary is both sides: without arguments it is the test (server, program folder, the two
// starts, the checks); with "--phase NAME ..." it is the program itself, started through the
// real entry with the driver's script.
//
//   QUILLON_E2E_SHOTS=DIR  keeps the screenshots (main window, editor, settings; both languages)
//   QUILLON_E2E_STEPS=N    runs the first N steps only (to land the steps that pass)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "tests/support/carddav_servers.h"
#include "user_path_driver.h"

using quillon::e2e::PhaseConfig;
using quillon::test::CardDAVServer;

namespace {

constexpr int PHASE_TIMEOUT_MS = 100000;

QString data_file(const QString& name) {
    return QStringLiteral(QUILLON_TEST_DATA_DIR "/e2e/") + name;
}

QString read_card(const QString& name) {
    QFile file(data_file(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

bool copy_tree(const QString& from, const QString& to) {
    QDir source(from);
    if (!source.exists() || !QDir().mkpath(to))
        return false;
    const QFileInfoList entries = source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copy_tree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

}  // namespace

class TstE2eUserPath final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void user_path();

  private:
    // Starts the program copy under its own X server for one phase; returns its output.
    bool run_phase(const QString& phase, QString* output, QString* failure);

    CardDAVServer* server_ = nullptr;
    QString program_;
    QString program_dir_;
    QString tmp_dir_;
    QString shots_;
    int limit_ = 0;
};

bool TstE2eUserPath::run_phase(const QString& phase, QString* output, QString* failure) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A German desktop: the first start picks its language from the system locale.
    env.remove(QStringLiteral("LC_ALL"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
    if (!lsan.isEmpty())
        lsan += QLatin1Char(':');
    lsan += QStringLiteral("suppressions=" QUILLON_SOURCE_DIR "/tests/e2e/lsan_system_libs.supp");
    env.insert(QStringLiteral("LSAN_OPTIONS"), lsan);
    // The single-instance socket lives in the temp folder: keep it apart from other runs.
    env.insert(QStringLiteral("TMPDIR"), tmp_dir_);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList args = {QStringLiteral("-a"),
                              QStringLiteral("-s"),
                              QStringLiteral("-screen 0 1600x1000x24"),
                              program_,
                              QStringLiteral("--phase"),
                              phase,
                              server_->base_url() + QLatin1Char('/'),
                              server_->book_url(),
                              server_->username(),
                              server_->password(),
                              program_dir_,
                              shots_,
                              QString::number(limit_)};
    process.start(QStringLiteral("xvfb-run"), args);
    if (!process.waitForStarted(10000)) {
        *failure = QStringLiteral("xvfb-run did not start");
        return false;
    }
    const bool ended = process.waitForFinished(PHASE_TIMEOUT_MS);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    *output = QString::fromUtf8(process.readAll());
    for (const QString& line : output->split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("STEP ")) || line.startsWith(QLatin1String("FAIL")) ||
            line.startsWith(QLatin1String("STOP")) || line.startsWith(QLatin1String("PHASE")))
            qInfo("%s", qPrintable(line));
    if (!ended) {
        *failure = QStringLiteral("phase %1 did not end within %2 s").arg(phase).arg(PHASE_TIMEOUT_MS / 1000);
        return false;
    }
    static const QRegularExpression fail_line(QStringLiteral("^FAIL.*$"),
                                              QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = fail_line.match(*output);
    if (m.hasMatch() || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *failure = m.hasMatch()
                       ? m.captured(0)
                       : QStringLiteral("phase %1 ended with status %2").arg(phase).arg(process.exitCode());
        return false;
    }
    return true;
}

void TstE2eUserPath::user_path() {
    for (const char* tool : {"xvfb-run", "xdotool", "import", "unzip"})
        QVERIFY2(
            !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
            qPrintable(
                QStringLiteral("missing tool %1 (scripts/deps.sh test)").arg(QString::fromLatin1(tool))));
    limit_ = qEnvironmentVariableIntValue("QUILLON_E2E_STEPS");
    shots_ = qEnvironmentVariable("QUILLON_E2E_SHOTS");
    if (!shots_.isEmpty())
        shots_ = QDir(shots_).absolutePath();

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    tmp_dir_ = tmp.path();

    // The program copy: its folder receives _BACKUP and contact_pics, as beside a real install.
    program_dir_ = tmp.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program_dir_));
    program_ = QDir(program_dir_).filePath(QStringLiteral("quillon"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program_));
    QVERIFY(QFile::setPermissions(program_, QFile::permissions(program_) | QFileDevice::ExeOwner));
    for (const char* folder : {"lang", "icons"})
        QVERIFY2(copy_tree(QStringLiteral(QUILLON_BINARY_DIR "/") + QString::fromLatin1(folder),
                           QDir(program_dir_).filePath(QString::fromLatin1(folder))),
                 folder);

    CardDAVServer server(CardDAVServer::Kind::Radicale);
    server_ = &server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    for (const char* card : {"joerg.vcf", "anna.vcf", "juergen.vcf", "laufgruppe.vcf"}) {
        const QString name = QString::fromLatin1(card);
        const QString text = read_card(name);
        QVERIFY2(!text.isEmpty(), card);
        QCOMPARE(server.put_card(server.book_url() + name, text) / 100, 2);
    }

    QString output;
    QString failure;
    const bool online = run_phase(QStringLiteral("online"), &output, &failure);
    if (!online)
        qInfo("--- program output (online)\n%s", qPrintable(output));
    QVERIFY2(online, qPrintable(failure));
    if (limit_ > 0 && limit_ < quillon::e2e::first_step_of(QStringLiteral("offline")))
        QSKIP("stopped at the step limit");

    // The server keeps the edited card and not the contact that was created and deleted.
    const auto listing = server.request("PROPFIND", server.book_url(), QByteArray(), {{"Depth", "1"}});
    QCOMPARE(listing.status, 207);
    QCOMPARE(QString::fromUtf8(listing.body).count(QStringLiteral(".vcf</")), 4);
    const auto edited = server.request("GET", server.book_url() + QStringLiteral("joerg.vcf"));
    QVERIFY(edited.body.contains("+49 170 2222222"));

    server.stop();
    const bool offline = run_phase(QStringLiteral("offline"), &output, &failure);
    if (!offline)
        qInfo("--- program output (offline)\n%s", qPrintable(output));
    QVERIFY2(offline, qPrintable(failure));
}

int main(int argc, char** argv) {
    if (argc >= 10 && std::strcmp(argv[1], "--phase") == 0) {
        PhaseConfig config;
        config.phase = QString::fromUtf8(argv[2]);
        config.base_url = QString::fromUtf8(argv[3]);
        config.book_url = QString::fromUtf8(argv[4]);
        config.user = QString::fromUtf8(argv[5]);
        config.password = QString::fromUtf8(argv[6]);
        config.program_dir = QString::fromUtf8(argv[7]);
        config.shots_dir = QString::fromUtf8(argv[8]);
        config.step_limit = QString::fromUtf8(argv[9]).toInt();
        return quillon::e2e::run_phase(config, argv[0]);
    }
    QCoreApplication app(argc, argv);
    TstE2eUserPath test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_user_path.moc"
