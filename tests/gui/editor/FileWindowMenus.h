#pragma once

#include "editor/FileWindow.h"

#include <QAction>
#include <QMenu>

// An item of a file window's text menu, by its objectName.
inline QAction *menuItem(orv::gui::FileWindow *w, const char *name)
{
    return w->findChild<QMenu *>(QStringLiteral("popTEXT"))->findChild<QAction *>(QString::fromLatin1(name));
}
