/*
 * Tests the life of archived versions: how check-ins create them, how the project's purge settings
 * delete them, how a revert makes one current again, and how one is opened for viewing. The tests
 * build a history through real check-outs and check-ins of a.c, run the operation and compare the
 * places that must agree: the file row, the version rows and the files in the master directory.
 * The bytes of a version are derived from its number, so a file stored under the wrong version is
 * noticed.
 */
#include "FlowFixture.h"

#include "archive/ArchivedCopy.h"
#include "archive/FileNames.h"
#include "flows/RevertToVersion.h"
#include "archive/StoredContent.h"
#include "archive/VersionHistory.h"
#include "flows/CheckOutIn.h"
#include "flows/GetRevert.h"
#include "flows/MasterList.h"

namespace orv::test {
namespace {

using flows::FileResult;

// Version numbers are integers in hundredths: 106 is what messages show as 1.06.
class FlowHistory : public FlowTest
{
protected:
    // Declaring this overload hides the base class's adm(), so the using line below brings it
    // back; the tests call both forms.
    QString adm(const QString &name) { return privatePath(QStringLiteral("ADM"), name); }
    using FlowTest::adm;

    static QByteArray content(int verNo) { return "version " + QByteArray::number(verNo) + "\n"; }

    // a.c with archived versions 1.00 up to `last` - 0.01 (each holding content(v)) and `last` current.
    void buildHistory(int last)
    {
        // The file starts as 1.00, and each round archives the version before and raises the
        // number by one. buildHistory(103) thus leaves 1.00, 1.01 and 1.02 archived and 1.03
        // current.
        addFile(QStringLiteral("a.c"), content(100));
        for (int v = 101; v <= last; ++v) {
            ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
            write(adm(QStringLiteral("a.c")), content(v));
            ASSERT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
        }
        ASSERT_EQ(fileRow(QStringLiteral("a.c")).VerNo, last);
        // No message may have been shown on the way, so boxes examined later come from the step
        // under test.
        ASSERT_TRUE(ui.boxes().isEmpty()) << ui.boxes().join(QLatin1Char('|')).toStdString();
    }
    // Purge switches the deletion on, PurgeAfter is the limit and PurgePeriod its unit: 0 counts
    // revisions, 1 counts days. The empty condition updates every project row. The helper returns
    // void because the ASSERT macros leave it with a plain return.
    void setPurge(int purge, int after, int period)
    {
        ASSERT_TRUE(table<db::ProjectRow>().updateWhere(
            {}, {{QStringLiteral("Purge"), purge}, {QStringLiteral("PurgeAfter"), after}, {QStringLiteral("PurgePeriod"), period}}));
    }
    // Writes bytes that content() gives for no version, so the new current version cannot be
    // mistaken for an archived one. Purging takes place during this check-in.
    void checkInChange()
    {
        ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
        write(adm(QStringLiteral("a.c")), "newest\n");
        ASSERT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), ui), FileResult::Done);
    }
    // The data arrives through a callback and is joined here. A failed read gives a marker text,
    // so it cannot pass for an empty file.
    QByteArray storedBytes(const QString &path)
    {
        QByteArray out;
        const auto r = archive::readStored(path, [&](const char *d, qint64 n) -> Status {
            out.append(d, n);
            return {};
        });
        return r ? out : QByteArray("<unreadable>");
    }
    // Every archived version's file holds that version's bytes, and no other archive file is left.
    void expectArchiveFilesMatchRows()
    {
        auto rows = archive::versionsOf(m_session->db(), 0, QStringLiteral("a.c"));
        ASSERT_TRUE(rows);
        // The current version's master file belongs in the directory although it has no version
        // row.
        QStringList expected {QStringLiteral("a.c")};
        for (const auto &v : *rows) {
            EXPECT_EQ(storedBytes(archive::archivedPath(adm().project, v.Unique)), content(v.VerNo)) << v.VerNo;
            expected << archive::archivedFileName(v.Unique);
        }
        QStringList present = entries(dir(QStringLiteral("master")));
        // Sorted on both sides because only the set of files matters, not their order.
        expected.sort();
        present.sort();
        EXPECT_EQ(present, expected);
    }
};

