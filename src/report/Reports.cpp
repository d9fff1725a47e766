/*
 * Turns database rows into printed reports: each painter builds bands of text cells and hands them
 * to a BandedLayout, which places them on the pages. paintReport picks the painter by kind, and
 * the painters share paintBands, which sets up the page header, runs the caller's fill function
 * between begin and finish, and returns the page count. Three painters read their data before they
 * touch the device, while the event report paints rows as it walks them. writeReportPdf wraps
 * paintReport in a temporary file that replaces the target only on success. Positions and widths
 * are in points, and a cell width of 0 reaches to the right margin.
 */
#include "Reports.h"

#include "BandedLayout.h"
#include "archive/Store.h"
#include "messaging/EventListing.h"
#include "messaging/EventViewerData.h"
#include "tools/ReportData.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPdfWriter>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace orv::report {

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);

QString tahoma()
{
    return QStringLiteral("Tahoma");
}

// "Date:", "Time:" and "Page:" at the right of the page header, with the title (if any) at the left.
Band pageHeader(const BandedLayout &layout, const QString &title, const QDateTime &printedAt, int page)
{
    // A default QLocale, so the short date and time formats follow the application's locale.
    const QLocale locale;
    const QFont label = reportFont(tahoma(), 8);
    const qreal right = layout.width();
    Row row;
    // The title cell ends at right - 140 and the date block starts at right - 130, which leaves 10
    // points between them.
    if (!title.isEmpty())
        row.cells << Cell {0, right - 140, title, reportFont(tahoma(), 16, false, true)};
    // One cell with two line breaks keeps the three lines in a single block. The two-string arg
    // fills %1 and %2 in one step and leaves %3 for the page number.
    row.cells << Cell {
        right - 130, 130,
        QStringLiteral("Date: %1\nTime: %2\nPage: %3")
            .arg(locale.toString(printedAt.date(), QLocale::ShortFormat), locale.toString(printedAt.time(), QLocale::ShortFormat))
            .arg(page),
        label};
    return Band {{row}, 10};
}

// A line "label value" with the value from x on, wrapping when long.
Row line(qreal labelX, const QString &label, qreal valueX, qreal valueWidth, const QString &value, const QFont &font)
{
    // The label is exactly as wide as the gap to the value: labelX 10 and valueX 130 give 120
    // points. Only the value wraps, so a long one makes the row taller and leaves the label on its
    // first line.
    return Row {{Cell {labelX, valueX - labelX, label, font}, Cell {valueX, valueWidth, value, font, true}}};
}

// Two columns of "label value" pairs side by side.
Row pairs(qreal width, const QStringList &left, const QStringList &right, const QFont &font)
{
    // Both lists must hold a label and a value, as at() does not accept an index past the end.
    Row row;
    // The right column repeats the left one shifted by half. With a width of 500, half is 250:
    // labels start at 10 and 260, values at 130 and 380, and both values are 120 wide, so the
    // right one ends at 500. The width must stay above 260, since at 260 the value width becomes
    // 0, which means up to the right margin.
    const qreal half = width / 2;
    row.cells << Cell {10, 120, left.at(0), font} << Cell {130, half - 130, left.at(1), font, true}
              << Cell {half + 10, 120, right.at(0), font} << Cell {half + 130, half - 130, right.at(1), font, true};
    return row;
}

// A silver heading row with 2 points of padding above and below its text.
Row bar(const QList<Cell> &cells)
{
    return Row {cells, kSilver, 2};
}

// Lays out the bands that fill adds under a page header with title (none when empty) on every page.
Result<int> paintBands(QPagedPaintDevice &device, const PageSetup &setup, const QString &title, const QDateTime &printedAt,
                       const std::function<Status(BandedLayout &)> &fill)
{
    // The header callback needs the layout's width, but the layout is still being constructed when
    // the callback is made. It therefore captures this pointer by reference, and the pointer must
    // be set before begin() starts the first page and asks for a header.
    BandedLayout *self = nullptr;
    BandedLayout layout(device, setup, [&](int page) { return pageHeader(*self, title, printedAt, page); });
    self = &layout;
    ORV_TRY(layout.begin());
    // The outcome is kept rather than returned at once, so that finish() ends the last page even
    // when filling failed halfway. The error goes to the caller after that, and the page count is
    // dropped.
    const Status filled = fill(layout);
    const int pages = layout.finish();
    if (!filled)
        return fail(filled.error());
    return pages;
}

