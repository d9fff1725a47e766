#include "../flows/FlowFixture.h"

#include "archive/MasterCopy.h"
#include "tools/Verify.h"

#include <functional>

namespace orv::test {
namespace {

class Verify : public FlowTest
{
protected:
    tools::VerifyReport verify(bool repair)
    {
        auto r = tools::verifyData(*m_session, std::nullopt, repair);
        EXPECT_TRUE(r) << (r ? std::string() : r.error().text.toStdString());
        return r ? *r : tools::VerifyReport{};
    }
    QString lostAndFound(const QString &name) { return QDir(tools::lostAndFoundDir(dir(QStringLiteral("master")))).filePath(name); }
};

TEST_P(Verify, FindsEachFaultAndRepairMendsOrSetsItAside)
{
    struct Case
    {
        const char *name;
        std::function<void()> inject;
        const char *line; // the fault's line
        bool mended;      // by repair
    };
    const Case cases[] = {
        {"file no row names", [this] { write(this->masterPath(QStringLiteral("stray.c")), "x"); },
         "Project 'Demo': 'stray.c' in the master directory is a file no row names.", true},
        {"archived file without its version row", [this] { write(this->masterPath(QStringLiteral("00000099.orv")), "x"); },
         "Project 'Demo': '00000099.orv' in the master directory is a file no row names.", true},
        {"leftover of a transfer", [this] { write(this->masterPath(QStringLiteral(".a.c.Xy12.tmp")), "half"); },
         "Project 'Demo': '.a.c.Xy12.tmp' in the master directory is a leftover of an interrupted transfer.", true},
        {"link", [this] { ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), this->masterPath(QStringLiteral("lnk.c")))); },
         "Project 'Demo': 'lnk.c' in the master directory is a link.", true},
        {"staged copy of the stored version",
         [this] {
             const QString master = this->masterPath(QStringLiteral("a.c"));
             ASSERT_TRUE(QFile::rename(master, archive::stagedPath(master, this->fileRow(QStringLiteral("a.c")).VerNo)));
         },
         "Project 'Demo': 'a.c' has a half-finished staged copy.", true},
        {"stale logon flag",
         [this] {
             db::UserRow cd;
             cd.UserInits = QStringLiteral("CD");
             cd.Fullname = QStringLiteral("Carl Dee");
             cd.LoggedOn = true;
             ASSERT_TRUE(this->table<db::UserRow>().insert(cd));
         },
         "User 'CD' is marked logged on but has no running copy.", true},
        {"missing master copy", [this] { ASSERT_TRUE(QFile::remove(this->masterPath(QStringLiteral("a.c")))); },
         "Project 'Demo': 'a.c' has no master copy.", false},
        {"size disagrees with the row",
         [this] { ASSERT_TRUE(this->table<db::FileRow>().updateWhere({}, {{QStringLiteral("Filesize"), QStringLiteral("999")}})); },
         "Project 'Demo': the master copy of 'a.c' holds 7 bytes, its row says 999.", false},
        {"not in stored form", [this] { write(this->masterPath(QStringLiteral("a.c")), "x"); },
         "Project 'Demo': the master copy of 'a.c' is not in stored form.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project for each case.
        ASSERT_TRUE(table<db::FileRow>().remove({}));
        ASSERT_TRUE(table<db::UserRow>().remove(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("CD"))));
        QDir(dir(QStringLiteral("master"))).removeRecursively();
        QDir(tools::lostAndFoundDir(dir(QStringLiteral("master")))).removeRecursively();
        addFile(QStringLiteral("a.c"), "int a;\n");
        ASSERT_TRUE(verify(false).clean()) << verify(false).faults.join(QLatin1Char('|')).toStdString();
        clearEvents();

        c.inject();
        const QString line = QString::fromLatin1(c.line);
        EXPECT_EQ(verify(false).faults, QStringList{line});
        const tools::VerifyReport repaired = verify(true);
        EXPECT_EQ(repaired.faults, QStringList{line});
        EXPECT_EQ(repaired.allMended(), c.mended);
        EXPECT_EQ(verify(false).clean(), c.mended);
    }
}

TEST_P(Verify, RepairMovesStrayFilesAsideAndNamesEach)
{
    addFile(QStringLiteral("a.c"), "int a;\n");
    write(masterPath(QStringLiteral("stray.c")), "keep me");
    clearEvents();
    EXPECT_TRUE(verify(true).allMended());
    EXPECT_FALSE(QFileInfo::exists(masterPath(QStringLiteral("stray.c"))));
    EXPECT_EQ(read(lostAndFound(QStringLiteral("stray.c"))), QByteArray("keep me"));
    ASSERT_EQ(events().size(), 1);
    EXPECT_TRUE(events().first().startsWith(QStringLiteral("Verify moved 'stray.c' of project 'Demo'")));

    // A second stray of the same name does not replace the first.
    write(masterPath(QStringLiteral("stray.c")), "and me");
    EXPECT_TRUE(verify(true).allMended());
    EXPECT_EQ(read(lostAndFound(QStringLiteral("stray.c"))), QByteArray("keep me"));
    EXPECT_EQ(entries(tools::lostAndFoundDir(dir(QStringLiteral("master")))).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, Verify, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
