#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QLineEdit;
class QTimer;
class QToolButton;

namespace quillon {

// The toolbar's search box (object name SearchWrap): its line edit SearchFilterEdit, the
// clear button SearchClearButton and the pulse timer SearchBlinkTimer, wired here. A set
// filter (non-blank text) gives the line edit a thin red border and shows the clear button
// pulsing between light and dark red; after a restore from minimised a stronger border
// announces the filter for a moment. Every change of the filter emits filter_changed.
class SearchBox final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchBox)

  public:
    static constexpr int BLINK_INTERVAL_MS = 65;
    static constexpr int NOTICE_MS = 180;

    // Asked before typing or the clear button changes the filter; false keeps the text the
    // list was last filtered by.
    using ChangeGuard = std::function<bool()>;

    explicit SearchBox(QWidget* parent = nullptr);

    void set_change_guard(ChangeGuard guard) { may_change_ = std::move(guard); }
    // The line edit's placeholder and the clear button's tooltip.
    void set_texts(const QString& placeholder, const QString& clear_tooltip);

    QString text() const;
    // The text, trimmed, is non-empty.
    bool filter_active() const;
    double pulse_phase() const { return phase_; }

    // Choosing a group: a set filter is cleared (which refreshes once), else the
    // list is refreshed; blanks stay in the box.
    void clear_or_refresh();
    // One tick of the blink timer.
    void update_pulse();
    // After a restore from minimised: the stronger border for NOTICE_MS, then the
    // look of the filter as it is then.
    void pulse_notice();

    static QString neutral_stylesheet();
    static QString active_stylesheet();
    static QString notice_stylesheet();
    static QString clear_style(double level);
    static QString clear_pulse_style(double level);

  Q_SIGNALS:
    // The filter text changed (typed or cleared), or a group choice asks for a new list.
    void filter_changed();

  private:
    void on_text_changed();
    void on_clear_clicked();
    void clear();
    void reassert();
    void apply_chrome(bool active);
    void start_pulse();

    QLineEdit* edit_;
    QToolButton* clear_button_;
    QTimer* blink_timer_;
    ChangeGuard may_change_;
    // The text the list was last filtered by: a refused change puts it back.
    QString applied_text_;
    double phase_ = 0.0;
};

}  // namespace quillon