// The lines are read before the device is touched, so a failed read paints nothing. The fill
// function may refer to them by reference because paintBands runs it before it returns.
Result<int> paintUsers(db::Database &db, QPagedPaintDevice &device, const ReportOptions &o)
{
    auto lines = tools::userReportLines(db);
    if (!lines)
        return fail(lines.error());
    const QString title = o.title.isEmpty() ? previewTitle(ReportKind::Users) : o.title;
    // A margin of 12.7 mm is half an inch; the other reports use 10 mm on Letter paper.
    return paintBands(device, PageSetup {QPageSize::A4, 12.7}, title, o.printedAt, [&](BandedLayout &layout) -> Status {
        const qreal w = layout.width();
        const QFont base = reportFont(tahoma(), 9);
        const QFont bold = reportFont(tahoma(), 9, true);
        using tools::yesNo;
        // One band per user keeps the heading bar and its details together when a page break is
        // due.
        for (const auto &l : *lines) {
            const auto &u = l.user;
            Band band;
            band.rows << bar({Cell {4, 36, QStringLiteral("User:"), bold}, Cell {40, 80, u.UserInits, base},
                              Cell {130, 60, QStringLiteral("Fullname:"), bold}, Cell {190, 0, u.Fullname, base, true}})
                      << pairs(w, {QStringLiteral("Account Enabled?"), yesNo(u.Enabled)},
                               {QStringLiteral("Auto Refresh?"), yesNo(u.AutoRefresh)}, base)
                      << pairs(w, {QStringLiteral("Account Protected?"), l.passworded},
                               {QStringLiteral("Start Hidden in Tray?"), yesNo(u.AutoJump)}, base)
                      << pairs(w, {QStringLiteral("Messages Enabled?"), yesNo(u.MsgsEnabled)},
                               {QStringLiteral("Read-Only Workfiles?"), yesNo(u.MakeReadOnly)}, base)
                      << line(10, QStringLiteral("E-Mail Address:"), 130, 0, u.EMailAddress, base)
                      << line(10, QStringLiteral("Telephone Number:"), 130, 0, u.TelephoneNo, base)
                      << line(10, QStringLiteral("Contact System:"), 130, 0, QString(), base)
                      << line(10, QStringLiteral("Local Directory:"), 130, 0, l.localDir, base)
                      << line(10, QStringLiteral("Active Project:"), 130, 0, l.activeProject, base);
            band.gapAfter = 10;
            layout.add(band);
        }
        return {};
    });
}

// One project's band of the project list, also the head of its detail report.
Band projectBand(const tools::ProjectReportLine &l, qreal w)
{
    const QFont base = reportFont(QStringLiteral("Arial"), 9);
    const QFont bold = reportFont(QStringLiteral("Arial"), 9, true);
    using tools::yesNo;
    const auto &p = l.project;
    Band band;
    band.rows << bar({Cell {4, 80, QStringLiteral("Project Name:"), bold}, Cell {90, 0, p.Description, base, true}})
              << pairs(w, {QStringLiteral("Version Control?"), yesNo(p.VControl)}, {QStringLiteral("Auto File Comments?"), yesNo(p.Comments)},
                       base)
              << pairs(w, {QStringLiteral("Version Purging?"), l.purging}, {QStringLiteral("Event Logging?"), l.logging}, base)
              << line(10, QStringLiteral("Master Directory:"), 130, 0, archive::displayMasterDir(p), base)
              << line(10, QStringLiteral("Client Name:"), 130, 0, p.Client, base)
              << line(10, QStringLiteral("Head Programmer:"), 130, 0, l.headProgrammer, base);
    band.gapAfter = 10;
    return band;
}

// Same order as paintUsers: read everything, then paint one band per project.
Result<int> paintProjects(db::Database &db, QPagedPaintDevice &device, const ReportOptions &o)
{
    auto lines = tools::projectReportLines(db);
    if (!lines)
        return fail(lines.error());
    const QString title = o.title.isEmpty() ? previewTitle(ReportKind::Projects) : o.title;
    return paintBands(device, PageSetup {QPageSize::Letter, 10}, title, o.printedAt, [&](BandedLayout &layout) -> Status {
        for (const auto &l : *lines)
            layout.add(projectBand(l, layout.width()));
        return {};
    });
}

