/*
 * Carries the window layout between the user's settings and the live windows. The constructor
 * hangs load and save on the main window's hooks; load places the windows at once but leaves the
 * maximised or minimised state in m_pendingState for applyState. save starts from the stored
 * settings and overwrites what the windows can tell, and does nothing until a load has taken
 * place. Menu items are triggered, not just ticked, so that their handlers do the work.
 */
#include "WindowLayout.h"

#include "Session.h"
#include "app/MainWindow.h"
#include "app/UserSettings.h"
#include "flows/MasterListWindow.h"
#include "flows/NavigatorWindow.h"
#include "flows/PrivateListWindow.h"
#include "flows/WorkViews.h"

#include <QAction>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <utility>

namespace orv::gui {

namespace {

// A place read from the store, moved onto the primary screen when it lies off every screen now
// attached.
QRect onScreen(const QRect &place)
{
    // Without a primary screen there is nothing to move the place onto, so it is returned as it
    // was.
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return place;
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->geometry();
    return tools::placeOnScreens(place, screens, primary->geometry());
}

// Checks a checkable menu item through its own handler, so that what hangs on it follows.
void setChecked(QAction *action, bool on)
{
    // trigger flips the item, so it is called only when the state differs. A disabled item ignores
    // it and keeps its state.
    if (action->isChecked() != on)
        action->trigger();
}

// Null both for a view not yet created and for one that does not sit directly in a child window;
// callers skip it in either case.
QMdiSubWindow *frameOf(QWidget *view)
{
    return view ? qobject_cast<QMdiSubWindow *>(view->parentWidget()) : nullptr;
}

// Ties a view to its part of WindowSettings through a member pointer, so load and save can share
// one loop over the children.
struct Child
{
    QWidget *view;
    QString key;
    tools::ChildWindowSettings tools::WindowSettings::*settings;
};

QList<Child> childrenOf(MainWindow &main)
{
    WorkViews *views = main.views();
    return {{views->privateDir(), tools::privateDirKey(), &tools::WindowSettings::privateDir},
            {views->masterDir(), tools::masterDirKey(), &tools::WindowSettings::masterDir},
            {views->navigator(), tools::navigatorKey(), &tools::WindowSettings::navigator}};
}

// -1 stands for a view that is neither of the two lists, or for none at all.
int sortColumnOf(QWidget *view)
{
    if (auto *master = qobject_cast<MasterListWindow *>(view))
        return master->sortColumn();
    if (auto *priv = qobject_cast<PrivateListWindow *>(view))
        return priv->sortColumn();
    return -1;
}

void setSortColumnOf(QWidget *view, int column)
{
    if (auto *master = qobject_cast<MasterListWindow *>(view))
        master->setSortColumn(column);
    else if (auto *priv = qobject_cast<PrivateListWindow *>(view))
        priv->setSortColumn(column);
}

// Indexed by the view style number, so the order must match it: 0 triggers topLARGE and 3 triggers
// topDETAILS.
const QStringList kStyleItems
    = {QStringLiteral("topLARGE"), QStringLiteral("topSMALL"), QStringLiteral("topLIST"), QStringLiteral("topDETAILS")};

} // namespace

WindowLayout::WindowLayout(MainWindow &main)
    : QObject(&main)
    , m_main(main)
{
    main.loadWindowSettings = [this] { load(); };
    main.saveWindowSettings = [this] { save(); };
    // The state waits until the window has been shown at the first idle moment.
    connect(&main, &MainWindow::initialised, this, &WindowLayout::applyState);
    connect(main.mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *w) {
        // Losing the active window passes null here; skipping it keeps the last real one for save.
        if (w)
            m_active = w;
    });
}

bool WindowLayout::hasActiveProject() const
{
    auto active = m_main.session().activeRow();
    return active && active->has_value();
}

