/*
 * Loads and saves the window layout as text values in a QSettings store, and keeps a restored
 * window on an attached screen. Loading starts from a default WindowSettings and hands each
 * current value in as the fallback for its own key, so a bad entry costs that one value and not
 * the rest. Saving writes the same keys through mirrored helpers, so a key changed on one side
 * must change on the other. The clean-up patterns take part only when the caller passes
 * withCleanUp.
 */
#include "WindowSettings.h"

#include "SettingsText.h"

namespace orv::tools {

namespace {

using namespace settings_text;

// Positions may be negative, as on a screen left of the primary one, so they run from minus this
// to plus this; sizes start at 1.
constexpr int kCoordinateLimit = 32767;

// Left, width, top, height: the order the values are read and written in.
QRect readPlace(QSettings &s, const QString &group, const QRect &fallback)
{
    // Must be matched by endGroup on the same store, or the keys read next would land inside this
    // group.
    s.beginGroup(group);
    const int left = readInt(s, QStringLiteral("PosLeft"), fallback.left(), -kCoordinateLimit, kCoordinateLimit);
    const int width = readInt(s, QStringLiteral("PosWidth"), fallback.width(), 1, kCoordinateLimit);
    const int top = readInt(s, QStringLiteral("PosTop"), fallback.top(), -kCoordinateLimit, kCoordinateLimit);
    const int height = readInt(s, QStringLiteral("PosHeight"), fallback.height(), 1, kCoordinateLimit);
    s.endGroup();
    // QRect takes left, top, width, height, which is not the order of reading above.
    return {left, top, width, height};
}

void writePlace(QSettings &s, const QString &group, const QRect &r)
{
    s.beginGroup(group);
    writeInt(s, QStringLiteral("PosLeft"), r.left());
    writeInt(s, QStringLiteral("PosWidth"), r.width());
    writeInt(s, QStringLiteral("PosTop"), r.top());
    writeInt(s, QStringLiteral("PosHeight"), r.height());
    s.endGroup();
}

// The caller passes child holding its defaults; each field is both the fallback and the target.
void readChild(QSettings &s, const QString &name, ChildWindowSettings &child)
{
    const QString group = QStringLiteral("Window/") + name;
    child.place = readPlace(s, group, child.place);
    // The group is spelled out here because readPlace has already closed it.
    child.active = readBool(s, group + QStringLiteral("/Active"), child.active);
    child.sortOrder = readInt(s, group + QStringLiteral("/SortOrder"), child.sortOrder, 0, kCoordinateLimit);
}

void writeChild(QSettings &s, const QString &name, const ChildWindowSettings &child)
{
    const QString group = QStringLiteral("Window/") + name;
    writePlace(s, group, child.place);
    writeBool(s, group + QStringLiteral("/Active"), child.active);
    writeInt(s, group + QStringLiteral("/SortOrder"), child.sortOrder);
}

const QString kCleanUp = QStringLiteral("General/CleanUp/");

} // namespace

QString privateDirKey()
{
    return QStringLiteral("frmORVANEPrivateDir");
}

QString masterDirKey()
{
    return QStringLiteral("frmORVANEMasterDir");
}

QString navigatorKey()
{
    return QStringLiteral("frmORVANENavigator");
}

WindowSettings loadWindowSettings(QSettings &s, bool withCleanUp)
{
    WindowSettings w;
    w.main = readPlace(s, QStringLiteral("Window"), w.main);
    w.statusBar = readBool(s, QStringLiteral("Window/StatusBar"), w.statusBar);
    w.gridLines = readBool(s, QStringLiteral("Window/GridLines"), w.gridLines);
    // A stored 3 is outside 0 to 2 and gives the default 0.
    w.state = readInt(s, QStringLiteral("Window/State"), w.state, 0, 2);
    w.viewStyle = readInt(s, QStringLiteral("Window/ViewStyle"), w.viewStyle, 0, 3);
    w.description = readPlace(s, QStringLiteral("Window/Description"), w.description);
    w.descriptionVisible = readBool(s, QStringLiteral("Window/Description/Visible"), w.descriptionVisible);
    readChild(s, privateDirKey(), w.privateDir);
    readChild(s, masterDirKey(), w.masterDir);
    readChild(s, navigatorKey(), w.navigator);
    // Without it the four fields keep their defaults: disabled, with empty filters.
    if (withCleanUp) {
        w.cleanUpBackupEnabled = readBool(s, kCleanUp + QStringLiteral("BackupEnabled"), false);
        w.cleanUpBackupFilter = s.value(kCleanUp + QStringLiteral("BackupFilter")).toString();
        w.cleanUpCompUnitEnabled = readBool(s, kCleanUp + QStringLiteral("CompUnitEnabled"), false);
        w.cleanUpCompUnitFilter = s.value(kCleanUp + QStringLiteral("CompUnitFilter")).toString();
    }
    return w;
}

void saveWindowSettings(QSettings &s, const WindowSettings &w, bool withCleanUp)
{
    writePlace(s, QStringLiteral("Window"), w.main);
    writeBool(s, QStringLiteral("Window/StatusBar"), w.statusBar);
    writeBool(s, QStringLiteral("Window/GridLines"), w.gridLines);
    writeInt(s, QStringLiteral("Window/State"), w.state);
    writeInt(s, QStringLiteral("Window/ViewStyle"), w.viewStyle);
    writePlace(s, QStringLiteral("Window/Description"), w.description);
    writeBool(s, QStringLiteral("Window/Description/Visible"), w.descriptionVisible);
    writeChild(s, privateDirKey(), w.privateDir);
    writeChild(s, masterDirKey(), w.masterDir);
    writeChild(s, navigatorKey(), w.navigator);
    // Skipped rather than written blank, so stored patterns outlast a save made without an active
    // project.
    if (withCleanUp) {
        writeBool(s, kCleanUp + QStringLiteral("BackupEnabled"), w.cleanUpBackupEnabled);
        s.setValue(kCleanUp + QStringLiteral("BackupFilter"), w.cleanUpBackupFilter);
        writeBool(s, kCleanUp + QStringLiteral("CompUnitEnabled"), w.cleanUpCompUnitEnabled);
        s.setValue(kCleanUp + QStringLiteral("CompUnitFilter"), w.cleanUpCompUnitFilter);
    }
}

QRect placeOnScreens(const QRect &window, const QList<QRect> &screens, const QRect &primary)
{
    // Any overlap is enough, and the window is then returned untouched, even if most of it lies
    // off the screen.
    for (const QRect &screen : screens)
        if (screen.intersects(window))
            return window;
    // Each dimension is capped on its own: 844 x 611 on an 800 x 1000 primary becomes 800 x 611.
    // An empty screen list ends here too.
    const QSize size = window.size().boundedTo(primary.size());
    return {primary.topLeft(), size};
}

} // namespace orv::tools
