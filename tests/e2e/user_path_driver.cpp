/*
 * Plays a user against the real program from inside its own process. run_phase() registers a hook,
 * starts the application, and the hook queues run_script(), which runs the steps of one phase in
 * table order within a single call from the main loop. A step sends input and then uses
 * wait_for(), which keeps turning the event loop until the expected result shows. A dialog opened
 * with exec() blocks the step, so a ModalAnswer has to be in place before the click. A failure
 * ends in fail(), which prints a FAIL line and leaves the process. Steps build on what earlier
 * ones left behind.
 */
#include "user_path_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/entry.h"

namespace quillon::e2e {

namespace {

// Upper bounds of the waits; every wait has one.
constexpr int SHORT_MS = 5000;
// For waits that include a round trip to the server or the start of the program. It also limits
// how long a ModalAnswer looks for its dialog.
constexpr int SERVER_MS = 30000;

const QString OLD_PHONE = QStringLiteral("+49 170 1111111");
// The calling test looks for this same number in the server's card after the online phase, so the
// two texts must change together.
const QString NEW_PHONE = QStringLiteral("+49 170 2222222");
// open_contact() compares the card's title with this text exactly, while the list rows need merely
// contain it.
const QString JOERG = QStringLiteral("J\u00f6rg M\u00fcller-L\u00fcdenscheidt");
const QString ANNA = QStringLiteral("Anna Wei\u00df");
const QString JUERGEN = QStringLiteral("J\u00fcrgen Schr\u00f6der");
const QString GROUP = QStringLiteral("Laufgruppe");
// The last letter is outside ASCII, so typing this name also goes through the second branch of
// type_text().
const QString NEW_FIRST = QStringLiteral("Zo\u00eb");
const QString NEW_LAST = QStringLiteral("Neumann");
// The fixture's cards: three contacts and one group card.
constexpr int FIXTURE_CARDS = 4;
constexpr int FIXTURE_CONTACTS = 3;

// The steps are plain functions without arguments, so the configuration and the progress of the
// script live in globals. run_phase() fills this one before the application starts.
PhaseConfig g_config;
// Counts from 1 over the whole table, both phases included. Zero means that no step has begun.
int g_step = 0;
QString g_step_name;
// Tells run_phase() that the script got to its end or to the step limit. The exit status alone
// does not show it, because the program could also quit early with status 0.
bool g_finished = false;
bool g_failing = false;     // set once a step failed: nothing else may run then
QByteArray g_joerg_before;  // the server's card before the edit
// Modal dialogs the script expects or is answering; any other one ends the run.
int g_expected_modals = 0;
// QPointer turns null when its dialog is deleted, so a later dialog that happens to get the same
// address is not taken for an answered one.
QList<QPointer<QWidget>> g_answered;

// Flushes after every line, because fail() leaves through _exit(), which does not write out
// buffered text, and the calling test takes the result from these lines.
void out(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString describe(QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w))
        return QStringLiteral("message box \"%1\": %2").arg(box->windowTitle(), box->text());
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
}

void screenshot(const QString& name);

// One turn of the event loop. The script runs inside one call from the main loop, so objects
// handed to deleteLater() would otherwise wait for the whole script; the real loop deletes them
// on its next turn, and so does this.
void pump() {
    // The limit of 20 ms hands control back even if events keep coming, so the callers get to look
    // at their clocks.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

[[noreturn]] void fail(const QString& why) {
    // The screenshot below turns the event loop, and a timer or handler run from there can fail as
    // well. The second failure then leaves at once instead of starting another report.
    if (g_failing)
        ::_exit(1);
    g_failing = true;
    QString line = QStringLiteral("FAIL step %1 %2: %3").arg(g_step).arg(g_step_name, why);
    if (QWidget* modal = QApplication::activeModalWidget())
        line += QStringLiteral(" [open: %1]").arg(describe(modal));
    // The line goes out before the screenshot, so the reason is already on record if taking the
    // picture goes wrong.
    out(line);
    screenshot(QStringLiteral("fail_step%1").arg(g_step));
    std::fflush(stderr);
    // Ending at once leaves no nested event loop running; the caller reads the FAIL line.
    ::_exit(1);
}

// The message is built before the call even when the condition holds. Its arguments must therefore
// be valid in both cases, so a pointer used in the text has to be checked beforehand.
void require(bool condition, const QString& why) {
    if (!condition)
        fail(why);
}

// While a ModalAnswer is looking for its dialog, nothing is reported from here and poll() judges
// what opens. An answered dialog stays allowed afterwards, because it can remain the active one
// while its handler works or while it closes.
QWidget* unexpected_modal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || g_expected_modals > 0)
        return nullptr;
    for (const QPointer<QWidget>& answered : std::as_const(g_answered))
        if (answered == modal)
            return nullptr;
    return modal;
}

// Processes events until the condition holds; fails after timeout_ms or when a dialog
// that the script does not expect opens.
void wait_for(const std::function<bool()>& condition, int timeout_ms, const QString& what) {
    // A condition that already holds returns without turning the event loop. Otherwise it is
    // evaluated again about every 10 ms or more, so it has to be cheap and repeatable. The dialog
    // is checked before the clock, so a blocking dialog is named rather than hidden behind a
    // timeout.
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (QWidget* modal = unexpected_modal())
            fail(QStringLiteral("unexpected %1 while waiting for %2").arg(describe(modal), what));
        if (clock.elapsed() > timeout_ms)
            fail(QStringLiteral("timed out after %1 ms waiting for %2").arg(timeout_ms).arg(what));
        pump();
        QTest::qSleep(10);
    }
}

// Gives layout, painting and focus changes a fixed time where there is no condition to wait for.
// Unlike wait_for(), it does not look for unexpected dialogs.
void settle(int ms = 300) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        pump();
        QTest::qSleep(10);
    }
}

