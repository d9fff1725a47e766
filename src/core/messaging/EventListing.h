#pragma once

#include "Result.h"
#include "db/Database.h"
#include "db/Rows.h"

#include <QList>
#include <QLocale>
#include <functional>
#include <optional>

namespace orv::messaging {

// Which events a listing holds: one project's (else all), from a day on, of one user.
struct EventFilter
{
    std::optional<qint32> projCode;
    QDate since; // none when invalid
    QString user; // any when empty
};

// Walks the events of filter in key order, stopping when fn returns false. Only the events present
// when the walk starts are seen (events are never changed, so a listing is one state of the log
// while others go on writing), and no statement stays open while fn runs.
// Rows are read block rows at a time.
Status walkEvents(db::Database &db, const EventFilter &filter, const std::function<bool(const db::EventRow &)> &fn, int block = 20000);

// The events of one project (or of all) as present when the listing opens, for a list that shows
// any number of them: it keeps only each row's number, reads the numbers in key order a block at a
// time, and reads whole rows only for the places asked for.
class EventListing
{
public:
    enum Column { DateColumn, TimeColumn, UserColumn, DescColumn };

    static Result<EventListing> open(db::Database &db, const EventFilter &filter);

    // The number of rows present at the opening (counted on demand; a full pass of the index).
    Result<qint64> total() const;
    qint64 size() const { return m_ids.size(); }
    bool atEnd() const { return m_atEnd; }
    // Reads the next up to n rows in key order; returns how many were read (0 at the end).
    Result<int> readMore(int n);
    // The whole rows of places first .. first+n-1 in the present order.
    Result<QList<db::EventRow>> rowsAt(qint64 first, int n) const;
    // Orders the rows read so far by the display text of a column, compared as plain strings;
    // rows with equal texts keep their key order.
    Status sortBy(Column column, const QLocale &locale = QLocale());

private:
    EventListing(db::Database &db, const EventFilter &filter, qint64 lastUnique);
    QString baseWhere(QVariantList &binds) const;
    QString keyAfter(const QString &op, QVariantList &binds) const;

    db::Database *m_db;
    EventFilter m_filter;
    qint64 m_lastUnique;
    QList<qint32> m_ids;
    QVariantList m_lastKey; // the key of the last row read, as the engine gave it
    bool m_atEnd = false;
};

} // namespace orv::messaging
