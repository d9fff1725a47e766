/*
 * Supplies the texts of an event viewer and turns its project choice into a filter value. The
 * captions offered by eventProjectChoices are the ones eventProjectOf recognises, so both take
 * them from the same functions.
 */
#include "EventViewerData.h"

#include "EventLog.h"
#include "db/TableAccess.h"

namespace orv::messaging {

QString allProjectsCaption()
{
    return QStringLiteral("< All Projects >");
}

QString projectGoneText()
{
    return QStringLiteral("The project specified no\nlonger exists.");
}

QString noEventsText()
{
    return QStringLiteral("No event records found for the\nproject specified.\n\nEvent logging can be specified\nin project maintenance.");
}

QString noProjectCaption()
{
    return QStringLiteral("(no project)");
}

QString eventProjectText(qint32 projCode)
{
    return projCode == kNoProjectCode ? noProjectCaption() : QString::number(projCode);
}

Result<QStringList> eventProjectChoices(db::Database &db)
{
    auto projects = db::Table<db::ProjectRow>(db).rows();
    if (!projects)
        return fail(projects.error());
    QStringList out {allProjectsCaption()};
    for (const auto &p : *projects)
        out << p.Description;
    out << noProjectCaption();
    return out;
}

// An empty result means no restriction to a project. It is also returned after the box for a
// description that no longer matches, so the caller can't tell the two apart by the value.
Result<std::optional<qint32>> eventProjectOf(db::Database &db, const QString &description, Interaction &ui)
{
    if (description.isEmpty() || description == allProjectsCaption())
        return std::optional<qint32>();
    auto project = db::Table<db::ProjectRow>(db).first(
        db::Where().eq(QStringLiteral("Description"), description).orderBy(QStringLiteral("DescOrder")));
    if (!project)
        return fail(project.error());
    // Tested only after the lookup, so a real project described as "(no project)" takes precedence
    // over the caption.
    if (!*project && description == noProjectCaption())
        return std::optional<qint32>(kNoProjectCode);
    if (!*project) {
        ui.error(projectGoneText());
        return std::optional<qint32>();
    }
    return std::optional<qint32>((*project)->Code);
}

QStringList displayDateTime(const QDate &date, const QTime &time, const QLocale &locale)
{
    // The time with its seconds, without the zone the long format adds.
    const QString timeFormat = locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed();
    // Date first, time second: EventListing::sortBy picks its text by this position.
    return {locale.toString(date, QLocale::ShortFormat), locale.toString(time, timeFormat)};
}

QStringList eventDisplayTexts(const db::EventRow &event, const QLocale &locale)
{
    // The texts follow the order of EventListing::Column.
    return displayDateTime(event.Date, event.Time, locale) << event.User << event.Desc;
}

} // namespace orv::messaging