// Runs an outside program while the event loop goes on; returns its standard output.
QByteArray run_tool(const QString& program, const QStringList& args, int timeout_ms, int* status = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args);
    if (!process.waitForStarted(SHORT_MS))
        fail(QStringLiteral("cannot start %1").arg(program));
    QElapsedTimer clock;
    clock.start();
    // The loop has to go on because xdotool acts on this very program: the window must handle the
    // focus change and the keys while the tool is still running. A plain blocking wait could leave
    // both sides waiting.
    while (process.state() != QProcess::NotRunning) {
        if (clock.elapsed() > timeout_ms) {
            process.kill();
            process.waitForFinished(1000);
            fail(QStringLiteral("%1 did not end within %2 ms").arg(program).arg(timeout_ms));
        }
        pump();
        process.waitForFinished(10);
    }
    // A crash is reported as -1, so a caller that requires 0 catches it too. Without a status
    // pointer the exit code is dropped.
    if (status != nullptr)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// Does nothing without a target folder. It photographs the root window, so popups and dialogs are
// in the picture. execute() blocks, which keeps this program from processing events meanwhile, and
// its result is ignored: a missing picture does not fail a step.
void screenshot(const QString& name) {
    if (g_config.shots_dir.isEmpty())
        return;
    QDir().mkpath(g_config.shots_dir);
    settle(400);
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       QDir(g_config.shots_dir).filePath(name + QStringLiteral(".png"))});
}

// --- finding widgets

QMainWindow* main_window() {
    // Finds the window by class name and accepts it only while visible. That makes a null result
    // usable as the sign that the window has closed, which step_quit() waits for.
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        if (w->inherits("quillon::MainWindow") && w->isVisible())
            return qobject_cast<QMainWindow*>(w);
    return nullptr;
}

QMainWindow* window_or_fail() {
    QMainWindow* w = main_window();
    require(w != nullptr, QStringLiteral("the main window is not shown"));
    return w;
}

template <typename T>
T* named(QObject* root, const char* name) {
    // Searches the whole tree below root and takes the first match of both type and object name. A
    // wrong name or type ends the run here, so callers use the result without a check.
    T* child = root->findChild<T*>(QString::fromLatin1(name));
    require(child != nullptr,
            QStringLiteral("no %1 named %2")
                .arg(QString::fromLatin1(T::staticMetaObject.className()), QString::fromLatin1(name)));
    return child;
}

template <typename T>
T* in_window(const char* name) {
    // Looks the widget up again on every call, so conditions that are evaluated repeatedly do not
    // hold on to a pointer from before the program rebuilt its window.
    return named<T>(window_or_fail(), name);
}

QListWidget* contact_list() {
    return in_window<QListWidget>("ContactList");
}
QListWidget* group_list() {
    return in_window<QListWidget>("GroupList");
}

QStringList item_texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Takes the first row that contains the text, since a row may show more than the name. Null means
// no such row, and click_item() turns that into a failure.
QListWidgetItem* item_with_text(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().contains(text))
            return list->item(i);
    return nullptr;
}

QString status_text() {
    return window_or_fail()->statusBar()->currentMessage();
}

// A visible button among root's descendants whose caption contains text.
template <typename T>
T* button_with_text(QWidget* root, const QString& text) {
    const QList<T*> buttons = root->findChildren<T*>();
    for (T* b : buttons)
        if (b->isVisible() && b->text().contains(text))
            return b;
    return nullptr;
}

// Compares the full text, unlike button_with_text(). The form's fields are found by the value they
// hold, so "Neuer" must not match a longer entry.
QLineEdit* line_edit_with_text(QWidget* root, const QString& text) {
    const QList<QLineEdit*> edits = root->findChildren<QLineEdit*>();
    for (QLineEdit* e : edits)
        if (e->isVisible() && e->text() == text)
            return e;
    return nullptr;
}

// Accepts the text in a label as well as in a line edit, so a step does not depend on which of the
// two displays a value. Hidden widgets do not count.
bool shows_text(QWidget* root, const QString& text) {
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    for (QLabel* l : labels)
        if (l->isVisible() && l->text().contains(text))
            return true;
    const QList<QLineEdit*> edits = root->findChildren<QLineEdit*>();
    for (QLineEdit* e : edits)
        if (e->isVisible() && e->text().contains(text))
            return true;
    return false;
}

// --- input

// A left click at pos (widget coordinates), delivered through the widget's window as the
// platform would deliver it: modality, focus and popups behave as for a real click.
void click(QWidget* w, QPoint pos = QPoint(-1, -1)) {
    require(w != nullptr, QStringLiteral("nothing to click"));
    wait_for([w] { return w->isVisible() && w->isEnabled(); }, SHORT_MS,
             QStringLiteral("%1 \"%2\" to be visible and enabled")
                 .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()));
    // Scrolls a widget inside a scroll area into view first, as the user would.
    for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            // The nearest scroll area above the widget is the one that gets scrolled, and the
            // search stops there. The ancestor test leaves out widgets that belong to the area but
            // not to its scrolled content.
            if (area->widget() != nullptr && area->widget()->isAncestorOf(w)) {
                // A form built a moment ago is laid out on the next turns: scroll once it is.
                settle(50);
                area->ensureWidgetVisible(w);
                settle(50);
            }
            break;
        }
    // The default of (-1, -1) means the centre. It is worked out after the scrolling and settling
    // above, because the layout may have changed the widget's size by then.
    if (pos.x() < 0)
        pos = w->rect().center();
    // A point beyond the window's edge is one a user could not hit, so it counts as a failure
    // instead of being sent to the window anyway.
    require(QRect(QPoint(0, 0), w->window()->size()).contains(w->mapTo(w->window(), pos)),
            QStringLiteral("%1 \"%2\" lies outside its window")
                .arg(w->objectName(), w->property("text").toString()));
    QWidget* top = w->window();
    QWindow* handle = top->windowHandle();
    require(handle != nullptr, QStringLiteral("the window of %1 has no native window").arg(w->objectName()));
    const QPoint at = w->mapTo(top, pos);
    // The event goes to the native window, so the point has to be in that window's coordinates.
    // The move comes first to bring the pointer there before the button goes down.
    QTest::mouseMove(handle, at);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at);
}

void click_item(QListWidget* list, QListWidgetItem* item) {
    require(item != nullptr, QStringLiteral("no such row in %1").arg(list->objectName()));
    list->scrollToItem(item);
    // The row's rectangle depends on the scroll position, so it is read after the list has come to
    // rest. It is measured in viewport coordinates, which is why the click goes to the viewport
    // and not to the list.
    settle(50);
    click(list->viewport(), list->visualItemRect(item).center());
}

