/*
 * Tests adding the program to the external tools in the Lazarus options file. Each test works in a
 * temporary home directory: it writes an options file there or leaves it out, calls the function
 * and then reads the file back from disk. The call has three outcomes that callers must keep
 * apart: true when an entry was written, false when there is no configuration, and an error when
 * the file cannot be parsed.
 */
#include "tools/IdeToolsEntry.h"

#include "QtPrinters.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orv::test {

namespace {

// A home directory with (optionally) a Lazarus options file.
class LazarusTools : public ::testing::Test
{
protected:
    QString options() const { return tools::lazarusOptionsFile(m_home.path()); }
    // Can be called repeatedly in one test: mkpath accepts an existing directory, and opening with
    // WriteOnly empties the old file. The file is closed on return, so the bytes are on disk
    // before the function under test reads them.
    void writeOptions(const QByteArray &xml)
    {
        ASSERT_TRUE(QDir(m_home.path()).mkpath(QStringLiteral(".lazarus")));
        QFile f(options());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    // Parses the file anew on each call into m_doc, which the tests also use to look at other
    // parts of the document. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    QDomElement externalTools()
    {
        QFile f(options());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(m_doc.setContent(&f));
        return m_doc.documentElement()
            .firstChildElement(QStringLiteral("EnvironmentOptions"))
            .firstChildElement(QStringLiteral("ExternalTools"));
    }
    // A missing child or attribute gives an empty string, so a comparison with the expected text
    // fails instead of crashing.
    static QString value(const QDomElement &tool, const char *name)
    {
        return tool.firstChildElement(QString::fromLatin1(name)).attribute(QStringLiteral("Value"));
    }
    QTemporaryDir m_home;
    QDomDocument m_doc;
    const QString m_program = QStringLiteral("/opt/orvane/bin/orvane");
};

const QByteArray kOptions = R"(<?xml version="1.0" encoding="UTF-8"?>
<CONFIG>
  <EnvironmentOptions>
    <Version Value="110"/>
    %TOOLS%
  </EnvironmentOptions>
</CONFIG>
)";

// QByteArray::replace works in place, hence the copy of the constant.
QByteArray optionsWith(const QByteArray &tools)
{
    return QByteArray(kOptions).replace("%TOOLS%", tools);
}

} // namespace

// A missing configuration is an ordinary answer, not an error, and the directory must not appear
// as a side effect.
TEST_F(LazarusTools, WithoutTheConfigurationNothingIsWritten)
{
    auto added = tools::addToLazarusTools(options(), m_program);
    ASSERT_TRUE(added);
    EXPECT_FALSE(*added);
    EXPECT_FALSE(QDir(m_home.path()).exists(QStringLiteral(".lazarus"))); // never created
}

// The new number is one more than the highest tool element present, whatever Count says. With
// Tool1 and Tool3 and a Count of 2 the entry becomes Tool4, since Tool3 would collide; with Tool1
// alone and a huge Count it becomes Tool2, with no overflow.
TEST_F(LazarusTools, TheEntryFollowsTheToolsAlreadyThere)
{
    const struct
    {
        const char *name;
        QByteArray tools;
        int expectedIndex;
    } cases[] = {
        {"no tools yet", "", 1},
        {"one tool", R"(<ExternalTools Count="1"><Tool1><Format Version="2"/><Title Value="Grep"/></Tool1></ExternalTools>)", 2},
        {"count not a number", R"(<ExternalTools Count="many"><Tool1><Title Value="Grep"/></Tool1></ExternalTools>)", 2},
        {"count missing", R"(<ExternalTools><Tool1><Title Value="Grep"/></Tool1></ExternalTools>)", 2},
        {"count huge", R"(<ExternalTools Count="2147483647"><Tool1><Title Value="Grep"/></Tool1></ExternalTools>)", 2},
        {"count past the int range", R"(<ExternalTools Count="99999999999999999999"/>)", 1},
        {"count negative", R"(<ExternalTools Count="-4"/>)", 1},
        {"numbers with a gap",
         R"(<ExternalTools Count="2"><Tool1><Title Value="Grep"/></Tool1><Tool3><Title Value="Make"/></Tool3></ExternalTools>)", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeOptions(optionsWith(c.tools));
        auto added = tools::addToLazarusTools(options(), m_program);
        ASSERT_TRUE(added) << added.error().text.toStdString();
        EXPECT_TRUE(*added);
        const QDomElement list = externalTools();
        // Count is rewritten to the highest number, not the number of elements: in the case with
        // the gap it is 4 for three tools.
        EXPECT_EQ(list.attribute(QStringLiteral("Count")), QString::number(c.expectedIndex));
        const QString name = QStringLiteral("Tool%1").arg(c.expectedIndex);
        // Exactly one element of that name, so no existing tool shares the number.
        EXPECT_EQ(list.elementsByTagName(name).size(), 1);
        const QDomElement tool = list.firstChildElement(name);
        EXPECT_EQ(value(tool, "Title"), QStringLiteral("&Orvane System"));
        EXPECT_EQ(value(tool, "Filename"), m_program);
        EXPECT_EQ(value(tool, "CmdLineParams"), QStringLiteral("$(EdFile)"));
        EXPECT_EQ(value(tool, "WorkingDirectory"), QStringLiteral("/opt/orvane/bin/"));
        // The rest of the options file is kept.
        EXPECT_EQ(m_doc.documentElement()
                      .firstChildElement(QStringLiteral("EnvironmentOptions"))
                      .firstChildElement(QStringLiteral("Version"))
                      .attribute(QStringLiteral("Value")),
                  QStringLiteral("110"));
        // The user's own tools stay as they were.
        if (c.tools.contains("Grep")) {
            EXPECT_EQ(value(list.firstChildElement(QStringLiteral("Tool1")), "Title"), QStringLiteral("Grep"));
        }
        if (c.tools.contains("Make")) {
            EXPECT_EQ(value(list.firstChildElement(QStringLiteral("Tool3")), "Title"), QStringLiteral("Make"));
        }
    }
}

// No search is made for an earlier entry of the same program, so the second call appends Tool2.
TEST_F(LazarusTools, AddingTwiceGivesTwoEntries)
{
    writeOptions(optionsWith(""));
    ASSERT_TRUE(tools::addToLazarusTools(options(), m_program));
    ASSERT_TRUE(tools::addToLazarusTools(options(), m_program));
    const QDomElement list = externalTools();
    EXPECT_EQ(list.attribute(QStringLiteral("Count")), QStringLiteral("2"));
    EXPECT_EQ(value(list.firstChildElement(QStringLiteral("Tool2")), "Title"), QStringLiteral("&Orvane System"));
}

// The elements are never closed, so parsing fails. The bytes are compared afterwards because a
// half-readable file may still hold settings the user wants.
TEST_F(LazarusTools, AnUnreadableFileIsRefusedAndLeftAlone)
{
    const QByteArray broken = "<CONFIG><EnvironmentOptions>";
    writeOptions(broken);
    auto added = tools::addToLazarusTools(options(), m_program);
    ASSERT_FALSE(added);
    QFile f(options());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), broken);
}

} // namespace orv::test
