#pragma once

// The program's message boxes behind one seam. Every text is shown as plain text: a
// server's error body, a contact's name or a file path must never be read as rich text.
// Tests put in their own notifier so that no modal loop runs.
#include <QString>

class QWidget;

namespace quillon {

class Notifier {
  public:
    enum class Kind { Information, Warning, Critical };

    Notifier() = default;
    virtual ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // A modal box with one OK button; returns once it is closed. `detail`, when not empty,
    // is the box's detailed text (for instance what the user had typed).
    virtual void show(QWidget* parent, Kind kind, const QString& title, const QString& text,
                      const QString& detail) = 0;
    // A modal Yes/No question (default No); true for Yes.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& text) = 0;
    // A modal question with two named buttons; the safe one (`keep_text`) is the default and
    // the answer to Escape. True for `act_text`.
    virtual bool choose(QWidget* parent, const QString& title, const QString& text, const QString& act_text,
                        const QString& keep_text) = 0;

    void information(QWidget* parent, const QString& title, const QString& text,
                     const QString& detail = QString()) {
        show(parent, Kind::Information, title, text, detail);
    }
    void warning(QWidget* parent, const QString& title, const QString& text,
                 const QString& detail = QString()) {
        show(parent, Kind::Warning, title, text, detail);
    }
    void critical(QWidget* parent, const QString& title, const QString& text,
                  const QString& detail = QString()) {
        show(parent, Kind::Critical, title, text, detail);
    }
};

// QMessageBox with Qt::PlainText.
class MessageBoxNotifier final : public Notifier {
  public:
    void show(QWidget* parent, Kind kind, const QString& title, const QString& text,
              const QString& detail) override;
    bool confirm(QWidget* parent, const QString& title, const QString& text) override;
    bool choose(QWidget* parent, const QString& title, const QString& text, const QString& act_text,
                const QString& keep_text) override;
};

}  // namespace quillon