// Types text key by key into w; letters beyond ASCII go as their Latin-1 key with the text.
void type_text(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(w, static_cast<char>(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(ch.toUpper().unicode()), QString(ch),
                                Qt::NoModifier);
    }
}

// Clicks into a field, selects what it holds and types text over it.
void type_into(QLineEdit* edit, const QString& text) {
    // The click gives the field the focus, Ctrl+A selects the old value and the first key replaces
    // it. The check at the end catches keys that a validator or a lost focus swallowed, before a
    // later step stumbles over them.
    click(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    type_text(edit, text);
    require(edit->text() == text, QStringLiteral("field %1 holds \"%2\" after typing \"%3\"")
                                      .arg(edit->objectName(), edit->text(), text));
}

// Picks an entry of a combo box as a user does: open the popup, click the row.
void choose_in_combo(QComboBox* combo, int index) {
    click(combo);
    QAbstractItemView* view = combo->view();
    wait_for([view] { return view->isVisible(); }, SHORT_MS, QStringLiteral("the combo box popup"));
    // The popup ignores a release that comes sooner than a double-click interval after it opened.
    settle(QApplication::doubleClickInterval() + 200);
    // The row is addressed through the combo box's own column and root index, so index means the
    // same here as in currentIndex().
    const QModelIndex row = combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
    view->scrollTo(row);
    click(view->viewport(), view->visualRect(row).center());
}

// Answers the next modal dialog that matches: a timer looks for it while the action that
// opens it runs (exec() blocks the caller), then runs handler on it.
class ModalAnswer {
  public:
    // Create this before the action that opens the dialog. exec() does not return to the step
    // until the dialog closes, but its nested event loop still fires the timer. The raised counter
    // keeps wait_for() from treating the dialog as unexpected in the meantime.
    ModalAnswer(QString what, std::function<bool(QWidget*)> match, std::function<void(QWidget*)> handler)
        : what_(std::move(what)), match_(std::move(match)), handler_(std::move(handler)) {
        ++g_expected_modals;
        clock_.start();
        timer_.setInterval(30);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    // poll() lowers the counter when it answers the dialog. If that never happened the destructor
    // does it, so one object takes back exactly the one it added.
    ~ModalAnswer() {
        if (!done_)
            --g_expected_modals;
    }
    // The timer's callback holds this object's address, so a copy would not be polled and would
    // lower the counter a second time.
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // Waits until the dialog was answered and has closed.
    void wait(int timeout_ms = SERVER_MS) {
        // done_ is set before the handler runs, so it is not enough on its own: the dialog must
        // also be hidden or deleted. This matters for dialogs that open by themselves, where no
        // blocking click has waited for the end.
        wait_for([this] { return done_ && (dialog_ == nullptr || !dialog_->isVisible()); }, timeout_ms,
                 what_ + QStringLiteral(" to open and be answered"));
    }

  private:
    void poll() {
        if (g_failing)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible() && match_(modal)) {
            // The handler turns the event loop itself, and a timer still running would enter
            // poll() again and answer the same dialog twice. The dialog joins the answered list
            // before the counter drops, so it is tolerated without a gap.
            timer_.stop();
            dialog_ = modal;
            g_answered.append(dialog_);
            --g_expected_modals;
            done_ = true;
            settle(150);
            // May take long and may itself create a ModalAnswer for a second dialog on top of this
            // one, as the backup step does.
            handler_(modal);
            return;
        }
        // A dialog that was answered but is still open is passed over. An inner ModalAnswer sees
        // exactly that until its own box appears: the settings dialog is still the active one.
        if (modal != nullptr && modal->isVisible() && !g_answered.contains(modal))
            fail(QStringLiteral("expected %1, got %2").arg(what_, describe(modal)));
        // The clock has been running since construction, so work done before the dialog opens uses
        // up part of the time.
        if (clock_.elapsed() > SERVER_MS)
            fail(what_ + QStringLiteral(" did not open"));
    }

    QString what_;
    std::function<bool(QWidget*)> match_;
    std::function<void(QWidget*)> handler_;
    QTimer timer_;
    QElapsedTimer clock_;
    QPointer<QWidget> dialog_;
    bool done_ = false;
};

std::function<bool(QWidget*)> message_box_titled(const QString& title) {
    return [title](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        return box != nullptr && box->windowTitle() == title;
    };
}

std::function<bool(QWidget*)> dialog_of_class(const char* class_name) {
    // Keeps the pointer and not a copy of the name, so the name must outlive the matcher. The
    // callers pass string literals.
    return [class_name](QWidget* w) { return w->inherits(class_name); };
}

void press_box_button(QWidget* w, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(w);
    require(box != nullptr, QStringLiteral("not a message box"));
    QAbstractButton* button = box->button(which);
    require(button != nullptr, QStringLiteral("the box \"%1\" has no such button").arg(box->windowTitle()));
    click(button);
}

// Searches by role, which works in German and English alike because no caption is compared. If
// several buttons share the role, the first one found is taken.
QAbstractButton* dialog_button(QWidget* dialog, QDialogButtonBox::ButtonRole role) {
    const QList<QDialogButtonBox*> boxes = dialog->findChildren<QDialogButtonBox*>();
    for (QDialogButtonBox* box : boxes)
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == role)
                return b;
    fail(QStringLiteral("the dialog has no button of role %1").arg(static_cast<int>(role)));
}

// The toolbar button of a window action (actions carry object names).
QWidget* toolbar_button(const char* action_name) {
    // An action is not a widget, so each toolbar is asked for the button it made for it. A bar
    // without the action answers null and the search moves on.
    QMainWindow* w = window_or_fail();
    auto* action = named<QAction>(w, action_name);
    const QList<QToolBar*> bars = w->findChildren<QToolBar*>();
    for (QToolBar* bar : bars)
        if (QWidget* b = bar->widgetForAction(action))
            return b;
    fail(QStringLiteral("the action %1 is on no toolbar").arg(QString::fromLatin1(action_name)));
}