TEST_P(FlowHistory, PurgeByRevisionsKeepsTheNewestVersions)
{
    struct Case
    {
        const char *name;
        int purge, after, period;
        QList<int> kept;
    };
    // The limit counts the current version too. The check-in archives 1.07 and makes 1.08 current,
    // so a limit of 3 keeps 1.08, 1.07 and 1.06, and a limit of 1 leaves no archived version. An
    // undefined period or a limit below 1 deletes nothing.
    const Case cases[] = {
        {"after 3 revisions", 1, 3, 0, {106, 107}},
        {"after 1 revision", 1, 1, 0, {}},
        {"never", 0, 3, 0, {100, 101, 102, 103, 104, 105, 106, 107}},
        {"an undefined period", 1, 3, 7, {100, 101, 102, 103, 104, 105, 106, 107}},
        {"a limit below 1", 1, 0, 0, {100, 101, 102, 103, 104, 105, 106, 107}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir(QStringLiteral("master"))).removeRecursively();
        dir(QStringLiteral("master"));
        ASSERT_TRUE(table<db::FileRow>().remove({}));
        ASSERT_TRUE(table<db::VersionRow>().remove({}));
        // Purging is off while the history is built; otherwise the settings left by the case
        // before would already delete versions during these check-ins.
        setPurge(0, 0, 0);
        buildHistory(107);
        setPurge(c.purge, c.after, c.period);
        checkInChange();
        EXPECT_EQ(fileRow(QStringLiteral("a.c")).VerNo, 108);
        EXPECT_EQ(versionNumbers(QStringLiteral("a.c")), c.kept);
        expectArchiveFilesMatchRows();
    }
}

TEST_P(FlowHistory, PurgeByDaysGoesByEachVersionsOwnCheckInDate)
{
    buildHistory(104);
    const QDate today = QDate::currentDate();
    // With a limit of 30 days a version goes as soon as it is 30 days old: those aged 45 and 30
    // days are deleted, those aged 29 and 0 stay.
    const QList<QPair<int, QDate>> dates = {{100, today.addDays(-45)}, {101, today.addDays(-30)}, {102, today.addDays(-29)}, {103, today}};
    for (const auto &[verNo, date] : dates)
        ASSERT_TRUE(
            table<db::VersionRow>().updateWhere(db::Where().eq(QStringLiteral("VerNo"), verNo), {{QStringLiteral("CheckInDate"), date}}));
    // 1.04 is still current, so its date is in the file row. It is judged by that date and not by
    // the day it gets archived.
    ASSERT_TRUE(table<db::FileRow>().updateWhere({}, {{QStringLiteral("CheckInDate"), today.addDays(-31)}}));
    setPurge(1, 30, 1);
    checkInChange(); // archives 1.04, checked in 31 days ago: purged at once
    EXPECT_EQ(versionNumbers(QStringLiteral("a.c")), (QList<int> {102, 103}));
    expectArchiveFilesMatchRows();
}

TEST_P(FlowHistory, RevertToTheNewestArchivedVersionDiscardsOnlyTheCurrentOne)
{
    buildHistory(107);
    // AB gets a copy of 1.07. Its stamp stops matching once the file is back at 1.06, which is why
    // AB's list then says Changed.
    ASSERT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    // Cleared for all users, so finding the flag set for AB at the end proves that the revert set
    // it.
    ASSERT_TRUE(table<db::UserRow>().updateWhere({}, {{QStringLiteral("Refresh"), false}}));
    clearEvents();

    ui.answer(true);
    EXPECT_TRUE(flows::revertToVersion(adm(), QStringLiteral("a.c"), 106, ui));
    EXPECT_EQ(ui.texts(Kind::Confirm), QStringList {flows::revertToVersionQuestion(QStringLiteral("a.c"), 106)});
    const db::FileRow row = fileRow(QStringLiteral("a.c"));
    EXPECT_EQ(row.VerNo, 106);
    EXPECT_EQ(row.Filesize, flows::formatFileSize(content(106).size()));
    EXPECT_EQ(storedBytes(masterPath(QStringLiteral("a.c"))), content(106));
    // 1.06 is current again and so leaves the history, while 1.07 is gone altogether.
    EXPECT_EQ(versionNumbers(QStringLiteral("a.c")), (QList<int> {100, 101, 102, 103, 104, 105}));
    expectArchiveFilesMatchRows();
    EXPECT_EQ(read(adm(QStringLiteral("a.c"))), content(106));
    EXPECT_EQ(archive::getVersion(adm(QStringLiteral("a.c"))), row.VersionA);
    EXPECT_FALSE(writable(adm(QStringLiteral("a.c"))));
    EXPECT_EQ((*flows::masterRowOf(adm(), QStringLiteral("a.c")))->statusText, QStringLiteral("Available"));
    EXPECT_EQ((*flows::masterRowOf(ab(), QStringLiteral("a.c")))->statusText, QStringLiteral("Changed By 'ADM'"));
    EXPECT_EQ(events(),
              (QStringList {QStringLiteral("Downloaded file 'a.c' to private directory."),
                            QStringLiteral("Reverted file 'a.c' to version 1.06."), QStringLiteral("Broadcast remote refresh message.")}));
    EXPECT_TRUE(table<db::UserRow>().first(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB")))->value().Refresh);
}

TEST_P(FlowHistory, RevertToTheOldestDeletesTheHistoryAboveAndTheNextCheckInContinuesFromIt)
{
    buildHistory(107);
    ui.answer(true);
    ASSERT_TRUE(flows::revertToVersion(adm(), QStringLiteral("a.c"), 103, ui));
    EXPECT_EQ(versionNumbers(QStringLiteral("a.c")), (QList<int> {100, 101, 102}));
    expectArchiveFilesMatchRows();
    // Numbering goes on from the version reverted to, not from the highest number ever used: 1.04
    // is given out a second time.
    checkInChange();
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).VerNo, 104);
    EXPECT_EQ(versionNumbers(QStringLiteral("a.c")), (QList<int> {100, 101, 102, 103}));

    ui.answer(true);
    ASSERT_TRUE(flows::revertToVersion(adm(), QStringLiteral("a.c"), 100, ui));
    EXPECT_TRUE(versionNumbers(QStringLiteral("a.c")).isEmpty());
    EXPECT_EQ(entries(dir(QStringLiteral("master"))), QStringList {QStringLiteral("a.c")});
    EXPECT_EQ(storedBytes(masterPath(QStringLiteral("a.c"))), content(100));
}

