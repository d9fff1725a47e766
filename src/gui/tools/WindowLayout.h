#pragma once

#include "tools/WindowSettings.h"

#include <QObject>
#include <QPointer>
#include <optional>

class QMdiSubWindow;

namespace orv::gui {

class MainWindow;

// Loads the per-user window layout into the main window, the "Description" window and the three
// child views, and saves it back. Installed into the main window's load and save hooks.
class WindowLayout : public QObject
{
    Q_OBJECT
public:
    explicit WindowLayout(MainWindow &main);

    void load();
    void save();

private:
    bool hasActiveProject() const;
    void applyChildren(const tools::WindowSettings &w, bool saved);
    void applyState();

    MainWindow &m_main;
    QPointer<QMdiSubWindow> m_active; // the last active child window: a hidden frame has none
    std::optional<int> m_pendingState; // applied once the window has been shown
    int m_navigatorSortOrder = 0; // the navigator keeps its own number
    bool m_loaded = false; // nothing is saved over the stored layout before it was shown
};

} // namespace orv::gui
