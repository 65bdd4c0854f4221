// The copyable value: whole-text copy to the clipboard and the one-entry context menu.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "app_core/translator.h"
#include "ui/detail/copyable_value_label.h"

using namespace quillon;

namespace {

// Checks the label that shows one copyable value: copying takes the whole text whatever part is
// selected, an empty label leaves the clipboard alone, and the context menu has a single copy
// entry. open_menu sends the label a context menu event and returns a MenuSeen, which a timer
// fills while the menu is open, so a test can compare the open menu with the state left behind.
// The clipboard outlives a test, so each test puts a known text there before it acts.
struct MenuSeen {
    QStringList entries;
    bool copy_enabled = false;
    QString selected_while_open;
};

// Opens the label's menu; from a timer the menu is inspected, then closed or its entry taken.
MenuSeen open_menu(CopyableValueLabel& label, bool choose_copy) {
    MenuSeen seen;
    QTimer poll;
    poll.setInterval(10);
    // The lambda refers to locals of open_menu. poll is one of them and is destroyed on return, so
    // no later timeout can reach them.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before the inspection, so that a further tick cannot append the entries a second
        // time.
        poll.stop();
        for (QAction* action : menu->actions())
            seen.entries << action->text();
        seen.copy_enabled = !menu->actions().isEmpty() && menu->actions().first()->isEnabled();
        seen.selected_while_open = label.selectedText();
        if (choose_copy && seen.copy_enabled)
            menu->actions().first()->trigger();
        menu->close();
    });
    // Started before the event is sent, because sendEvent returns only after the label has handled
    // it. If no menu opens meanwhile, seen keeps its defaults: no entries and copy_enabled false.
    poll.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), label.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&label, &event);
    return seen;
}

}  // namespace

class TstCopyableValueLabel : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void copies_whole_text_data();
    void copies_whole_text();
    void empty_label_leaves_clipboard_alone();
    void menu_selects_all_and_copies_data();
    void menu_selects_all_and_copies();
    void empty_label_menu_is_disabled();
};

void TstCopyableValueLabel::copies_whole_text_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("multi-line address") << QStringLiteral("Hauptstr. 1\n12345 Berlin\nDeutschland");
    // Both symbols take two UTF-16 units, so this text of 10 characters has a QString size of 12;
    // a copy that split a pair would differ.
    QTest::newRow("outside the BMP") << QStringLiteral("\U0001F4DE +49 30 \U0001D11E");
    QTest::newRow("markup-like text") << QStringLiteral("a < b & c");
}

void TstCopyableValueLabel::copies_whole_text() {
    QFETCH(QString, value);
    CopyableValueLabel label(value);
    QCOMPARE(label.textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    const bool has_selection_buffer = clipboard->supportsSelection();
    if (has_selection_buffer)
        clipboard->setText(QStringLiteral("selection before"), QClipboard::Selection);
    // A partial selection, "Ha" in the first row, must neither limit what is copied nor be lost by
    // copying.
    label.setSelection(0, 2);
    label.copy_all_text();
    QCOMPARE(clipboard->text(), value);
    QVERIFY(label.hasSelectedText());
    if (has_selection_buffer)
        QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("selection before"));
}

void TstCopyableValueLabel::empty_label_leaves_clipboard_alone() {
    CopyableValueLabel label{QString()};
    QApplication::clipboard()->setText(QStringLiteral("keep me"));
    label.copy_all_text();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("keep me"));
}

void TstCopyableValueLabel::menu_selects_all_and_copies_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("entry");
    QTest::newRow("German") << QStringLiteral("de") << QStringLiteral("Kopieren");
    QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("Copy");
}

void TstCopyableValueLabel::menu_selects_all_and_copies() {
    QFETCH(QString, language);
    QFETCH(QString, entry);
    // The menu speaks the language of the running program's table.
    translator().load_language(language);
    const QString value = QStringLiteral("Weg 1\n12345 Stadt");
    CopyableValueLabel label(value);
    label.show();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    label.setSelection(0, 3);
    // Dismissed: the whole value stays selected, the clipboard unchanged.
    MenuSeen seen = open_menu(label, false);
    QCOMPARE(seen.entries, QStringList{entry});
    QVERIFY(seen.copy_enabled);
    // Sizes are compared, 17 here, because Qt's text selections can hold a paragraph separator
    // where the value has a line feed.
    QCOMPARE(seen.selected_while_open.size(), value.size());
    QCOMPARE(label.selectedText().size(), value.size());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    // Chosen: the whole value, line feeds included, is on the clipboard.
    label.setSelection(0, 3);
    seen = open_menu(label, true);
    QCOMPARE(QApplication::clipboard()->text(), value);
    // Each request builds its own menu, which does not pile up under the label.
    QTRY_VERIFY(label.findChildren<QMenu*>().isEmpty());
}

void TstCopyableValueLabel::empty_label_menu_is_disabled() {
    translator().load_language(QStringLiteral("de"));
    CopyableValueLabel label{QString()};
    label.show();
    QApplication::clipboard()->setText(QStringLiteral("keep me"));
    // Although the copy is asked for, open_menu does not trigger a disabled entry; it just closes
    // the menu.
    const MenuSeen seen = open_menu(label, true);
    QCOMPARE(seen.entries, QStringList{QStringLiteral("Kopieren")});
    QVERIFY(!seen.copy_enabled);
    QVERIFY(!label.hasSelectedText());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("keep me"));
}

QTEST_MAIN(TstCopyableValueLabel)
#include "tst_copyable_value_label.moc"
