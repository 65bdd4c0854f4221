#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QTimer;
class QToolButton;

namespace quillon {

// The look and behaviour of the toolbar's search box: a set filter (non-blank text)
// gives the line edit a thin red border and shows the clear button pulsing between
// light and dark red; after a restore from minimised a stronger border announces
// the filter for a moment. Every change of the filter refreshes the contact list
// through refresh_list. The widgets belong to the window; this drives them.
class SearchBox final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchBox)

  public:
    static constexpr int BLINK_INTERVAL_MS = 65;
    static constexpr int NOTICE_MS = 180;

    // edit, clear_button, blink_timer: the window's search_edit, search_clear_btn and
    // search_blink_timer. Nothing is connected yet: the window's slots forward here,
    // or connect_signals() wires the widgets to this object directly.
    SearchBox(QLineEdit* edit, QToolButton* clear_button, QTimer* blink_timer,
              std::function<void()> refresh_list, QObject* parent = nullptr);

    // textChanged -> on_text_changed, clicked -> clear, timeout -> update_pulse.
    void connect_signals();

    // The text, trimmed, is non-empty.
    bool filter_active() const;
    double pulse_phase() const { return phase_; }

    void on_text_changed();
    void clear();
    // Choosing a group: a set filter is cleared (which refreshes once), else the
    // list is refreshed; blanks stay in the box.
    void clear_or_refresh();
    void update_pulse();
    void pulse_notice();
    void reassert();
    void apply_chrome(bool active);

    static QString neutral_stylesheet();
    static QString active_stylesheet();
    static QString notice_stylesheet();
    static QString clear_style(double level);
    static QString clear_pulse_style(double level);

  private:
    void start_pulse();

    QLineEdit* edit_;
    QToolButton* clear_button_;
    QTimer* blink_timer_;
    std::function<void()> refresh_list_;
    double phase_ = 0.0;
};

}  // namespace quillon
