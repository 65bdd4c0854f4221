// The window behind the settings dialog and the local full backup: the dialog's option
// writes go through the window's one settings store, and the backup reports to the
// window (status bar, plain-text boxes parented to it) on success and on failure.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

#include "model/constants.h"
#include "sync/contact_store.h"
#include "tests/support/test_env.h"
#include "tests/support/window_env.h"
#include "ui/main/main_window.h"
#include "ui/photos/backup_action.h"
#include "ui/settings/check_option_button.h"
#include "ui/settings/settings_dialog.h"

using namespace quillon;
using quillon::test::find_child;

namespace {

// Answers every modal widget of type T that shows up while alive: hands it to `answer`,
// which must close it. Polls, as a modal exec leaves no other way in.
template <typename T>
class ModalAnswerer {
  public:
    // A modal exec blocks the caller but runs an event loop in which this timer still fires, so
    // the answer is given from inside the blocked call. Create the object before opening the
    // dialog. The lambda holds `this`, so the object must stay where it was built; its QTimer
    // member rules out copying and moving.
    explicit ModalAnswerer(std::function<void(T*)> answer) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const auto widgets = QApplication::topLevelWidgets();
            for (QWidget* widget : widgets) {
                T* modal = qobject_cast<T*>(widget);
                // A widget may exist before it is shown or after it was closed, so only visible
                // ones count. The list of seen widgets keeps a dialog that is still closing from
                // being answered twice.
                if (modal != nullptr && modal->isVisible() && !seen_.contains(modal)) {
                    // Noted before the answer runs: the answer may process events, and the timer
                    // could then fire again for the same widget.
                    seen_.append(modal);
                    answer_(modal);
                }
            }
        });
        timer_.start(10);
    }
    // Counts the widgets answered so far, including those deleted since: their entries turn null
    // but stay in the list.
    int count() const { return static_cast<int>(seen_.size()); }

  private:
    std::function<void(T*)> answer_;
    QTimer timer_;
    // With QPointer an entry turns null when its widget is deleted. A later dialog created at the
    // same address is then still recognised as new.
    QList<QPointer<T>> seen_;
};

// A copy of what a message box showed, taken while it is open, as the tests make their checks
// after it has closed. The parent serves for comparing addresses.
struct Box {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QWidget* parent = nullptr;
};

