#pragma once

#include <QString>

class QMainWindow;
class QToolBar;

namespace orv::gui {

// A tool bar docked at the bottom of its host that cannot be closed away: whenever it is hidden
// while its host shows, it docks back at the bottom and shows again.
QToolBar *addKeptToolBar(QMainWindow *host, const QString &name, const QString &title);

} // namespace orv::gui
