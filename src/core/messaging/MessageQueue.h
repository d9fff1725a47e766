#pragma once

#include "Interaction.h"
#include "admin/Refusal.h"
#include "db/Rows.h"

#include <QDateTime>
#include <QStringList>

namespace orv {
class Session;
}

namespace orv::messaging {

// REQUEST.MsgType codes. Any other code arriving is shown as an "unknown" response.
enum MsgType : int { MsgFileRequest = 0, MsgReplyNegative = 1, MsgReplyPositive = 2, MsgText = 3, MsgReleased = 4 };

constexpr int kPollIntervalMs = 2000;
// The most text one message may carry, in UTF-8 bytes.
constexpr qsizetype kMaxMessageBytes = 64 * 1024;

// The kind of a queued row as listings name it: text, request, positive, negative, released, unknown.
QString kindName(int msgType);
// Text messages and file requests wait for an answer; every other kind is a notice, shown once.
bool isAnswerable(int msgType);

// "immediately" for a user whose copy runs, else "next logon".
QString collectionWord(const db::UserRow &user);
QString postedText(const QString &inits, const QString &collection);
QString disabledText(const QString &inits);
QString toSelfText();
QString noSuchUserText(const QString &inits);
QString messageTooLongText();

// A user by initials; the support account counts as none.
Result<std::optional<db::UserRow>> findRecipient(Session &session, const QString &inits);

// The rows addressed to the current user, oldest first.
Result<QList<db::RequestRow>> ownQueue(Session &session);
// The same without the texts: what a poll tick looks through.
Result<QList<db::RequestRow>> ownQueueHeads(Session &session);
// Reads the text of one row into it; false when the row is no longer queued.
Result<bool> readNotes(Session &session, db::RequestRow &row);
// One row of the own queue by its Unique number.
Result<std::optional<db::RequestRow>> ownRow(Session &session, qint32 unique);

// Deletes a row of the own queue. True only for the one caller whose delete removed it, so two
// copies of the same user never both act on one row.
Result<bool> takeRow(Session &session, const db::RequestRow &row);

// Appends a row stamped `made`, from the current user unless `from` is given.
Result<db::RequestRow> postRow(Session &session, const QString &to, int msgType, const QString &notes, const QDateTime &made,
                               const QString &from = {});

// Posts a composed text message; `made` is when composing began. Refusals (a text past
// kMaxMessageBytes, oneself, an unknown or the support account, messages disabled) show their box; success shows the posted box and
// returns the collection word.
admin::Outcome<QString> sendText(Session &session, const QString &to, const QString &notes, const QDateTime &made, Interaction &ui);

// The text of a file request for the project's files, lines ending in CR LF.
QString fileRequestText(const QString &projectDescription, const QStringList &fileNames);

// One selected file of the master list: its name and "Last edit" initials.
struct RequestedFile
{
    QString fileName;
    QString holder;
};

// Sends a file request to the one holder of the files. With notify, the asker is also told once
// when all of them have come free. Refusals show their box; success shows the posted box.
admin::Outcome<QString> sendFileRequest(Session &session, const db::ProjectRow &project, const QList<RequestedFile> &files, bool notify,
                                        Interaction &ui);

// Answers a presented text message or request: the row is deleted and, for 1 or 2, a response is
// posted to its sender. Refused when the row is no longer queued (already answered, by this or
// another copy) or when the sender's messages are disabled (the row is gone all the same).
admin::Outcome<> answer(Session &session, const db::RequestRow &row, int responseCode, Interaction &ui);

// The notice shown for a response or release row, sent by `sender`.
QString noticeText(const db::RequestRow &row, const db::UserRow &sender);

} // namespace orv::messaging