// Sends keys from outside the program, as the X server delivers them to the focused window.
void xdotool_key(QWidget* window, const QString& keys) {
    const QString wid = QString::number(window->winId());
    int status = 0;
    // The key goes to whichever window has the focus, so the tool first waits until the focus has
    // really moved. The pause afterwards lets this program take in the change before the key
    // arrives.
    run_tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), wid},
             SHORT_MS, &status);
    require(status == 0, QStringLiteral("xdotool could not focus the window"));
    settle(150);
    run_tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys},
             SHORT_MS, &status);
    require(status == 0, QStringLiteral("xdotool key %1 failed").arg(keys));
}

// --- the server, through its own HTTP answers (independent of the program's client)

struct Http {
    // Stays 0 when no HTTP answer came at all, for example when the connection was refused. The
    // callers' comparisons with 200 or 207 then fail as they should.
    int status = 0;
    QByteArray body;
};

Http http(const QByteArray& method, const QString& url, const QByteArray& body = {},
          const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    QNetworkAccessManager nam;
    // The test server is asked directly, whatever proxy the environment names.
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request{QUrl(url)};
    // The credentials go along with the first request, so no challenge has to be answered and the
    // status is that of the real request.
    request.setRawHeader(
        "Authorization",
        "Basic " + (g_config.user + QLatin1Char(':') + g_config.password).toUtf8().toBase64());
    for (const auto& h : headers)
        request.setRawHeader(h.first, h.second);
    QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
    // The reply needs a running event loop to finish. Waiting this way also keeps the program's
    // windows alive and still notices a dialog that opens meanwhile.
    wait_for([reply] { return reply->isFinished(); }, SERVER_MS,
             QStringLiteral("the server's answer to ") + url);
    Http result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

QStringList server_card_hrefs() {
    const Http answer =
        http("PROPFIND", g_config.book_url,
             "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><getetag/></prop></propfind>",
             {{"Depth", "1"}, {"Content-Type", "application/xml"}});
    require(answer.status == 207, QStringLiteral("PROPFIND of the book gave %1").arg(answer.status));
    QStringList hrefs;
    // Allows a namespace prefix or none, so both "<href>" and "<D:href>" match. The captured text
    // is not unescaped; it serves for counting and for messages.
    static const QRegularExpression href(QStringLiteral("<[^>]*href>([^<]*)</[^>]*href>"));
    auto it = href.globalMatch(QString::fromUtf8(answer.body));
    while (it.hasNext()) {
        const QString h = it.next().captured(1);
        // With depth 1 the answer lists the book itself besides its cards. The book's address ends
        // in a slash and is left out, so four cards give five hrefs and a result of four.
        if (!h.endsWith(QLatin1Char('/')))
            hrefs << h;
    }
    return hrefs;
}

// Content lines of a card, unfolded: (name without group, upper case) -> values.
QMultiMap<QString, QString> card_properties(const QByteArray& card) {
    QString text = QString::fromUtf8(card);
    // Line ends are unified first so that one pattern finds the folds. "NOTE:ab", a line break and
    // " cd" become "NOTE:abcd", with the single blank of the fold removed.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QRegularExpression(QStringLiteral("\n[ \t]")), QString());
    QMultiMap<QString, QString> props;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        bool quoted = false;
        int colon = -1;
        // A colon inside quotes belongs to a parameter. In TEL;X="a:b":+49 the split happens at
        // the second colon, so the value is "+49".
        for (int i = 0; i < line.size(); ++i) {
            if (line.at(i) == QLatin1Char('"'))
                quoted = !quoted;
            else if (line.at(i) == QLatin1Char(':') && !quoted) {
                colon = i;
                break;
            }
        }
        if (colon < 0)
            continue;
        // Parameters are cut off first and the group prefix next: "item1.TEL;TYPE=CELL" becomes
        // "ITEM1.TEL" and then "TEL". The save may therefore regroup a property or reword its
        // parameters without counting as a loss.
        QString name = line.left(colon).section(QLatin1Char(';'), 0, 0).toUpper();
        if (name.contains(QLatin1Char('.')))
            name = name.section(QLatin1Char('.'), 1);
        props.insert(name, line.mid(colon + 1));
    }
    return props;
}

// --- steps of the online phase

void step_window() {
    // Being visible is not enough, because the clicks go to the native window. It must exist and
    // be exposed before the first input.
    wait_for(
        [] {
            return main_window() != nullptr && main_window()->windowHandle() != nullptr &&
                   main_window()->windowHandle()->isExposed();
        },
        SERVER_MS, QStringLiteral("the main window"));
    QMainWindow* w = window_or_fail();
    require(w->windowTitle().startsWith(QStringLiteral("Quillon")),
            QStringLiteral("window title \"%1\"").arg(w->windowTitle()));
    require(contact_list()->count() == 0, QStringLiteral("a first start lists contacts: %1")
                                              .arg(item_texts(contact_list()).join(QStringLiteral(", "))));
    const Http card = http("GET", g_config.book_url + QStringLiteral("joerg.vcf"));
    require(card.status == 200, QStringLiteral("the fixture's card is not served (%1)").arg(card.status));
    // Fetched before the program has logged in, so this is the card as the fixture stored it.
    // step_server_card() compares the saved card with it.
    g_joerg_before = card.body;
}

void step_login() {
    ModalAnswer login(
        QStringLiteral("the login dialog"), dialog_of_class("quillon::LoginDialog"), [](QWidget* d) {
            auto* provider = d->findChild<QComboBox*>();
            require(provider != nullptr, QStringLiteral("no provider choice in the login dialog"));
            // The provider is chosen first and the fields are collected afterwards, so the three
            // counted below are those that belong to this choice.
            choose_in_combo(provider, 1);
            wait_for([provider] { return provider->currentIndex() == 1; }, SHORT_MS,
                     QStringLiteral("the provider WebDAV"));
            const QList<QLineEdit*> fields = d->findChildren<QLineEdit*>();
            // The fields are told apart by their order alone: address, user, password. The count
            // guards this, since an extra field would shift the values.
            require(fields.size() == 3, QStringLiteral("the login dialog has %1 fields").arg(fields.size()));
            type_into(fields.at(0), g_config.base_url);
            type_into(fields.at(1), g_config.user);
            type_into(fields.at(2), g_config.password);
            require(fields.at(2)->echoMode() == QLineEdit::Password, QStringLiteral("the password is shown"));
            screenshot(QStringLiteral("login_de"));
            click(dialog_button(d, QDialogButtonBox::AcceptRole));
        });
    // A first start has no credentials: the sync button asks for them.
    click(in_window<QToolButton>("QuickSyncButton"));
    login.wait();
    require(QFileInfo::exists(
                QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("Quillon/credentials.enc"))),
            QStringLiteral("no credentials file after the login"));
}

