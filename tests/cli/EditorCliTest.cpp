/*
 * Checks the two commands that turn a form file from binary to text and back. The first test
 * converts a sample to text, feeds that text to the reverse command and expects the original bytes
 * again; the second gives damaged, missing and wrong input and checks the exit code and message.
 * Samples are only read, and what the tests write goes to the temporary directory.
 */
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv::test;

namespace {

// A file that cannot be opened gives a marker instead of empty bytes, so a failed comparison shows
// that it was missing and not merely empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The file is closed when f goes out of scope, so the bytes are there for the command that runs
// next.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The form commands need no database: the location behind them does not exist.
class EditorCliTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    CliRunner m_cli {QDir(m_dir.path()).filePath(QStringLiteral("no such data"))};
    QString file(const char *name) const { return QDir(m_dir.path()).filePath(QString::fromLatin1(name)); }
    static QString sample(const char *name) { return QStringLiteral(ORVANE_TEST_DATA "/dfm/") + QString::fromLatin1(name); }
};

TEST_F(EditorCliTest, FormTextThenFormBinaryGivesTheFileBack)
{
    const CliResult text = m_cli.run({QStringLiteral("form-text"), sample("jcl_ModulesDump.bin.dfm")});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    QByteArray stored = readAll(sample("jcl_ModulesDump.txt.dfm"));
    // The command writes bare line feeds, so the stored text is brought to the same line ends
    // before the comparison.
    stored.replace("\r\n", "\n");
    EXPECT_EQ(text.out.toUtf8(), stored);

    writeAll(file("form.txt"), text.out.toUtf8());
    const CliResult bin = m_cli.run({QStringLiteral("form-binary"), file("form.txt"), file("form.dfm"), QStringLiteral("--json")});
    ASSERT_EQ(bin.exitCode, 0) << bin.err.toStdString();
    EXPECT_EQ(readAll(file("form.dfm")), readAll(sample("jcl_ModulesDump.bin.dfm")));
    const QJsonObject o = QJsonDocument::fromJson(bin.out.toUtf8()).object();
    // A missing key would give 0, which does not match the size of the file just written.
    EXPECT_EQ(o.value(QStringLiteral("size")).toInt(), readAll(file("form.dfm")).size());

    const CliResult json = m_cli.run({QStringLiteral("form-text"), sample("cnpack_ToParse.bin.dfm"), QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0);
    EXPECT_TRUE(QJsonDocument::fromJson(json.out.toUtf8())
                    .object()
                    .value(QStringLiteral("text"))
                    .toString()
                    .startsWith(QStringLiteral("object Form1: TForm1\n")));
}

TEST_F(EditorCliTest, RefusalsAndMistakes)
{
    writeAll(file("out.dfm"), "old");
    writeAll(file("bad.txt"), "object A: TA\n  Left 1\nend\n");
    // Exit code 1 means that the work itself failed, 2 that an argument was missing. The last case
    // shows that arguments are checked first: bad.txt has a syntax error, yet the answer is the
    // usage text.
    const struct
    {
        const char *name;
        QStringList args;
        int exitCode;
        const char *err;
    } cases[] = {
        {"damaged binary", {QStringLiteral("form-text"), sample("jvcl_JvFormParser_damaged.bin.dfm")}, 1, "Unable to decode object."},
        {"text file given to form-text", {QStringLiteral("form-text"), sample("cnpack_ToParse.txt.dfm")}, 1, "Unable to decode object."},
        {"missing file", {QStringLiteral("form-text"), file("missing.dfm")}, 1, "Cannot read"},
        {"syntax error",
         {QStringLiteral("form-binary"), file("bad.txt"), file("out.dfm")},
         1,
         "Syntax error encountered while\ncompiling form.\nLine 2:"},
        {"no file", {QStringLiteral("form-text")}, 2, "usage:"},
        {"no output", {QStringLiteral("form-binary"), file("bad.txt")}, 2, "usage:"},
    };
    for (const auto &c : cases) {
        const CliResult r = m_cli.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << c.name << ": " << r.err.toStdString();
    }
    EXPECT_EQ(readAll(file("out.dfm")), QByteArray("old")) << "a syntax error leaves the output untouched";
}

} // namespace
