#pragma once

// The tests' message boxes: every box is recorded instead of shown, so no modal loop runs.
#include <QList>
#include <QString>

#include <functional>

#include "ui/common/notifier.h"

namespace quillon {

// Records instead of showing; confirm() answers `answer`.
class RecordingNotifier final : public Notifier {
  public:
    struct Message {
        Kind kind;
        QString title;
        QString text;
        QString detail;
    };

    void show(QWidget* parent, Kind kind, const QString& title, const QString& text,
              const QString& detail) override;
    bool confirm(QWidget* parent, const QString& title, const QString& text) override;
    // Recorded among the questions, with the two button texts as detail ("act|keep").
    bool choose(QWidget* parent, const QString& title, const QString& text, const QString& act_text,
                const QString& keep_text) override;

    QList<Message> messages;
    QList<Message> questions;  // kind is Information for questions
    bool answer = false;
    // Runs inside show(), while the box would be open (tests look at the window's state then).
    std::function<void(const Message&)> on_show;
    // The same for confirm() and choose().
    std::function<void(const Message&)> on_question;
};

}  // namespace quillon
