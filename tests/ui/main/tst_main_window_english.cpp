// After a switch to English no German text of the built-in table is left anywhere a user
// can read it: every visible widget's text, placeholder, items and tooltip of the window, the
// contact card and its editor, the copy menu, the settings, crop and login dialogs.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

#include "app_core/translator.h"
#include "tests/support/test_env.h"
#include "tests/support/window_env.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/detail/copyable_value_label.h"
#include "ui/main/list_panel.h"
#include "ui/main/main_window.h"

using namespace quillon;
using quillon::test::find_child;

namespace {

// The German table's texts that English does not share ("Fax", "App", "Region" are both).
QStringList german_only_texts() {
    const TranslationTable& de = LANGS().value(QStringLiteral("de"));
    const TranslationTable& en = LANGS().value(QStringLiteral("en"));
    QStringList out;
    for (const QString& key : LANG_KEYS()) {
        if (de.value(key) != en.value(key))
            out << de.value(key);
    }
    return out;
}

// A readable text holds a German one: equal to a short one (so "Ort" does not match "Sort"),
// or containing a longer one, also inside a composed text.
QString german_in(const QString& text, const QStringList& german) {
    const QString plain = QString(text).remove(QLatin1Char('&'));
    for (const QString& g : german) {
        const QString first_line = g.section(QLatin1Char('\n'), 0, 0);
        if (plain == g || (first_line.size() >= 6 && plain.contains(first_line)))
            return g;
    }
    return QString();
}

struct Walk {
    QStringList german = german_only_texts();
    QStringList faults;
    QStringList seen;
    int texts_seen = 0;

    void check(const QString& where, const QString& text) {
        if (text.isEmpty())
            return;
        ++texts_seen;
        seen << text;
        const QString hit = german_in(text, german);
        if (!hit.isEmpty())
            faults << QStringLiteral("%1: \"%2\" (German \"%3\")").arg(where, text, hit);
    }

    // Every visible widget under root, root included.
    void widgets(QWidget* root, const QString& place) {
        QList<QWidget*> all = root->findChildren<QWidget*>();
        all.prepend(root);
        for (QWidget* w : all) {
            if (!w->isVisibleTo(root->window()) && w != root)
                continue;
            const QString where = place + QLatin1Char('/') +
                                  QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') +
                                  w->objectName();
            check(where + QStringLiteral(" tooltip"), w->toolTip());
            if (w->isWindow())
                check(where + QStringLiteral(" title"), w->windowTitle());
            if (auto* label = qobject_cast<QLabel*>(w))
                check(where, label->text());
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                check(where, button->text());
            if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                check(where, edit->text());
                check(where + QStringLiteral(" placeholder"), edit->placeholderText());
            }
            if (auto* text = qobject_cast<QPlainTextEdit*>(w))
                check(where + QStringLiteral(" placeholder"), text->placeholderText());
            if (auto* combo = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < combo->count(); ++i)
                    check(where + QStringLiteral(" item"), combo->itemText(i));
            if (auto* list = qobject_cast<QListWidget*>(w))
                for (int i = 0; i < list->count(); ++i) {
                    check(where + QStringLiteral(" row"), list->item(i)->text());
                    check(where + QStringLiteral(" row tooltip"), list->item(i)->toolTip());
                }
            for (QAction* action : w->actions()) {
                check(where + QStringLiteral(" action"), action->text());
                check(where + QStringLiteral(" action tooltip"), action->toolTip());
            }
        }
    }
};

// Widgets put into a shown layout appear on the event loop's next turn.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Runs walk on the next modal dialog, then closes it with reject.
void on_next_dialog(const std::function<void(QDialog*)>& walk) {
    QTimer::singleShot(0, [walk] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QFAIL("no dialog open");
            return;
        }
        walk(dialog);
        dialog->reject();
    });
}

}  // namespace

class TstMainWindowEnglish : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void no_german_text_after_the_switch();
};

void TstMainWindowEnglish::no_german_text_after_the_switch() {
    test::WindowEnv env;
    test::WindowEnv::write(env.cache_file(), test::read_fixture(QStringLiteral("ui_cache_rich_card.json")));
    MainWindow w(QStringLiteral("de"));
    w.resize(1460, 860);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    find_child<ListPanel>(w, "ContactList")->setCurrentRow(0);
    settle();
    // The walk itself must see German before the switch, or it proves nothing.
    {
        Walk before;
        before.widgets(&w, QStringLiteral("German window"));
        QVERIFY(before.faults.size() > 10);
    }
    w.change_language(QStringLiteral("en"));
    QCOMPARE(w.language_code(), QStringLiteral("en"));
    settle();

    Walk walk;
    auto* detail = find_child<ContactDetailWidget>(w, "ContactsDetail");
    QVERIFY(detail->current_contact());
    walk.widgets(&w, QStringLiteral("window"));
    walk.check(QStringLiteral("status bar"), w.statusBar()->currentMessage());

    // The copy menu of a value, and Qt's own menu of a text field.
    auto* value = detail->findChild<CopyableValueLabel*>();
    QVERIFY(value);
    bool menu_seen = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll.stop();
        menu_seen = true;
        walk.widgets(menu, QStringLiteral("copy menu"));
        menu->close();
    });
    poll.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), value->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(value, &event);
    QVERIFY(menu_seen);
    std::unique_ptr<QMenu> field_menu(
        find_child<QLineEdit>(w, "SearchFilterEdit")->createStandardContextMenu());
    QStringList field_entries;
    for (QAction* action : field_menu->actions())
        field_entries << action->text().section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(
        field_entries.contains(QStringLiteral("&Undo")) && field_entries.contains(QStringLiteral("&Copy")),
        qPrintable(field_entries.join(QLatin1Char(','))));

    // The editor.
    w.toggle_edit_mode();
    QTRY_VERIFY(w.is_edit_mode());
    settle();
    walk.widgets(&w, QStringLiteral("editor"));

    // The crop dialog, opened from the editor's avatar.
    bool crop_seen = false;
    on_next_dialog([&](QDialog* dialog) {
        crop_seen = true;
        walk.widgets(dialog, QStringLiteral("crop dialog"));
    });
    QTest::mouseClick(find_child<QWidget>(*detail, "ContactAvatar"), Qt::LeftButton);
    QVERIFY(crop_seen);

    // The settings and login dialogs.
    bool settings_seen = false;
    on_next_dialog([&](QDialog* dialog) {
        settings_seen = true;
        walk.widgets(dialog, QStringLiteral("settings"));
    });
    w.show_settings_dialog();
    QVERIFY(settings_seen);
    bool login_seen = false;
    on_next_dialog([&](QDialog* dialog) {
        login_seen = true;
        walk.widgets(dialog, QStringLiteral("login"));
    });
    w.login_dialog();
    QVERIFY(login_seen);

    QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(QLatin1Char('\n'))));
    // The walk reached the card, the editor and every dialog.
    for (const char* text :
         {"Fax (Work)", "06/12", "Copy", "Postal code", "Email", "Change Contact Photo",
          "Quit app (or: Ctrl + Q)", "WebDAV / Own server", "Scroll = zoom  \u00b7  Drag = position"})
        QVERIFY2(walk.seen.contains(QString::fromUtf8(text)), text);
    QVERIFY(walk.texts_seen > 100);
}

QTEST_MAIN(TstMainWindowEnglish)
#include "tst_main_window_english.moc"
