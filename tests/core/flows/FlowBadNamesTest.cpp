/*
 * Sends awkward file names through the flows on each backend. Names that are odd but valid must
 * survive the whole round from adding to removing, unchanged and without an error box. Names that
 * point out of their directory are planted straight into the database, and the flows that touch
 * files must then refuse them. A snapshot of the directories, taken before and after, shows that
 * nothing was written, changed or deleted.
 */
#include "FlowFixture.h"

#include "archive/ArchivedCopy.h"
#include "flows/RevertToVersion.h"
#include "archive/StoredContent.h"
#include "flows/CheckOutIn.h"
#include "flows/GetRevert.h"
#include "flows/MasterList.h"
#include "flows/RemoveMove.h"

namespace orv::test {
namespace {

using flows::FileResult;

class FlowBadNames : public FlowTest
{
};

TEST_P(FlowBadNames, UnusualNamesGoThroughEveryFlow)
{
    // Quotes would upset SQL put together as text, and %1 would be replaced if the name went
    // through QString::arg again. The last name has 253 + 2 = 255 characters, the usual limit for
    // one file name.
    const QStringList names = {QStringLiteral("it's \"quoted\".c"), QStringLiteral("with  spaces .c"), QStringLiteral("naïve Ünïcödé.c"),
                               QStringLiteral("%s %d %1.c"), QString(253, QLatin1Char('x')) + QStringLiteral(".c")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(name.size() == 255, name.startsWith(QLatin1Char('x')));
        addFile(name, "first\n");
        ASSERT_EQ(flows::fetchFile(ab(), name, ui), FileResult::Done);
        ASSERT_EQ(flows::checkOutFile(ab(), name, ui), FileResult::Done);
        write(privatePath(QStringLiteral("AB"), name), "second\n");
        ASSERT_EQ(flows::checkInFile(ab(), name, ui), FileResult::Done);
        EXPECT_EQ((*flows::masterRowOf(adm(), name))->statusText, QStringLiteral("Changed By 'AB'"));
        ASSERT_EQ(flows::fetchFile(adm(), name, ui), FileResult::Done);
        EXPECT_EQ(read(privatePath(QStringLiteral("ADM"), name)), QByteArray("second\n"));
        // One check-in has replaced "first", so version 100 is archived and can be opened and
        // reverted to.
        EXPECT_EQ(versionNumbers(name), QList<int> {100});
        auto copy = archive::ArchivedCopy::open(m_session->db(), adm().project, name, 100, ui, {});
        ASSERT_TRUE(copy);
        EXPECT_EQ(read(copy->path()), QByteArray("first\n"));
        ui.answer(true);
        ASSERT_TRUE(flows::revertToVersion(adm(), name, 100, ui));
        ui.answer(true);
        EXPECT_EQ(flows::removeFiles(adm(), {name}, ui).done, QStringList {name});
        // The two boxes are the questions of the revert and the removal; one more would mean that
        // a flow complained about the name.
        EXPECT_TRUE(ui.boxes().size() == 2) << ui.boxes().join(QLatin1Char('|')).toStdString();
        ui.clear();
    }
    EXPECT_TRUE(entries(dir(QStringLiteral("master"))).isEmpty());
}

TEST_P(FlowBadNames, NamesThatLeaveTheirDirectoryAreRefusedAndNothingIsWrittenOutside)
{
    const QStringList names
        = {QStringLiteral("../escape.c"), QStringLiteral("sub/../../escape.c"), QStringLiteral(".."), QStringLiteral("back\\slash.c")};
    // The directory must exist for "sub/../../escape.c" to resolve on systems that look up each
    // part of a path.
    QDir(dir(QStringLiteral("private-ADM"))).mkdir(QStringLiteral("sub"));
    for (const QString &name : names) {
        db::FileRow row;
        row.Filename = name;
        row.LastEdit = QStringLiteral("ADM");
        // Inserted directly, so that the rows exist without any flow having accepted the names.
        ASSERT_TRUE(table<db::FileRow>().insert(row));
        ASSERT_TRUE(table<db::VersionRow>().insert(db::VersionRow {0, name, 100, 0, {}, {}}));
    }
    // Stored files where a joined path would lead, so that a slip would have something to copy.
    write(QDir(m_files.path()).filePath(QStringLiteral("escape.c")), "Q204xx");
    // Lists names together with their contents in hex, so an overwritten file shows up as well as
    // a new or missing one.
    const auto snapshot = [&] {
        QStringList all;
        for (const QString &d : {QString(), QStringLiteral("master"), QStringLiteral("private-ADM"), QStringLiteral("private-ADM/sub")})
            for (const QString &e : entries(QDir(m_files.path()).filePath(d)))
                all << d + QLatin1Char('/') + e + QLatin1Char(':')
                        + QString::fromLatin1(read(QDir(m_files.path()).filePath(d + QLatin1Char('/') + e)).toHex());
        return all;
    };
    const QStringList before = snapshot();

    auto list = flows::buildMasterList(adm());
    ASSERT_TRUE(list);
    for (const auto &r : list->rows)
        EXPECT_EQ(r.statusText, QStringLiteral("New By 'ADM'")) << r.filename.toStdString();
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ui.clear();
        EXPECT_EQ(flows::fetchFile(adm(), name, ui), FileResult::Skipped);
        EXPECT_EQ(flows::checkOutFile(adm(), name, ui), FileResult::Skipped);
        // Status 2 lets the check-in and the reverts get as far as the name; it goes back to 1
        // below because removal refuses a file that is checked out.
        ASSERT_TRUE(table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("Filename"), name), {{QStringLiteral("Status"), 2}}));
        EXPECT_EQ(flows::checkInFile(adm(), name, ui), FileResult::Skipped);
        ui.answer(true);
        EXPECT_FALSE(flows::revertToVersion(adm(), name, 100, ui));
        ui.answer(true);
        EXPECT_EQ(flows::revertFiles(adm(), {name}, ui).skipped, QStringList {name});
        ASSERT_TRUE(table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("Filename"), name), {{QStringLiteral("Status"), 1}}));
        ui.answer(true);
        EXPECT_EQ(flows::removeFiles(adm(), {name}, ui).skipped, QStringList {name});
        // One error from each of the six calls: fetch, check-out, check-in, the two reverts and
        // the removal.
        EXPECT_EQ(ui.texts(Kind::Error), QStringList(6, flows::invalidNameText(name)));
    }
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, FlowBadNames, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
