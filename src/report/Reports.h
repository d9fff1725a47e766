#pragma once

#include "Result.h"

#include <QDateTime>
#include <optional>

class QPagedPaintDevice;

namespace orv::db {
class Database;
}

namespace orv::report {

enum class ReportKind { Users, Projects, Events, ProjectDetail };

struct ReportOptions
{
    QString title; // the title printed; empty: the report's own
    std::optional<qint32> project; // the event report of one project only; the project of a detail report
    QDateTime printedAt = QDateTime::currentDateTime();
};

// The title a report is previewed under: "System User List", "Global Project List", "System Event Report",
// "Active Project Detail Report".
QString previewTitle(ReportKind kind);

// Reads the report's rows and paints every page on device; returns the number of pages.
Result<int> paintReport(ReportKind kind, db::Database &db, QPagedPaintDevice &device, const ReportOptions &options = {});

// Writes the report as a PDF file: written beside the target and renamed over it, so a failure
// leaves no partial file. Returns the number of pages.
Result<int> writeReportPdf(ReportKind kind, db::Database &db, const QString &path, const ReportOptions &options = {});

} // namespace orv::report