// Returns the language entry of the [General] section, or a null string when the section or the
// entry is missing.
QString general_language(const QByteArray& ini) {
    // The [General] section, read from the bytes: the next start reads it without QSettings.
    const int start = ini.indexOf("[General]\n");
    if (start < 0)
        return QString();
    // The section ends where the next line starts with a bracket. Without this limit the language
    // entry under [gui] could be taken for the one wanted here.
    const int end = ini.indexOf("\n[", start + 1);
    const QByteArray section = ini.mid(start, end < 0 ? -1 : end - start);
    // The leading line break makes the key match at the start of a line only, not at the end of a
    // longer key.
    const int at = section.indexOf("\nlanguage=");
    if (at < 0)
        return QString();
    const int line_end = section.indexOf('\n', at + 1);
    // The 10 is the length of "\nlanguage=". In "[General]\nlanguage=en\n" the match is at 9, the
    // value starts at 19 and the line ends at 21, so 21 - 9 - 10 = 2 characters are taken: "en".
    return QString::fromUtf8(section.mid(at + 10, line_end < 0 ? -1 : line_end - at - 10));
}

}  // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row. The
// program folder is shared by all of them, so whatever a backup leaves there has to be removed in
// between.
class TstMainWindowShellActions : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() {
        QVERIFY(program_dir_.isValid());
        // Sends the backup to the temporary folder instead of the place of the test program. This
        // has to happen before an export runs.
        set_script_dir(program_dir_.path());
        opened_.clear();
        // Replaces the opening of a folder by a note of its path, so no file manager starts during
        // the tests. Returning true reports success to the caller.
        set_folder_opener([this](const QString& folder) {
            opened_ << folder;
            return true;
        });
        boxes_.clear();
    }
    void cleanup() {
        // The opener captured `this`, so it is taken out again after each test.
        set_folder_opener({});
        // The path is a folder after a successful backup but a plain file after the failure test.
        // Each of the two calls deals with one case, and the one that does not fit does nothing.
        QDir(program_dir_.path() + QStringLiteral("/_BACKUP")).removeRecursively();
        QFile::remove(program_dir_.path() + QStringLiteral("/_BACKUP"));
        QDir(program_dir_.path() + QStringLiteral("/contact_pics")).removeRecursively();
    }

    void gear_opens_the_dialog_over_the_window();
    void option_and_language_keep_each_other_in_the_file_data();
    void option_and_language_keep_each_other_in_the_file();
    void backup_writes_beside_the_program_and_reports();
    void backup_without_contacts_writes_nothing();
    void backup_failure_is_reported_and_keeps_what_was_written();
    void escaped_error_is_shown_in_a_box_and_the_status();

  private:
    // Copies the box's data before pressing OK, as the click closes the box. The answerer can be
    // returned by value although it cannot be moved, because the returned object is built directly
    // in the caller's variable.
    ModalAnswerer<QMessageBox> box_answerer() {
        return ModalAnswerer<QMessageBox>([this](QMessageBox* box) {
            boxes_.append(
                Box{box->icon(), box->windowTitle(), box->text(), box->textFormat(), box->parentWidget()});
            box->button(QMessageBox::Ok)->click();
        });
    }
    // The tests that need contacts call this before constructing the window, so that its start
    // finds the three contacts of the fixture.
    static void write_cache(const test::WindowEnv& env) {
        test::WindowEnv::write(env.cache_file(),
                               test::read_fixture(QStringLiteral("ui_cache_three_contacts.json")));
    }
    QString backup_root() const { return program_dir_.path() + QStringLiteral("/_BACKUP"); }

    QTemporaryDir program_dir_;
    QStringList opened_;
    QList<Box> boxes_;
};

void TstMainWindowShellActions::gear_opens_the_dialog_over_the_window() {
    test::WindowEnv env;
    MainWindow w(QStringLiteral("en"));
    QWidget* parent = nullptr;
    QString title;
    // Must exist before the click on the gear: the click does not return until the dialog has
    // closed, and reject() in the answer is what closes it.
    ModalAnswerer<SettingsDialog> answer([&](SettingsDialog* dialog) {
        parent = dialog->parentWidget();
        title = dialog->windowTitle();
        dialog->reject();
    });
    find_child<QToolButton>(w, "SettingsButton")->click();
    QCOMPARE(answer.count(), 1);
    QCOMPARE(parent, &w);
    QCOMPARE(title, QStringLiteral("Settings"));
}

void TstMainWindowShellActions::option_and_language_keep_each_other_in_the_file_data() {
    // Both orders are run, since a write from an outdated copy of the settings would lose the
    // earlier change in only one of them.
    QTest::addColumn<bool>("language_first");
    QTest::newRow("language, then option") << true;
    QTest::newRow("option, then language") << false;
}

