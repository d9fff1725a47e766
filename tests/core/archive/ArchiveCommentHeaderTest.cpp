/*
 * Tests how a one-line version comment is put at the front of a source file: which file names
 * qualify for it, how the line is worded and how it gets into the file. The first two are checked
 * as plain functions over tables of cases, the third on real files in a temporary directory. The
 * fixture's add() hands addComments() that directory's file, a scripted user interface that
 * records message boxes, and a recorder for logged events. The tests look at the returned byte
 * count as well as at the file, because a suppressed header still counts as success and returns 0.
 */
#include "ArchiveTestFiles.h"

#include "ScriptedInteraction.h"
#include "archive/CommentHeader.h"
#include "archive/VersionStamp.h"

#include <QTemporaryDir>

namespace orv::archive {
namespace {

using namespace test;

// The 59 seconds show that the time is cut to the minute and not rounded up: the expected lines
// say 14:05.
const QDateTime Feb3 = QDateTime(QDate(1999, 2, 3), QTime(14, 5, 59));

// verNo counts hundredths, so 100 is printed as 1.00 and 1005 as 10.05.
CommentHeader header(bool created, int verNo, QString start = QStringLiteral("{"), QString end = QStringLiteral("}"))
{
    return CommentHeader {std::move(start), std::move(end), created, verNo, QStringLiteral("AB"), Feb3};
}

TEST(ArchiveCommentRule, OnlyTheFirstTwoFiltersQualifyAFileByItsExtension)
{
    db::ProjectRow project;
    project.Comments = true;
    project.Filter1 = QStringLiteral("*.pas");
    project.Filter2 = QStringLiteral("*.dpr");
    project.Filter3 = QStringLiteral("*.inc");
    struct Case
    {
        const char *name;
        QString fileName;
        bool qualifies;
    } const cases[] = {
        {"first filter", QStringLiteral("Unit1.pas"), true},
        {"second filter", QStringLiteral("Project1.dpr"), true},
        {"upper-case extension", QStringLiteral("UNIT1.PAS"), true},
        {"third filter", QStringLiteral("defs.inc"), false},
        {"last extension counts", QStringLiteral("Unit1.pas.bak"), false},
        {"no extension", QStringLiteral("pas"), false},
        {"non-ASCII letter not lowered", QStringLiteral("a.p\u00C4s"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qualifiesForComments(project, c.fileName), c.qualifies);
    }

    // A catch-all filter does not qualify the file: the extension has to equal the filter's own,
    // with no wildcard matching.
    project.Filter1 = QStringLiteral("*.*");
    EXPECT_FALSE(qualifiesForComments(project, QStringLiteral("Unit1.pas")));
    // Filter1 goes back to a matching value first, so that only the Comments switch can cause the
    // refusal below.
    project.Filter1 = QStringLiteral("*.pas");
    project.Comments = false;
    EXPECT_FALSE(qualifiesForComments(project, QStringLiteral("Unit1.pas")));
}

TEST(ArchiveCommentLine, FormatsTemplateVersionAndLocaleSeparators)
{
    // The locale decides both the date form and the decimal sign: version 100 gives v1.00 here but
    // v1,00 in the German case.
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    struct Case
    {
        const char *name;
        CommentHeader header;
        QLocale locale;
        QByteArray line;
    } const cases[] = {
        {"created", header(true, 100), uk, "{Unit1.pas v1.00. Created by AB. 03/02/1999 14:05}\r\n"},
        {"modified", header(false, 1005), uk, "{Unit1.pas v10.05. Modified by AB. 03/02/1999 14:05}\r\n"},
        {"one decimal pads", header(false, 150), uk, "{Unit1.pas v1.50. Modified by AB. 03/02/1999 14:05}\r\n"},
        {"no comment marks", header(true, 100, QString(), QString()), uk, "Unit1.pas v1.00. Created by AB. 03/02/1999 14:05\r\n"},
        {"marks as given", header(true, 100, QStringLiteral("(* "), QStringLiteral(" *)")), uk,
         "(* Unit1.pas v1.00. Created by AB. 03/02/1999 14:05 *)\r\n"},
        {"German separators", header(true, 100), QLocale(QLocale::German, QLocale::Germany),
         "{Unit1.pas v1,00. Created by AB. 03.02.1999 14:05}\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commentLine(c.header, QStringLiteral("Unit1.pas"), c.locale), c.line);
    }
}

class ArchiveAddComments : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    // Fixes the UK locale so that the expected text does not depend on the machine's settings. The
    // result holds the number of bytes put in front of the file, or an error.
    Result<qint64> add(const QString &name, const CommentHeader &h = header(true, 100))
    {
        return addComments(path(name), h, ui, log.sink(), QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    QTemporaryDir dir;
    ScriptedInteraction ui;
    EventRecorder log;
};

TEST_F(ArchiveAddComments, HeaderGoesInFrontAndTheResultIsItsLength)
{
    const QByteArray line = "{u.pas v1.00. Created by AB. 03/02/1999 14:05}\r\n";
    // 3145735 bytes, an odd number, so copying in blocks of an even size has to end with a partly
    // filled block.
    const QByteArray big = QByteArray(3 * 1024 * 1024 + 7, 'x');
    for (const QByteArray &body : {QByteArray(), QByteArray("unit u;\r\nend.\r\n"), big}) {
        SCOPED_TRACE(body.size());
        // The recorder lives as long as the test, so without this the second round would also see
        // the first round's event.
        log.events.clear();
        writeFile(path(QStringLiteral("u.pas")), body);
        // The header must get into a read-only file too. Afterwards the owner can write again
        // (0644), which also lets the next round's writeFile() open the file.
        setMode(path(QStringLiteral("u.pas")), 0444);

        const auto added = add(QStringLiteral("u.pas"));
        ASSERT_TRUE(added);
        EXPECT_EQ(*added, line.size());
        const QByteArray after = readFile(path(QStringLiteral("u.pas")));
        EXPECT_EQ(after.size(), body.size() + *added);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
        EXPECT_TRUE(after == line + body);
        EXPECT_EQ(modeOf(path(QStringLiteral("u.pas"))), mode_t(0644));
        EXPECT_EQ(entriesOf(dir.path()), QStringList {QStringLiteral("u.pas")});
        EXPECT_EQ(log.events, (QList<QPair<QString, bool>> {{QStringLiteral("Appended comments to file 'u.pas'."), false}}));
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST_F(ArchiveAddComments, NewestHeaderComesFirst)
{
    writeFile(path(QStringLiteral("u.pas")), "body\r\n");
    ASSERT_TRUE(add(QStringLiteral("u.pas"), header(true, 100)));
    ASSERT_TRUE(add(QStringLiteral("u.pas"), header(false, 101)));
    EXPECT_EQ(readFile(path(QStringLiteral("u.pas"))),
              QByteArray("{u.pas v1.01. Modified by AB. 03/02/1999 14:05}\r\n"
                         "{u.pas v1.00. Created by AB. 03/02/1999 14:05}\r\n"
                         "body\r\n"));
}

TEST_F(ArchiveAddComments, BinaryFileIsWarnedAboutAndLeftUntouched)
{
    writeFile(path(QStringLiteral("tab.pas")), "begin\tend;");
    // A date long past makes any rewrite visible, because writing to the file would move its stamp
    // to the present.
    const qint32 stamp = toStamp(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    ASSERT_TRUE(setVersion(path(QStringLiteral("tab.pas")), stamp, ui));

    const auto added = add(QStringLiteral("tab.pas"));
    ASSERT_TRUE(added);
    // Suppression is not an error: the result is valid and holds 0, so callers must look at the
    // count to know whether a header was written.
    EXPECT_EQ(*added, 0);
    EXPECT_EQ(readFile(path(QStringLiteral("tab.pas"))), QByteArray("begin\tend;"));
    EXPECT_EQ(getVersion(path(QStringLiteral("tab.pas"))), stamp);
    EXPECT_EQ(ui.texts(ScriptedInteraction::Kind::Warn),
              QStringList {QStringLiteral("'%1'\nappears to be a binary file.\n\n"
                                          "Automatic file comments have been\nsuppressed for this file.")
                               .arg(path(QStringLiteral("tab.pas")))});
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(ArchiveAddComments, UnopenableFileIsReported)
{
    EXPECT_FALSE(add(QStringLiteral("missing.pas")));
    EXPECT_EQ(ui.boxes(),
              QStringList {QStringLiteral("Add Comments() failed.\n\n>> unable to open input\n"
                                          "   file/create temp file.")});
    EXPECT_TRUE(log.events.isEmpty());
    // The failed call must leave nothing behind, neither the file it was asked for nor a temporary
    // one.
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty());
}

} // namespace
} // namespace orv::archive
