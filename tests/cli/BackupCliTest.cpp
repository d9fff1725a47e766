/*
 * Runs the backup command of the command-line program and judges it by its exit code, its output
 * and the archive left on disk. The tests cover a good run, refused runs and a run killed half
 * way. Each starts by asking stopped() and returns early if it is true, then builds its own source
 * files and destination, so no test relies on another. The system's unzip tool checks the archives
 * independently of the code that wrote them.
 */
#include "FlowCliFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <memory>

using namespace orv;
using namespace orv::test;

namespace {

class BackupCli : public FlowCliTest
{
};

TEST_P(BackupCli, BackupWritesTheArchiveAndReportsIt)
{
    if (stopped())
        return;
    const QString adm = QStringLiteral("ADM");
    write(priv(adm, QStringLiteral("main.c")), "int main() {}\n");
    QDir().mkpath(priv(adm, QStringLiteral("sub")));
    // Both files are called main.c, so a count of 2 shows that subfolders are walked and that
    // equal names in different folders do not replace each other.
    write(priv(adm, QStringLiteral("sub/main.c")), "int sub;\n");
    const QString dest = dir(QStringLiteral("backups"));
    const QString archive = QDir(dest).filePath(QStringLiteral("Shop.zip"));

    CliResult r = run(adm, {QStringLiteral("backup"), QStringLiteral("--to"), dest, QStringLiteral("--level"), QStringLiteral("0")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The size is read from disk after the run, so the reported figure must match the finished
    // file.
    EXPECT_EQ(
        r.out,
        QStringLiteral("Successfully zipped up 2 file(s) ...\n\nFilename: '%1' (%2 bytes).\n").arg(archive).arg(QFileInfo(archive).size()));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(unzip.exitCode(), 0);

    // This second run writes to the same archive path without a level. The count must still be 2,
    // not 4, so the new archive replaces the old one instead of adding to it.
    r = run(adm, {QStringLiteral("--json"), QStringLiteral("backup"), QStringLiteral("--to"), dest});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("files")).toInt(), 2);
    EXPECT_EQ(o.value(QStringLiteral("archive")).toString(), archive);
    EXPECT_EQ(o.value(QStringLiteral("size")).toInteger(), QFileInfo(archive).size());
}

TEST_P(BackupCli, BackupRefusalsAndUsageErrors)
{
    if (stopped())
        return;
    const QString adm = QStringLiteral("ADM");
    const QString missing = QDir(dir(QStringLiteral("x"))).filePath(QStringLiteral("missing"));
    // CD is created here and given no active project, which the last case below depends on.
    ASSERT_EQ(
        run(adm,
            {QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("CD"), QStringLiteral("--name"), QStringLiteral("Carl Dee")})
            .exitCode,
        0);
    // Exit code 2 marks a command that was typed wrongly, 1 a well-formed command that could not
    // be carried out.
    const QList<RefusedRun> cases = {
        {"level not offered",
         adm,
         {QStringLiteral("backup"), QStringLiteral("--level"), QStringLiteral("5")},
         2,
         QStringLiteral("The level must be one of 0, 1, 3, 6 and 9.")},
        {"level not a number",
         adm,
         {QStringLiteral("backup"), QStringLiteral("--level"), QStringLiteral("max")},
         2,
         QStringLiteral("The level must be one of 0, 1, 3, 6 and 9.")},
        {"stray argument", adm, {QStringLiteral("backup"), QStringLiteral("now")}, 2, QStringLiteral("usage: orvane-cli backup")},
        {"missing destination",
         adm,
         {QStringLiteral("backup"), QStringLiteral("--to"), missing},
         1,
         QStringLiteral("Serious error with ZIP process.\n\n")},
        {"no active project",
         QStringLiteral("CD"),
         {QStringLiteral("backup"), QStringLiteral("--to"), dir(QStringLiteral("b"))},
         1,
         QStringLiteral("You have not specified an\nactive project.")},
    };
    expectRefused(cases);
    // The refused backup must not have created the folder it was told to write to.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A backup killed while it writes leaves the previous archive exactly as it was.
TEST_P(BackupCli, AKilledBackupLeavesThePreviousArchiveWhole)
{
    if (stopped())
        return;
    const QString adm = QStringLiteral("ADM");
    const QString dest = dir(QStringLiteral("backups"));
    const QString archive = QDir(dest).filePath(QStringLiteral("Shop.zip"));
    write(priv(adm, QStringLiteral("main.c")), "int main() {}\n");
    ASSERT_EQ(run(adm, {QStringLiteral("backup"), QStringLiteral("--to"), dest}).exitCode, 0);
    // Kept in memory as the reference for the byte-by-byte comparison after the kill.
    const QByteArray before = read(archive);

    // Text that keeps the highest level busy for a while.
    const QList<QByteArray> words {"begin", "end;", "procedure", "Result", ":=", "if", "then", "Sender", "TObject", "inherited"};
    // A fixed seed gives the same text on every run. The first step makes seed 3548745448; shifted
    // by 16 that is 54149, whose remainder by 10 picks "inherited", and shifted by 20 it is 3384,
    // so the text begins "inherited3384 ".
    quint32 seed = 11;
    for (int f = 0; f < 24; ++f) {
        QByteArray bulk;
        // Each file stops just past 2 MiB, so the 24 files give at least 48 MiB to compress.
        while (bulk.size() < (2 << 20)) {
            seed = seed * 1103515245 + 12345;
            bulk += words[(seed >> 16) % words.size()] + QByteArray::number(seed >> 20) + ' ';
        }
        write(priv(adm, QStringLiteral("bulk%1.txt").arg(f)), bulk);
    }
    const std::unique_ptr<QProcess> backup(
        m_cli->start({QStringLiteral("backup"), QStringLiteral("--to"), dest, QStringLiteral("--level"), QStringLiteral("9")}, adm));
    // Killed once part of the new archive is on disk beside the old one.
    const auto partWritten = [&] {
        // Hidden files are listed too, so a partial archive is noticed even if its name starts
        // with a dot.
        const QFileInfoList files = QDir(dest).entryInfoList(QDir::Files | QDir::Hidden);
        return std::any_of(files.begin(), files.end(),
                           [](const QFileInfo &f) { return f.fileName() != QStringLiteral("Shop.zip") && f.size() > 0; });
    };
    QElapsedTimer waited;
    waited.start();
    while (!partWritten() && backup->state() != QProcess::NotRunning && waited.elapsed() < 120000)
        QThread::msleep(5);
    // The loop can also end without a partial file, and a kill would then prove nothing, so the
    // condition is asked again.
    ASSERT_TRUE(partWritten()) << "the backup ended before it could be killed";
    backup->kill();
    // Waiting for the process to be gone ensures that nothing is still writing when the archive is
    // read.
    backup->waitForFinished();

    EXPECT_EQ(read(archive), before);
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
    ASSERT_TRUE(unzip.waitForFinished());
    EXPECT_EQ(unzip.exitCode(), 0);
}

// Runs every test of the suite once for each entry of backends(), with backendName naming the
// instances.
INSTANTIATE_TEST_SUITE_P(Backends, BackupCli, ::testing::ValuesIn(backends()), backendName);

} // namespace
