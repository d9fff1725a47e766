/*
 * Moves text messages, file requests, responses and release notices through one shared table. A
 * sender's recipient is checked before a row is inserted for them; the recipient's copy later
 * finds it by filtering on their own initials, and answering deletes it and may insert a response
 * going the other way. Where several copies compete for a row, the count returned by the delete
 * decides which one acts. Writes that belong together share a transaction, and the boxes are shown
 * once it has ended.
 */
#include "MessageQueue.h"

#include "EventViewerData.h"
#include "ReceivedLog.h"
#include "ReleaseNotices.h"
#include "Session.h"
#include "admin/Logon.h"
#include "db/TableAccess.h"

namespace orv::messaging {

namespace {

const QString kDest = QStringLiteral("DestUserInits");

// Makes no exception for the support account, so answer can reach it with a response;
// findRecipient hides that account from senders.
Result<std::optional<db::UserRow>> findUser(Session &session, const QString &inits)
{
    return db::Table<db::UserRow>(session.db()).first(db::Where().eq(QStringLiteral("UserInits"), inits));
}

// Looks up a recipient and applies the refusals every message shares.
admin::Outcome<db::UserRow> checkRecipient(Session &session, const QString &to, Interaction &ui)
{
    if (to == session.currentUser())
        return admin::refuse(ui, QString(), toSelfText());
    // Two layers are unpacked below: the outer result says whether the query worked, the inner
    // optional whether a user was found. A failed query must not be reported as an unknown user.
    auto user = findRecipient(session, to);
    ORV_TRY_DB(user);
    if (!*user)
        return admin::refuse(ui, QString(), noSuchUserText(to));
    if (!(*user)->MsgsEnabled)
        return admin::refuse(ui, QString(), disabledText(to));
    return **user;
}

} // namespace

QString kindName(int msgType)
{
    switch (msgType) {
    case MsgFileRequest:
        return QStringLiteral("request");
    case MsgReplyNegative:
        return QStringLiteral("negative");
    case MsgReplyPositive:
        return QStringLiteral("positive");
    case MsgText:
        return QStringLiteral("text");
    case MsgReleased:
        return QStringLiteral("released");
    default:
        return QStringLiteral("unknown");
    }
}

// The poll relies on this choice: a kind named here is held by a row lock and stays queued while
// shown, whereas any other kind, unknown codes included, is deleted from the queue first.
bool isAnswerable(int msgType)
{
    return msgType == MsgFileRequest || msgType == MsgText;
}

QString collectionWord(const db::UserRow &user)
{
    // LoggedOn is as old as the row passed in, so the word is a forecast and not a confirmation
    // that the message was collected.
    return user.LoggedOn ? QStringLiteral("immediately") : QStringLiteral("next logon");
}

QString postedText(const QString &inits, const QString &collection)
{
    // Both values go in through one arg call, so a percent sequence inside the initials is not
    // taken for the second placeholder.
    return QStringLiteral("Successfully posted message\nto user '%1'.\n\nMessage will be collected: %2.").arg(inits, collection);
}

QString disabledText(const QString &inits)
{
    return QStringLiteral("It was not possible to send\nyour message to user '%1'.\n\nMessages are disabled for that account.").arg(inits);
}

QString toSelfText()
{
    return QStringLiteral("You cannot send messages\nto yourself.");
}

QString noSuchUserText(const QString &inits)
{
    return QStringLiteral("There is no user '%1' to send messages to.").arg(inits);
}

QString messageTooLongText()
{
    return QStringLiteral("The message is too long: a message holds at most %1 KiB of text.").arg(kMaxMessageBytes / 1024);
}

Result<std::optional<db::UserRow>> findRecipient(Session &session, const QString &inits)
{
    if (inits == admin::supportInits())
        return std::optional<db::UserRow>();
    return findUser(session, inits);
}

Result<QList<db::RequestRow>> ownQueue(Session &session)
{
    return db::Table<db::RequestRow>(session.db()).rows(db::Where().eq(kDest, session.currentUser()));
}

Result<QList<db::RequestRow>> ownQueueHeads(Session &session)
{
    // Notes is missing from the field list, so rows from here carry no text until readNotes fills
    // it in.
    return db::Table<db::RequestRow>(session.db())
        .rows(db::Where()
                  .eq(kDest, session.currentUser())
                  .fields({kDest, QStringLiteral("ReqDate"), QStringLiteral("ReqTime"), QStringLiteral("Unique"),
                           QStringLiteral("FromUserInits"), QStringLiteral("MsgType")}));
}

Result<bool> readNotes(Session &session, db::RequestRow &row)
{
    db::Table<db::RequestRow> table(session.db());
    // Looks the row up again by its key; the caller's row stays unchanged if the query fails or
    // the row is gone.
    auto full = table.first(table.keyOf(row));
    if (!full)
        return fail(full.error());
    if (!*full)
        return false;
    row.Notes = (*full)->Notes;
    return true;
}

Result<std::optional<db::RequestRow>> ownRow(Session &session, qint32 unique)
{
    // Filtering on the recipient as well as the number keeps a row in somebody else's queue from
    // being returned.
    return db::Table<db::RequestRow>(session.db()).first(db::Where().eq(kDest, session.currentUser()).eq(QStringLiteral("Unique"), unique));
}

Result<bool> takeRow(Session &session, const db::RequestRow &row)
{
    db::Table<db::RequestRow> table(session.db());
    // A count of 0 means another copy got there first. It is returned as false and not as an
    // error, so the poll can move on to the next row and answer can refuse.
    auto n = table.remove(table.keyOf(row));
    if (!n)
        return fail(n.error());
    return *n == 1;
}

Result<db::RequestRow> postRow(Session &session, const QString &to, int msgType, const QString &notes, const QDateTime &made,
                               const QString &from)
{
    db::RequestRow r;
    r.DestUserInits = to;
    r.ReqDate = made.date();
    const QTime t = made.time();
    // Drops the milliseconds: 14:05:09.730 is stored as 14:05:09.
    r.ReqTime = QTime(t.hour(), t.minute(), t.second());
    r.FromUserInits = from.isEmpty() ? session.currentUser() : from;
    r.MsgType = msgType;
    r.Notes = notes;
    return db::Table<db::RequestRow>(session.db()).insert(r);
}

// The length test avoids converting texts that cannot matter. Against the limit of 65536 bytes,
// 70000 units are refused at once, 20000 units pass because 3 * 20000 = 60000 still fits, and
// 30000 units (up to 90000 bytes) are converted and measured.
admin::Outcome<QString> sendText(Session &session, const QString &to, const QString &notes, const QDateTime &made, Interaction &ui)
{
    // A UTF-16 unit takes one to three bytes of UTF-8: only a text between the bounds is converted.
    if (notes.size() > kMaxMessageBytes || (notes.size() * 3 > kMaxMessageBytes && notes.toUtf8().size() > kMaxMessageBytes))
        return admin::refuse(ui, QString(), messageTooLongText());
    auto user = checkRecipient(session, to, ui);
    if (!user) {
        // Comparing texts is how this refusal is told from the others, as only disabled accounts
        // are logged. checkRecipient must therefore keep building its refusal with disabledText
        // and the same initials.
        if (user.error().shown() && user.error().text == disabledText(to))
            session.logEvent(QStringLiteral("Failed to post text message to '%1' (messages for this account are disabled).").arg(to),
                             false);
        return tl::unexpected(user.error());
    }
    ORV_TRY_DB(postRow(session, to, MsgText, notes, made));
    const QString word = collectionWord(*user);
    session.logEvent(QStringLiteral("Posted text message to '%1'.").arg(to), false);
    ui.inform(postedText(to, word));
    return word;
}

// Numbers are padded to three digits: the second file, "a.txt", becomes a tab, "002:", a tab and
// "a.txt". From 1000 on the number simply gets wider.
QString fileRequestText(const QString &projectDescription, const QStringList &fileNames)
{
    const QString eol = QStringLiteral("\r\n");
    QString text = QStringLiteral("re: Project '%1'.").arg(projectDescription) + eol + QStringLiteral("File(s) requested ...") + eol + eol;
    for (qsizetype i = 0; i < fileNames.size(); ++i)
        text += QStringLiteral("\t%1:\t%2").arg(i + 1, 3, 10, QLatin1Char('0')).arg(fileNames.at(i)) + eol;
    return text + eol + QStringLiteral("You currently have the above checked out, please respond.") + eol;
}

admin::Outcome<QString> sendFileRequest(Session &session, const db::ProjectRow &project, const QList<RequestedFile> &files, bool notify,
                                        Interaction &ui)
{
    // Collects each holder once but every file name, so five files held by two users give two
    // holders and are refused with that count.
    QStringList holders, names;
    for (const auto &f : files) {
        if (!holders.contains(f.holder))
            holders << f.holder;
        names << f.fileName;
    }
    if (holders.size() > 1)
        return admin::refuse(ui, QString(),
                             QStringLiteral("You have made a selection which includes\nfile(s) checked out by %1 different users.\n\n"
                                            "It is not possible to send messages\nto multiple users.")
                                 .arg(holders.size()));
    const QString holder = holders.value(0);
    auto user = checkRecipient(session, holder, ui);
    ORV_TRY_STEP(user);
    {
        // The request and its pending notice are committed together, so a notice that cannot be
        // stored also takes back the request. The block ends the transaction before the box opens,
        // so none stays open while the user reads it.
        db::Transaction tx(session.db());
        ORV_TRY_DB(tx.started());
        ORV_TRY_DB(postRow(session, holder, MsgFileRequest, fileRequestText(project.Description, names), QDateTime::currentDateTime()));
        if (notify)
            ORV_TRY_DB(addPendingNotice(session.db(), {session.currentUser(), holder, project.Code, names}));
        ORV_TRY_DB(tx.commit());
    }
    const QString word = collectionWord(*user);
    ui.inform(postedText(holder, word));
    return word;
}

admin::Outcome<> answer(Session &session, const db::RequestRow &row, int responseCode, Interaction &ui)
{
    // Any other code just removes the row: no sender is looked up and no response is posted.
    const bool respond = responseCode == MsgReplyNegative || responseCode == MsgReplyPositive;
    std::optional<db::UserRow> sender;
    if (respond) {
        auto found = findUser(session, row.FromUserInits);
        ORV_TRY_DB(found);
        sender = *found;
    }
    // False both when the account is gone and when its messages are disabled; the row is then
    // taken without a response.
    const bool senderTakes = sender && sender->MsgsEnabled;
    {
        // Deleting the row and posting the response succeed or fail together. If the insert fails,
        // the message returns to the queue and can be answered again.
        db::Transaction tx(session.db());
        ORV_TRY_DB(tx.started());
        auto taken = takeRow(session, row);
        ORV_TRY_DB(taken);
        if (!*taken)
            return admin::refuse(ui, QString(), QStringLiteral("The message has already been answered."));
        if (senderTakes)
            ORV_TRY_DB(postRow(session, row.FromUserInits, responseCode, QString(), QDateTime::currentDateTime()));
        ORV_TRY_DB(tx.commit());
    }
    (void)recordAnswer(session.currentUser(), row, responseCode); // the own record; the answer stands without it
    // Checked after the commit because this refusal does not undo the answer. It names the sender
    // by full name, or by initials when the account no longer exists.
    if (respond && !senderTakes)
        return admin::refuse(
            ui, QString(),
            QStringLiteral("It was not possible to send\nyour response to user '%1'.\n\nMessages are disabled for that account.")
                .arg(sender ? sender->Fullname : row.FromUserInits));
    return {};
}

QString noticeText(const db::RequestRow &row, const db::UserRow &sender)
{
    // A release row carries its finished text, so only the line ends and the outer white space are
    // adapted. Responses have empty notes, and their text is built below from the row's fields.
    if (row.MsgType == MsgReleased) {
        QString text = row.Notes;
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
    }
    const QString word = row.MsgType == MsgReplyNegative ? QStringLiteral("negative")
        : row.MsgType == MsgReplyPositive                ? QStringLiteral("positive")
                                                         : QStringLiteral("unknown");
    const QStringList when = displayDateTime(row.ReqDate, row.ReqTime);
    return QStringLiteral("re: file request/message.\n\nUser '%1' (%2) has replied with\na %3 response.\n\nSent on %4 at %5.")
        .arg(row.FromUserInits, sender.Fullname, word, when.at(0), when.at(1));
}

} // namespace orv::messaging