// Rows of cells at the given x positions, the last one wrapping to the right margin.
Row columns(const QList<qreal> &x, const QStringList &texts, const QFont &font)
{
    Row row;
    // A column ends 4 points before the next one starts, and the last text gets width 0 and wraps.
    // For x = {10, 300, 460} and three texts the widths are 286, 156 and 0. There must be at least
    // as many positions as texts.
    for (int i = 0; i < texts.size(); ++i)
        row.cells << Cell {x.at(i), i + 1 < x.size() ? x.at(i + 1) - x.at(i) - 4 : 0, texts.at(i), font, i + 1 == x.size()};
    return row;
}

Result<int> paintProjectDetail(db::Database &db, QPagedPaintDevice &device, const ReportOptions &o)
{
    // The project is optional in ReportOptions because other kinds can do without it; this one
    // cannot.
    if (!o.project)
        return fail(QStringLiteral("The detail report needs a project."));
    auto detail = tools::projectDetailReport(db, *o.project);
    if (!detail)
        return fail(detail.error());
    // Two levels of result: the outer one fails when reading fails, the inner one is empty when
    // the read worked but found no such project.
    if (!*detail)
        return fail(QStringLiteral("Project %1 does not exist.").arg(*o.project));
    const tools::ProjectDetailReport &d = **detail;
    const QString title = o.title.isEmpty() ? previewTitle(ReportKind::ProjectDetail) : o.title;
    return paintBands(device, PageSetup {QPageSize::Letter, 10}, title, o.printedAt, [&](BandedLayout &layout) -> Status {
        const QFont base = reportFont(QStringLiteral("Arial"), 9);
        const QFont bold = reportFont(QStringLiteral("Arial"), 9, true);
        const QFont small = reportFont(tahoma(), 7);
        // The section bar and the column names share one band, so a page break cannot fall between
        // them while the band fits on a page.
        const auto heading = [&](const QString &text, const QList<qreal> &x, const QStringList &names) {
            layout.add(Band {{bar({Cell {4, 0, text, bold}}), columns(x, names, bold)}, 2});
        };
        // Printed under a heading whose list is empty, so that the section does not look cut off.
        const auto none = [&] { layout.add(Band {{Row {{Cell {10, 0, QStringLiteral("None."), base}}}}, 2}); };
        layout.add(projectBand(d.project, layout.width()));

        const QList<qreal> catX = {10, 300};
        heading(QStringLiteral("Categories"), catX, {QStringLiteral("Category:"), QStringLiteral("Files:")});
        for (const auto &c : d.categories)
            layout.add(Band {{columns(catX, {c.name, QString::number(c.files)}, base)}, 1});
        if (d.categories.isEmpty())
            none();
        // A band without rows adds only its gap, here 8 points between sections.
        layout.add(Band {{}, 8});

        const QList<qreal> outX = {10, 300, 460};
        heading(QStringLiteral("Files Checked Out"), outX, {QStringLiteral("File:"), QStringLiteral("Checked Out By:"), QStringLiteral("Version:")});
        // Version numbers are whole hundredths: 125 prints as 1.25 and 100 as 1.00.
        for (const auto &f : d.checkedOut)
            layout.add(Band {{columns(outX, {f.fileName, f.user, QString::number(f.verNo / 100.0, 'f', 2)}, base)}, 1});
        if (d.checkedOut.isEmpty())
            none();
        layout.add(Band {{}, 8});

        const QList<qreal> eventX = {10, 65, 115, 155};
        heading(QStringLiteral("Last %1 Events").arg(tools::ProjectDetailReport::kEvents), eventX,
                {QStringLiteral("Date:"), QStringLiteral("Time:"), QStringLiteral("User:"), QStringLiteral("Event Description:")});
        const QLocale locale;
        for (const auto &e : d.events) {
            // The first entry is the date text and the second the time text.
            const QStringList when = messaging::displayDateTime(e.Date, e.Time, locale);
            layout.add(Band {{columns(eventX, {when.at(0), when.at(1), e.User, e.Desc}, small)}, 1});
        }
        if (d.events.isEmpty())
            none();
        return {};
    });
}

