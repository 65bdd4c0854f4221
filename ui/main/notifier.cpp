/*
 * Shows messages and yes/no questions in modal boxes, or records them in lists and answers at
 * once, so that code using a Notifier can also run with nobody at the screen.
 */
#include "ui/main/notifier.h"

#include <QMessageBox>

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
    // Qt's default guesses the format and would render text that looks like HTML; this shows it as
    // written.
    box.setTextFormat(Qt::PlainText);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.exec();
}

bool MessageBoxNotifier::confirm(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Enter and Escape both give No, so a hasty key press confirms nothing.
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

void RecordingNotifier::show(QWidget* /*parent*/, Kind kind, const QString& title, const QString& text,
                             const QString& detail) {
    // Stored before on_show runs, so the callback already finds the entry in the list.
    messages.append({kind, title, text, detail});
    if (on_show)
        on_show(messages.last());
}

bool RecordingNotifier::confirm(QWidget* /*parent*/, const QString& title, const QString& text) {
    questions.append({Kind::Information, title, text, QString()});
    return answer;
}

}  // namespace quillon