// A real window across a language change and an option toggle, both through the dialog:
// the file keeps the [General] language entry, gui/language and the option.
void TstMainWindowShellActions::option_and_language_keep_each_other_in_the_file() {
    QFETCH(bool, language_first);
    test::WindowEnv env;
    env.write_settings(
        "[General]\nlanguage=de\n\n[carddav]\nurl=https://dav.example.org/\n\n"
        "[gui]\nlanguage=de\n");
    // Constructed without a language, so the language comes from the settings file, as the next
    // check confirms.
    MainWindow w;
    QCOMPARE(w.current_lang_code(), QStringLiteral("de"));

    const auto pick_english = [](SettingsDialog* dialog) {
        auto* combo = test::find_child<QComboBox>(*dialog, "SettingsLanguageCombo");
        const int index = combo->findData(QStringLiteral("en"));
        QVERIFY(index >= 0);
        // The dialog accepts itself and changes the language on the next turn.
        combo->setCurrentIndex(index);
    };
    const auto toggle_and_close = [](SettingsDialog* dialog) {
        // The first option is "minimise on close".
        dialog->findChildren<CheckOptionButton*>().at(0)->click();
        dialog->reject();
    };
    // One dialog per step: the answerer lives for this call alone, so its count of 1 belongs to
    // the dialog just opened. show_settings_dialog() returns after the step has closed it.
    const auto run = [&w](const std::function<void(SettingsDialog*)>& step) {
        ModalAnswerer<SettingsDialog> answer(step);
        w.show_settings_dialog();
        QCOMPARE(answer.count(), 1);
        // The deferred language change.
        QCoreApplication::processEvents();
    };
    if (language_first) {
        run(pick_english);
        // The change of language is deferred, so the test waits for it. The option is then toggled
        // in a window that already runs in English.
        QTRY_COMPARE(w.current_lang_code(), QStringLiteral("en"));
        run(toggle_and_close);
    } else {
        run(toggle_and_close);
        run(pick_english);
        QTRY_COMPARE(w.current_lang_code(), QStringLiteral("en"));
    }

    // The bytes are taken before a QSettings object is opened here. Such objects share their data
    // within a process, so the bytes show what has really reached the file.
    const QByteArray bytes = env.read_settings();
    QCOMPARE(general_language(bytes), QStringLiteral("en"));
    QVERIFY2(bytes.contains("minimize_on_close=true"), bytes.constData());
    QSettings s(env.settings_file(), QSettings::IniFormat);
    QCOMPARE(s.value(QStringLiteral("gui/language")).toString(), QStringLiteral("en"));
    QCOMPARE(s.value(QStringLiteral("gui/minimize_on_close")).toString(), QStringLiteral("true"));
    // An entry that neither step touches must survive both writes.
    QCOMPARE(s.value(QStringLiteral("carddav/url")).toString(), QStringLiteral("https://dav.example.org/"));
    QVERIFY(w.setting_bool(QStringLiteral("gui/minimize_on_close")));
}

void TstMainWindowShellActions::backup_writes_beside_the_program_and_reports() {
    test::WindowEnv env;
    write_cache(env);
    env.write_settings("[gui]\nlanguage=en\n");
    MainWindow w(QStringLiteral("en"));
    // The counts of 3 further down depend on the fixture having been loaded, so this is checked
    // first.
    QCOMPARE(w.store().all_contacts().size(), 3);
    {
        const auto answer = box_answerer();
        w.export_contact_pictures();
    }

    // The name of the folder has a changing part after its fixed prefix, so it is found by
    // listing. The archive beside it is a file and does not appear among the folders.
    const QStringList folders = QDir(backup_root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    const QString folder = backup_root() + QLatin1Char('/') + folders.first();
    QVERIFY(folders.first().startsWith(QLatin1String("quillon_fullbackup_")));
    QVERIFY(QFileInfo(folder + QStringLiteral(".zip")).isFile());
    QCOMPARE(QDir(folder + QStringLiteral("/contacts")).entryList(QDir::Files).size(), 3);
    QVERIFY(QFileInfo(folder + QStringLiteral("/app_data/cache.json")).isFile());
    QVERIFY(QFileInfo(folder + QStringLiteral("/app_data/settings.ini")).isFile());
    // Exactly one folder was opened, the backup folder itself, with the separators of the
    // platform.
    QCOMPARE(opened_, QStringList{QDir::toNativeSeparators(folder)});

    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_.at(0).icon, QMessageBox::Information);
    QCOMPARE(boxes_.at(0).title, QStringLiteral("Create local full backup"));
    QVERIFY(boxes_.at(0).text.startsWith(QLatin1String("Local full backup created.\nContacts: 3\n")));
    QVERIFY(boxes_.at(0).text.contains(QDir::toNativeSeparators(folder) + QStringLiteral(".zip")));
    QCOMPARE(boxes_.at(0).format, Qt::PlainText);
    QCOMPARE(boxes_.at(0).parent, &w);
    // The status bar shows the report on one line: " | " stands where the box has a line break.
    QVERIFY(w.statusBar()->currentMessage().startsWith(
        QLatin1String("Local full backup created. | Contacts: 3 | ")));
}

