/*
 * Checks that window layout settings survive a trip through an INI file and that a window off
 * every screen is brought back into view. The store tests load from an empty file, save and load
 * back, and load values that make no sense, where the loader must fall back to a usable layout.
 * The boolean passed to load and save says whether a project is active, which decides on the
 * clean-up keys. Placement on the screens is plain geometry, tested apart without a store.
 */
#include "tools/WindowSettings.h"

#include "QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orv::test {

namespace {

class WindowSettingsStore : public ::testing::Test
{
protected:
    // Each call opens the same file anew. QSettings can't be copied; returning the unnamed object
    // works because C++17 builds it directly in the caller's variable.
    QSettings store() const { return QSettings(QDir(m_dir.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat); }
    // Google Test makes a new fixture for each test, so each starts with an empty directory, which
    // is deleted with the object.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(WindowSettingsStore, AFirstStartGetsTheDefaultLayout)
{
    QSettings s = store();
    const tools::WindowSettings w = tools::loadWindowSettings(s, true);
    EXPECT_EQ(w.main, QRect(96, 61, 844, 611));
    EXPECT_TRUE(w.statusBar);
    EXPECT_FALSE(w.gridLines);
    EXPECT_EQ(w.state, 0);
    EXPECT_EQ(w.viewStyle, 3);
    EXPECT_EQ(w.description, QRect(32, 96, 329, 161));
    EXPECT_TRUE(w.masterDir.active);
    EXPECT_FALSE(w.privateDir.active);
    EXPECT_FALSE(w.navigator.active);
    EXPECT_EQ(w.navigator.place, QRect(76, 13, 248, 281));
}

TEST_F(WindowSettingsStore, EveryValueComesBackAsSaved)
{
    tools::WindowSettings w;
    // Main, statusBar, gridLines, state and viewStyle differ from the first-start values, so a key
    // that was lost would show. The negative left edge has to survive too: a screen may lie left
    // of the primary.
    w.main = QRect(-10, 20, 1000, 700);
    w.statusBar = false;
    w.gridLines = true;
    w.state = 1; // maximised at exit comes back maximised
    w.viewStyle = 0;
    w.description = QRect(1, 2, 3, 4);
    w.descriptionVisible = false;
    w.privateDir = {QRect(5, 6, 7, 8), true, 2};
    w.masterDir = {QRect(9, 10, 11, 12), false, 3};
    w.navigator = {QRect(13, 14, 15, 16), false, 1};
    w.cleanUpBackupEnabled = true;
    w.cleanUpBackupFilter = QStringLiteral("*.~*;*.bak");
    w.cleanUpCompUnitFilter = QStringLiteral("*.o");
    {
        // The inner scope destroys this store, which writes its pending changes, before a second
        // one reads them back.
        QSettings s = store();
        tools::saveWindowSettings(s, w, true);
        EXPECT_EQ(s.value(QStringLiteral("Window/State")).toString(), QStringLiteral("1"));
        // Switches are stored as 0 and 1, not as false and true; a word such as yes is refused on
        // loading.
        EXPECT_EQ(s.value(QStringLiteral("Window/StatusBar")).toString(), QStringLiteral("0"));
        EXPECT_EQ(s.value(QStringLiteral("Window/frmORVANEPrivateDir/SortOrder")).toString(), QStringLiteral("2"));
    }
    QSettings s = store();
    const tools::WindowSettings back = tools::loadWindowSettings(s, true);
    EXPECT_EQ(back.main, w.main);
    EXPECT_EQ(back.state, 1);
    EXPECT_EQ(back.viewStyle, 0);
    EXPECT_FALSE(back.statusBar);
    EXPECT_TRUE(back.gridLines);
    EXPECT_EQ(back.description, w.description);
    EXPECT_FALSE(back.descriptionVisible);
    EXPECT_EQ(back.privateDir.place, w.privateDir.place);
    EXPECT_TRUE(back.privateDir.active);
    EXPECT_EQ(back.privateDir.sortOrder, 2);
    EXPECT_FALSE(back.masterDir.active);
    EXPECT_EQ(back.masterDir.sortOrder, 3);
    EXPECT_EQ(back.navigator.place, w.navigator.place);
    EXPECT_TRUE(back.cleanUpBackupEnabled);
    EXPECT_EQ(back.cleanUpBackupFilter, w.cleanUpBackupFilter);
    EXPECT_EQ(back.cleanUpCompUnitFilter, w.cleanUpCompUnitFilter);
    // Without an active project the clean-up keys are neither read nor written.
    EXPECT_TRUE(tools::loadWindowSettings(s, false).cleanUpBackupFilter.isEmpty());
}

TEST_F(WindowSettingsStore, MalformedValuesFallBackToTheirDefaults)
{
    const struct
    {
        const char *name;
        QString key;
        QString text;
    } cases[] = {
        {"width not a number", QStringLiteral("Window/PosWidth"), QStringLiteral("wide")},
        {"width negative", QStringLiteral("Window/PosWidth"), QStringLiteral("-5")},
        {"width zero", QStringLiteral("Window/PosWidth"), QStringLiteral("0")},
        {"width huge", QStringLiteral("Window/PosWidth"), QStringLiteral("99999999999")},
        {"left huge", QStringLiteral("Window/PosLeft"), QStringLiteral("40000")},
        {"state out of range", QStringLiteral("Window/State"), QStringLiteral("3")},
        {"state negative", QStringLiteral("Window/State"), QStringLiteral("-1")},
        {"view style out of range", QStringLiteral("Window/ViewStyle"), QStringLiteral("4")},
        {"switch not 0 or 1", QStringLiteral("Window/StatusBar"), QStringLiteral("yes")},
        {"active not 0 or 1", QStringLiteral("Window/frmORVANEMasterDir/Active"), QStringLiteral("2")},
        {"sort order negative", QStringLiteral("Window/frmORVANEMasterDir/SortOrder"), QStringLiteral("-2")},
        {"empty", QStringLiteral("Window/PosHeight"), QString()},
    };
    // A default-built struct stands for the fallback, so its initial values and the loader's have
    // to stay the same.
    const tools::WindowSettings defaults;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSettings s = store();
        // The file outlives the round, so the last case's key must go or two bad values would be
        // tested at once.
        s.clear();
        s.setValue(c.key, c.text);
        const tools::WindowSettings w = tools::loadWindowSettings(s, true);
        EXPECT_EQ(w.main, defaults.main);
        EXPECT_EQ(w.state, defaults.state);
        EXPECT_EQ(w.viewStyle, defaults.viewStyle);
        EXPECT_EQ(w.statusBar, defaults.statusBar);
        EXPECT_EQ(w.masterDir.active, defaults.masterDir.active);
        EXPECT_EQ(w.masterDir.sortOrder, defaults.masterDir.sortOrder);
    }
}

TEST(WindowPlacement, OffEveryScreenMovesOntoThePrimary)
{
    const QRect primary(0, 0, 1920, 1080);
    const QRect second(1920, 0, 1280, 1024);
    // The second screen covers x from 1920 to 3199. With it gone, a window at 2000 touches no
    // screen and moves to 0,0 with its size kept; one at -100 with width 400 still shows 300
    // columns and stays. A window of 3000 by 2000 is also cut down to 1920 by 1080.
    const struct
    {
        const char *name;
        QRect window;
        QList<QRect> screens;
        QRect expected;
    } cases[] = {
        {"on the primary", QRect(96, 61, 844, 611), {primary, second}, QRect(96, 61, 844, 611)},
        {"on the second screen", QRect(2000, 100, 800, 600), {primary, second}, QRect(2000, 100, 800, 600)},
        {"second screen unplugged", QRect(2000, 100, 800, 600), {primary}, QRect(0, 0, 800, 600)},
        {"partly visible stays", QRect(-100, -50, 400, 300), {primary}, QRect(-100, -50, 400, 300)},
        {"far away and larger than the screen", QRect(-9000, 9000, 3000, 2000), {primary}, QRect(0, 0, 1920, 1080)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools::placeOnScreens(c.window, c.screens, primary), c.expected);
    }
}

} // namespace orv::test
