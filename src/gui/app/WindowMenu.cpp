#include "WindowMenu.h"

#include "MainWindow.h"

#include <QAction>
#include <QEvent>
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
    // A window that gets maximised has been active: from then on its close is watched (installing
    // again only moves the filter to the front).
    connect(main.mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *window) {
        if (window)
            window->installEventFilter(this);
    });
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
    if (event->type() == QEvent::Close) {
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
