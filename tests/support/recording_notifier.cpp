/*
 * Appends each box to a list and then passes the stored entry to the matching hook, so a hook
 * finds its box already recorded. Both question methods return the preset answer at once.
 */
#include "tests/support/recording_notifier.h"

namespace quillon {

void RecordingNotifier::show(QWidget* /*parent*/, Kind kind, const QString& title, const QString& text,
                             const QString& detail) {
    messages.append({kind, title, text, detail});
    // Calling an empty std::function throws, so tests that set no hook need this check.
    if (on_show)
        on_show(messages.last());
}

bool RecordingNotifier::confirm(QWidget* /*parent*/, const QString& title, const QString& text) {
    questions.append({Kind::Information, title, text, QString()});
    if (on_question)
        on_question(questions.last());
    return answer;
}

bool RecordingNotifier::choose(QWidget* /*parent*/, const QString& title, const QString& text,
                               const QString& act_text, const QString& keep_text) {
    questions.append({Kind::Information, title, text, act_text + QLatin1Char('|') + keep_text});
    if (on_question)
        on_question(questions.last());
    return answer;
}

}  // namespace quillon
