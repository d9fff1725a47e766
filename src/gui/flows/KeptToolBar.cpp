#include "KeptToolBar.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

namespace orv::gui {

QToolBar *addKeptToolBar(QMainWindow *host, const QString &name, const QString &title)
{
    auto *bar = new QToolBar(title, host);
    bar->setObjectName(name);
    host->addToolBar(Qt::BottomToolBarArea, bar);
    QObject::connect(bar, &QToolBar::visibilityChanged, bar, [host, bar](bool visible) {
        if (visible)
            return;
        // Not inside the hide itself: the tool bar layout is still busy with it.
        QTimer::singleShot(0, bar, [host = QPointer<QMainWindow>(host), bar] {
            if (!host || !bar->isHidden() || !host->isVisible())
                return;
            host->addToolBar(Qt::BottomToolBarArea, bar);
            bar->show();
        });
    });
    return bar;
}

} // namespace orv::gui
