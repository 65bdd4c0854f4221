// The hand-over of a number to the dialer, against fake launchers on a temporary PATH. The
// process creation is recorded; one test starts the real processes.
#include <QDir>
#include <QTest>

#include "fake_dialer.h"
#include "ui/detail/dialer.h"

using namespace quillon;
using quillon::test::FakeDialer;

namespace {

// These three helpers find a launcher by its place in RINGMOOR_LAUNCHERS(), so the tests depend on
// the order of that list. Each returns a reference to the name inside the list, not a copy.
const QString& windowless() {
    return RINGMOOR_LAUNCHERS().at(0).name;
}
const QString& console() {
    return RINGMOOR_LAUNCHERS().at(1).name;
}
const QString& selector() {
    return RINGMOOR_LAUNCHERS().at(2).name;
}

// Keeps only the first element of each recorded command. value(0) gives an empty string for an
// empty command, where at(0) would assert, so a bad record ends as a failed comparison.
QStringList started_programs(const FakeDialer& fake) {
    QStringList programs;
    for (const FakeDialer::Started& started : fake.started())
        programs << started.command.value(0);
    return programs;
}

}  // namespace

// Each test builds its own FakeDialer, so no launcher, script or recorded start carries over from
// one test to the next.
class TstDialer : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void launchers_have_their_roles();
    void hands_over_trimmed_number_in_script_folder();
    void real_process_gets_the_command_line();
    void nothing_is_looked_up_without_number_or_script();
    void folder_at_script_path_counts_as_present();
    void console_launcher_alone_is_used();
    void falls_back_when_first_launcher_cannot_run();
    void no_launcher_gives_false();
    void version_selecting_launcher_gets_its_option();
    // Qt Test calls the slot with the _data suffix first, then runs refused_numbers once per row.
    void refused_numbers_data();
    void refused_numbers();
    void launcher_lookup_uses_absolute_path_entries_only();
    void availability_follows_the_script_path();
};

// Pins the positions the helpers above rely on. Index 2 must have a leading argument, because
// version_selecting_launcher_gets_its_option calls first() on that list.
void TstDialer::launchers_have_their_roles() {
    QCOMPARE(RINGMOOR_LAUNCHERS().size(), 3);
    QVERIFY(RINGMOOR_LAUNCHERS().at(0).leading_args.isEmpty());
    QVERIFY(RINGMOOR_LAUNCHERS().at(1).leading_args.isEmpty());
    QCOMPARE(RINGMOOR_LAUNCHERS().at(2).leading_args.size(), 1);
}

void TstDialer::hands_over_trimmed_number_in_script_folder() {
    FakeDialer fake;
    QVERIFY(fake.valid());
    fake.create_script();
    const QString launcher = fake.add_launcher(windowless());
    // With a second launcher in reach, a single recorded start proves that the search stops at the
    // first success.
    fake.add_launcher(console());

    QVERIFY(launch_ringmoor_in(QStringLiteral(" +1 555 0100 "), fake.environment()));
    // The first created process ends the hand-over; the number is one argument, inner blanks kept.
    QCOMPARE(fake.started().size(), 1);
    // The blanks at both ends are gone: " +1 555 0100 " arrives as "+1 555 0100". The launcher
    // comes as its full path, followed by the script, the option and the number.
    QCOMPARE(
        fake.started().first().command,
        (QStringList{launcher, fake.script_path(), QStringLiteral("--dial"), QStringLiteral("+1 555 0100")}));
    QCOMPARE(fake.started().first().working_dir, fake.script_dir());
}

void TstDialer::real_process_gets_the_command_line() {
    FakeDialer fake;
    fake.create_script();
    const QString launcher = fake.add_launcher(windowless());
    QVERIFY(launch_ringmoor_in(QStringLiteral("030 1234"), fake.real_environment()));
    // The hand-over does not wait for the started process to finish, so the record may appear
    // later; the test polls for it before reading it.
    QTRY_VERIFY(fake.has_record(windowless()));
    // $0, working folder, then the three arguments.
    QCOMPARE(fake.record(windowless()), (QStringList{launcher, fake.script_dir(), fake.script_path(),
                                                     QStringLiteral("--dial"), QStringLiteral("030 1234")}));
}

