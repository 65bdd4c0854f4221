// The settings dialog against a fake window: option states shown and stored, the language
// box, the actions deferred past the dialog's end, and the texts per UI language.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "app_core/translator.h"
#include "fake_settings_host.h"
#include "tests/support/window_env.h"
#include "ui/settings/check_option_button.h"
#include "ui/settings/settings_dialog.h"

using namespace quillon;
using quillon::test::FakeSettingsHost;

namespace {

// The screens stand side by side without a gap, each x being the sum of the widths before it:
// 1920, then 1920 + 1366 = 3286. main writes these same rectangles into the platform's screen
// list, so a test picks a screen by placing the window inside its rectangle.
const QRect BIG_SCREEN(0, 0, 1920, 1080);
const QRect LAPTOP_SCREEN(1920, 0, 1366, 768);
const QRect SMALL_SCREEN(3286, 0, 1024, 600);

// The glyph and its blank are part of the button's text, so comparing the whole text covers the
// state shown as well as the label.
const QString CHECKED = QStringLiteral("\u2713 ");
const QString UNCHECKED = QStringLiteral("\u2610 ");
const QString MINIMIZE_LABEL = QStringLiteral("X minimiert statt beendet");
const QString MAXIMIZE_LABEL = QStringLiteral("Vergr\u00f6\u00dfern deaktivieren (Neustart erforderlich)");

// A file that cannot be opened gives the same empty bytes as an empty file, so a compare against
// real content fails in both cases.
QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns nothing because QVERIFY leaves by a bare return on failure and so fits only in a void
// function.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is flushed and closed when it goes out of scope, so the text is on disk before a
    // QSettings opens the path.
    file.write(bytes);
}

// The value of key in [section] as the file holds it (QSettings caches per process, so a
// second QSettings object would not show what actually reached the disk).
QString ini_value(const QString& path, const QString& section, const QString& key) {
    const QStringList lines = QString::fromUtf8(read_bytes(path)).split(QLatin1Char('\n'));
    QString current;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Drops the brackets: for "[gui]", mid(1, 5 - 2) gives "gui".
            current = line.mid(1, line.size() - 2);
        } else if (current == section && line.startsWith(key + QLatin1Char('='))) {
            // Matching the key together with its equals sign keeps it from hitting a longer key
            // that begins the same. For "language=de" the value starts at 8 + 1.
            return line.mid(key.size() + 1);
        }
    }
    // An absent key, an absent section and an unreadable file all end here and cannot be told
    // apart.
    return QString();
}

// Object names tie these tests to the dialog: the lookups below find widgets by them, so a widget
// renamed there has to be renamed here too.
template <typename T>
T* named(const SettingsDialog& dialog, const char* name) {
    return test::find_child<T>(dialog, name);
}

// The three options share the object name their look comes from; they come in this order.
CheckOptionButton* option_button(const SettingsDialog& dialog, const QString& key) {
    const QList<CheckOptionButton*> options =
        dialog.findChildren<CheckOptionButton*>(QStringLiteral("CheckOptionButton"));
    // With another number of options the positions below would stand for the wrong ones. The run
    // is ended with qFatal because QVERIFY does not fit in a function that returns a pointer.
    if (options.size() != 3)
        qFatal("%d option buttons", int(options.size()));
    if (key == QLatin1String("gui/minimize_on_close"))
        return options.at(0);
    if (key == QLatin1String("gui/disable_maximize_button"))
        return options.at(1);
    // Any other key lands here, so a further option needs a branch of its own above.
    return options.at(2);
}
CheckOptionButton* minimize_on_close_check(const SettingsDialog& dialog) {
    return option_button(dialog, QStringLiteral("gui/minimize_on_close"));
}
CheckOptionButton* disable_maximize_check(const SettingsDialog& dialog) {
    return option_button(dialog, QStringLiteral("gui/disable_maximize_button"));
}
CheckOptionButton* blur_check(const SettingsDialog& dialog) {
    return option_button(dialog, QStringLiteral("gui/background_blur"));
}

// The muted labels share their object name too: the version in the title row first, then
// the backup hint on the connection card.
QLabel* muted_label(const SettingsDialog& dialog, int index) {
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>(QStringLiteral("SettingsMuted"));
    if (labels.size() <= index)
        qFatal("%d muted labels", int(labels.size()));
    return labels.at(index);
}
QLabel* version_label(const SettingsDialog& dialog) {
    return muted_label(dialog, 0);
}
QLabel* export_hint(const SettingsDialog& dialog) {
    return muted_label(dialog, 1);
}