// The order of steps matters: the style goes before the grid lines, and the children are placed
// last.
void WindowLayout::load()
{
    const auto store = app::openUserSettings();
    const tools::WindowSettings w = tools::loadWindowSettings(*store, hasActiveProject());
    m_loaded = true;

    m_main.setGeometry(onScreen(w.main));
    setChecked(m_main.action(QStringLiteral("topSTATUSBAR")), w.statusBar);
    // A style chosen clears the grid lines, so the style goes first.
    if (m_main.viewStyle() != w.viewStyle)
        m_main.action(kStyleItems.at(w.viewStyle))->trigger();
    QAction *grid = m_main.action(QStringLiteral("topGRID"));
    // Grid lines are asked for only where the chosen style leaves their item enabled.
    setChecked(grid, w.gridLines && grid->isEnabled());
    m_pendingState = w.state;

    QDockWidget *description = m_main.descriptionWindow();
    if (description->isFloating())
        description->setGeometry(onScreen(w.description));
    setChecked(m_main.action(QStringLiteral("topDESWINDOW")), w.descriptionVisible);
    // Set directly as well, because the item above is not triggered when its tick already matches,
    // even if the window's visibility does not.
    description->setVisible(w.descriptionVisible);

    // A child view keeps the first layout until a layout of its own has been saved.
    const bool saved = store->contains(QStringLiteral("Window/%1/PosLeft").arg(tools::masterDirKey()));
    applyChildren(w, saved);
    if (saved) // again after the views' own first arrangement, which is queued
        QTimer::singleShot(0, this, [this, w] { applyChildren(w, true); });
}

// May run twice for one load, so each step simply sets a value and can be repeated. Hidden or
// missing children are passed over.
void WindowLayout::applyChildren(const tools::WindowSettings &w, bool saved)
{
    // The navigator has no sort column to set or read, so its number is kept here and handed back
    // unchanged by save.
    m_navigatorSortOrder = w.navigator.sortOrder;
    for (const Child &child : childrenOf(m_main)) {
        QMdiSubWindow *frame = frameOf(child.view);
        if (!frame || !frame->isVisible())
            continue;
        const tools::ChildWindowSettings &c = w.*child.settings;
        if (saved)
            frame->setGeometry(c.place);
        if (c.active)
            m_main.mdiArea()->setActiveSubWindow(frame);
        if (hasActiveProject())
            setSortColumnOf(child.view, c.sortOrder);
    }
}

void WindowLayout::applyState()
{
    // While the window is hidden the state stays pending, to be used at a later signal.
    if (!m_pendingState || !m_main.isVisible())
        return;
    // Taking the value out empties it, so a repeated signal cannot maximise the window again after
    // the user has restored it. State 1 is maximised, 2 minimised, and others change nothing.
    const int state = *std::exchange(m_pendingState, std::nullopt);
    if (state == 1)
        m_main.showMaximized();
    else if (state == 2)
        m_main.showMinimized();
}

void WindowLayout::save()
{
    if (!m_loaded)
        return;
    const auto store = app::openUserSettings();
    // What the windows cannot say (a view not created, the clean-up patterns) stays as stored.
    tools::WindowSettings w = tools::loadWindowSettings(*store, false);

    const bool normal = !m_main.isMaximized() && !m_main.isMinimized();
    // A maximised or minimised window reports the place it would return to, so the restored size
    // is not lost.
    w.main = normal ? m_main.geometry() : m_main.normalGeometry();
    w.statusBar = m_main.action(QStringLiteral("topSTATUSBAR"))->isChecked();
    w.gridLines = m_main.gridLines();
    w.state = m_main.isMaximized() ? 1 : m_main.isMinimized() ? 2 : 0;
    w.viewStyle = m_main.viewStyle();
    QDockWidget *description = m_main.descriptionWindow();
    // A docked window's geometry is set by the dock area, so the stored floating place is kept
    // instead.
    if (description->isFloating())
        w.description = description->geometry();
    w.descriptionVisible = m_main.action(QStringLiteral("topDESWINDOW"))->isChecked();

    // When the area reports no active child, the last one remembered is taken, if it still exists.
    const QMdiSubWindow *active = m_main.mdiArea()->activeSubWindow() ? m_main.mdiArea()->activeSubWindow() : m_active.data();
    for (const Child &child : childrenOf(m_main)) {
        QMdiSubWindow *frame = frameOf(child.view);
        if (!frame)
            continue;
        tools::ChildWindowSettings &c = w.*child.settings;
        c.place = frame->geometry();
        c.active = frame == active;
        // A list without a sort column gives -1, which is stored as 0.
        c.sortOrder = child.key == tools::navigatorKey() ? m_navigatorSortOrder : qMax(0, sortColumnOf(child.view));
    }
    tools::saveWindowSettings(*store, w, false);
}

} // namespace orv::gui