void TstDialer::nothing_is_looked_up_without_number_or_script() {
    FakeDialer fake;
    fake.add_launcher(windowless());
    fake.create_script();
    // A null, an empty and a blank string must behave alike: nothing is left after trimming, so no
    // command is built although script and launcher are both there.
    for (const QString& number : {QString(), QStringLiteral(""), QStringLiteral("  \t ")}) {
        QVERIFY(ringmoor_commands(number, fake.environment()).isEmpty());
        QVERIFY(!launch_ringmoor_in(number, fake.environment()));
    }
    // Now the number is good and only the script is missing.
    QFile::remove(fake.script_path());
    QVERIFY(ringmoor_commands(QStringLiteral("030 1234"), fake.environment()).isEmpty());
    QVERIFY(!launch_ringmoor_in(QStringLiteral("030 1234"), fake.environment()));
    // The recorder has been collecting since the start of the test, so this covers the three blank
    // numbers and the missing script together.
    QVERIFY(fake.started().isEmpty());
}

void TstDialer::folder_at_script_path_counts_as_present() {
    FakeDialer fake;
    // mkpath makes a folder at the script path itself. Presence means that something exists there,
    // not that it is a regular file, and the hand-over goes on as usual.
    QVERIFY(QDir().mkpath(fake.script_path()));
    fake.add_launcher(windowless());
    QVERIFY(is_ringmoor_available_at(fake.script_path()));
    QVERIFY(launch_ringmoor_in(QStringLiteral("030 1234"), fake.environment()));
    QCOMPARE(started_programs(fake).size(), 1);
    QCOMPARE(fake.started().first().working_dir, fake.script_dir());
}

void TstDialer::console_launcher_alone_is_used() {
    FakeDialer fake;
    fake.create_script();
    const QString launcher = fake.add_launcher(console());
    const QList<QStringList> commands = ringmoor_commands(QStringLiteral("030 1234"), fake.environment());
    // Launchers that are not on the PATH get no command at all, so one installed launcher gives a
    // list of one.
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().first(), launcher);
    QVERIFY(launch_ringmoor_in(QStringLiteral("030 1234"), fake.environment()));
    QCOMPARE(started_programs(fake), QStringList{launcher});
}

void TstDialer::falls_back_when_first_launcher_cannot_run() {
    FakeDialer fake;
    fake.create_script();
    fake.add_broken_launcher(windowless());
    const QString console_path = fake.add_launcher(console());
    // The broken launcher is found and gets its command like the other one; it fails only when it
    // is started, and then the next command is tried.
    QCOMPARE(ringmoor_commands(QStringLiteral("030 1234"), fake.environment()).size(), 2);
    QVERIFY(launch_ringmoor_in(QStringLiteral("030 1234"), fake.environment()));
    // A failed creation leaves no record, so the only entry is the console launcher.
    QCOMPARE(fake.started().size(), 1);
    QCOMPARE(fake.started().first().command,
             (QStringList{console_path, fake.script_path(), QStringLiteral("--dial"),
                          QStringLiteral("030 1234")}));
}

// False has two sources here: an empty command list, and a list in which no command can be
// started.
void TstDialer::no_launcher_gives_false() {
    FakeDialer fake;
    fake.create_script();
    QVERIFY(ringmoor_commands(QStringLiteral("030 1234"), fake.environment()).isEmpty());
    QVERIFY(!launch_ringmoor_in(QStringLiteral("030 1234"), fake.environment()));
    // Only broken launchers: every creation fails, still just false.
    fake.add_broken_launcher(windowless());
    fake.add_broken_launcher(console());
    QVERIFY(!launch_ringmoor_in(QStringLiteral("030 1234"), fake.environment()));
    QVERIFY(fake.started().isEmpty());
}

void TstDialer::version_selecting_launcher_gets_its_option() {
    FakeDialer fake;
    fake.create_script();
    const QString launcher = fake.add_launcher(selector());
    QVERIFY(launch_ringmoor_in(QStringLiteral("+49 30 1234"), fake.environment()));
    QCOMPARE(fake.started().size(), 1);
    // The leading argument stands between launcher and script, so the launcher reads it and the
    // script does not.
    QCOMPARE(fake.started().first().command,
             (QStringList{launcher, RINGMOOR_LAUNCHERS().at(2).leading_args.first(), fake.script_path(),
                          QStringLiteral("--dial"), QStringLiteral("+49 30 1234")}));
}