QPushButton* login_button(const SettingsDialog& dialog) {
    return named<QPushButton>(dialog, "SettingsLoginButton");
}
QPushButton* sync_button(const SettingsDialog& dialog) {
    return named<QPushButton>(dialog, "SettingsSyncButton");
}
QPushButton* force_sync_button(const SettingsDialog& dialog) {
    return named<QPushButton>(dialog, "SettingsForceSyncButton");
}
QPushButton* export_button(const SettingsDialog& dialog) {
    return named<QPushButton>(dialog, "SettingsExportButton");
}
QPushButton* quit_app_button(const SettingsDialog& dialog) {
    return named<QPushButton>(dialog, "DangerButton");
}
QComboBox* language_combo(const SettingsDialog& dialog) {
    return named<QComboBox>(dialog, "SettingsLanguageCombo");
}

// Turns the short names of the data rows into buttons, so a row can be written before a dialog
// exists. The name quit, like any unknown one, gives the quit button.
QPushButton* action_button(const SettingsDialog& dialog, const QString& name) {
    if (name == QLatin1String("login"))
        return login_button(dialog);
    if (name == QLatin1String("sync"))
        return sync_button(dialog);
    if (name == QLatin1String("force"))
        return force_sync_button(dialog);
    return quit_app_button(dialog);
}

}  // namespace

// Apart from the plain button test, each case builds a FakeSettingsHost, opens a SettingsDialog on
// it and looks at the widgets, the settings file or the host's list of calls. Timing matters:
// options are stored and the backup runs inside the click, while login, sync, quit and a language
// change first close the dialog and reach the host on a later turn of the event loop. Several
// tests therefore let the loop run before they check that no call came.
class TstSettingsDialog : public QObject {
    Q_OBJECT

  private:
    // Holds the settings files of all cases and removes them when the test object goes.
    QTemporaryDir dir_;
    // Counted up before use, so the first file is settings_1.ini and no path comes twice.
    int file_counter_ = 0;
    // A fresh settings file per case: QSettings keeps per-file state within the process.
    QString new_ini(const QByteArray& text = QByteArray()) {
        const QString path = dir_.filePath(QStringLiteral("settings_%1.ini").arg(++file_counter_));
        // Null and empty differ here: the default null text creates no file, so the host starts
        // with nothing on disk.
        if (!text.isNull())
            write_bytes(path, text);
        return path;
    }

