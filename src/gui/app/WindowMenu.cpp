#include "WindowMenu.h"

#include "MainWindow.h"

#include <QAction>
#include <QChildEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace orv::gui {

WindowMenu::WindowMenu(MainWindow &main)
    : QObject(&main)
    , m_main(main)
    , m_menu(main.action(QStringLiteral("topWINDOW"))->menu())
{
    connect(m_menu, &QMenu::aboutToShow, this, &WindowMenu::fill);
    // Child windows are added to the area's viewport: each is watched for its close.
    main.mdiArea()->viewport()->installEventFilter(this);
}

void WindowMenu::fill()
{
    qDeleteAll(m_items);
    m_items.clear();
    const QList<QMdiSubWindow *> windows = m_main.mdiArea()->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    m_items << m_menu->addSeparator();
    QMdiSubWindow *active = m_main.mdiArea()->activeSubWindow();
    int number = 0;
    for (QMdiSubWindow *window : windows) {
        ++number;
        QString title = window->windowTitle();
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The first nine are chosen by their digit.
        QAction *item = m_menu->addAction(number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                                      : QStringLiteral("%1 %2").arg(number).arg(title));
        item->setObjectName(QStringLiteral("mniWINDOW%1").arg(number));
        item->setStatusTip(QStringLiteral("Bring this window to the front."));
        item->setCheckable(true);
        item->setChecked(window == active);
        QPointer<QMdiSubWindow> target(window);
        connect(item, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            m_main.mdiArea()->setActiveSubWindow(target);
        });
        m_items << item;
    }
}

bool WindowMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded && watched == m_main.mdiArea()->viewport()) {
        if (auto *window = qobject_cast<QMdiSubWindow *>(static_cast<QChildEvent *>(event)->child()))
            window->installEventFilter(this);
    } else if (event->type() == QEvent::Close) {
        if (auto *window = qobject_cast<QMdiSubWindow *>(watched); window && window->isMaximized())
            closing(window);
    }
    return QObject::eventFilter(watched, event);
}

void WindowMenu::closing(QMdiSubWindow *window)
{
    // No other child window is maximised while this one is; the area maximises the next one as it
    // takes over. Once the close is done (and not refused), that is undone.
    QList<QPointer<QMdiSubWindow>> others;
    for (QMdiSubWindow *w : m_main.mdiArea()->subWindowList())
        if (w != window)
            others << w;
    QPointer<QMdiSubWindow> closed(window);
    QTimer::singleShot(0, this, [closed, others] {
        if (closed && closed->isVisible())
            return;
        for (const auto &w : others)
            if (w && w->isMaximized())
                w->showNormal();
    });
}

} // namespace orv::gui