void step_sync() {
    // Nothing is clicked here, because the synchronisation is expected to follow from the login.
    // The server holds four cards, but the group card must not become a row, so three are awaited.
    wait_for([] { return contact_list()->count() == FIXTURE_CONTACTS; }, SERVER_MS,
             QStringLiteral("three contacts in the list"));
    const QString done =
        QStringLiteral("Synchronisation abgeschlossen: %1 Kontakte geladen.").arg(FIXTURE_CONTACTS);
    wait_for([&] { return status_text() == done; }, SERVER_MS, QStringLiteral("the status \"%1\"").arg(done));
    const QStringList names = item_texts(contact_list());
    for (const QString& name : {ANNA, JOERG, JUERGEN})
        require(!names.filter(name).isEmpty(),
                QStringLiteral("%1 missing from the list: %2").arg(name, names.join(QStringLiteral(", "))));
    require(item_with_text(group_list(), GROUP) != nullptr,
            QStringLiteral("the Apple group is not in the group panel: %1")
                .arg(item_texts(group_list()).join(QStringLiteral(", "))));
    require(!item_with_text(contact_list(), GROUP), QStringLiteral("the group card is listed as a contact"));
    require(QFileInfo::exists(
                QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("Quillon/cache.json"))),
            QStringLiteral("no cache after the synchronisation"));
}

void step_search() {
    auto* search = in_window<QLineEdit>("SearchFilterEdit");
    click(search);
    // Typed in lower case although the name has a capital, so the filter must ignore case for the
    // umlaut as well.
    type_text(search, QStringLiteral("m\u00fcller"));
    wait_for([] { return contact_list()->count() == 1 && contact_list()->item(0)->text().contains(JOERG); },
             SHORT_MS, QStringLiteral("only J\u00f6rg listed for \"m\u00fcller\""));
    auto* clear = in_window<QToolButton>("SearchClearButton");
    require(clear->isVisible(), QStringLiteral("no clear button while filtering"));
    click(clear);
    wait_for([search] { return search->text().isEmpty() && contact_list()->count() == FIXTURE_CONTACTS; },
             SHORT_MS, QStringLiteral("the full list after clearing the search"));
}

void step_group() {
    click_item(group_list(), item_with_text(group_list(), GROUP));
    // The group stays selected after this step. The next ones work in the shortened list, which is
    // enough because the contact they open is a member.
    wait_for([] { return contact_list()->count() == 2; }, SHORT_MS,
             QStringLiteral("two members of the group"));
    const QStringList names = item_texts(contact_list());
    require(!names.filter(JOERG).isEmpty() && !names.filter(ANNA).isEmpty(),
            QStringLiteral("group members listed: %1").arg(names.join(QStringLiteral(", "))));
}

void open_contact(const QString& name) {
    click_item(contact_list(), item_with_text(contact_list(), name));
    auto* title = in_window<QLabel>("ContactTitle");
    // The row being selected does not prove that the card is showing yet. The title is the sign
    // that the display has caught up, and later checks read from that display.
    wait_for([&] { return title->text() == name; }, SHORT_MS, QStringLiteral("the card of ") + name);
}

void step_open_contact() {
    open_contact(JOERG);
    auto* display = in_window<QWidget>("ContactDisplay");
    require(shows_text(display, OLD_PHONE), QStringLiteral("the card does not show the phone number"));
    screenshot(QStringLiteral("main_de"));
}

QWidget* edit_form() {
    return in_window<QWidget>("ContactEditForm");
}

void open_editor() {
    click(named<QToolButton>(in_window<QWidget>("ContactActions"), "ContactActionButton"));
    // The form can be visible before it has its fields, so at least one line edit is awaited too.
    wait_for([] { return edit_form()->isVisible() && !edit_form()->findChildren<QLineEdit*>().isEmpty(); },
             SHORT_MS, QStringLiteral("the edit form"));
}

void save_form() {
    click(named<QPushButton>(edit_form(), "PrimaryButton"));
}

void step_edit_phone() {
    open_editor();
    QLineEdit* phone = nullptr;
    // The condition also stores the field it finds. The search is repeated on each turn, so the
    // pointer used afterwards comes from the form as it stands at that moment.
    wait_for([&] { return (phone = line_edit_with_text(edit_form(), OLD_PHONE)) != nullptr; }, SHORT_MS,
             QStringLiteral("a field holding ") + OLD_PHONE);
    type_into(phone, NEW_PHONE);
    screenshot(QStringLiteral("editor_de"));
    save_form();
    wait_for([] { return status_text() == QStringLiteral("Kontakt gespeichert."); }, SERVER_MS,
             QStringLiteral("the status \"Kontakt gespeichert.\""));
    wait_for([] { return !edit_form()->isVisible(); }, SHORT_MS, QStringLiteral("the editor to close"));
    require(shows_text(in_window<QWidget>("ContactDisplay"), NEW_PHONE),
            QStringLiteral("the card does not show the new number"));
}

