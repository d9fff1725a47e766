#pragma once

#include <QList>
#include <QRect>
#include <QSettings>
#include <QString>

namespace orv::tools {

struct ChildWindowSettings
{
    QRect place;
    bool active = false;
    int sortOrder = 0;
};

// The per-user window layout, with the values a first start uses.
struct WindowSettings
{
    QRect main {96, 61, 844, 611};
    bool statusBar = true;
    bool gridLines = false;
    int state = 0; // 0 normal, 1 maximised, 2 minimised
    int viewStyle = 3; // 0 large icons, 1 small icons, 2 list, 3 details
    QRect description {32, 96, 329, 161};
    bool descriptionVisible = true;
    ChildWindowSettings privateDir {{3, 174, 277, 364}, false, 0};
    ChildWindowSettings masterDir {{285, 42, 543, 496}, true, 0};
    ChildWindowSettings navigator {{76, 13, 248, 281}, false, 0};
    // Clean-up patterns, read and written only while the user has an active project.
    bool cleanUpBackupEnabled = false;
    QString cleanUpBackupFilter;
    bool cleanUpCompUnitEnabled = false;
    QString cleanUpCompUnitFilter;
};

// Group names of the three child windows.
QString privateDirKey();
QString masterDirKey();
QString navigatorKey();

// Every value is text; a missing or malformed one (not a number, out of range) gives its default.
WindowSettings loadWindowSettings(QSettings &store, bool withCleanUp);
void saveWindowSettings(QSettings &store, const WindowSettings &settings, bool withCleanUp);

// A window that lies on none of the screens now attached is moved onto the primary one (its
// top-left corner, made no larger than that screen); one that shows on any screen stays.
QRect placeOnScreens(const QRect &window, const QList<QRect> &screens, const QRect &primary);

} // namespace orv::tools