void TstDialer::refused_numbers_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("dialable");
    QTest::newRow("plain") << QStringLiteral("+49 (30) 123-45/6") << true;
    QTest::newRow("inner blanks") << QStringLiteral("030 12 34") << true;
    QTest::newRow("letters kept") << QStringLiteral("0800 FLOWERS") << true;
    QTest::newRow("line feed") << QStringLiteral("030\n1234") << false;
    QTest::newRow("tab inside") << QStringLiteral("030\t1234") << false;
    // QString carries its own length, so the NUL sits inside the number and the digit after it
    // still counts.
    QTest::newRow("nul") << QString(QStringLiteral("030")) + QChar(0) + QStringLiteral("1") << false;
    QTest::newRow("escape") << QStringLiteral("030\x1b[2J") << false;
    // The escape takes exactly four hex digits, so this is U+0085 followed by 1234. It lies above
    // ASCII; a check for codes below 0x20 alone would let it pass.
    QTest::newRow("c1 control") << QStringLiteral("030\u00851234") << false;
    // From here to "bang" the characters have a special meaning to the Windows command
    // interpreter. Such a number is refused whole, not escaped.
    QTest::newRow("quote") << QStringLiteral("030\" --other") << false;
    QTest::newRow("percent") << QStringLiteral("%PATH%") << false;
    QTest::newRow("caret") << QStringLiteral("030^1234") << false;
    QTest::newRow("ampersand") << QStringLiteral("030 & calc") << false;
    QTest::newRow("pipe") << QStringLiteral("030 | calc") << false;
    QTest::newRow("less") << QStringLiteral("030 < x") << false;
    QTest::newRow("greater") << QStringLiteral("030 > x") << false;
    QTest::newRow("bang") << QStringLiteral("030!x!") << false;
    // At the start a dash would read as an option; inside a number it is fine, as the "plain" row
    // shows.
    QTest::newRow("leading dash") << QStringLiteral("-h") << false;
    QTest::newRow("leading double dash") << QStringLiteral("--config=x") << false;
    // "  -1" becomes "-1" and is then refused. Looking for the dash before trimming would miss it.
    QTest::newRow("dash after blank is trimmed first") << QStringLiteral("  -1") << false;
}

void TstDialer::refused_numbers() {
    QFETCH(QString, number);
    QFETCH(bool, dialable);
    FakeDialer fake;
    fake.create_script();
    fake.add_launcher(windowless());
    // Script and launcher are in place, so an empty list can only come from the number.
    QCOMPARE(!ringmoor_commands(number, fake.environment()).isEmpty(), dialable);
    if (!dialable) {
        QVERIFY(!launch_ringmoor_in(number, fake.environment()));
        QVERIFY(fake.started().isEmpty());
    }
}

void TstDialer::launcher_lookup_uses_absolute_path_entries_only() {
    FakeDialer fake;
    QDir(fake.root()).mkpath(QStringLiteral("rel/bin"));
    // A launcher in the working folder and one under a relative entry: neither may be found.
    fake.add_launcher(windowless(), fake.root());
    fake.add_launcher(windowless(), fake.root() + QStringLiteral("/rel/bin"));
    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process, so the previous one is kept and set again
    // in the last line.
    QVERIFY(QDir::setCurrent(fake.root()));
    const QString sep = QString(QDir::listSeparator());
    // An empty PATH must not stand for the working folder, where a launcher is waiting.
    QCOMPARE(find_launcher(windowless(), QString()), QString());
    // With ":" as separator this reads ":.:rel/bin:". The empty entries and "." would lead to the
    // launcher in the working folder, the other entry to the one below it.
    QCOMPARE(find_launcher(windowless(), sep + QStringLiteral(".") + sep + QStringLiteral("rel/bin") + sep),
             QString());
    // A file without the execute bit is no launcher either; the next absolute entry wins.
    FakeDialer::write(fake.bin_dir() + QLatin1Char('/') + windowless(), "#!/bin/sh\n", false);
    const QString other = fake.root() + QStringLiteral("/other");
    QDir().mkpath(other);
    const QString found = fake.add_launcher(windowless(), other);
    // The search passes ".", then the file in bin_dir that has the right name but cannot be
    // executed, then an empty entry, and succeeds in the fourth.
    QCOMPARE(find_launcher(windowless(), QStringLiteral(".") + sep + fake.bin_dir() + sep + sep + other),
             found);
    QVERIFY(QDir::setCurrent(previous));
}

// The answer goes from no to yes and back as the script comes and goes, so it must be looked up on
// each call.
void TstDialer::availability_follows_the_script_path() {
    FakeDialer fake;
    QVERIFY(!is_ringmoor_available_at(fake.script_path()));
    fake.create_script();
    QVERIFY(is_ringmoor_available_at(fake.script_path()));
    QVERIFY(!is_ringmoor_available_at(QString()));
    QFile::remove(fake.script_path());
    QVERIFY(!is_ringmoor_available_at(fake.script_path()));
}

// The class with Q_OBJECT is declared in this .cpp file, so the moc output has to be included
// below it.
QTEST_GUILESS_MAIN(TstDialer)
#include "tst_dialer.moc"
