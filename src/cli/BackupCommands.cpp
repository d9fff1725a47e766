/*
 * Runs the backup command and adds it to the command list. Arguments are checked before logon, so
 * a mistyped option fails without a password being asked for. After logon one job passes through
 * three calls: prepareBackup yields it, writeBackupArchive writes it out, and finishBackup is
 * given the outcome.
 */
#include "CliContext.h"

#include "tools/Backup.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace orv::cli {

namespace {

int backup(Context &c)
{
    const QString usageText = QStringLiteral("usage: orvane-cli backup [--to DIR] [--level 0|1|3|6|9] [--json]");
    auto a = Args::parse(c.args, {QStringLiteral("--to"), QStringLiteral("--level")}, {});
    if (!a)
        return c.usage(a.error().text + QLatin1Char('\n') + usageText);
    if (!a->positional.isEmpty())
        return c.usage(usageText);
    // Stays empty when the option is absent, so prepareBackup can tell "not given" from level 0.
    std::optional<int> level;
    if (a->has(QStringLiteral("--level"))) {
        bool ok = false;
        level = a->value(QStringLiteral("--level")).toInt(&ok);
        // toInt gives 0 for text that is no number, and 0 is an allowed level, so ok has to be
        // tested too: "--level abc" would otherwise pass as level 0.
        if (!ok || !tools::isBackupLevel(*level))
            return c.usage(QStringLiteral("The level must be one of 0, 1, 3, 6 and 9.\n") + usageText);
    }
    std::optional<QString> destination;
    if (a->has(QStringLiteral("--to")))
        destination = a->value(QStringLiteral("--to"));
    if (int rc = c.logOn())
        return rc;

    JsonAwareInteraction ui(c);
    auto job = tools::prepareBackup(*c.session, ui, destination, level);
    if (!job)
        return ExitRefused;
    tools::BackupWatch watch;
    // With --json no callback is set, so no counter is drawn during the write.
    if (!c.json)
        watch.progress = [&](int percent, const QString &) { c.ui.progress(percent, 100); };
    const auto written = tools::writeBackupArchive(*job, watch);
    // Comes before the failure check, so that finishBackup is told of a failed write as well as a
    // good one.
    tools::finishBackup(*c.session, ui, written);
    if (!written)
        return ExitRefused;
    if (c.json)
        c.print(QString::fromUtf8(QJsonDocument(QJsonObject {{QStringLiteral("files"), written->files},
                                                             {QStringLiteral("archive"), written->archivePath},
                                                             {QStringLiteral("size"), written->size},
                                                             {QStringLiteral("skipped"), QJsonArray::fromStringList(written->skipped)}})
                                      .toJson(QJsonDocument::Compact)));
    return ExitOk;
}

} // namespace

void addBackupCommands(QList<Command> &commands)
{
    commands << Command {QStringLiteral("backup"), QStringLiteral("backup [--to DIR] [--level 0|1|3|6|9]  zip the private directory"),
                         backup,
                         QStringLiteral("--to DIR  the folder the archive is written to (default: the user's backup destination)\n"
                                        "--level 0|1|3|6|9  the compression level (default: the user's setting)")};
}

} // namespace orv::cli