void TstMainWindowShellActions::backup_without_contacts_writes_nothing() {
    test::WindowEnv env;
    // No cache is written here, so the window starts without contacts and the export has to stop
    // before it creates anything.
    MainWindow w(QStringLiteral("de"));
    {
        const auto answer = box_answerer();
        w.export_contact_pictures();
    }
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_.at(0).icon, QMessageBox::Information);
    QCOMPARE(boxes_.at(0).title, QStringLiteral("Lokales Vollbackup erstellen"));
    QCOMPARE(boxes_.at(0).text, QStringLiteral("Keine lokalen Kontaktdaten fuer ein Vollbackup vorhanden."));
    QCOMPARE(w.statusBar()->currentMessage(), boxes_.at(0).text);
    QVERIFY(!QFileInfo::exists(backup_root()));
    QVERIFY(!QFileInfo::exists(program_dir_.path() + QStringLiteral("/contact_pics")));
    QVERIFY(opened_.isEmpty());
}

// A file where the backup folder belongs: a critical box with the path and a status
// message; the pictures folder made before stays, nothing is opened.
void TstMainWindowShellActions::backup_failure_is_reported_and_keeps_what_was_written() {
    test::WindowEnv env;
    // Contacts are needed here: without them the export would end with the "no data" message and
    // never reach the backup folder.
    write_cache(env);
    // A plain file occupies the path, so no folder of that name can be created.
    test::WindowEnv::write(backup_root(), "not a folder");
    MainWindow w(QStringLiteral("de"));
    {
        const auto answer = box_answerer();
        w.export_contact_pictures();
    }
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_.at(0).icon, QMessageBox::Critical);
    QCOMPARE(boxes_.at(0).title, QStringLiteral("Lokales Vollbackup erstellen"));
    // The reason in the window's language, the path as it is.
    QCOMPARE(boxes_.at(0).text,
             QStringLiteral("Ordner kann nicht angelegt werden: ") + QDir::toNativeSeparators(backup_root()));
    QCOMPARE(boxes_.at(0).format, Qt::PlainText);
    QCOMPARE(boxes_.at(0).parent, &w);
    QVERIFY(w.statusBar()->currentMessage().startsWith(QLatin1String("Lokales Vollbackup erstellen: ")));
    QVERIFY(w.statusBar()->currentMessage().contains(QDir::toNativeSeparators(backup_root())));
    QVERIFY(opened_.isEmpty());
    QVERIFY(QFileInfo(program_dir_.path() + QStringLiteral("/contact_pics")).isDir());
    // The file in the way must keep its content; the failed backup may not replace it.
    QCOMPARE(test::WindowEnv::read(backup_root()), QByteArray("not a folder"));
}

// What an operation started from the settings dialog let escape (the dialog hands it over).
void TstMainWindowShellActions::escaped_error_is_shown_in_a_box_and_the_status() {
    test::WindowEnv env;
    MainWindow w(QStringLiteral("en"));
    // Not put in a block of its own: it has to be alive while report_error() shows its box, and
    // the checks below read the copy it made.
    const auto answer = box_answerer();
    // The markup shows how the text is treated: in plain-text format the tags appear as typed
    // instead of turning the word bold.
    w.report_error(QStringLiteral("Platte <b>voll</b>"));
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes_[0].title, QStringLiteral("Settings"));
    QCOMPARE(boxes_[0].text, QStringLiteral("Platte <b>voll</b>"));
    QCOMPARE(boxes_[0].format, Qt::PlainText);
    QCOMPARE(boxes_[0].parent, &w);
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Settings: Platte <b>voll</b>"));
}

QTEST_MAIN(TstMainWindowShellActions)
#include "tst_main_window_shell_actions.moc"
