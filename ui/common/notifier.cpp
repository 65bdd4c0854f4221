/*
 * Builds each message box on the stack and runs it with exec(), so a call blocks until the user
 * has answered. show() turns Kind into an icon, while confirm() and choose() reduce the answer to
 * a bool that is true only for the Yes or act button.
 */
#include "ui/common/notifier.h"

#include <QMessageBox>
#include <QPushButton>

namespace quillon {

Notifier::~Notifier() = default;

void MessageBoxNotifier::show(QWidget* parent, Kind kind, const QString& title, const QString& text,
                              const QString& detail) {
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == Kind::Warning)
        icon = QMessageBox::Warning;
    else if (kind == Kind::Critical)
        icon = QMessageBox::Critical;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.exec();
}

bool MessageBoxNotifier::confirm(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

bool MessageBoxNotifier::choose(QWidget* parent, const QString& title, const QString& text,
                                const QString& act_text, const QString& keep_text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* act = box.addButton(act_text, QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(keep_text, QMessageBox::RejectRole);
    act->setObjectName(QStringLiteral("ChooseActButton"));
    keep->setObjectName(QStringLiteral("ChooseKeepButton"));
    box.setDefaultButton(keep);
    // Set explicitly so that Escape or closing the window counts as a click on keep, and choose()
    // then returns false.
    box.setEscapeButton(keep);
    box.exec();
    // With custom buttons the value exec() returns does not identify a standard button, so the
    // clicked pointer is compared.
    return box.clickedButton() == act;
}

}  // namespace quillon
