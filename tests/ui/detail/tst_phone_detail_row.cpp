// The phone row and its call button: dialer state, pulse steps, paint, the click.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "fake_dialer.h"
#include "model/constants.h"
#include "tests/support/recording_notifier.h"
#include "ui/detail/call_pulse_button.h"
#include "ui/detail/contact_detail_widget.h"
#include "ui/detail/copyable_value_label.h"
#include "ui/detail/phone_detail_row.h"

using namespace quillon;
using quillon::test::FakeDialer;

namespace {

// Tests the phone row against a fake dialer in a temporary setting, so a click starts no real
// program. Before each test the script folder and PATH are pointed at the fake, and afterwards
// PATH is put back. Rows are built with or without the script to get an enabled, pulsing button or
// a disabled, still one; clicks are then judged by what the fake launcher recorded and by which
// warnings appeared. Painting is checked by rendering the button at a chosen phase and reading
// single pixels.
QImage paint(CallPulseButton& button, int phase) {
    button.set_pulse_phase(phase);
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The flags leave out the window background, so pixels the button does not paint stay
    // transparent and the tests can check for alpha 0.
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void tick(QTimer* timer) {
    // The signal is private to QTimer and cannot be emitted from here, so it is invoked by name.
    // The direct connection runs the connected slots before this returns, which lets a test step
    // the pulse without waiting.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
}

// Closes the next message box once it is open and hands back its title and text.
struct BoxWatcher {
    QString title, text;
    // Counts closed boxes, so a test can also prove that none appeared.
    int seen = 0;
    QTimer poll;
    BoxWatcher() {
        // A modal box blocks the click that opened it, but its own event loop still serves timers.
        // This is why the watcher must be running before the click; created afterwards, it would
        // not be reached and the test would hang.
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                ++seen;
                // Accepting ends the box's event loop, and the blocked click returns to the test.
                box->accept();
            }
        });
        poll.start();
    }
};

}  // namespace

class TstPhoneDetailRow : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();
    void available_row_pulses_data();
    void available_row_pulses();
    void missing_dialer_gives_still_disabled_button_data();
    void missing_dialer_gives_still_disabled_button();
    void ring_and_dots_follow_the_phase();
    void click_hands_over_value();
    void failed_launch_warns_data();
    void failed_launch_warns();
    void failed_launch_warns_through_the_pane_notifier();
    void row_shows_value_unchanged();

  private:
    // Created in init and deleted in cleanup, so every data row starts with a fresh fake and no
    // record of earlier launches.
    FakeDialer* fake_ = nullptr;
    QByteArray previous_path_;
};

void TstPhoneDetailRow::init() {
    fake_ = new FakeDialer();
    QVERIFY(fake_->valid());
    // The start script lies in "ringmoor" beside the program folder.
    set_script_dir(fake_->root() + QStringLiteral("/app"));
    previous_path_ = qgetenv("PATH");
    // PATH is replaced, not extended, so a launcher installed on the machine cannot be found in
    // place of the fake one.
    qputenv("PATH", QFile::encodeName(fake_->bin_dir()));
}

void TstPhoneDetailRow::cleanup() {
    qputenv("PATH", previous_path_);
    delete fake_;
    fake_ = nullptr;
}

void TstPhoneDetailRow::available_row_pulses_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("Mit Ringmoor anrufen");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Call with Ringmoor");
    // Languages other than de fall back to English, and the code is compared with case: DE does
    // not count as German.
    QTest::newRow("fr") << QStringLiteral("fr") << QStringLiteral("Call with Ringmoor");
    QTest::newRow("DE") << QStringLiteral("DE") << QStringLiteral("Call with Ringmoor");
}

void TstPhoneDetailRow::available_row_pulses() {
    QFETCH(QString, language);
    QFETCH(QString, tooltip);
    // The script has to exist before the row is built, because the row looks for the dialer at
    // that moment and keeps the result.
    fake_->create_script();
    PhoneDetailRow row(QStringLiteral("Mobile"), QStringLiteral("030 1"), language);
    auto* button = row.findChild<CallPulseButton*>();
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button->toolTip(), tooltip);
    QCOMPARE(button->size(), QSize(42, 42));
    // The pulse has already taken its first step when the row is ready, without waiting for the
    // timer's first interval.
    QCOMPARE(button->pulse_phase(), 1);
    auto* timer = row.findChild<QTimer*>();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 95);
    QTRY_VERIFY(button->pulse_phase() >= 2);  // the real timer runs
    // With the timer stopped, tick is all that moves the phase. From 17 the next step gives 0, so
    // the cycle has 18 steps, which at 95 ms each take 1710 ms.
    timer->stop();
    while (button->pulse_phase() != 17)
        tick(timer);
    tick(timer);
    QCOMPARE(button->pulse_phase(), 0);
    tick(timer);
    QCOMPARE(button->pulse_phase(), 1);
}

void TstPhoneDetailRow::missing_dialer_gives_still_disabled_button_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("Ringmoor nicht gefunden");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Ringmoor not found");
}