void step_server_card() {
    const Http card = http("GET", g_config.book_url + QStringLiteral("joerg.vcf"));
    require(card.status == 200, QStringLiteral("GET of the edited card gave %1").arg(card.status));
    const auto before = card_properties(g_joerg_before);
    const auto after = card_properties(card.body);
    require(after.values(QStringLiteral("TEL")).contains(NEW_PHONE),
            QStringLiteral("the server's card lacks the new number:\n") + QString::fromUtf8(card.body));
    // Together with the check before it, this shows that the number was replaced and not added
    // next to the old one.
    require(!after.values(QStringLiteral("TEL")).contains(OLD_PHONE),
            QStringLiteral("the server's card still holds the old number"));
    // Everything else of the stored card is still there, value for value.
    static const QStringList rewritten = {QStringLiteral("VERSION"), QStringLiteral("PRODID"),
                                          QStringLiteral("REV"), QStringLiteral("X-ABLABEL")};
    QStringList lost;
    // Looks from the old card to the new one: each old value must still be there under the same
    // name, apart from the four rewritten names and the old number. Properties that just the new
    // card has are accepted.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (rewritten.contains(it.key()) || (it.key() == QStringLiteral("TEL") && it.value() == OLD_PHONE))
            continue;
        if (!after.values(it.key()).contains(it.value()))
            lost << it.key() + QLatin1Char(':') + it.value().left(60);
    }
    require(lost.isEmpty(), QStringLiteral("properties lost or changed by the save: ") +
                                lost.join(QStringLiteral(" | ")) + QStringLiteral("\n--- server card:\n") +
                                QString::fromUtf8(card.body));
}

void step_create_contact() {
    // New contacts go into the book; show all contacts so the new one is listed.
    click_item(group_list(), group_list()->item(0));
    wait_for([] { return contact_list()->count() == FIXTURE_CONTACTS; }, SHORT_MS,
             QStringLiteral("all contacts"));
    click(toolbar_button("NewAction"));
    wait_for([] { return edit_form()->isVisible(); }, SHORT_MS,
             QStringLiteral("the form of the new contact"));
    QLineEdit* first = nullptr;
    QLineEdit* last = nullptr;
    wait_for(
        [&] {
            // A new form comes filled with these German words, and they identify its two name
            // fields. The step therefore has to run before the language changes. Both must be
            // found in the same turn.
            first = line_edit_with_text(edit_form(), QStringLiteral("Neuer"));
            last = line_edit_with_text(edit_form(), QStringLiteral("Kontakt"));
            return first != nullptr && last != nullptr;
        },
        SHORT_MS, QStringLiteral("the name fields \"Neuer\" and \"Kontakt\""));
    type_into(first, NEW_FIRST);
    type_into(last, NEW_LAST);
    save_form();
    const QString name = NEW_FIRST + QLatin1Char(' ') + NEW_LAST;
    wait_for([] { return status_text() == QStringLiteral("Kontakt gespeichert."); }, SERVER_MS,
             QStringLiteral("the status \"Kontakt gespeichert.\""));
    wait_for([&] { return item_with_text(contact_list(), name) != nullptr; }, SHORT_MS,
             QStringLiteral("the new contact in the list"));
    // Asks the server and not the program: four fixture cards plus the new one make five.
    const QStringList hrefs = server_card_hrefs();
    require(hrefs.size() == FIXTURE_CARDS + 1,
            QStringLiteral("the server holds %1 cards after the create").arg(hrefs.size()));
}

void step_delete_contact() {
    const QString name = NEW_FIRST + QLatin1Char(' ') + NEW_LAST;
    open_contact(name);
    // Has to exist before the click below, because the question blocks that click until it is
    // answered.
    ModalAnswer question(QStringLiteral("the delete question"),
                         message_box_titled(QStringLiteral("Kontakt l\u00f6schen")),
                         [](QWidget* box) { press_box_button(box, QMessageBox::Yes); });
    click(named<QToolButton>(in_window<QWidget>("ContactActions"), "ContactDangerActionButton"));
    question.wait();
    wait_for([] { return status_text() == QStringLiteral("Kontakt gel\u00f6scht."); }, SERVER_MS,
             QStringLiteral("the status \"Kontakt gel\u00f6scht.\""));
    wait_for([&] { return item_with_text(contact_list(), name) == nullptr; }, SHORT_MS,
             QStringLiteral("the deleted contact to leave the list"));
    // Back to four, the number the calling test also expects on the server once this phase is
    // over.
    const QStringList hrefs = server_card_hrefs();
    require(hrefs.size() == FIXTURE_CARDS, QStringLiteral("the server holds %1 cards after the delete: %2")
                                               .arg(hrefs.size())
                                               .arg(hrefs.join(QStringLiteral(", "))));
}

QStringList zip_entries(const QString& zip) {
    int status = 0;
    // This option prints one bare name per line, so splitting at line ends keeps names with blanks
    // whole.
    const QByteArray listing =
        run_tool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}, SHORT_MS, &status);
    require(status == 0, QStringLiteral("unzip cannot read ") + zip);
    return QString::fromUtf8(listing).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray zip_member(const QString& zip, const QString& member) {
    int status = 0;
    // Writes the member's bytes to standard output. run_tool() keeps the error channel apart, so
    // no message of the tool gets mixed into them.
    const QByteArray bytes =
        run_tool(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, member}, SHORT_MS, &status);
    require(status == 0, QStringLiteral("unzip cannot extract ") + member);
    return bytes;
}

