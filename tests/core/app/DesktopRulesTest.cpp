/*
 * Checks the helpers that prepare texts and paths for the desktop windows: titles, system details,
 * the file to jump to and the columns of the event viewer. They take plain values and return plain
 * results, so no database or window is needed. Locale-dependent texts use a fixed US English
 * locale, so that the host's settings do not matter. Only the current directory and the amount of
 * memory come from the machine itself.
 */
#include "app/JumpFile.h"
#include "app/SystemFacts.h"
#include "app/Version.h"
#include "messaging/EventViewerData.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace orv;

TEST(DesktopTitles, VersionTexts)
{
    EXPECT_EQ(app::mainTitle(), QStringLiteral("Orvane 2.05"));
    EXPECT_EQ(app::trayTip(), QStringLiteral("Orvane 2.05"));
    EXPECT_EQ(app::aboutCaption(), QStringLiteral("Orvane 2.05 - About"));
    EXPECT_EQ(app::versionLine(), QStringLiteral("Orvane Version:  2.05.012"));
}

TEST(DesktopAbout, SystemLines)
{
    EXPECT_EQ(app::memoryLine(16384000, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Memory available to the system: 16,384,000 KB"));
    // Below one thousand no group separator may appear.
    EXPECT_EQ(app::memoryLine(999, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Memory available to the system: 999 KB"));
    struct Case
    {
        QString version, distribution, expected;
    };
    // The first two parts of the version are shown and the third gives the build: 5.15.133 becomes
    // 5.15 with build 133, and 6.8 has no third part and gets 0. A known distribution follows the
    // build. A version without numbers drops the whole bracket, distribution included.
    const QList<Case> cases = {
        {QStringLiteral("6.1.0-18-amd64"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
         QStringLiteral("Linux 6.1 (Build 0: Debian GNU/Linux 12 (bookworm))")},
        {QStringLiteral("5.15.133"), QString(), QStringLiteral("Linux 5.15 (Build 133)")},
        {QStringLiteral("6.8"), QString(), QStringLiteral("Linux 6.8 (Build 0)")},
        {QStringLiteral("unknown"), QStringLiteral("Some OS"), QStringLiteral("Linux")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::systemLine(QStringLiteral("Linux"), c.version, c.distribution), c.expected) << c.version.toStdString();
    // The amount differs between machines, so only the fact that it could be read is checked.
    EXPECT_GT(app::physicalMemoryKilobytes(), 0u);
}

TEST(DesktopJumpFile, TargetAndSelection)
{
    EXPECT_FALSE(app::jumpTarget(QString()));
    EXPECT_FALSE(app::jumpTarget(QStringLiteral("  ")));

    // The ".." is resolved, so the directory can be compared with one written the plain way.
    const auto unit = app::jumpTarget(QStringLiteral("/work/src/../src/Unit1.pas"));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->dir, QStringLiteral("/work/src"));
    EXPECT_EQ(unit->baseName, QStringLiteral("Unit1"));
    const auto relative = app::jumpTarget(QStringLiteral("main.cpp"));
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->dir, QDir::currentPath());

    struct Case
    {
        QString privateDir;
        bool applies;
    };
    // The directories must be equal, including letter case. A trailing slash makes no difference,
    // a parent directory does not count, and an empty one never applies.
    for (const auto &c : QList<Case> {{QStringLiteral("/work/src"), true},
                                      {QStringLiteral("/work/src/"), true},
                                      {QStringLiteral("/work/Src"), false},
                                      {QStringLiteral("/work"), false},
                                      {QString(), false}})
        EXPECT_EQ(app::jumpAppliesTo(*unit, c.privateDir), c.applies) << c.privateDir.toStdString();

    struct Name
    {
        QString file;
        bool selected;
    };
    // Selection goes by the base name, whatever the single extension, so Unit1.dfm is selected
    // along with Unit1.pas. Unit1.pas.bak is not, because without its last extension it is still
    // Unit1.pas.
    for (const auto &n : QList<Name> {{QStringLiteral("Unit1.pas"), true},
                                      {QStringLiteral("Unit1.dfm"), true},
                                      {QStringLiteral("Unit1"), true},
                                      {QStringLiteral("unit1.pas"), false},
                                      {QStringLiteral("Unit10.pas"), false},
                                      {QStringLiteral("Unit1.pas.bak"), false}})
        EXPECT_EQ(app::jumpSelects(*unit, n.file), n.selected) << n.file.toStdString();
}

TEST(DesktopEventViewer, DisplayTextsFollowTheLocale)
{
    db::EventRow e;
    e.Date = QDate(2026, 12, 3);
    e.Time = QTime(14, 5, 9);
    e.User = QStringLiteral("ADM");
    e.Desc = QStringLiteral("User logged on system.");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QStringList texts = messaging::eventDisplayTexts(e, us);
    // The short date is computed with the same locale call, as its exact form depends on Qt's
    // locale data. The time is spelled out because it must include the seconds.
    EXPECT_EQ(texts.at(0), us.toString(e.Date, QLocale::ShortFormat));
    EXPECT_EQ(texts.at(1), QStringLiteral("2:05:09 PM"));
    EXPECT_EQ(texts.mid(2), (QStringList {QStringLiteral("ADM"), QStringLiteral("User logged on system.")}));
}
