/*
 * Keeps a local journal for each user of the messages shown and the answers given, one JSON object
 * per line. A message and its answer are appended as separate lines and joined on reading by a key
 * made of number, time and sender. Each append then checks the file against its limit and may cut
 * away the older lines, which can part an answer from its message; reading skips such an answer.
 */
#include "ReceivedLog.h"

#include "MessageQueue.h"
#include "db/EngineConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

namespace orv::messaging {

namespace {

const QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner;

// Both kinds of line take their time from here, so the message and the answer for one row get the
// same text and hence the same key.
QString sentText(const db::RequestRow &row)
{
    return QDateTime(row.ReqDate, row.ReqTime).toString(Qt::ISODate);
}

// A row is known by its number, its time and its sender: a rebuilt database numbers afresh.
QString keyOf(qint64 unique, const QString &sent, const QString &from)
{
    // The number is filled in first and the two strings together, so a percent sequence in the
    // initials is not expanded. Row 17 from AB gives "17|", the time, then "|AB".
    return QStringLiteral("%1|%2|%3").arg(unique).arg(sent, from);
}

// Closing a message without a response is stored as "none", which differs from having no answer
// line at all.
QString answerWord(int responseCode)
{
    return responseCode == MsgReplyPositive ? QStringLiteral("positive")
        : responseCode == MsgReplyNegative  ? QStringLiteral("negative")
                                            : QStringLiteral("none");
}

// Drops the older half of the lines once the file has grown past its limit.
Status trim(const QString &path)
{
    QFile in(path);
    if (in.size() <= kReceivedLogLimit)
        return {};
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Unable to read '%1':\n%2").arg(path, in.errorString()));
    // The newline ending the last line leaves an empty piece after the split. Removing empty
    // pieces makes the count below one of real lines.
    QList<QByteArray> lines = in.readAll().split('\n');
    in.close();
    lines.removeAll(QByteArray());
    // Writes to a temporary file that replaces the old one on commit, so a failure on the way
    // leaves the journal as it was. Being a new file, it needs its permissions set again.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Unable to write '%1':\n%2").arg(path, out.errorString()));
    out.setPermissions(kPrivate);
    // Halves the number of lines, not of bytes: with 5 lines it starts at index 2 and keeps 3, and
    // a single line is kept however long it is.
    for (qsizetype i = lines.size() / 2; i < lines.size(); ++i)
        out.write(lines.at(i) + '\n');
    // Also reports an error from the writes above, which are not checked one by one.
    if (!out.commit())
        return fail(QStringLiteral("Unable to write '%1':\n%2").arg(path, out.errorString()));
    return {};
}

Status append(const QString &inits, const QJsonObject &line)
{
    const QString path = receivedLogPath(inits);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return fail(QStringLiteral("Unable to create the directory of '%1'.").arg(path));
    QFile file(path);
    // Must be asked before opening, since opening creates the file.
    const bool made = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(QStringLiteral("Unable to write '%1':\n%2").arg(path, file.errorString()));
    if (made)
        file.setPermissions(kPrivate);
    // Flushing brings a write error out here, where it can still be returned.
    if (file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n') < 0 || !file.flush())
        return fail(QStringLiteral("Unable to write '%1':\n%2").arg(path, file.errorString()));
    file.close();
    // A failure from trimming is returned although the new line has already been written.
    return trim(path);
}

} // namespace

QString receivedLogPath(const QString &inits)
{
    // Initials are short and plain; anything else in them is kept out of the file name.
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(inits));
    // Encoding turns a separator in the initials into plain characters: "A/B" gives
    // received-A%2FB.jsonl.
    return QFileInfo(db::EngineConfig::filePath()).dir().filePath(QStringLiteral("received-%1.jsonl").arg(name));
}

Status recordReceived(const QString &inits, const db::RequestRow &row, const QString &fromName, const QString &notice)
{
    return append(inits, QJsonObject {{QStringLiteral("id"), row.Unique},
                                      {QStringLiteral("sent"), sentText(row)},
                                      {QStringLiteral("received"), QDateTime::currentDateTime().toString(Qt::ISODate)},
                                      {QStringLiteral("from"), row.FromUserInits},
                                      {QStringLiteral("fromName"), fromName},
                                      {QStringLiteral("type"), row.MsgType},
                                      {QStringLiteral("text"), notice.isEmpty() ? row.Notes : notice}});
}

Status recordAnswer(const QString &inits, const db::RequestRow &row, int responseCode)
{
    // The id, sent and from fields must be written exactly as in recordReceived, because reading
    // builds the key from them.
    return append(inits, QJsonObject {{QStringLiteral("id"), row.Unique},
                                      {QStringLiteral("sent"), sentText(row)},
                                      {QStringLiteral("from"), row.FromUserInits},
                                      {QStringLiteral("answer"), answerWord(responseCode)}});
}

Result<QList<ReceivedMessage>> receivedMessages(const QString &inits)
{
    QList<ReceivedMessage> out;
    QFile file(receivedLogPath(inits));
    // No file yet means nothing was received, which is an empty list and not an error.
    if (!file.exists())
        return out;
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Unable to read '%1':\n%2").arg(file.fileName(), file.errorString()));
    QHash<QString, qsizetype> at; // key -> index in out
    QHash<QString, QString> answers;
    while (!file.atEnd()) {
        const QJsonObject o = QJsonDocument::fromJson(file.readLine()).object();
        if (o.isEmpty())
            continue; // a line cut short by a crash
        const QString key = keyOf(o.value(QStringLiteral("id")).toInteger(), o.value(QStringLiteral("sent")).toString(),
                                  o.value(QStringLiteral("from")).toString());
        if (o.contains(QStringLiteral("answer"))) {
            // A later answer to the same message replaces an earlier one.
            answers.insert(key, o.value(QStringLiteral("answer")).toString());
            continue;
        }
        // The first showing wins, so received keeps the time the message was first seen.
        if (at.contains(key))
            continue;
        ReceivedMessage m;
        m.unique = qint32(o.value(QStringLiteral("id")).toInteger());
        m.sent = QDateTime::fromString(o.value(QStringLiteral("sent")).toString(), Qt::ISODate);
        m.received = QDateTime::fromString(o.value(QStringLiteral("received")).toString(), Qt::ISODate);
        m.from = o.value(QStringLiteral("from")).toString();
        m.fromName = o.value(QStringLiteral("fromName")).toString();
        m.msgType = o.value(QStringLiteral("type")).toInt();
        m.text = o.value(QStringLiteral("text")).toString();
        at.insert(key, out.size());
        out.append(m);
    }
    // Joined after the whole file is read, so the order of the lines does not matter. An answer
    // whose message line is gone is passed over.
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        if (at.contains(it.key()))
            out[at.value(it.key())].answer = it.value();
    // Must come last: the indexes in the hash count in file order and would point at the wrong
    // messages after reversing.
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace orv::messaging