void step_backup() {
    // Declared outside both answers because the inner handler writes to it by reference and the
    // text is checked after both dialogs have closed.
    QString box_text;
    ModalAnswer settings(
        QStringLiteral("the settings dialog"), dialog_of_class("quillon::SettingsDialog"),
        [&box_text](QWidget* d) {
            screenshot(QStringLiteral("settings_de"));
            auto* backup = button_with_text<QPushButton>(d, QStringLiteral("Lokales Vollbackup erstellen"));
            require(backup != nullptr, QStringLiteral("no backup button in the settings"));
            // Created inside the handler of the settings dialog, which is still open underneath.
            // The result box opens on top, is answered first, and then the settings are closed.
            ModalAnswer done(QStringLiteral("the backup result"),
                             message_box_titled(QStringLiteral("Lokales Vollbackup erstellen")),
                             [&box_text](QWidget* box) {
                                 box_text = qobject_cast<QMessageBox*>(box)->text();
                                 press_box_button(box, QMessageBox::Ok);
                             });
            click(backup);
            done.wait();
            require(d->isVisible(), QStringLiteral("the settings closed with the backup"));
            click(dialog_button(d, QDialogButtonBox::RejectRole));
        });
    click(in_window<QToolButton>("SettingsButton"));
    settings.wait();
    require(box_text.contains(QStringLiteral("Kontakte: %1").arg(FIXTURE_CONTACTS)),
            QStringLiteral("backup message: ") + box_text);
    QDir backup_dir(QDir(g_config.program_dir).filePath(QStringLiteral("_BACKUP")));
    const QStringList zips =
        backup_dir.entryList({QStringLiteral("quillon_fullbackup_*.zip")}, QDir::Files, QDir::Name);
    // Exactly one archive must exist; this check is also what makes the call to first() below
    // valid.
    require(zips.size() == 1, QStringLiteral("%1 archives in %2").arg(zips.size()).arg(backup_dir.path()));
    const QString zip = backup_dir.filePath(zips.first());
    const QStringList entries = zip_entries(zip);
    QStringList wanted_entries = {QStringLiteral("manifest.json"), QStringLiteral("all_contacts.vcf"),
                                  QStringLiteral("app_data/cache.json")};
    // The settings file is demanded in the archive if it exists at this point. The step that
    // checks the file's content comes later and changes the language first.
    if (QFileInfo::exists(
            QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("Quillon/settings.ini"))))
        wanted_entries << QStringLiteral("app_data/settings.ini");
    for (const QString& wanted : std::as_const(wanted_entries))
        require(entries.contains(wanted),
                QStringLiteral("the archive lacks %1: %2").arg(wanted, entries.join(QStringLiteral(", "))));
    require(
        entries.filter(QRegularExpression(QStringLiteral("^contacts/.+\\.vcf$"))).size() == FIXTURE_CONTACTS,
        QStringLiteral("contact files in the archive: ") + entries.join(QStringLiteral(", ")));
    require(entries.filter(QRegularExpression(QStringLiteral("^pictures/.+\\.png$"))).size() == 1,
            QStringLiteral("pictures in the archive: ") + entries.join(QStringLiteral(", ")));
    require(entries.filter(QStringLiteral("credentials")).isEmpty(),
            QStringLiteral("the archive holds credentials"));
    const QString all = QString::fromUtf8(zip_member(zip, QStringLiteral("all_contacts.vcf")));
    require(all.contains(NEW_PHONE) && all.contains(QStringLiteral("M\u00fcller-L\u00fcdenscheidt")),
            QStringLiteral("all_contacts.vcf lacks the edited card"));
    const QJsonDocument manifest = QJsonDocument::fromJson(zip_member(zip, QStringLiteral("manifest.json")));
    require(manifest.isObject(), QStringLiteral("manifest.json is no JSON object"));
}

void step_language() {
    ModalAnswer settings(QStringLiteral("the settings dialog"), dialog_of_class("quillon::SettingsDialog"),
                         [](QWidget* d) {
                             auto* combo = d->findChild<QComboBox*>();
                             require(combo != nullptr, QStringLiteral("no language choice in the settings"));
                             const int en = combo->findData(QStringLiteral("en"));
                             require(en >= 0, QStringLiteral("English is not offered"));
                             // The handler presses no closing button, yet the wait below needs the
                             // dialog gone. Choosing a language is thus expected to close the
                             // settings by itself.
                             choose_in_combo(combo, en);
                         });
    click(in_window<QToolButton>("SettingsButton"));
    settings.wait();
    wait_for([] { return in_window<QToolButton>("SettingsButton")->text() == QStringLiteral("Settings"); },
             SHORT_MS, QStringLiteral("the toolbar in English"));
    wait_for(
        [] {
            return group_list()->count() > 0 &&
                   group_list()->item(0)->text().startsWith(QStringLiteral("All Contacts"));
        },
        SHORT_MS, QStringLiteral("the group panel in English"));
    const QString ini =
        QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("Quillon/settings.ini"));
    QFile file(ini);
    // The file is read only if it could be opened, and either failure gives the same message.
    require(file.open(QIODevice::ReadOnly) && file.readAll().contains("language=en"),
            QStringLiteral("settings.ini does not hold language=en"));
    open_contact(JOERG);
    screenshot(QStringLiteral("main_en"));

    ModalAnswer again(
        QStringLiteral("the settings dialog"), dialog_of_class("quillon::SettingsDialog"), [](QWidget* d) {
            // A dialog opened after the change must be built in the new language, which the
            // toolbar and the group panel checked above do not show.
            require(button_with_text<QPushButton>(d, QStringLiteral("Create local full backup")) != nullptr,
                    QStringLiteral("the settings are not in English"));
            screenshot(QStringLiteral("settings_en"));
            click(dialog_button(d, QDialogButtonBox::RejectRole));
        });
    click(in_window<QToolButton>("SettingsButton"));
    again.wait();

    open_editor();
    screenshot(QStringLiteral("editor_en"));
    auto* cancel = button_with_text<QPushButton>(edit_form(), QStringLiteral("Cancel"));
    require(cancel != nullptr, QStringLiteral("the editor has no English Cancel button"));
    // Leaves by Cancel so that the card stays as saved; the offline phase still looks for the
    // edited number in it.
    click(cancel);
    wait_for([] { return !edit_form()->isVisible(); }, SHORT_MS, QStringLiteral("the editor to close"));
}

void step_quit() {
    QMainWindow* w = window_or_fail();
    // Comes as a real key from outside, so the shortcut is tested with the focus and key handling
    // of the platform. Both phases end with this step, since nothing can run once the window is
    // gone.
    xdotool_key(w, QStringLiteral("ctrl+q"));
    wait_for([] { return main_window() == nullptr; }, SHORT_MS, QStringLiteral("Ctrl+Q to close the window"));
}

// --- steps of the offline phase

