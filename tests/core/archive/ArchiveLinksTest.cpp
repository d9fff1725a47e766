/*
 * Checks that the archive's file routines do not follow symbolic links. One table holds a call for
 * each routine under test, and a single loop sets up a target file with a link to it, runs the
 * call, and then compares the target's contents, mode and modification time with what they were. A
 * second test covers how a link is recognised and which error opening one gives.
 */
#include "ArchiveTestFiles.h"

#include "ScriptedInteraction.h"
#include "archive/Attributes.h"
#include "archive/CommentHeader.h"
#include "archive/MasterCopy.h"
#include "archive/Transfer.h"
#include "archive/VersionStamp.h"

#include <QTemporaryDir>

#include <cerrno>
#include <functional>

namespace orv::archive {
namespace {

using namespace test;

// Every routine that opens, replaces or changes a file refuses a symbolic link in its place, and
// the file the link leads to stays exactly as it was.
TEST(ArchiveLinks, NoRoutineWorksThroughALink)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    writeFile(plain, "plain\n");
    SilentInteraction quiet;
    struct Case
    {
        const char *name;
        // Brings the routines' different results down to one bool. The calls capture the paths by
        // reference and run later, inside the loop, when the link exists.
        std::function<bool()> run; // true when the routine went through
    };
    const Case cases[] = {
        {"upload onto it", [&] { return bool(uploadFile(plain, link, false, quiet, {})); }},
        {"download onto it", [&] { return bool(transferFile(plain, link, false, TagMode::None)); }},
        {"download from it", [&] { return bool(downloadFile(link, plain, quiet, {})); }},
        {"make it writable", [&] { return bool(makeArchive(link)); }},
        {"make it read-only", [&] { return bool(makeReadOnly(link)); }},
        {"touch it", [&] { return bool(touchFile(link, quiet)); }},
        {"set its stamp", [&] { return bool(setVersion(link, toStamp(QDateTime::currentDateTime()), quiet)); }},
        {"read its stamp", [&] { return getVersion(link) != NoStamp; }},
        {"write a header into it",
         [&] {
             auto added = addComments(link, CommentHeader {QStringLiteral("{"), QStringLiteral("}"), true, 100, QStringLiteral("AB"), {}},
                                      quiet, {});
             // A valid result is not enough here, since addComments() also succeeds with 0 when it
             // leaves a file alone.
             return added && *added > 0;
         }},
        {"keep it under an archived name", [&] { return bool(linkStoredFile(link, dir.filePath(QStringLiteral("00000001.orv")))); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target); // read-only from the last round
        writeFile(target, "Q204 someone else's\n");
        setMode(target, 0440);
        // Taken after the contents and mode are set, so that a later difference can only come from
        // the routine under test.
        const struct stat before = [&] {
            struct stat st
            {
            };
            ::stat(QFile::encodeName(target).constData(), &st);
            return st;
        }();
        // QFile::link() does not replace an existing name, so the link from the previous round has
        // to go first. Removing it does not touch the target.
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(target, link));

        EXPECT_FALSE(c.run());
        EXPECT_EQ(readFile(target), QByteArray("Q204 someone else's\n"));
        EXPECT_EQ(modeOf(target), mode_t(0440));
        struct stat after
        {
        };
        ::stat(QFile::encodeName(target).constData(), &after);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        // The nanoseconds matter: a round takes far less than a second, so a rewrite could leave
        // tv_sec unchanged.
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        // Catches a routine that spares the target but replaces the link itself with a regular
        // file.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("00000001.orv"))));
        EXPECT_EQ(readFile(plain), QByteArray("plain\n"));
    }
}

TEST(ArchiveLinks, ALinkIsNamedAsSuch)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    // The link's target does not exist, so the link must be recognised by itself. Following it
    // would give ENOENT instead of the ELOOP expected below.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("anything")), link));
    EXPECT_TRUE(isSymLink(link));
    EXPECT_FALSE(isSymLink(dir.path() + QStringLiteral("/missing")));
    const auto opened = FileHandle::open(link, FileHandle::Access::Read);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, ELOOP);
    EXPECT_EQ(opened.error().text, symLinkError(link).text);
}

} // namespace
} // namespace orv::archive