  private Q_SLOTS:
    // QtTest runs this before the other slots and skips them if it fails, as they need the folder.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void check_button_glyph_is_set_before_later_slots() {
        CheckOptionButton button(QStringLiteral("Option"));
        QCOMPARE(button.text(), UNCHECKED + QStringLiteral("Option"));
        QCOMPARE(button.objectName(), QStringLiteral("CheckOptionButton"));
        QVERIFY(button.isCheckable());
        QStringList seen;
        // Slots run in the order they were connected. This one comes after whatever the button
        // connected in its constructor, so it must already see the new glyph; a listener that
        // reads text() on toggled relies on that.
        connect(&button, &QPushButton::toggled, &button, [&] { seen << button.text(); });
        button.click();
        button.click();
        QCOMPARE(seen,
                 QStringList({CHECKED + QStringLiteral("Option"), UNCHECKED + QStringLiteral("Option")}));
    }

    // QSettings reads INI values back as text, so the host's setting_bool goes by the word:
    // trimmed and in lower case, yes, true, 1 and on are true and other text is false. An absent
    // key takes the default the dialog asks with, which must show as unchecked.
    void stored_options_shown_and_opening_writes_nothing_data() {
        QTest::addColumn<QByteArray>("gui_section");
        QTest::addColumn<bool>("checked");
        QTest::newRow("stored true") << QByteArray(
                                            "minimize_on_close=true\ndisable_maximize_button=true\n"
                                            "background_blur=true\n")
                                     << true;
        QTest::newRow("text forms") << QByteArray(
                                           "minimize_on_close= Yes \ndisable_maximize_button=1\n"
                                           "background_blur=ON\n")
                                    << true;
        QTest::newRow("stored false") << QByteArray(
                                             "minimize_on_close=false\ndisable_maximize_button=0\n"
                                             "background_blur=no\n")
                                      << false;
        QTest::newRow("absent") << QByteArray() << false;
    }
    void stored_options_shown_and_opening_writes_nothing() {
        QFETCH(QByteArray, gui_section);
        QFETCH(bool, checked);
        // The file is compared byte by byte later, so even a rewrite with the same values would
        // show if it changed order or spacing.
        const QByteArray text = "[General]\nlanguage=de\n\n[carddav]\nurl=https://dav.example\n\n[gui]\n" +
                                gui_section + "language=de\n";
        const QString ini = new_ini(text);
        {
            // The host's scope ends before the last compare: QSettings writes pending changes in
            // its destructor, and a late write would show there.
            FakeSettingsHost host(ini, QStringLiteral("de"));
            {
                SettingsDialog dialog(host);
                dialog.show();
                QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                const QString glyph = checked ? CHECKED : UNCHECKED;
                QCOMPARE(minimize_on_close_check(dialog)->isChecked(), checked);
                QCOMPARE(disable_maximize_check(dialog)->isChecked(), checked);
                QCOMPARE(blur_check(dialog)->isChecked(), checked);
                QCOMPARE(minimize_on_close_check(dialog)->text(), glyph + MINIMIZE_LABEL);
                QCOMPARE(disable_maximize_check(dialog)->text(), glyph + MAXIMIZE_LABEL);
                QCOMPARE(blur_check(dialog)->text(), glyph + QStringLiteral("Glashintergrund (Blur)"));
                dialog.reject();
            }
            // Gives a deferred action the chance to run before the list of calls is checked.
            QCoreApplication::processEvents();
            QVERIFY(host.calls.isEmpty());
            // Pushes out any value that was set but not yet written; the file must still be the
            // same.
            host.settings.sync();
            QCOMPARE(read_bytes(ini), text);
        }
        QCOMPARE(read_bytes(ini), text);
    }

    void toggle_persists_and_reopen_shows_it_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("minimize on close") << QStringLiteral("gui/minimize_on_close");
        QTest::newRow("disable maximize") << QStringLiteral("gui/disable_maximize_button");
        QTest::newRow("background blur") << QStringLiteral("gui/background_blur");
    }
    void toggle_persists_and_reopen_shows_it() {
        QFETCH(QString, key);
        // Drops the four characters of "gui/", as the file holds the key under [gui]:
        // gui/background_blur becomes background_blur.
        const QString name = key.mid(4);
        // An entry of another section, which must outlive the toggles.
        const QString ini = new_ini(QByteArray("[carddav]\nusername=anna\n"));
        FakeSettingsHost host(ini, QStringLiteral("de"));
        {
            SettingsDialog dialog(host);
            dialog.show();
            option_button(dialog, key)->click();
            // In the file before the handler returned, and the dialog still open.
            QCOMPARE(ini_value(ini, QStringLiteral("gui"), name), QStringLiteral("true"));
            QVERIFY(dialog.isVisible());
            QVERIFY(option_button(dialog, key)->text().startsWith(CHECKED));
            // The value is already stored, so closing with Rejected takes nothing back.
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        QCOMPARE(ini_value(ini, QStringLiteral("gui"), name), QStringLiteral("true"));
        QCOMPARE(ini_value(ini, QStringLiteral("carddav"), QStringLiteral("username")),
                 QStringLiteral("anna"));
        {
            // A new dialog has to start from the stored value, so the click here turns the option
            // off again.
            SettingsDialog dialog(host);
            QVERIFY(option_button(dialog, key)->isChecked());
            option_button(dialog, key)->click();
            QCOMPARE(ini_value(ini, QStringLiteral("gui"), name), QStringLiteral("false"));
        }
        {
            // By now the file holds an explicit false, so this is not the case of a missing key.
            SettingsDialog dialog(host);
            QVERIFY(!option_button(dialog, key)->isChecked());
            QVERIFY(option_button(dialog, key)->text().startsWith(UNCHECKED));
        }
        // Only the blur option acts on the running window, once per toggle.
        const int applies = key == QLatin1String("gui/background_blur") ? 2 : 0;
        // Two for blur: one click on, one click off. With the total below equal to this count, no
        // other host call was made.
        QCOMPARE(host.calls.count(QStringLiteral("apply_background_mode")), applies);
        QCOMPARE(host.calls.size(), applies);
    }

    void blur_toggle_applies_once_while_open() {
        FakeSettingsHost host(new_ini(), QStringLiteral("de"));
        SettingsDialog dialog(host);
        // From here on the host notes with each call whether this dialog is on screen.
        host.watched = &dialog;
        dialog.show();
        blur_check(dialog)->click();
        QCOMPARE(host.calls, QStringList({QStringLiteral("apply_background_mode")}));
        // Applied with the new value already stored, and while the dialog is on screen.
        QCOMPARE(host.blur_at_apply, QList<bool>({true}));
        QCOMPARE(host.dialog_visible_at_call, QList<bool>({true}));
        minimize_on_close_check(dialog)->click();
        disable_maximize_check(dialog)->click();
        QCoreApplication::processEvents();
        // Still the one call from the blur click: the other two options are stored and nothing
        // more.
        QCOMPARE(host.calls.size(), 1);
        QVERIFY(dialog.isVisible());
    }

    void language_entry_survives_language_change_and_toggle() {
        // A file as the start-up left it: [General] written by the plain writer, outside QSettings.
        const QString ini = new_ini(QByteArray(
            "[General]\nlanguage=de\n\n[gui]\nlanguage=de\n\n[carddav]\nurl=https://dav.example\n"));
        FakeSettingsHost host(ini, QStringLiteral("de"));
        {
            SettingsDialog dialog(host);
            dialog.show();
            blur_check(dialog)->click();
            // Storing the option writes the whole file anew through QSettings, and the [General]
            // entry has to come through that unchanged.
            QCOMPARE(read_general_language(ini), QStringLiteral("de"));
            // Index 1 is en in the host's list. The change is deferred, so the next line waits for
            // it by running the event loop.
            language_combo(dialog)->setCurrentIndex(1);
            QTRY_COMPARE(host.calls.count(QStringLiteral("change_language en")), 1);
        }
        QCOMPARE(read_general_language(ini), QStringLiteral("en"));
        {
            SettingsDialog dialog(host);
            // Blur was stored as true before the change and the host now uses the English table,
            // so one text shows both.
            QCOMPARE(blur_check(dialog)->text(), CHECKED + QStringLiteral("Glass background (blur)"));
            QCOMPARE(language_combo(dialog)->currentIndex(), 1);
            // Two more writes after the language change, which must not bring de back. The blur
            // click turns its stored true into false.
            minimize_on_close_check(dialog)->click();
            blur_check(dialog)->click();
        }
        QCOMPARE(read_general_language(ini), QStringLiteral("en"));
        QCOMPARE(ini_value(ini, QStringLiteral("gui"), QStringLiteral("language")), QStringLiteral("en"));
        QCOMPARE(ini_value(ini, QStringLiteral("gui"), QStringLiteral("minimize_on_close")),
                 QStringLiteral("true"));
        QCOMPARE(ini_value(ini, QStringLiteral("gui"), QStringLiteral("background_blur")),
                 QStringLiteral("false"));
        QCOMPARE(ini_value(ini, QStringLiteral("carddav"), QStringLiteral("url")),
                 QStringLiteral("https://dav.example"));
    }

    void language_list_and_preselection_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("index");
        QTest::newRow("German") << QStringLiteral("de") << 0;
        QTest::newRow("English") << QStringLiteral("en") << 1;
        // A code that is not in the list shows the first entry, without counting as a choice.
        QTest::newRow("not listed") << QStringLiteral("fr") << 0;
    }
    void language_list_and_preselection() {
        QFETCH(QString, code);
        QFETCH(int, index);
        FakeSettingsHost host(new_ini(), code);
        // Takes the translator's own list in place of the host's fixed pair, so a language added
        // there makes the count below fail.
        host.languages = Translator::available_languages();
        SettingsDialog dialog(host);
        host.watched = &dialog;
        dialog.show();
        QCOMPARE(language_combo(dialog)->count(), 2);
        QCOMPARE(language_combo(dialog)->itemText(0), QStringLiteral("Deutsch"));
        QCOMPARE(language_combo(dialog)->itemData(0).toString(), QStringLiteral("de"));
        QCOMPARE(language_combo(dialog)->itemText(1), QStringLiteral("English"));
        QCOMPARE(language_combo(dialog)->itemData(1).toString(), QStringLiteral("en"));
        QCOMPARE(language_combo(dialog)->currentIndex(), index);
        // Preselecting an entry must not count as a choice: even after the loop has run, no call
        // may come and the dialog stays open.
        QCoreApplication::processEvents();
        QVERIFY(host.calls.isEmpty());
        QVERIFY(dialog.isVisible());

        // Picking the other item closes the dialog first; the change comes on a later turn.
        const int other = index == 0 ? 1 : 0;
        const QString other_code = language_combo(dialog)->itemData(other).toString();
        language_combo(dialog)->setCurrentIndex(other);
        // setCurrentIndex emits its signals before it returns, so the dialog is already closed
        // here. No event loop has run yet, which is why the host must still have no call.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(host.calls.isEmpty());
        QTRY_COMPARE(host.calls, QStringList({QStringLiteral("change_language ") + other_code}));
        QCOMPARE(host.dialog_visible_at_call, QList<bool>({false}));
    }

    void empty_language_code_is_ignored() {
        FakeSettingsHost host(new_ini(), QStringLiteral("de"));
        // Adds an entry without a code as index 2, after de and en.
        host.languages.append({QString(), QStringLiteral("Leer")});
        SettingsDialog dialog(host);
        dialog.show();
        QCOMPARE(language_combo(dialog)->count(), 3);
        language_combo(dialog)->setCurrentIndex(2);
        QCoreApplication::processEvents();
        QVERIFY(dialog.isVisible());
        // 0 is the starting result and also the value of QDialog::Rejected, so it is the
        // visibility check above that shows the dialog is still open.
        QCOMPARE(dialog.result(), 0);
        QVERIFY(host.calls.isEmpty());
        // Back to the current language: still nothing.
        language_combo(dialog)->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QVERIFY(dialog.isVisible());
        QVERIFY(host.calls.isEmpty());
    }

    void actions_run_after_the_dialog_is_gone_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("call");
        QTest::newRow("login") << QStringLiteral("login") << QStringLiteral("login_dialog");
        // The host records an automatic sync under another text, so this row also checks that the
        // button asks for a manual one.
        QTest::newRow("sync") << QStringLiteral("sync") << QStringLiteral("sync_contacts");
        QTest::newRow("full sync") << QStringLiteral("force") << QStringLiteral("force_sync_contacts");
        QTest::newRow("quit") << QStringLiteral("quit") << QStringLiteral("quit_application");
    }
    void actions_run_after_the_dialog_is_gone() {
        QFETCH(QString, button);
        QFETCH(QString, call);
        FakeSettingsHost host(new_ini(), QStringLiteral("de"));
        host.window.show();
        // Created on the heap so that the test decides when it dies, right after exec and not at
        // the end of the scope.
        auto* dialog = new SettingsDialog(host);
        host.watched = dialog;
        QPushButton* pressed = action_button(*dialog, button);
        // exec blocks in its own event loop, so the click is queued first and runs once that loop
        // turns. With the dialog as context, the timer is dropped if the dialog goes away before.
        QTimer::singleShot(0, dialog, [pressed] { pressed->click(); });
        QCOMPARE(dialog->exec(), int(QDialog::Accepted));
        // As the window's caller does: the dialog goes away as soon as exec returns.
        delete dialog;
        // An action still waiting arrives while this line runs the loop. The dialog is deleted by
        // then, so the action must not depend on it.
        QTRY_COMPARE(host.calls, QStringList({call}));
        // A deleted dialog counts as not visible, as the host's QPointer is then null.
        QCOMPARE(host.dialog_visible_at_call, QList<bool>({false}));
    }

    void backup_keeps_the_dialog_open() {
        FakeSettingsHost host(new_ini(), QStringLiteral("de"));
        SettingsDialog dialog(host);
        host.watched = &dialog;
        dialog.show();
        export_button(dialog)->click();
        // Checked with no turn of the loop in between: the backup runs inside the click, unlike
        // login, sync and quit.
        QCOMPARE(host.calls, QStringList({QStringLiteral("export_contact_pictures")}));
        QCOMPARE(host.dialog_visible_at_call, QList<bool>({true}));
        QCoreApplication::processEvents();
        QVERIFY(dialog.isVisible());
        // Running the loop must not start a second backup.
        QCOMPARE(host.calls.size(), 1);
    }

    // Whatever an operation lets escape reaches the window's report, never the event loop.
    void escaped_errors_are_reported_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("thrown");
        QTest::addColumn<QString>("reported");
        QTest::newRow("deferred sync, runtime error")
            << QStringLiteral("sync_contacts") << QStringLiteral("Platte voll")
            << QStringLiteral("Platte voll");
        // This row names no failure text, so the host throws an int. There is no what() to read,
        // and the report has to use a fixed text.
        QTest::newRow("backup, not a std::exception")
            << QStringLiteral("export_contact_pictures") << QString() << QStringLiteral("Unbekannter Fehler");
        QTest::newRow("blur applied while open")
            << QStringLiteral("apply_background_mode") << QStringLiteral("kein Stil")
            << QStringLiteral("kein Stil");
    }
    void escaped_errors_are_reported() {
        QFETCH(QString, failing);
        QFETCH(QString, thrown);
        QFETCH(QString, reported);
        FakeSettingsHost host(new_ini(), QStringLiteral("de"));
        // The host notes a call before it throws, so the failed call stands in the list ahead of
        // its report. The report is recorded under another text and does not throw.
        host.failing_call = failing;
        host.failure_text = thrown;
        host.window.show();
        auto* dialog = new SettingsDialog(host);
        // Sync ends the dialog, so it needs exec and the queued click, and its error comes up
        // after the dialog has closed. Backup and blur fail inside the click with the dialog open.
        if (failing == QLatin1String("sync_contacts")) {
            QPushButton* pressed = action_button(*dialog, QStringLiteral("sync"));
            QTimer::singleShot(0, dialog, [pressed] { pressed->click(); });
            QCOMPARE(dialog->exec(), int(QDialog::Accepted));
        } else {
            dialog->show();
            if (failing == QLatin1String("export_contact_pictures"))
                export_button(*dialog)->click();
            else
                blur_check(*dialog)->click();
        }
        delete dialog;
        // Both entries are needed in this order: a swallowed error would leave only the first.
        QTRY_COMPARE(host.calls, QStringList({failing, QStringLiteral("report_error ") + reported}));
    }

    void close_and_escape_run_nothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Close button") << false;
        QTest::newRow("Escape") << true;
    }
    void close_and_escape_run_nothing() {
        QFETCH(bool, escape);
        FakeSettingsHost host(new_ini(), QStringLiteral("de"));
        SettingsDialog dialog(host);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
        QVERIFY(!dialog.isVisible());
        // A dialog that was never ended has this result too, so the visibility check above is the
        // one that proves it closed.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCoreApplication::processEvents();
        QVERIFY(host.calls.isEmpty());
    }

    void texts_follow_the_language_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("german");
        QTest::newRow("de") << QStringLiteral("de") << true;
        QTest::newRow("en") << QStringLiteral("en") << false;
        // Codes without a table of their own get the English one.
        QTest::newRow("upper-case DE") << QStringLiteral("DE") << false;
        QTest::newRow("fr") << QStringLiteral("fr") << false;
    }
    void texts_follow_the_language() {
        QFETCH(QString, code);
        QFETCH(bool, german);
        FakeSettingsHost host(new_ini(), code);
        SettingsDialog dialog(host);
        // Keeps the texts of both languages side by side. fromUtf16 gets no length here and reads
        // up to the zero that ends each u literal.
        const auto pick = [german](const char16_t* de, const char16_t* en) {
            return QString::fromUtf16(german ? de : en);
        };
        QCOMPARE(blur_check(dialog)->text(),
                 UNCHECKED + pick(u"Glashintergrund (Blur)", u"Glass background (blur)"));
        QCOMPARE(
            blur_check(dialog)->toolTip(),
            pick(u"Optional: Windows BlurBehind wie im Kalender. Nur Anzeige, keine Daten\u00e4nderung.",
                 u"Optional: Windows blur-behind as in the calendar. Display only, no data is changed."));
        QCOMPARE(minimize_on_close_check(dialog)->text(),
                 UNCHECKED + pick(u"X minimiert statt beendet", u"X minimizes instead of quitting"));
        QCOMPARE(disable_maximize_check(dialog)->text(),
                 UNCHECKED + pick(u"Vergr\u00f6\u00dfern deaktivieren (Neustart erforderlich)",
                                  u"Disable maximize (restart required)"));
        QCOMPARE(quit_app_button(dialog)->text(),
                 pick(u"App beenden (oder: STRG + Q)", u"Quit app (or: Ctrl + Q)"));
        // The same in both languages. The version is written out, so a new version number has to
        // be entered here too.
        QCOMPARE(version_label(dialog)->text(), QStringLiteral("Quillon 1.0.14.0"));
        QCOMPARE(dialog.windowTitle(), pick(u"Einstellungen", u"Settings"));
        QCOMPARE(login_button(dialog)->text(), pick(u"Anmeldedaten bearbeiten", u"Edit credentials"));
        QCOMPARE(sync_button(dialog)->text(), pick(u"Jetzt synchronisieren", u"Sync now"));
        QCOMPARE(force_sync_button(dialog)->text(), pick(u"Vollsync ausf\u00fchren", u"Run full sync"));
        QCOMPARE(export_button(dialog)->text(),
                 pick(u"Lokales Vollbackup erstellen", u"Create local full backup"));
        QVERIFY(export_hint(dialog)->wordWrap());
        // Here it is enough that there is a hint; its German words are compared in the fallback
        // test.
        QVERIFY(!export_hint(dialog)->text().isEmpty());
    }

    void backup_texts_fall_back_to_german() {
        FakeSettingsHost host(new_ini(), QStringLiteral("en"));
        // For these keys the host's t() returns the key itself. The dialog has to show its German
        // text and not that key, although the language is English.
        host.missing_keys =
            QStringList({QStringLiteral("settings_export_pictures"), QStringLiteral("settings_export_hint")});
        SettingsDialog dialog(host);
        QCOMPARE(export_button(dialog)->text(), QStringLiteral("Lokales Vollbackup erstellen"));
        QCOMPARE(export_hint(dialog)->text(),
                 QStringLiteral(
                     "Speichert Kontakte, Bilder und lokale App-Daten in einen Backup-Ordner plus ZIP."));
        // The fallback goes text by text: this key is found, so it stays English.
        QCOMPARE(login_button(dialog)->text(), QStringLiteral("Edit credentials"));
    }

    void dialog_is_a_modal_child_of_the_window() {
        FakeSettingsHost host(new_ini(), QStringLiteral("de"));
        SettingsDialog dialog(host);
        // The host's host_widget() supplies the parent, which ties the dialog to that window.
        QCOMPARE(dialog.parentWidget(), &host.window);
        QVERIFY(dialog.isModal());
        // The window on the large first screen.
        QCOMPARE(dialog.size(), QSize(980, 760));
        QCOMPARE(quit_app_button(dialog)->objectName(), QStringLiteral("DangerButton"));
        // The sheet's combo arrow comes from the library's resources, which a static link can drop.
        QVERIFY(!QPixmap(QStringLiteral(":/quillon/common/combo_arrow.png")).isNull());
    }

    // Text lengths differ between the languages, so the laptop size is tried in both.
    void every_control_reachable_on_a_laptop_screen_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QRect>("screen");
        QTest::newRow("de 1920x1080") << QStringLiteral("de") << BIG_SCREEN;
        QTest::newRow("de 1366x768") << QStringLiteral("de") << LAPTOP_SCREEN;
        QTest::newRow("en 1366x768") << QStringLiteral("en") << LAPTOP_SCREEN;
        QTest::newRow("de 1024x600") << QStringLiteral("de") << SMALL_SCREEN;
    }
    void every_control_reachable_on_a_laptop_screen() {
        QFETCH(QString, code);
        QFETCH(QRect, screen);
        FakeSettingsHost host(new_ini(), code);
        // Set 40 pixels in from each edge, the window lies wholly on one screen, and the dialog
        // must then open on that same one.
        host.window.setGeometry(screen.adjusted(40, 40, -40, -40));
        host.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        // With the window on another screen, the checks below would measure the dialog against the
        // wrong rectangle.
        QCOMPARE(host.window.screen()->geometry(), screen);
        SettingsDialog dialog(host);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // 980 x 760 where it fits with a title bar; smaller, never larger, where it does not.
        const bool roomy = screen.height() >= 760 + 48;
        // This takes 760 + 48 = 808 pixels of height. 1080 has them, 768 and 600 do not, so those
        // two get only the upper bound below.
        if (roomy)
            QCOMPARE(dialog.size(), QSize(980, 760));
        QVERIFY(dialog.width() <= 980 && dialog.height() <= 760);
        // frameGeometry includes the window frame, so the title bar has to fit on the screen as
        // well. A failure prints the size and position found.
        QVERIFY2(screen.contains(dialog.frameGeometry()), qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                                                         .arg(dialog.frameGeometry().width())
                                                                         .arg(dialog.frameGeometry().height())
                                                                         .arg(dialog.x())
                                                                         .arg(dialog.y())));
        // expandedTo takes the larger value of each side, so this holds only if the dialog is no
        // smaller than its hint in either direction. A size of 980 x 700 against a hint of 600 x
        // 720 would become 980 x 720 and fail.
        QCOMPARE(dialog.size(), dialog.size().expandedTo(dialog.minimumSizeHint()));
        auto* scroll = dialog.findChild<QScrollArea*>(QStringLiteral("SettingsScroll"));
        QVERIFY(scroll);
        // At 1366 x 768 and up everything is in view at once; below, after scrolling to it.
        if (screen.height() >= 768)
            QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        // One list for controls inside the scroll area and outside it; the loop tells them apart
        // with isAncestorOf.
        const QList<QWidget*> controls = {
            login_button(dialog),
            sync_button(dialog),
            force_sync_button(dialog),
            export_button(dialog),
            language_combo(dialog),
            minimize_on_close_check(dialog),
            disable_maximize_check(dialog),
            blur_check(dialog),
            quit_app_button(dialog),
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)};
        for (QWidget* control : controls) {
            if (scroll->isAncestorOf(control))
                scroll->ensureWidgetVisible(control, 0, 0);
            // Lets scrolling and layout settle before positions are read.
            QCoreApplication::processEvents();
            const QRect in_dialog(control->mapTo(&dialog, QPoint(0, 0)), control->size());
            QVERIFY2(dialog.rect().contains(in_dialog), control->metaObject()->className());
            if (scroll->isAncestorOf(control)) {
                // Lying inside the dialog's rectangle is not enough for these: a control scrolled
                // out of sight can still have coordinates within it and be cut off by the
                // viewport.
                const QRect in_view(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
                QVERIFY2(scroll->viewport()->rect().contains(in_view), control->metaObject()->className());
            }
            QVERIFY(control->isVisibleTo(&dialog));
            // Catches controls squeezed flat to make everything fit.
            QVERIFY(control->height() >= 30);
        }
    }
};