void step_offline_start() {
    // The start-up synchronisation cannot reach the stopped server and says so.
    ModalAnswer error(QStringLiteral("the synchronisation error"),
                      message_box_titled(QStringLiteral("Synchronization failed")),
                      [](QWidget* box) { press_box_button(box, QMessageBox::Ok); });
    // The answer above must already be waiting here, because the error can open while the window
    // is still being awaited. Its title is English since the online phase stored that language.
    wait_for(
        [] {
            return main_window() != nullptr && main_window()->windowHandle() != nullptr &&
                   main_window()->windowHandle()->isExposed();
        },
        SERVER_MS, QStringLiteral("the main window"));
    // The server was stopped before this phase, so these contacts can come only from the cache.
    // The same count is required again after the error, to show that the failed synchronisation
    // cleared nothing.
    require(contact_list()->count() == FIXTURE_CONTACTS,
            QStringLiteral("the cache gave %1 contacts").arg(contact_list()->count()));
    error.wait();
    wait_for([] { return status_text() == QStringLiteral("Synchronization failed."); }, SHORT_MS,
             QStringLiteral("the status \"Synchronization failed.\""));
    require(contact_list()->count() == FIXTURE_CONTACTS, QStringLiteral("the failed sync changed the list"));
}

void step_offline_contact() {
    require(in_window<QToolButton>("SettingsButton")->text() == QStringLiteral("Settings"),
            QStringLiteral("the language did not survive the restart"));
    auto* search = in_window<QLineEdit>("SearchFilterEdit");
    click(search);
    // A piece from the middle of the surname, so the filter must find it inside a word and not
    // just at the beginning.
    type_text(search, QStringLiteral("l\u00fcdensch"));
    wait_for([] { return contact_list()->count() == 1; }, SHORT_MS,
             QStringLiteral("one match for \"l\u00fcdensch\""));
    open_contact(JOERG);
    require(shows_text(in_window<QWidget>("ContactDisplay"), NEW_PHONE),
            QStringLiteral("the cached card lacks the edited number"));
    // An old number beside the new one would mean that the cache had kept the card from before the
    // edit.
    require(!shows_text(in_window<QWidget>("ContactDisplay"), OLD_PHONE),
            QStringLiteral("the cached card still shows the old number"));
}

struct Step {
    const char* phase;
    const char* name;
    void (*run)();
};

// The position is the step number used in the messages and by the step limit: "offline-start" is
// entry 14. The steps of a phase must stay together and in order, since they rely on each other's
// results and the calling test compares its limit with the first offline number.
const Step STEPS[] = {
    {"online", "window", step_window},
    {"online", "login", step_login},
    {"online", "sync", step_sync},
    {"online", "search", step_search},
    {"online", "group", step_group},
    {"online", "open-contact", step_open_contact},
    {"online", "edit-phone-and-save", step_edit_phone},
    {"online", "server-card", step_server_card},
    {"online", "create-contact", step_create_contact},
    {"online", "delete-contact", step_delete_contact},
    {"online", "backup", step_backup},
    {"online", "language", step_language},
    {"online", "quit-ctrl-q", step_quit},
    {"offline", "offline-start", step_offline_start},
    {"offline", "offline-cached-contact", step_offline_contact},
    {"offline", "offline-quit-ctrl-q", step_quit},
};
constexpr int STEP_COUNT = static_cast<int>(sizeof(STEPS) / sizeof(STEPS[0]));

void run_script() {
    QElapsedTimer clock;
    for (int i = 0; i < STEP_COUNT; ++i) {
        // Steps of the other phase are passed over but keep their numbers, so the offline run
        // begins at 14 and not at 1.
        if (g_config.phase != QLatin1String(STEPS[i].phase))
            continue;
        g_step = i + 1;
        g_step_name = QString::fromLatin1(STEPS[i].name);
        // A limit of 0 or less means none. With a limit of 6, step 7 prints the STOP line, marks
        // the script as finished and ends the main loop with status 0, so run_phase() reports
        // success.
        if (g_config.step_limit > 0 && g_step > g_config.step_limit) {
            out(QStringLiteral("STOP before step %1 %2 (step limit %3)")
                    .arg(g_step)
                    .arg(g_step_name)
                    .arg(g_config.step_limit));
            g_finished = true;
            QCoreApplication::exit(0);
            return;
        }
        clock.start();
        STEPS[i].run();
        out(QStringLiteral("STEP %1 %2: ok (%3 s)")
                .arg(g_step)
                .arg(g_step_name)
                .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
    }
    // Reached after the last step has returned. A failed step does not get here, because fail()
    // ends the process.
    g_finished = true;
}

// Qt calls this while the application object is being constructed. The instance exists by then,
// but no event loop is running, so the script is queued and not called directly.
void schedule_script() {
    // Runs when the event loop first turns, after the window was built and shown.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { run_script(); }, Qt::QueuedConnection);
}

}  // namespace

// Gives 0 for a phase that is not in the table, which is below every real step number.
int first_step_of(const QString& phase) {
    for (int i = 0; i < STEP_COUNT; ++i)
        if (phase == QLatin1String(STEPS[i].phase))
            return i + 1;
    return 0;
}

// Runs through the whole table and keeps the latest match: 13 for "online" and 16 for "offline".
int last_step_of(const QString& phase) {
    int last = 0;
    for (int i = 0; i < STEP_COUNT; ++i)
        if (phase == QLatin1String(STEPS[i].phase))
            last = i + 1;
    return last;
}

int run_phase(const PhaseConfig& config, char* argv0) {
    g_config = config;
    // Both the configuration and the hook have to be in place before run_application() is called,
    // because the application's constructor is what triggers the hook.
    qAddPreRoutine(schedule_script);
    // The program sees just its own name and none of the phase arguments, so it starts as it would
    // for a user. The array lives in this function, which outlasts the application.
    char* args[] = {argv0, nullptr};
    int argc = 1;
    const int status = run_application(argc, args);
    // Covers a program that quits or gives up before the script is through, even with status 0. If
    // the event loop never turned, the step number here is still 0.
    if (!g_finished) {
        out(QStringLiteral("FAIL step %1 %2: the program ended (status %3) before the step finished")
                .arg(g_step)
                .arg(g_step_name)
                .arg(status));
        return 1;
    }
    // The steps may all have passed and the program can still end badly while shutting down, which
    // counts as a failure of the phase and not of a step.
    if (status != 0) {
        out(QStringLiteral("FAIL phase %1: the program ended with status %2").arg(config.phase).arg(status));
        return 1;
    }
    out(QStringLiteral("PHASE %1: ok").arg(config.phase));
    return 0;
}

}  // namespace quillon::e2e
