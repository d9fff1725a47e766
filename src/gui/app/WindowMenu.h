#pragma once

#include <QObject>

class QAction;
class QMdiSubWindow;
class QMenu;

namespace orv::gui {

class MainWindow;

// The Window menu's list of the open child windows, the active one checked, as MDI programs have
// it; and when a maximised child window closes, the one that takes its place is not left
// maximised in its stead, so the windows are as they were before the maximising.
class WindowMenu : public QObject
{
    Q_OBJECT
public:
    explicit WindowMenu(MainWindow &main);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Rebuilds the list below the arranging items; run as the menu opens.
    void fill();
    void closing(QMdiSubWindow *window);

    MainWindow &m_main;
    QMenu *m_menu;
    QList<QAction *> m_items;
};

} // namespace orv::gui
