/*
 * Runs the receiving side of messaging from the main window's timer: each tick performs one poll
 * step, updates the status bar and passes on a message if one came. The timer is stopped while a
 * message is presented, and the result of present decides who starts it again: the tick itself, or
 * the last message window when it is destroyed. The constructor also wires the menu commands for
 * composing, pausing, reading old messages and requesting files. Whether polling is paused is read
 * from the checked state of the mniPAUSED action, not from a member.
 */
#include "MessagePoll.h"

#include "Session.h"
#include "MessageDialog.h"
#include "MessagesWindow.h"
#include "RequestDialog.h"
#include "app/MainWindow.h"
#include "app/Version.h"
#include "common/MessageBoxes.h"
#include "flows/CommandRule.h"
#include "flows/MasterListWindow.h"
#include "flows/WorkViews.h"
#include "messaging/MessageQueue.h"
#include "messaging/ReleaseNotices.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTextDocumentFragment>
#include <QTimer>

namespace orv::gui {

namespace {

std::function<void(QWidget *)> g_presenter;

// Reduces notes to the one line a tray balloon can show. Notes with the HTML prefix are turned
// into plain text first, so that no tags appear. For example, "\r\n  Hello \nBye" gives "Hello";
// notes with nothing but blanks give an empty string.
QString firstLine(const QString &notes)
{
    const QString plain = notes.startsWith(QLatin1String("<!DOCTYPE HTML")) ? QTextDocumentFragment::fromHtml(notes).toPlainText() : notes;
    for (const QString &line : plain.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    return {};
}

} // namespace

MessagePoll::MessagePoll(MainWindow &main)
    : QObject(&main)
    , m_main(main)
{
    connect(main.reqTimer(), &QTimer::timeout, this, &MessagePoll::tmeREQTimer);
    connect(main.action(QStringLiteral("topMSGANYONE")), &QAction::triggered, this, [this] {
        // Held in an optional so that it can be ended before exec(); otherwise the busy cursor
        // would last as long as the modal window.
        std::optional<BusyCursor> busy(std::in_place); // while the window reads the users
        MessageDialog window(m_main.session(), &m_main);
        busy.reset();
        window.exec();
    });
    connect(main.action(QStringLiteral("topMSGAUTHOR")), &QAction::triggered, this, [this] {
        MasterListWindow *list = m_main.views() ? m_main.views()->masterDir() : nullptr;
        // Only the first selected entry counts. Without a list or a selection, an empty string is
        // passed on.
        const auto selected = list ? list->selectedEntries() : QList<flows::MasterEntry> {};
        MessageDialog::messageLastEditor(m_main.session(), &m_main, selected.isEmpty() ? QString() : selected.constFirst().lastEdit);
    });
    connect(main.action(QStringLiteral("topMSGENABLED")), &QAction::triggered, this, &MessagePoll::setMessagesEnabled);
    QAction *paused = main.action(QStringLiteral("mniPAUSED"));
    paused->setCheckable(true);
    connect(paused, &QAction::triggered, this, &MessagePoll::setPaused);
    QMenu *messages = main.action(QStringLiteral("topMSGCOMPOSE"))->menu();
    // The same item under System/Messages, so that a desktop without a tray reaches it too.
    messages->addAction(paused);
    messages->addSeparator();
    QAction *received = messages->addAction(QStringLiteral("&Received ..."));
    received->setObjectName(QStringLiteral("topMSGRECEIVED"));
    received->setStatusTip(QStringLiteral("The messages you received, with your answers."));
    connect(received, &QAction::triggered, this, &MessagePoll::showReceived);
    // The list is reached through views(), which can be null, so the hook is tried again at each
    // project connection.
    connect(&main, &MainWindow::projectConnected, this, &MessagePoll::hookMasterList);
}

void MessagePoll::setPresenterForTesting(std::function<void(QWidget *)> presenter)
{
    g_presenter = std::move(presenter);
}

void MessagePoll::hookMasterList()
{
    MasterListWindow *list = m_main.views() ? m_main.views()->masterDir() : nullptr;
    QAction *request = list ? list->findChild<QAction *>(QStringLiteral("mniREQUEST")) : nullptr;
    // This runs more than once, and a second connection to the same action would send every
    // request twice. The QPointer turns null when the action is destroyed, so the action of a
    // newly built list is hooked again.
    if (!request || request == m_requestHooked)
        return;
    m_requestHooked = request;
    connect(request, &QAction::triggered, this, &MessagePoll::sendFileRequest);
}

void MessagePoll::tmeREQTimer()
{
    // A modal box opened during a tick runs its own event loop, in which another tick can be
    // called. The flag turns that one away, so each way out below must clear it or polling would
    // do nothing from then on.
    if (m_inTick || m_main.loggedOff())
        return;
    m_inTick = true;
    QTimer *timer = m_main.reqTimer();
    auto step = messaging::pollStep(m_main.session(), m_main.ui());
    if (!step) {
        // The whole tick is dropped; the next one starts afresh.
        timer->stop();
        // The timer stands still while the box is open; start() then begins a full interval, so
        // errors do not pile up behind an unattended screen.
        MessageBoxes::error(&m_main, messaging::pollFailureText());
        timer->start();
        m_inTick = false;
        return;
    }
    if (step->logOff) {
        // Cleared before the log-off, because nothing in this object is touched after that call.
        m_inTick = false;
        m_main.logOffRemotely();
        return;
    }
    m_main.statusPanel(1)->setText(QStringLiteral("%1 - %2").arg(m_main.session().currentUser(), step->user.Fullname));
    m_main.statusPanel(2)->setText(clockText(QDateTime::currentDateTime()));
    if (step->message) {
        timer->stop();
        // False means the message is dealt with, so polling resumes here. True means a window is
        // still open, and its destruction resumes polling instead.
        if (!present(std::move(*step->message)))
            timer->start();
    }
    // A message window that is still open does not hold this up, since present only shows it and
    // returns.
    if (step->refresh && m_main.views())
        m_main.views()->remoteRefresh();
    m_inTick = false;
}

bool MessagePoll::present(messaging::Presented message)
{
    QSystemTrayIcon *tray = m_main.trayIcon();
    // The balloon stands in for the main window only while that is hidden. A notice text takes
    // precedence over the notes of the row.
    if (tray && !m_main.isVisible()) {
        const QString text = message.notice.isEmpty() ? message.row.Notes : message.notice;
        const QString title = QStringLiteral("Message from '%1' (%2)").arg(message.row.FromUserInits, message.sender.Fullname);
        tray->showMessage(title, firstLine(text));
        emit trayNotified(title, firstLine(text));
    }
    // The task bar entry asks for attention; the focus stays where the user is typing.
    QApplication::alert(&m_main);
    if (m_received)
        m_received->reload();
    // A notice has nothing to answer: a modal box shows it, and it is finished when the box
    // closes.
    if (!message.notice.isEmpty()) {
        MessageBoxes::information(&m_main, message.notice);
        return false;
    }
    // Shown beside the windows, not over their input: the poll waits until it is answered or closed.
    QPointer<RequestDialog> window = new RequestDialog(m_main.session(), std::move(message), &m_main);
    connect(window, &QDialog::finished, this, [this] {
        if (m_received)
            m_received->reload(); // with its answer
    });
    // Closing a dialog only hides it. This deletion leads to the destroyed signal below, without
    // which the timer would stay stopped.
    connect(window, &QDialog::finished, window, &QObject::deleteLater);
    if (g_presenter) {
        g_presenter(window.data());
        delete window.data(); // as the close box when unanswered: the message stays queued, free for the next tick
        return false;
    }
    ++m_openWindows;
    // Only the last window to go restarts the timer: with two open, closing one leaves the count
    // at 1 and nothing happens, closing the other brings it to 0. A log-off or a pause in the
    // meantime keeps the timer stopped.
    connect(window, &QObject::destroyed, this, [this] {
        if (--m_openWindows == 0 && !m_main.loggedOff() && !m_main.action(QStringLiteral("mniPAUSED"))->isChecked())
            m_main.reqTimer()->start();
    });
    window->show();
    return true;
}

void MessagePoll::showReceived()
{
    // At most one such window exists. Closing it deletes it, which empties the QPointer, so the
    // next call builds a new one; while it is open, a call just brings it to the front.
    if (!m_received) {
        m_received = new MessagesWindow(m_main.session().currentUser(), &m_main);
        m_received->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_received->show();
    m_received->raise();
    m_received->activateWindow();
}

void MessagePoll::setPaused(bool paused)
{
    QTimer *timer = m_main.reqTimer();
    QSystemTrayIcon *tray = m_main.trayIcon();
    if (paused) {
        timer->stop();
        if (tray) {
            tray->setIcon(QApplication::style()->standardIcon(QStyle::SP_MediaPause));
            tray->setToolTip(app::trayTip() + QStringLiteral(" - Paused"));
        }
    } else {
        // Starts the timer without asking m_openWindows, so a further message can arrive beside a
        // window that is still open. That is why the windows are counted.
        timer->start();
        if (tray) {
            tray->setIcon(m_main.windowIcon());
            tray->setToolTip(app::trayTip());
        }
    }
}

void MessagePoll::setMessagesEnabled(bool on)
{
    Session &s = m_main.session();
    auto own = db::Table<db::UserRow>(s.db()).first(db::Where().eq(QStringLiteral("UserInits"), s.currentUser()));
    Status done;
    // The result has two layers: the outer one fails when the read fails, the inner one is empty
    // when no row has these initials. Both end in one error box below.
    if (!own || !*own) {
        done = fail(own ? QStringLiteral("Your account no longer exists.") : own.error().text);
    } else if (auto edit = s.lockAndEdit(**own, m_main.ui()); !edit) {
        done = fail(edit.error());
    } else {
        // The row is changed only after lockAndEdit has succeeded, and the change is handed over
        // by post(), whose status is kept for the check below.
        edit->row.MsgsEnabled = on;
        done = edit->post();
    }
    if (!done)
        MessageBoxes::error(&m_main, done.error().text);
}

void MessagePoll::sendFileRequest()
{
    MasterListWindow *list = m_main.views() ? m_main.views()->masterDir() : nullptr;
    if (!list)
        return;
    Session &s = m_main.session();
    auto project = s.activeProject();
    if (!project || !*project)
        return;
    const QStringList names = list->selectedNames();
    const QList<flows::MasterEntry> entries = list->selectedEntries();
    // The rule is put to the selection as it stands now; one that it refuses ends here without a
    // box.
    if (!flows::masterCommands(entries, s.currentUser()).request)
        return;
    QList<messaging::RequestedFile> files;
    // Names and entries are parallel lists joined by index; the double bound stops at the shorter
    // one.
    for (qsizetype i = 0; i < names.size() && i < entries.size(); ++i)
        files.append({names.at(i), entries.at(i).lastEdit});
    // The posted box carries the check box "Tell me when released".
    struct AskToBeTold : GuiInteraction
    {
        using GuiInteraction::GuiInteraction;
        // Stays false when inform is never called, so no notice is stored without the user's tick.
        bool tell = false;
        void inform(const QString &text) override
        {
            tell = MessageBoxes::informWithCheck(nullptr, text, QStringLiteral("Tell me when released"));
        }
    } ui(&m_main);
    auto sent = messaging::sendFileRequest(s, **project, files, false, ui);
    if (!sent) {
        // An error that has already been shown to the user gets no second box.
        if (!sent.error().shown())
            MessageBoxes::error(&m_main, sent.error().text);
        return;
    }
    if (!ui.tell)
        return;
    // One notice covers the whole request and lists every file name in it.
    QStringList fileNames;
    for (const auto &f : files)
        fileNames << f.fileName;
    // Files released meanwhile are noticed by this copy's next tick.
    if (auto told = messaging::addPendingNotice(s.db(), {s.currentUser(), files.constFirst().holder, (*project)->Code, fileNames}); !told)
        MessageBoxes::error(&m_main, told.error().text);
}

QString clockText(const QDateTime &at)
{
    return QLocale().toString(at, QStringLiteral("hh:mm  dd MMMM yyyy"));
}

} // namespace orv::gui
