#pragma once

#include "MessagesWindow.h"
#include "messaging/PollStep.h"

#include <QObject>
#include <QPointer>

class QAction;
class QDateTime;

namespace orv::gui {

class MainWindow;

// The main window's poll (tmeREQTimer) and the commands around it: the "Messages" menu, the
// master list's "Re&quest" and the tray's "&Paused".
class MessagePoll : public QObject
{
    Q_OBJECT
public:
    explicit MessagePoll(MainWindow &main);

    // One tick of tmeREQ.
    void tmeREQTimer();
    void setPaused(bool paused);
    // The master list's "Re&quest" on its selection.
    void sendFileRequest();

    // System/Messages/Received: the messages received in this and earlier sessions.
    void showReceived();
    MessagesWindow *receivedWindow() const { return m_received; }

    // Test seam: runs instead of showing the received-message window (the window is still built,
    // and closed afterwards when the seam left it open).
    static void setPresenterForTesting(std::function<void(QWidget *window)> presenter);

signals:
    // A message arrived while the window was hidden in the tray: its notification was shown.
    void trayNotified(const QString &title, const QString &text);

private:
    // True while the received-message window stays open (the poll resumes when it closes).
    bool present(messaging::Presented message);
    void setMessagesEnabled(bool on);
    void hookMasterList();

    MainWindow &m_main;
    QPointer<QAction> m_requestHooked;
    QPointer<MessagesWindow> m_received;
    int m_openWindows = 0; // received-message windows shown
    bool m_inTick = false;
};

// The status bar's clock: "hh:mm  dd MMMM yyyy" in the user's language.
QString clockText(const QDateTime &at);

} // namespace orv::gui
