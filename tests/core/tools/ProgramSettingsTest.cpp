#include "../flows/FlowFixture.h"

#include "tools/Backup.h"
#include "tools/ProgramSettings.h"

namespace orv::test {

namespace {

class ProgramSettingsEdit : public FlowTest
{
protected:
    db::UserRow admRow()
    {
        auto r = table<db::UserRow>().first(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM")));
        EXPECT_TRUE(r && *r);
        return r && *r ? **r : db::UserRow {};
    }
};

} // namespace

TEST_P(ProgramSettingsEdit, AcceptStoresEveryValueAndLogsTheChange)
{
    auto edit = tools::SettingsEdit::begin(*m_session, ui);
    ASSERT_TRUE(edit) << edit.error().text.toStdString();
    tools::ProgramSettings s = edit->values();
    EXPECT_EQ(s.colours[0], (flows::Rgb {0, 128, 0})); // a new account's "008000"
    EXPECT_EQ(s.compression, 4); // level 9: "Highest"
    s.colours[2] = flows::Rgb {255, 0, 0};
    s.autoJump = true;
    s.makeReadOnly = false;
    s.destination = QStringLiteral("  ") + dir(QStringLiteral("Back Ups")) + QStringLiteral("/ ");
    s.compression = 0;
    auto accepted = edit->accept(s, ui);
    ASSERT_TRUE(accepted && *accepted) << ui.boxes().join(QLatin1Char('|')).toStdString();
    const db::UserRow row = admRow();
    EXPECT_EQ(row.Colour3, QStringLiteral("0000FF")); // red, blue first
    EXPECT_EQ(row.Colour1, QStringLiteral("008000"));
    EXPECT_TRUE(row.AutoJump);
    EXPECT_FALSE(row.MakeReadOnly);
    EXPECT_EQ(row.BackupDest, dir(QStringLiteral("Back Ups"))); // case kept: names are case-sensitive here
    EXPECT_EQ(row.BackupComp, 0);
    EXPECT_EQ(events(), QStringList {QStringLiteral("Modified settings.")});
    // Nothing left behind by the write test.
    EXPECT_TRUE(entries(dir(QStringLiteral("Back Ups"))).isEmpty());
    EXPECT_FALSE(edit->held());
}

TEST_P(ProgramSettingsEdit, AnInvalidDestinationKeepsTheEditOpenAndPostsNothing)
{
    QFile plain(QDir(dir(QStringLiteral("d"))).filePath(QStringLiteral("file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct
    {
        const char *name;
        QString destination;
        QString systemText;
    } cases[] = {
        {"missing", dir(QStringLiteral("d")) + QStringLiteral("/missing"), QStringLiteral("No such file or directory")},
        {"a file", plain.fileName(), QStringLiteral("Not a directory")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        auto edit = tools::SettingsEdit::begin(*m_session, ui);
        ASSERT_TRUE(edit);
        tools::ProgramSettings s = edit->values();
        s.colours[0] = flows::Rgb {1, 2, 3};
        s.destination = c.destination;
        auto accepted = edit->accept(s, ui);
        ASSERT_TRUE(accepted);
        EXPECT_FALSE(*accepted);
        EXPECT_EQ(ui.boxes(),
                  QStringList {QStringLiteral("The destination directory specified is invalid.\n\nThe system returned this "
                                              "error while\ntrying to read/write to it:\n\n>> %1.")
                                   .arg(c.systemText)});
        EXPECT_TRUE(edit->held());
        edit->cancel();
        EXPECT_EQ(admRow().Colour1, QStringLiteral("008000"));
        EXPECT_TRUE(admRow().BackupDest.isEmpty());
    }
    EXPECT_TRUE(events().isEmpty());
}

// A new account has no destination: it stands for the home directory, which the user can write
// (the root directory, which only root can write, would refuse every Okay).
TEST_P(ProgramSettingsEdit, AnEmptyDestinationIsTheHomeDirectory)
{
    const QString home = dir(QStringLiteral("home"));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.toLocal8Bit());
    auto edit = tools::SettingsEdit::begin(*m_session, ui);
    ASSERT_TRUE(edit);
    tools::ProgramSettings s = edit->values();
    EXPECT_TRUE(s.destination.isEmpty());
    auto accepted = edit->accept(s, ui);
    const QString archive = tools::backupArchivePath(QString(), QStringLiteral("Demo")).value();
    qputenv("HOME", oldHome);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(*accepted) << ui.boxes().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(admRow().BackupDest.isEmpty());
    EXPECT_TRUE(entries(home).isEmpty());
    EXPECT_EQ(archive, QDir(home).filePath(QStringLiteral("Demo.zip")));
}

TEST_P(ProgramSettingsEdit, CloseAfterChoosingAColourChangesNothingAndReleasesTheRecord)
{
    auto edit = tools::SettingsEdit::begin(*m_session, ui);
    ASSERT_TRUE(edit);
    tools::ProgramSettings s = edit->values();
    s.colours[1] = flows::Rgb {9, 9, 9};
    // Another copy cannot take the record while the dialog holds it.
    ScriptedInteraction other;
    EXPECT_FALSE(tools::SettingsEdit::begin(*openSession(), other));
    edit->cancel();
    EXPECT_EQ(admRow().Colour2, QStringLiteral("00FFFF"));
    EXPECT_TRUE(tools::SettingsEdit::begin(*openSession(), other));
}

TEST(ProgramSettingsLists, CompressionLevelsAndNames)
{
    EXPECT_EQ(tools::compressionNames().size(), 5);
    const std::pair<int, std::optional<int>> cases[]
        = {{0, 0}, {1, 1}, {3, 2}, {6, 3}, {9, 4}, {2, std::nullopt}, {-1, std::nullopt}, {10, std::nullopt}};
    for (const auto &[level, index] : cases) {
        EXPECT_EQ(tools::compressionIndex(level), index) << level;
        if (index) {
            EXPECT_EQ(tools::compressionLevel(*index), level);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ProgramSettingsEdit, ::testing::ValuesIn(backends()), backendName);

} // namespace orv::test
