#pragma once

#include "Result.h"
#include "db/Rows.h"

#include <QDateTime>
#include <QList>

namespace orv::messaging {

// One message the user received: a text message, a file request or a notice, with the answer
// given to it.
struct ReceivedMessage
{
    qint32 unique = 0; // the queue row's number
    QDateTime sent;
    QDateTime received; // when this copy showed it
    QString from;
    QString fromName;
    int msgType = 0;
    QString text; // the row's notes; for a notice, the notice as shown
    QString answer; // "positive", "negative", "none"; empty while unanswered (and for notices)
};

// The messages a user received, kept by the user's own copies in a file of their own beside the
// engine configuration ($XDG_CONFIG_HOME/orvane/received-INITS.jsonl, mode 0600), so that a
// message answered or dismissed by mistake can still be read. The shared queue is not touched.
// A message shown again (closed without an answer) is kept once. The oldest half is dropped when
// the file passes kReceivedLogLimit bytes.
constexpr qint64 kReceivedLogLimit = 4 * 1024 * 1024;

QString receivedLogPath(const QString &inits);
// Keeps a queue row as shown to the user (notice: the text of a notice, empty for a message).
Status recordReceived(const QString &inits, const db::RequestRow &row, const QString &fromName, const QString &notice = {});
// Keeps the answer given to a text message or request: 0 none, 1 negative, 2 positive.
Status recordAnswer(const QString &inits, const db::RequestRow &row, int responseCode);
// Everything kept for the user, newest first, each with its answer.
Result<QList<ReceivedMessage>> receivedMessages(const QString &inits);

} // namespace orv::messaging