void TstPhoneDetailRow::missing_dialer_gives_still_disabled_button() {
    QFETCH(QString, language);
    QFETCH(QString, tooltip);
    // The launcher is there and just the script is missing, which shows that the script decides
    // whether the button is enabled.
    fake_->add_launcher(RINGMOOR_LAUNCHERS().first().name);
    PhoneDetailRow row(QStringLiteral("Mobile"), QStringLiteral("030 1"), language);
    auto* button = row.findChild<CallPulseButton*>();
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(button->toolTip(), tooltip);
    QCOMPARE(button->pulse_phase(), 0);
    QVERIFY(!row.findChild<QTimer*>()->isActive());
    // A script that turns up later changes nothing for this row.
    fake_->create_script();
    // 250 ms is more than two pulse intervals, so a timer started by mistake would have moved the
    // phase.
    QTest::qWait(250);
    QCOMPARE(button->pulse_phase(), 0);
    // The grey disc with its outline; no ring outside it.
    const QImage image = paint(*button, 0);
    QCOMPARE(image.pixelColor(21, 7), QColor(QStringLiteral("#3A3A3C")));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(21, 1).alpha(), 0);
    BoxWatcher watcher;
    button->click();
    // Leaves the watcher, which looks every 10 ms, time to notice a box.
    QTest::qWait(100);
    QCOMPARE(watcher.seen, 0);
    QVERIFY(!fake_->has_record(RINGMOOR_LAUNCHERS().first().name));
}

void TstPhoneDetailRow::ring_and_dots_follow_the_phase() {
    CallPulseButton button;
    // A pixel well inside the ring at 15 degrees, away from every dot.
    const QPoint ring(39, 25);
    const QColor green(QStringLiteral("#5EDB6A"));
    // The ring's opacity swings around its value at step 0: 42 higher at step 4 (179) and 42 lower
    // at step 13 (95). Step 25 lies past the row's last step of 17, so the button must also paint
    // phases the row does not use.
    for (const auto& [phase, alpha] : {std::pair{0, 137}, {4, 179}, {13, 95}, {25, 164}}) {
        const QColor c = paint(button, phase).pixelColor(ring);
        QVERIFY2(qAbs(c.alpha() - alpha) <= 2,
                 qPrintable(QStringLiteral("phase %1 alpha %2").arg(phase).arg(c.alpha())));
        // The image stores colours multiplied by alpha, and converting them back loses a little,
        // hence the small tolerance on each channel.
        QVERIFY(qAbs(c.red() - green.red()) <= 3 && qAbs(c.green() - green.green()) <= 3);
    }
    // The blue disc above the glyph.
    QCOMPARE(paint(button, 0).pixelColor(21, 7), QColor(QStringLiteral("#0A84FF")));
    // Dot 0 stands right of the centre at step 0 and has moved on at step 5.
    const QPoint dot0(38, 21);
    // The dots have more red than the green ring beneath them, so the red channel tells whether
    // one covers this pixel. The margin of 20 keeps edge smoothing from passing as movement.
    QVERIFY(paint(button, 0).pixelColor(dot0).red() > paint(button, 5).pixelColor(dot0).red() + 20);
    // At step 10 the dots are turned by 30 degrees: a small dot sits where dot 0 was.
    QVERIFY(paint(button, 0).pixelColor(dot0).red() > paint(button, 10).pixelColor(dot0).red());
    QCOMPARE(paint(button, 0).pixelColor(0, 0).alpha(), 0);
}

void TstPhoneDetailRow::click_hands_over_value() {
    fake_->create_script();
    const QString launcher = fake_->add_launcher(RINGMOOR_LAUNCHERS().first().name);
    PhoneDetailRow row(QStringLiteral("Mobile"), QStringLiteral("  +1 555 0100 "), QStringLiteral("en"));
    BoxWatcher watcher;
    row.findChild<CallPulseButton*>()->click();
    // The launcher runs as a separate process and writes its record some time after the click, so
    // the test has to wait for it.
    QTRY_VERIFY(fake_->has_record(RINGMOOR_LAUNCHERS().first().name));
    // The first two entries of the record are left out of the comparison. The number arrives
    // without the spaces around it, although the row was given them.
    QCOMPARE(fake_->record(RINGMOOR_LAUNCHERS().first().name).mid(2),
             (QStringList{fake_->script_path(), QStringLiteral("--dial"), QStringLiteral("+1 555 0100")}));
    QTest::qWait(50);
    QCOMPARE(watcher.seen, 0);
}

