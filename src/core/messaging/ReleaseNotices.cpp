/*
 * Tells users when the files they asked for have come free. Each request leaves one pending row; a
 * sending pass loads these rows, checks the files of each and, when none is held by another user,
 * swaps the row for a queued release message in one transaction. Rows whose files are still held
 * stay for a later pass.
 */
#include "ReleaseNotices.h"

#include "MessageQueue.h"
#include "Session.h"
#include "db/Schema.h"
#include "db/TableAccess.h"

#include <QUuid>

namespace orv::messaging {

namespace {

// Joins the names into one column on storing and splits them on reading, so a change would misread
// rows already stored.
const QChar kNameSeparator = QLatin1Char('\n');

struct Stored
{
    QString id;
    PendingNotice notice;
};

// An empty asker selects the pending rows of all users. The result is copied into a list first, so
// the caller can delete rows while walking through it.
Result<QList<Stored>> pending(db::Database &db, const QString &asker)
{
    QString sql = QStringLiteral("SELECT \"NoticeId\", \"AskerInits\", \"HolderInits\", \"ProjCode\", \"Files\" FROM \"ORVANE_NOTICES\"");
    QVariantList binds;
    if (!asker.isEmpty()) {
        sql += QStringLiteral(" WHERE \"AskerInits\" = ?");
        binds << asker;
    }
    auto q = db.exec(sql + QStringLiteral(" ORDER BY \"Made\", \"NoticeId\""), binds);
    if (!q)
        return fail(q.error());
    QList<Stored> out;
    while (q->next())
        out.append({q->value(0).toString(),
                    {q->value(1).toString(), q->value(2).toString(), q->value(3).toInt(), q->value(4).toString().split(kNameSeparator)}});
    return out;
}

// The notice's text when every file is free for the asker (gone, available, or held by the asker).
Result<std::optional<QString>> releasedText(Session &session, const PendingNotice &n, const QString &releasedBy)
{
    const QString eol = QStringLiteral("\r\n");
    QString lines;
    db::Table<db::FileRow> files(session.db());
    for (qsizetype i = 0; i < n.fileNames.size(); ++i) {
        auto row = files.first(db::Where().eq(QStringLiteral("ProjCode"), n.projCode).eq(QStringLiteral("Filename"), n.fileNames.at(i)));
        if (!row)
            return fail(row.error());
        // One file held by someone else ends the check for the whole notice: with two files free
        // and a third held, nothing is sent yet. The empty optional means "not yet" and is no
        // error.
        if (*row && (*row)->Status == 2 && (*row)->LastEdit != n.asker)
            return std::optional<QString>();
        const QString state = *row ? QStringLiteral("version %1").arg(db::formatVerNo((*row)->VerNo)) : QStringLiteral("removed");
        lines += QStringLiteral("\t%1:\t%2 (%3)").arg(i + 1, 3, 10, QLatin1Char('0')).arg(n.fileNames.at(i), state) + eol;
    }
    auto project = db::Table<db::ProjectRow>(session.db()).first(db::Where().eq(QStringLiteral("Code"), n.projCode));
    if (!project)
        return fail(project.error());
    // A deleted project is named by its code, so the notice can still go out.
    const QString projectName = *project ? (*project)->Description : QString::number(n.projCode);
    return std::optional<QString>(QStringLiteral("re: Project '%1'.").arg(projectName) + eol
                                  + QStringLiteral("File(s) released by '%1' ...").arg(releasedBy) + eol + eol + lines + eol
                                  + QStringLiteral("The files you requested are available now.") + eol);
}

} // namespace

Status addPendingNotice(db::Database &db, const PendingNotice &notice)
{
    // The time goes in as an SQL expression and the other values are bound. No transaction is
    // started here, so the insert joins the caller's, as sendFileRequest needs.
    auto done = db.exec(
        QStringLiteral("INSERT INTO \"ORVANE_NOTICES\" (\"NoticeId\", \"AskerInits\", \"HolderInits\", \"ProjCode\", \"Files\", \"Made\")"
                       " VALUES (?, ?, ?, ?, ?, %1)")
            .arg(db.nowEpochSql()),
        {QUuid::createUuid().toString(QUuid::WithoutBraces), notice.asker, notice.holder, notice.projCode,
         notice.fileNames.join(kNameSeparator)});
    if (!done)
        return fail(done.error());
    return {};
}

Result<int> sendReleaseNotices(Session &session, const QString &asker, const QString &releasedBy)
{
    db::Database &db = session.db();
    auto notices = pending(db, asker);
    if (!notices)
        return fail(notices.error());
    int sent = 0;
    for (const auto &[id, n] : *notices) {
        // The asker is not named as the releaser: with no releaser given, or the asker's own
        // initials, the holder recorded with the request is used.
        const QString by = releasedBy.isEmpty() || releasedBy == n.asker ? n.holder : releasedBy;
        auto text = releasedText(session, n, by);
        if (!text)
            return fail(text.error());
        if (!*text)
            continue;
        // Whoever deletes the pending row sends the notice; a second copy finds it gone.
        db::Transaction tx(db);
        // Each notice has its own transaction, so those already sent stand if a later one fails.
        ORV_TRY(tx.started());
        auto gone = db.exec(QStringLiteral("DELETE FROM \"ORVANE_NOTICES\" WHERE \"NoticeId\" = ?"), {id});
        if (!gone)
            return fail(gone.error());
        if (gone->numRowsAffected() != 1)
            continue;
        // Posted before the commit, so a failed insert also restores the pending row and the
        // notice is tried again.
        ORV_TRY(postRow(session, n.asker, MsgReleased, **text, QDateTime::currentDateTime(), by));
        ORV_TRY(tx.commit());
        ++sent;
    }
    return sent;
}

} // namespace orv::messaging
