/*
 * Writes one of four printed reports to a PDF file from the command line. The command parses its
 * arguments and logs on, settles which report and which project are meant, passes both to the
 * report writer and prints the page count as text or JSON. The session and the JSON switch come
 * from the shared context, and a failure at any step ends the command at once.
 */
#include "CliContext.h"

#include "Reports.h"
#include "tools/Backup.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace orv::cli {

namespace {

QString reportUsage()
{
    return QStringLiteral("usage: orvane-cli report users|projects|events|project --pdf FILE [--project NAME] [--json]");
}

int reportCommand(Context &c)
{
    int rc = ExitOk;
    auto a = c.parseAndLogOn(c.args, {QStringLiteral("--pdf"), QStringLiteral("--project")}, {}, 1, reportUsage(), rc);
    if (!a)
        return rc;
    const QString which = a->positional.first();
    const QMap<QString, report::ReportKind> kinds = {{QStringLiteral("users"), report::ReportKind::Users},
                                                     {QStringLiteral("projects"), report::ReportKind::Projects},
                                                     {QStringLiteral("events"), report::ReportKind::Events},
                                                     {QStringLiteral("project"), report::ReportKind::ProjectDetail}};
    // An unknown name falls back to Users only so that kind has a value; the contains test below
    // turns such a name away before any report is written.
    const auto kind = kinds.value(which, report::ReportKind::Users);
    const bool ofProject = kind == report::ReportKind::Events || kind == report::ReportKind::ProjectDetail;
    // Only events and project accept --project, so 'users --pdf u.pdf --project X' ends in the
    // usage text.
    if (!kinds.contains(which) || !a->has(QStringLiteral("--pdf")) || (a->has(QStringLiteral("--project")) && !ofProject))
        return c.usage(reportUsage());
    report::ReportOptions options;
    if (a->has(QStringLiteral("--project"))) {
        options.project = eventProjectCode(c, a->value(QStringLiteral("--project")), rc);
        if (!options.project)
            return rc;
    } else if (kind == report::ReportKind::ProjectDetail) { // the active project
        // Two outcomes are kept apart: the look-up itself failing, and a user who has no active
        // project.
        auto active = c.session->activeRow();
        if (!active)
            return c.refuse(active.error().text);
        if (!*active)
            return c.refuse(tools::noActiveProjectText());
        options.project = (*active)->Code;
    }
    // A relative name is taken from the working directory, and the JSON output then shows the full
    // path.
    const QString path = QDir::current().absoluteFilePath(a->value(QStringLiteral("--pdf")));
    auto pages = report::writeReportPdf(kind, c.session->db(), path, options);
    if (!pages)
        return c.refuse(pages.error().text);
    if (c.json)
        c.print(QString::fromUtf8(
            QJsonDocument(QJsonObject {{QStringLiteral("file"), path}, {QStringLiteral("pages"), *pages}}).toJson(QJsonDocument::Compact)));
    else
        c.print(QStringLiteral("Pages: %1").arg(*pages));
    return ExitOk;
}

} // namespace

void addReportCommands(QList<Command> &commands)
{
    commands << Command {QStringLiteral("report"),
                         QStringLiteral("report users|projects|events|project --pdf FILE  write a printed report as PDF"), reportCommand,
                         QStringLiteral("--pdf FILE  the PDF file to write\n--project NAME  the event report of this project only; the "
                                        "project of the detail report (else the active one)")};
}

} // namespace orv::cli
