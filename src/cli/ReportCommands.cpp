#include "CliContext.h"

#include "Reports.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace orv::cli {

namespace {

QString reportUsage()
{
    return QStringLiteral("usage: orvane-cli report users|projects|events --pdf FILE [--project NAME] [--json]");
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
                                                     {QStringLiteral("events"), report::ReportKind::Events}};
    if (!kinds.contains(which) || !a->has(QStringLiteral("--pdf"))
        || (a->has(QStringLiteral("--project")) && which != QLatin1String("events")))
        return c.usage(reportUsage());
    report::ReportOptions options;
    if (a->has(QStringLiteral("--project"))) {
        options.project = eventProjectCode(c, a->value(QStringLiteral("--project")), rc);
        if (!options.project)
            return rc;
    }
    const QString path = QDir::current().absoluteFilePath(a->value(QStringLiteral("--pdf")));
    auto pages = report::writeReportPdf(kinds.value(which), c.session->db(), path, options);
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
    commands << Command {QStringLiteral("report"), QStringLiteral("report users|projects|events --pdf FILE  write a printed report as PDF"),
                         reportCommand,
                         QStringLiteral("--pdf FILE  the PDF file to write\n--project NAME  the event report of this project only")};
}

} // namespace orv::cli