// The page header gets an empty title and so shows only date, time and page. The title goes into
// the first band instead and appears once, above the column names.
Result<int> paintEvents(db::Database &db, QPagedPaintDevice &device, const ReportOptions &o)
{
    const QString title = QStringLiteral("System Event Log");
    return paintBands(device, PageSetup {QPageSize::Letter, 10}, QString(), o.printedAt, [&](BandedLayout &layout) -> Status {
        const QFont detail = reportFont(tahoma(), 7);
        const QFont heading = reportFont(tahoma(), 7, true);
        // Columns: project, date, time, user, description (the rest of the width).
        const QList<qreal> x = {0, 45, 105, 155, 195};
        layout.add(Band {{Row {{Cell {0, 0, title, reportFont(tahoma(), 16, false, true)}}},
                          columns(x,
                                  {QStringLiteral("Project:"), QStringLiteral("Date:"), QStringLiteral("Time:"), QStringLiteral("User:"),
                                   QStringLiteral("Event Description:")},
                                  heading)},
                         4});
        const QLocale locale;
        // Events are painted as they are visited, not collected first, so a long log needs no list
        // in memory. A failure midway therefore comes after some rows are already painted;
        // paintBands still finishes the pages and then returns the error.
        return messaging::walkEvents(db, messaging::EventFilter {o.project, {}, {}}, [&](const db::EventRow &e) {
            const QStringList when = messaging::displayDateTime(e.Date, e.Time, locale);
            layout.add(Band {{columns(x, {messaging::eventProjectText(e.ProjCode), when.at(0), when.at(1), e.User, e.Desc}, detail)}, 1});
            return true;
        });
    });
}

} // namespace

// The switch has no default, which lets a compiler warn when a new kind is not handled; a value
// outside the enumeration gives a null string. For events this title differs from the "System
// Event Log" printed on the page.
QString previewTitle(ReportKind kind)
{
    switch (kind) {
    case ReportKind::Users:
        return QStringLiteral("System User List");
    case ReportKind::Projects:
        return QStringLiteral("Global Project List");
    case ReportKind::Events:
        return QStringLiteral("System Event Report");
    case ReportKind::ProjectDetail:
        return QStringLiteral("Active Project Detail Report");
    }
    return {};
}

// A value outside the enumeration ends in an error, and the device is left untouched.
Result<int> paintReport(ReportKind kind, db::Database &db, QPagedPaintDevice &device, const ReportOptions &options)
{
    switch (kind) {
    case ReportKind::Users:
        return paintUsers(db, device, options);
    case ReportKind::Projects:
        return paintProjects(db, device, options);
    case ReportKind::Events:
        return paintEvents(db, device, options);
    case ReportKind::ProjectDetail:
        return paintProjectDetail(db, device, options);
    }
    return fail(QStringLiteral("Unknown report."));
}

Result<int> writeReportPdf(ReportKind kind, db::Database &db, const QString &path, const ReportOptions &options)
{
    // Written beside the target and renamed over it; readable by the user alone, whatever the umask
    // or the mode of a report it replaces (reports list users' directories and events).
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Cannot write the report to '%1': %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    // Done on the open descriptor before any content is written, so the rows are never in a file
    // with wider permissions. An early return here drops the temporary file when QSaveFile is
    // destroyed.
    if (::fchmod(file.handle(), 0600) != 0)
        return fail(QStringLiteral("Cannot write the report to '%1': %2")
                        .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno))));
    // Declared outside the block because the result is needed after the PDF writer is gone. The
    // writer must be destroyed before commit(), or the file could be renamed before its end is
    // written.
    Result<int> pages = 0;
    {
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("Orvane"));
        pdf.setTitle(options.title.isEmpty() ? previewTitle(kind) : options.title);
        pages = paintReport(kind, db, pdf, options);
    } // the writer finishes the file here
    if (!pages) {
        // Discards the temporary file, so a report that already stood at the path stays as it was.
        file.cancelWriting();
        return pages;
    }
    // Write errors that happened earlier, such as a full disk, also surface here, because commit()
    // refuses to rename after one.
    if (!file.commit())
        return fail(QStringLiteral("Cannot write the report to '%1': %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return pages;
}

} // namespace orv::report