// Four causes lead to the same warning: a script that is gone, a blank number, no launcher in PATH
// and a number that is refused. The texts differ by language alone, with fr getting English.
void TstPhoneDetailRow::failed_launch_warns_data() {
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("script removed de") << QStringLiteral("removed") << QStringLiteral("de")
                                       << QStringLiteral("Ringmoor konnte nicht gestartet werden.");
    QTest::newRow("script removed en") << QStringLiteral("removed") << QStringLiteral("en")
                                       << QStringLiteral("Ringmoor could not be started.");
    QTest::newRow("blank number") << QStringLiteral("blank") << QStringLiteral("fr")
                                  << QStringLiteral("Ringmoor could not be started.");
    QTest::newRow("no launcher") << QStringLiteral("no launcher") << QStringLiteral("de")
                                 << QStringLiteral("Ringmoor konnte nicht gestartet werden.");
    QTest::newRow("refused number") << QStringLiteral("refused") << QStringLiteral("en")
                                    << QStringLiteral("Ringmoor could not be started.");
}

void TstPhoneDetailRow::failed_launch_warns() {
    QFETCH(QString, case_name);
    QFETCH(QString, language);
    QFETCH(QString, text);
    fake_->create_script();
    if (case_name != QLatin1String("no launcher"))
        fake_->add_launcher(RINGMOOR_LAUNCHERS().first().name);
    const QString value = case_name == QLatin1String("blank")     ? QStringLiteral("   ")
                          : case_name == QLatin1String("refused") ? QStringLiteral("030 & calc")
                                                                  : QStringLiteral("030 1");
    PhoneDetailRow row(QStringLiteral("Mobile"), value, language);
    auto* button = row.findChild<CallPulseButton*>();
    // Removed after the row was built; done earlier, the button would be disabled and the click
    // would do nothing.
    if (case_name == QLatin1String("removed"))
        QVERIFY(QFile::remove(fake_->script_path()));
    BoxWatcher watcher;
    button->click();
    // No waiting is needed, because click() does not return until the box has been closed.
    QCOMPARE(watcher.seen, 1);
    QCOMPARE(watcher.title, QStringLiteral("Ringmoor"));
    QCOMPARE(watcher.text, text);
    // The row stays as it was.
    QVERIFY(button->isEnabled());
    QVERIFY(row.findChild<QTimer*>()->isActive());
    // The launcher was not run in any of the cases, so the warning stands for a launch that did
    // not happen, not for one that ended badly.
    QVERIFY(!fake_->has_record(RINGMOOR_LAUNCHERS().first().name));
}

// The pane hands its notifier to its rows, also to rows already shown: the one they had
// may be gone by the time the user clicks.
void TstPhoneDetailRow::failed_launch_warns_through_the_pane_notifier() {
    fake_->create_script();
    fake_->add_launcher(RINGMOOR_LAUNCHERS().first().name);
    ContactDetailWidget pane(QHash<QString, QString>(), QStringLiteral("en"));
    ContactRecord record;
    record.uid = QStringLiteral("a");
    record.display_name = QStringLiteral("Anna");
    record.phones.append({QStringLiteral("Mobil"), QStringLiteral("030 1")});
    // Held by pointer so that the test can destroy it while the pane and its row live on.
    auto first = std::make_unique<RecordingNotifier>();
    pane.set_notifier(first.get());
    pane.show_contact(make_contact(record));
    auto* button = pane.findChild<CallPulseButton*>();
    QVERIFY(button && button->isEnabled());
    // The launch has to fail from here on, so that both clicks below produce a warning.
    QVERIFY(QFile::remove(fake_->script_path()));
    BoxWatcher watcher;

    button->click();
    QCOMPARE(first->messages.size(), 1);
    QCOMPARE(first->messages[0].kind, Notifier::Kind::Warning);
    QCOMPARE(first->messages[0].title, QStringLiteral("Ringmoor"));
    QCOMPARE(first->messages[0].text, QStringLiteral("Ringmoor could not be started."));

    RecordingNotifier second;
    pane.set_notifier(&second);
    // Destroyed after the pane has its new notifier. A row that had kept the old pointer would now
    // use a deleted object on the second click.
    first.reset();
    button->click();
    QCOMPARE(second.messages.size(), 1);
    QCOMPARE(second.messages[0].text, QStringLiteral("Ringmoor could not be started."));
    QCOMPARE(watcher.seen, 0);  // no box of its own
    // The notifier was declared after the pane and is destroyed before it, so the pane must let go
    // of the pointer first.
    pane.set_notifier(nullptr);
}

void TstPhoneDetailRow::row_shows_value_unchanged() {
    PhoneDetailRow row(QStringLiteral("Work"), QStringLiteral(" 030 1 "), QStringLiteral("en"));
    auto* value = row.findChild<CopyableValueLabel*>();
    QVERIFY(value);
    // The label shows the stored text with its spaces; trimming belongs to the call and does not
    // change what the user sees.
    QCOMPARE(value->text(), QStringLiteral(" 030 1 "));
    QVERIFY(value->wordWrap());
    // A long value wraps to several lines, and top alignment keeps the first item level with the
    // first of them.
    QCOMPARE(row.layout()->itemAt(0)->alignment(), Qt::AlignTop);
}

QTEST_MAIN(TstPhoneDetailRow)
#include "tst_phone_detail_row.moc"