// QTEST_MAIN does not fit because Qt picks its platform while QApplication is constructed. The
// order is therefore fixed: write the screen list, set QT_QPA_PLATFORM, create the application,
// run the tests. The folder with the list lives until main returns.
int main(int argc, char** argv) {
    // Two screens, so one run sees the dialog on a large screen and on a laptop's.
    QTemporaryDir config_dir;
    const QString config = config_dir.filePath(QStringLiteral("screens.json"));
    {
        // The inner scope closes the file, so its content is on disk before the platform reads it.
        QFile file(config);
        // Without the list the tests would run on other screens than they count on, so the run
        // ends with a failing exit code.
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        QString screens;
        // Builds the entries of the JSON array, with a comma before all but the first. The marker
        // %2 appears twice, so the x position also names the screen: s0, s1920 and s3286.
        for (const QRect& r : {BIG_SCREEN, LAPTOP_SCREEN, SMALL_SCREEN}) {
            screens += QStringLiteral(
                           "%1{\"name\": \"s%2\", \"x\": %2, \"y\": %3, \"width\": %4, \"height\": %5,"
                           " \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}")
                           .arg(screens.isEmpty() ? QString() : QStringLiteral(","))
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height());
        }
        file.write(QStringLiteral("{\"screens\": [%1]}").arg(screens).toUtf8());
    }
    // The offscreen platform draws into memory and needs no display; configfile hands it the
    // screen list.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    QApplication app(argc, argv);
    TstSettingsDialog test;
    // The result is nonzero when a test failed, which makes it fit as the exit code.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings_dialog.moc"