TEST_P(FlowHistory, RevertThatCannotBeDoneChangesNothing)
{
    buildHistory(103);
    auto history = archive::versionsOf(m_session->db(), 0, QStringLiteral("a.c"));
    ASSERT_TRUE(history && history->size() == 3);
    const QString missingFile = archive::archivedPath(adm().project, history->at(1).Unique); // 1.01
    // Only the file of 1.01 goes and its row stays, so the revert gets past the lookup and fails
    // at the rename.
    ASSERT_TRUE(QFile::remove(missingFile));
    clearEvents();
    struct Case
    {
        const char *name;
        bool answer;
        int verNo;
        QStringList errors;
    };
    const Case cases[] = {
        {"declined", false, 102, {}},
        {"no such version", true, 150, {archive::archivedEntryMissingText()}},
        {"its file is missing", true, 101, {QStringLiteral("Unable to rename master file.")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        ui.answer(c.answer);
        EXPECT_FALSE(flows::revertToVersion(adm(), QStringLiteral("a.c"), c.verNo, ui));
        EXPECT_EQ(ui.texts(Kind::Error), c.errors);
        EXPECT_EQ(fileRow(QStringLiteral("a.c")).VerNo, 103);
        EXPECT_EQ(versionNumbers(QStringLiteral("a.c")), (QList<int> {100, 101, 102}));
        EXPECT_EQ(storedBytes(masterPath(QStringLiteral("a.c"))), content(103));
        EXPECT_EQ(entries(dir(QStringLiteral("master"))).size(), 3); // a.c and the two archived files left
        EXPECT_TRUE(events().isEmpty());
    }
    // The row lock was let go each time.
    EXPECT_EQ(flows::checkOutFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
}

TEST_P(FlowHistory, AnArchivedVersionIsShownThroughATemporaryCopyThatAlwaysGoes)
{
    buildHistory(102);
    const QStringList before = entries(dir(QStringLiteral("master")));
    auto history = archive::versionsOf(m_session->db(), 0, QStringLiteral("a.c"));
    ASSERT_TRUE(history);
    {
        // The block limits the life of the copy: its destruction has to remove the temporary file
        // before the directory is compared again.
        auto copy = archive::ArchivedCopy::open(m_session->db(), adm().project, QStringLiteral("a.c"), 101, ui, m_session->eventSink());
        ASSERT_TRUE(copy);
        // The name is the Unique number padded with zeros to eight digits, plus the original
        // extension: 12 would give 00000012.c.
        EXPECT_EQ(QFileInfo(copy->path()).fileName(), QStringLiteral("%1.c").arg(history->at(1).Unique, 8, 10, QLatin1Char('0')));
        EXPECT_EQ(read(copy->path()), content(101));
    }
    EXPECT_EQ(entries(dir(QStringLiteral("master"))), before);

    EXPECT_FALSE(archive::ArchivedCopy::open(m_session->db(), adm().project, QStringLiteral("a.c"), 107, ui, {}));
    EXPECT_EQ(ui.texts(Kind::Error), QStringList {archive::archivedEntryMissingText()});
    // Now the row exists but its file does not. The errors add up in ui, hence 2, and the
    // directory is short of just this file, so the failed attempts left nothing behind.
    ASSERT_TRUE(QFile::remove(archive::archivedPath(adm().project, history->at(0).Unique)));
    EXPECT_FALSE(archive::ArchivedCopy::open(m_session->db(), adm().project, QStringLiteral("a.c"), 100, ui, {}));
    EXPECT_EQ(ui.texts(Kind::Error).size(), 2);
    EXPECT_EQ(entries(dir(QStringLiteral("master"))).size(), before.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, FlowHistory, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
