#pragma once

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

    // Test seam: runs instead of the modal received-message window (the window is still built).
    static void setPresenterForTesting(std::function<void(QWidget *window)> presenter);

signals:
    // A message arrived while the window was hidden in the tray: its notification was shown.
    void trayNotified(const QString &title, const QString &text);

private:
    void present(messaging::Presented message);
    void setMessagesEnabled(bool on);
    void hookMasterList();

    MainWindow &m_main;
    QPointer<QAction> m_requestHooked;
    bool m_inTick = false;
};

// The status bar's clock: "hh:mm  dd MMMM yyyy" in the user's language.
QString clockText(const QDateTime &at);

} // namespace orv::gui
