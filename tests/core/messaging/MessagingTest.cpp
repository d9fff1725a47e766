/*
 * Passes messages between two sessions on one database, ADM on m_session and AB on m_ab, and
 * checks what each side sees. A test posts a row to the request table, the addressee's tick runs
 * one pollStep to collect it, and answer closes it, which may post a response for the sender's own
 * next tick. The returned PollStep holds the claim on a text message while it lives, so how long a
 * test keeps it matters. Refresh and log-off orders travel as flags on the user row and are picked
 * up by the same tick. The last fixture adds checked-out files and follows the notice sent when
 * they come free.
 */
#include "../flows/FlowFixture.h"

#include "flows/Broadcast.h"
#include "flows/CheckOutIn.h"
#include "flows/GetRevert.h"
#include "messaging/MessageQueue.h"
#include "messaging/PollStep.h"
#include "messaging/ReceivedLog.h"
#include "messaging/ReleaseNotices.h"

#include <QDateTime>
#include <QFile>

namespace orv::test {
namespace {

using namespace orv::messaging;

// ADM and AB (both logged on) plus CD (Carl Dahl, not logged on) and NM (messages disabled).
class MessagingTest : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        // A fatal failure in the base set-up ends only that function, so without this check the
        // lines below would run on a half-built fixture.
        if (IsSkipped() || HasFatalFailure())
            return;
        addUser(QStringLiteral("CD"), QStringLiteral("Carl Dahl"), true, false);
        addUser(QStringLiteral("NM"), QStringLiteral("Nina Mohr"), false, true);
        // Both users who poll need LoggedOn: a tick that finds it false asks for log-off and shows
        // no message.
        setUser(QStringLiteral("ADM"), {{QStringLiteral("LoggedOn"), true}});
        setUser(QStringLiteral("AB"), {{QStringLiteral("LoggedOn"), true}});
    }

    // Mind the order of the two flags: CD accepts messages but is away, while NM is logged on and
    // refuses them, so NM's refusal cannot come from being away.
    void addUser(const QString &inits, const QString &name, bool msgs, bool loggedOn)
    {
        db::UserRow u;
        u.UserInits = inits;
        u.Fullname = name;
        u.MsgsEnabled = msgs;
        u.LoggedOn = loggedOn;
        ASSERT_TRUE(table<db::UserRow>().insert(u));
    }
    void setUser(const QString &inits, const QList<QPair<QString, QVariant>> &sets)
    {
        auto n = table<db::UserRow>().updateWhere(db::Where().eq(QStringLiteral("UserInits"), inits), sets);
        // Exactly one row must change, so mistyped initials, which match 0 rows, are reported
        // here. The ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(n && *n == 1);
    }
    db::UserRow user(const QString &inits)
    {
        auto r = table<db::UserRow>().first(db::Where().eq(QStringLiteral("UserInits"), inits));
        // Two levels are checked: the outer result says whether the query worked, the inner
        // optional whether a row was found. Either failure is recorded and gives a default row, so
        // the caller can go on comparing.
        EXPECT_TRUE(r && *r);
        return r && *r ? **r : db::UserRow {};
    }
    QList<db::RequestRow> queueOf(const QString &inits)
    {
        // The query asks for no order, so tests use the count, or the first row once they know
        // there is just one.
        auto r = table<db::RequestRow>().rows(db::Where().eq(QStringLiteral("DestUserInits"), inits));
        EXPECT_TRUE(r);
        return r ? *r : QList<db::RequestRow> {};
    }
    // The time in made decides the place in the recipient's queue, not the moment of posting. The
    // default is evaluated anew at each call.
    void send(Session &from, const QString &to, const QString &text, const QDateTime &made = QDateTime::currentDateTime())
    {
        ScriptedInteraction quiet;
        auto r = sendText(from, to, text, made, quiet);
        ASSERT_TRUE(r) << r.error().text.toStdString();
    }
    // A second copy of a user holding its own USERS row for editing while everyone is told to refresh.
    struct HeldUser
    {
        // Declared before edit on purpose: members are destroyed in reverse order, so the edit
        // goes first, while the session it came from still exists.
        std::unique_ptr<Session> copy;
        std::optional<db::Edit<db::UserRow>> edit;
        // False when the second session did not open or the row could not be locked; tests must
        // check it before using the arrow, which dereferences the optional without a test.
        explicit operator bool() const { return edit.has_value(); }
        db::Edit<db::UserRow> *operator->() { return &*edit; }
    };
    HeldUser holdWhileBroadcast(const QString &inits)
    {
        HeldUser held;
        held.copy = openSession(inits);
        if (!held.copy)
            return held;
        ScriptedInteraction quiet;
        // The lock has to be taken before the broadcast below. The other way round, the broadcast
        // would never meet a held row and the tests would prove nothing.
        if (auto edit = held.copy->lockAndEdit(user(inits), quiet))
            held.edit.emplace(std::move(*edit));
        EXPECT_TRUE(flows::broadcastRefresh(*m_session));
        return held;
    }
    // Runs one poll that is expected to succeed. A failure is recorded and an empty step returned,
    // so the test can go on. The step is moved out with its claim; in a call such as
    // tick(s).message the temporary step, and the claim with it, is gone at the end of the
    // statement.
    PollStep tick(Session &s)
    {
        ScriptedInteraction quiet;
        auto r = pollStep(s, quiet);
        EXPECT_TRUE(r) << (r ? std::string() : r.error().text.toStdString());
        return r ? std::move(*r) : PollStep {};
    }
};

TEST_P(MessagingTest, RefusedRecipientsGetTheirBoxAndNothingIsPosted)
{
    struct Case
    {
        const char *name;
        QString to;
        QString box;
        bool failedEvent;
    };
    // KOPA has a row in the user table, as the refresh test shows, yet is refused in the same
    // words as the missing ZZ. Only the disabled account also leaves an event.
    const QList<Case> cases = {
        {"oneself", QStringLiteral("ADM"), QStringLiteral("You cannot send messages\nto yourself."), false},
        {"deleted account", QStringLiteral("ZZ"), QStringLiteral("There is no user 'ZZ' to send messages to."), false},
        {"support account", QStringLiteral("KOPA"), QStringLiteral("There is no user 'KOPA' to send messages to."), false},
        {"messages disabled", QStringLiteral("NM"),
         QStringLiteral("It was not possible to send\nyour message to user 'NM'.\n\nMessages are disabled for that account."), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Events pile up over the cases, so they are cleared to let the exact comparison below see
        // this case alone.
        clearEvents();
        ScriptedInteraction box;
        auto r = sendText(*m_session, c.to, QStringLiteral("hello"), QDateTime::currentDateTime(), box);
        ASSERT_FALSE(r);
        // The error is marked as shown because its box has already appeared; the next check proves
        // that it appeared once.
        EXPECT_TRUE(r.error().shown());
        EXPECT_EQ(box.boxes(), QStringList {c.box});
        EXPECT_TRUE(queueOf(c.to).isEmpty());
        const QStringList expected = c.failedEvent
            ? QStringList {QStringLiteral("Failed to post text message to '%1' (messages for this account are disabled).").arg(c.to)}
            : QStringList {};
        EXPECT_EQ(events(), expected);
    }
}

TEST_P(MessagingTest, PostedMessageSaysWhenItIsCollected)
{
    for (const auto &[to, word] : QList<QPair<QString, QString>> {{QStringLiteral("AB"), QStringLiteral("immediately")},
                                                                  {QStringLiteral("CD"), QStringLiteral("next logon")}}) {
        SCOPED_TRACE(to.toStdString());
        ScriptedInteraction box;
        auto r = sendText(*m_session, to, QStringLiteral("hi"), QDateTime::currentDateTime(), box);
        ASSERT_TRUE(r);
        // The word returned is the one in the box. It follows from the recipient's LoggedOn flag:
        // AB is logged on, CD is not.
        EXPECT_EQ(*r, word);
        EXPECT_EQ(
            box.texts(ScriptedInteraction::Kind::Inform),
            QStringList {QStringLiteral("Successfully posted message\nto user '%1'.\n\nMessage will be collected: %2.").arg(to, word)});
        EXPECT_TRUE(events().contains(QStringLiteral("Posted text message to '%1'.").arg(to)));
    }
}

TEST_P(MessagingTest, TextsArriveUnchanged)
{
    // These are the characters U+0001 to U+00FF. From 128 on each takes two bytes in UTF-8, so the
    // text is 127 + 2 * 128 = 383 bytes long and a wrong encoding on the way would show.
    QString everyByte;
    for (int b = 1; b <= 255; ++b)
        everyByte += QChar(b);
    const QList<QPair<const char *, QString>> cases = {
        {"64 KiB", QString(64 * 1024, QLatin1Char('x'))},
        {"every byte 1-255", everyByte},
        {"markup", QStringLiteral("<img src=\"http://example.invalid/x.png\"><b>bold</b>")},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        send(*m_session, QStringLiteral("AB"), text);
        PollStep step = tick(*m_ab);
        ASSERT_TRUE(step.message);
        EXPECT_EQ(step.message->row.Notes, text);
        EXPECT_EQ(step.message->row.MsgType, MsgText);
        EXPECT_EQ(step.message->sender.Fullname, user(QStringLiteral("ADM")).Fullname);
        ScriptedInteraction quiet;
        // The answer removes the row. Left in the queue, it would be older than the next case's
        // text and be collected again in its place.
        ASSERT_TRUE(answer(*m_ab, step.message->row, 0, quiet));
    }
}

// The limit counts UTF-8 bytes: a text past it shows its box and posts nothing.
TEST_P(MessagingTest, TextPastTheLimitIsRefused)
{
    const qsizetype limit = kMaxMessageBytes;
    // With a limit of 65536 bytes: 32767 two-byte characters plus "xxx" make 65537, one too many.
    // 21845 three-byte characters make 65535 and fit, one more makes 65538 and does not. Counting
    // characters instead of bytes would let both of those refused texts through.
    const struct
    {
        const char *name;
        QString text;
        bool posted;
    } cases[] = {
        {"one-byte characters at the limit", QString(limit, QLatin1Char('x')), true},
        {"one byte past", QString(limit + 1, QLatin1Char('x')), false},
        {"two-byte characters at the limit", QString(limit / 2, QChar(0xE9)), true},
        {"two-byte characters one byte past", QString(limit / 2 - 1, QChar(0xE9)) + QStringLiteral("xxx"), false},
        {"three-byte characters below", QString(limit / 3, QChar(0x20AC)), true},
        {"three-byte characters past", QString(limit / 3 + 1, QChar(0x20AC)), false},
        {"far past", QString(limit * 16, QLatin1Char('x')), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        clearEvents();
        ScriptedInteraction box;
        auto r = sendText(*m_session, QStringLiteral("AB"), c.text, QDateTime::currentDateTime(), box);
        EXPECT_EQ(bool(r), c.posted);
        const QList<db::RequestRow> queue = queueOf(QStringLiteral("AB"));
        // A count of 1 holds only because each accepted text is answered at the end of its pass,
        // which empties the queue for the next case.
        ASSERT_EQ(queue.size(), c.posted ? 1 : 0);
        if (c.posted) {
            EXPECT_EQ(queue.at(0).Notes, c.text);
            ScriptedInteraction quiet;
            ASSERT_TRUE(answer(*m_ab, queue.at(0), 0, quiet));
        } else {
            EXPECT_EQ(box.boxes(), QStringList {QStringLiteral("The message is too long: a message holds at most 64 KiB of text.")});
            // A text that is too long leaves no event, unlike a message to a disabled account.
            EXPECT_TRUE(events().isEmpty());
        }
    }
}

TEST_P(MessagingTest, QueuedMessagesArriveOneATickOldestFirst)
{
    const QDateTime base = QDateTime::currentDateTime().addSecs(-60);
    // Posted out of order: the queue orders by when each was made.
    send(*m_session, QStringLiteral("AB"), QStringLiteral("second"), base.addSecs(2));
    send(*m_session, QStringLiteral("AB"), QStringLiteral("first"), base);
    send(*m_session, QStringLiteral("AB"), QStringLiteral("third"), base.addSecs(4));
    clearEvents();
    const QStringList order = {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
    for (qsizetype i = 0; i < order.size(); ++i) {
        // The step lives for one pass of the loop, so its claim ends before the next tick asks for
        // a message.
        PollStep step = tick(*m_ab);
        ASSERT_TRUE(step.message);
        EXPECT_EQ(step.message->row.Notes, order.at(i));
        // A text message stays queued while it is shown.
        EXPECT_EQ(queueOf(QStringLiteral("AB")).size(), order.size() - i);
        ScriptedInteraction quiet;
        ASSERT_TRUE(answer(*m_ab, step.message->row, 0, quiet));
    }
    EXPECT_FALSE(tick(*m_ab).message);
    EXPECT_TRUE(queueOf(QStringLiteral("AB")).isEmpty());
    // One event for each message, logged under the receiver. The events of posting were cleared
    // above and belong to ADM.
    EXPECT_EQ(events(QStringLiteral("AB")), QStringList(3, QStringLiteral("Received text message from 'ADM'.")));
}

TEST_P(MessagingTest, AnswersSendResponsesThatAreShownOnceThenGone)
{
    struct Case
    {
        const char *name;
        // The code passed to answer; 0 means that the message was closed with no response chosen.
        int button;
        QString word; // empty: nothing comes back
    };
    const QList<Case> cases = {
        {"positive", MsgReplyPositive, QStringLiteral("positive")},
        {"negative", MsgReplyNegative, QStringLiteral("negative")},
        {"none", 0, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        send(*m_session, QStringLiteral("AB"), QStringLiteral("ping"));
        PollStep step = tick(*m_ab);
        ASSERT_TRUE(step.message);
        ScriptedInteraction quiet;
        ASSERT_TRUE(answer(*m_ab, step.message->row, c.button, quiet));
        EXPECT_TRUE(quiet.boxes().isEmpty());
        EXPECT_TRUE(queueOf(QStringLiteral("AB")).isEmpty());
        // The response is a queue row of its own, addressed to ADM, so it takes a tick of the
        // sender's session to see it.
        PollStep back = tick(*m_session);
        if (c.word.isEmpty()) {
            EXPECT_FALSE(back.message);
            continue;
        }
        ASSERT_TRUE(back.message);
        // Only the start is compared, because the time of sending follows and differs from run to
        // run.
        EXPECT_TRUE(back.message->notice.startsWith(
            QStringLiteral("re: file request/message.\n\nUser 'AB' (Alice Brown) has replied with\na %1 response.\n\nSent on ")
                .arg(c.word)))
            << back.message->notice.toStdString();
        EXPECT_TRUE(queueOf(QStringLiteral("ADM")).isEmpty()); // deleted as it is shown
        // A response needs no answer: showing it removes it, whereas a text message stays queued
        // until it is answered.
        EXPECT_FALSE(tick(*m_session).message);
    }
}

TEST_P(MessagingTest, UnknownCodesAreNoticesWithTheWordUnknown)
{
    // postRow takes the message code directly, which sendText does not, so a code without a known
    // meaning can be put in the queue.
    ASSERT_TRUE(postRow(*m_ab, QStringLiteral("ADM"), 9, QStringLiteral("from a newer copy"), QDateTime::currentDateTime()));
    PollStep step = tick(*m_session);
    ASSERT_TRUE(step.message);
    // The unknown code takes the path of a response: it gets the notice text and is deleted when
    // shown, so it cannot block the queue.
    EXPECT_TRUE(step.message->notice.contains(QStringLiteral("has replied with\na unknown response.")));
    EXPECT_EQ(kindName(9), QStringLiteral("unknown"));
    EXPECT_TRUE(queueOf(QStringLiteral("ADM")).isEmpty());
}

TEST_P(MessagingTest, ARowIsPresentedByOneCopyOfTheUserOnly)
{
    auto second = openSession(QStringLiteral("AB"));
    ASSERT_TRUE(second);
    // A text message: the copy showing it holds it; the other copy shows nothing meanwhile.
    send(*m_session, QStringLiteral("AB"), QStringLiteral("once"));
    // Held in an optional so that the claim can be dropped at a chosen point rather than at the
    // end of the test.
    std::optional<PollStep> first = tick(*m_ab);
    ASSERT_TRUE(first->message);
    EXPECT_FALSE(tick(*second).message);
    // Answered by the first copy: the second copy's answer of the same row is refused.
    const db::RequestRow shown = first->message->row;
    ScriptedInteraction quiet;
    ASSERT_TRUE(answer(*m_ab, shown, MsgReplyPositive, quiet));
    // The claim is given up before the second copy answers. The refusal therefore comes from the
    // row being gone, not from the first copy still holding it.
    first.reset();
    auto again = answer(*second, shown, MsgReplyPositive, quiet);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, QStringLiteral("The message has already been answered."));
    EXPECT_EQ(queueOf(QStringLiteral("ADM")).size(), 1); // one response, not two

    // A notice: whichever copy deletes it shows it.
    auto adm2 = openSession(QStringLiteral("ADM"));
    ASSERT_TRUE(adm2);
    // C++ does not fix which of the two ticks runs first, so only the sum is checked: one copy
    // shows the notice, the other finds nothing.
    const int shownBy = (tick(*m_session).message ? 1 : 0) + (tick(*adm2).message ? 1 : 0);
    EXPECT_EQ(shownBy, 1);
}

// What the poll showed is kept in the user's own file: a message shown twice once, with the answer
// given at last, and a notice (deleted from the queue as it is shown) with its text.
TEST_P(MessagingTest, ReceivedMessagesAreKeptWithTheirAnswers)
{
    send(*m_session, QStringLiteral("AB"), QStringLiteral("first"));
    // Made one second later, so the order of the two messages is certain.
    send(*m_session, QStringLiteral("AB"), QStringLiteral("second"), QDateTime::currentDateTime().addSecs(1));
    std::optional<PollStep> shown = tick(*m_ab);
    ASSERT_TRUE(shown->message);
    shown.reset(); // closed without an answer: shown again below
    // The first pass collects "first" again and answers it positively; the second pass collects
    // "second" and closes it with 0.
    for (int response : {int(MsgReplyPositive), 0}) {
        PollStep step = tick(*m_ab);
        ASSERT_TRUE(step.message);
        ScriptedInteraction quiet;
        ASSERT_TRUE(answer(*m_ab, step.message->row, response, quiet));
    }
    // This tick is needed for the checks on ADM's file below: a notice is recorded when the poll
    // shows it.
    ASSERT_TRUE(tick(*m_session).message); // ADM's notice of the positive answer
    auto ab = receivedMessages(QStringLiteral("AB"));
    ASSERT_TRUE(ab);
    // Three ticks showed a message but there are two entries: showing "first" again did not add
    // another one.
    ASSERT_EQ(ab->size(), 2);
    EXPECT_EQ(ab->at(0).text, QStringLiteral("second")); // newest first
    EXPECT_EQ(ab->at(0).answer, QStringLiteral("none"));
    EXPECT_EQ(ab->at(1).text, QStringLiteral("first"));
    EXPECT_EQ(ab->at(1).answer, QStringLiteral("positive"));
    EXPECT_EQ(ab->at(1).from, QStringLiteral("ADM"));
    EXPECT_EQ(ab->at(1).msgType, int(MsgText));
    auto adm = receivedMessages(QStringLiteral("ADM"));
    ASSERT_TRUE(adm);
    ASSERT_EQ(adm->size(), 1);
    EXPECT_EQ(adm->at(0).msgType, int(MsgReplyPositive));
    EXPECT_TRUE(adm->at(0).text.startsWith(QStringLiteral("re: file request/message."))) << adm->at(0).text.toStdString();
    // The mask keeps the read bits of group and others, and neither may be set, since the file
    // holds private messages.
    EXPECT_EQ(QFile(receivedLogPath(QStringLiteral("AB"))).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The queue itself holds nothing more.
    EXPECT_TRUE(queueOf(QStringLiteral("AB")).isEmpty());
}

TEST_P(MessagingTest, ClosingWithoutAnswerShowsTheMessageAgain)
{
    send(*m_session, QStringLiteral("AB"), QStringLiteral("still here"));
    std::optional<PollStep> step = tick(*m_ab);
    ASSERT_TRUE(step->message);
    step.reset(); // closed by the title bar: the claim goes, the row stays
    PollStep next = tick(*m_ab);
    ASSERT_TRUE(next.message);
    EXPECT_EQ(next.message->row.Notes, QStringLiteral("still here"));
}

TEST_P(MessagingTest, DisabledMessagesWaitAndResponsesToDisabledSendersAreRefused)
{
    send(*m_session, QStringLiteral("AB"), QStringLiteral("wait"));
    setUser(QStringLiteral("AB"), {{QStringLiteral("MsgsEnabled"), false}});
    // The flag was changed in the table while AB's session was open, and the tick obeys it: the
    // setting is not fixed at logon. The message is neither shown nor dropped, it waits in the
    // queue.
    EXPECT_FALSE(tick(*m_ab).message);
    EXPECT_EQ(queueOf(QStringLiteral("AB")).size(), 1);
    setUser(QStringLiteral("AB"), {{QStringLiteral("MsgsEnabled"), true}});
    PollStep step = tick(*m_ab);
    ASSERT_TRUE(step.message);

    // The sender switches messages off between sending and being answered, so it is the response
    // that cannot be delivered.
    setUser(QStringLiteral("ADM"), {{QStringLiteral("MsgsEnabled"), false}});
    ScriptedInteraction box;
    auto r = answer(*m_ab, step.message->row, MsgReplyPositive, box);
    ASSERT_FALSE(r);
    // This box names the user by full name, while the refusal from sendText uses the initials.
    EXPECT_EQ(box.boxes(),
              QStringList {QStringLiteral("It was not possible to send\nyour response to user '%1'.\n\n"
                                          "Messages are disabled for that account.")
                               .arg(user(QStringLiteral("ADM")).Fullname)});
    EXPECT_TRUE(queueOf(QStringLiteral("AB")).isEmpty()); // the message is gone all the same
    EXPECT_TRUE(queueOf(QStringLiteral("ADM")).isEmpty());
}

TEST_P(MessagingTest, RemoteLogOffEndsTheCopyAtItsNextTick)
{
    EXPECT_FALSE(tick(*m_ab).logOff);
    setUser(QStringLiteral("AB"), {{QStringLiteral("LoggedOn"), false}});
    // A message is waiting as well, to show that the log-off wins: the step carries the order to
    // leave and no message.
    send(*m_session, QStringLiteral("AB"), QStringLiteral("never shown"));
    PollStep step = tick(*m_ab);
    EXPECT_TRUE(step.logOff);
    EXPECT_FALSE(step.message);
}

TEST_P(MessagingTest, RefreshFlagIsClearedOnlyWithAutoRefresh)
{
    ASSERT_TRUE(flows::broadcastRefresh(*m_session));
    for (const QString &inits : {QStringLiteral("AB"), QStringLiteral("CD"), QStringLiteral("KOPA")})
        EXPECT_TRUE(user(inits).Refresh) << inits.toStdString();
    // The broadcast leaves out the user who sends it, but reaches CD, who is not logged on.
    EXPECT_FALSE(user(QStringLiteral("ADM")).Refresh);

    setUser(QStringLiteral("AB"), {{QStringLiteral("AutoRefresh"), false}});
    // With AutoRefresh off the tick reports nothing and leaves the flag set. Clearing it here
    // would lose the refresh, which is picked up below once the setting is on again.
    EXPECT_FALSE(tick(*m_ab).refresh);
    EXPECT_TRUE(user(QStringLiteral("AB")).Refresh);

    setUser(QStringLiteral("AB"), {{QStringLiteral("AutoRefresh"), true}});
    clearEvents();
    EXPECT_TRUE(tick(*m_ab).refresh);
    EXPECT_FALSE(user(QStringLiteral("AB")).Refresh);
    EXPECT_EQ(events(QStringLiteral("AB")), QStringList {QStringLiteral("User received remote refresh message.")});
    // Clearing the flag uses it up, so one broadcast gives one refresh.
    EXPECT_FALSE(tick(*m_ab).refresh);
}

TEST_P(MessagingTest, BroadcastFlagsRowsAnotherCopyHoldsForEditing)
{
    HeldUser held = holdWhileBroadcast(QStringLiteral("CD"));
    ASSERT_TRUE(held);
    for (const QString &inits : {QStringLiteral("AB"), QStringLiteral("CD"), QStringLiteral("NM")})
        EXPECT_TRUE(user(inits).Refresh) << inits.toStdString();
    // The holder's post of another field keeps the flag.
    held->row.TelephoneNo = QStringLiteral("555");
    // The held row was read before the broadcast and still has the old flag. Writing back the
    // whole row would undo the broadcast, so the post must leave fields alone that the holder did
    // not change.
    ASSERT_TRUE(held->post());
    EXPECT_TRUE(user(QStringLiteral("CD")).Refresh);
    EXPECT_EQ(user(QStringLiteral("CD")).TelephoneNo, QStringLiteral("555"));
}

TEST_P(MessagingTest, ATickLeavesTheFlagOfARowAnotherCopyHoldsUntilItIsReleased)
{
    HeldUser held = holdWhileBroadcast(QStringLiteral("AB"));
    ASSERT_TRUE(held);
    clearEvents();

    ScriptedInteraction ui;
    ui.setDefaultRetry(true); // a lock box would keep the tick waiting
    // Called directly rather than through tick, because this test needs its own interaction to see
    // whether a lock box came up.
    auto blocked = pollStep(*m_ab, ui);
    ASSERT_TRUE(blocked) << blocked.error().text.toStdString();
    // A held row is no error: the poll succeeds, reports no refresh and tries again at a later
    // tick. The event is also put off until the flag is really cleared.
    EXPECT_FALSE(blocked->refresh);
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxes().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(user(QStringLiteral("AB")).Refresh);
    EXPECT_TRUE(events(QStringLiteral("AB")).isEmpty());
    // The holder still holds: its post goes through and keeps the flag.
    held->row.TelephoneNo = QStringLiteral("555");
    ASSERT_TRUE(held->post());
    EXPECT_TRUE(user(QStringLiteral("AB")).Refresh);

    // The post released the row, so the same flag can now be cleared; the refresh was late but not
    // lost.
    EXPECT_TRUE(tick(*m_ab).refresh);
    EXPECT_FALSE(user(QStringLiteral("AB")).Refresh);
    EXPECT_EQ(events(QStringLiteral("AB")), QStringList {QStringLiteral("User received remote refresh message.")});
    // The clearing tick took and gave back the lock within its own transaction.
    auto locks = m_session->db().firstColumn(QStringLiteral("SELECT \"RowKey\" FROM \"ORVANE_ROWLOCKS\""));
    ASSERT_TRUE(locks);
    EXPECT_TRUE(locks->isEmpty()) << locks->join(QLatin1Char(',')).toStdString();
}

// A lock left by a copy that is gone (its session row dropped) also keeps the flag, for one tick:
// that tick sweeps the lock away and the next one clears the flag.
TEST_P(MessagingTest, ATickSweepsALockLeftByACopyThatIsGoneAndTheNextClearsTheFlag)
{
    ASSERT_TRUE(m_session->db().exec(QStringLiteral(
        "INSERT INTO \"ORVANE_ROWLOCKS\" (\"TableName\", \"RowKey\", \"SessionId\", \"Taken\") VALUES ('USERS', 'AB', 'gone', 0)")));
    // The broadcast does not respect row locks, so it sets the flag although the planted lock is
    // there.
    ASSERT_TRUE(flows::broadcastRefresh(*m_session));
    clearEvents();
    // The tick treats the dead lock like a live one at first, so there is no refresh and no event
    // yet.
    EXPECT_FALSE(tick(*m_ab).refresh);
    EXPECT_TRUE(user(QStringLiteral("AB")).Refresh);
    EXPECT_TRUE(events(QStringLiteral("AB")).isEmpty());
    EXPECT_TRUE(tick(*m_ab).refresh);
    EXPECT_FALSE(user(QStringLiteral("AB")).Refresh);
    EXPECT_EQ(events(QStringLiteral("AB")), QStringList {QStringLiteral("User received remote refresh message.")});
}

TEST_P(MessagingTest, ATickThatLosesTheSharedTablesFailsOnceAndTheNextRecovers)
{
    // Posted before the table is taken away, since sending needs it too.
    send(*m_session, QStringLiteral("AB"), QStringLiteral("after the outage"));
    ASSERT_TRUE(m_session->db().exec(QStringLiteral("ALTER TABLE \"REQUEST\" RENAME TO \"REQUEST_AWAY\"")));
    ScriptedInteraction quiet;
    // A failure is wanted here, and tick would record it as a failed test.
    EXPECT_FALSE(pollStep(*m_ab, quiet));
    ASSERT_TRUE(m_session->db().exec(QStringLiteral("ALTER TABLE \"REQUEST_AWAY\" RENAME TO \"REQUEST\"")));
    // The same session is used without being opened again: the failed poll must leave it fit for
    // the next one, with the message still queued.
    PollStep step = tick(*m_ab);
    ASSERT_TRUE(step.message);
    EXPECT_EQ(step.message->row.Notes, QStringLiteral("after the outage"));
}

// File requests ------------------------------------------------------------------------------

TEST_P(MessagingTest, FileRequestListsTheFilesForTheirOneHolder)
{
    const QString text = fileRequestText(QStringLiteral("Demo"), {QStringLiteral("a.c"), QStringLiteral("b.c"), QStringLiteral("c.txt")});
    EXPECT_EQ(text,
              QStringLiteral("re: Project 'Demo'.\r\nFile(s) requested ...\r\n\r\n\t001:\ta.c\r\n\t002:\tb.c\r\n\t003:\tc.txt\r\n"
                             "\r\nYou currently have the above checked out, please respond.\r\n"));
    struct Case
    {
        const char *name;
        QList<RequestedFile> files;
        QString box;
    };
    // Holders are counted, not files: two files of two users are refused, two files of CD pass as
    // one request.
    const QList<Case> cases = {
        {"two holders",
         {{QStringLiteral("a.c"), QStringLiteral("AB")}, {QStringLiteral("b.c"), QStringLiteral("CD")}},
         QStringLiteral("You have made a selection which includes\nfile(s) checked out by 2 different users.\n\n"
                        "It is not possible to send messages\nto multiple users.")},
        {"holder not accepting", {{QStringLiteral("a.c"), QStringLiteral("NM")}}, disabledText(QStringLiteral("NM"))},
        {"holder away",
         {{QStringLiteral("a.c"), QStringLiteral("CD")}, {QStringLiteral("b.c"), QStringLiteral("CD")}},
         postedText(QStringLiteral("CD"), QStringLiteral("next logon"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction box;
        (void)sendFileRequest(*m_session, adm().project, c.files, false, box);
        EXPECT_EQ(box.boxes(), QStringList {c.box});
    }
    const auto rows = queueOf(QStringLiteral("CD"));
    // CD is also named in the first case, so a count of one proves that the refused request posted
    // nothing to either holder.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).MsgType, MsgFileRequest);
    EXPECT_EQ(rows.at(0).Notes, fileRequestText(QStringLiteral("Demo"), {QStringLiteral("a.c"), QStringLiteral("b.c")}));
    EXPECT_TRUE(queueOf(QStringLiteral("NM")).isEmpty());
    EXPECT_TRUE(events().filter(QStringLiteral("message")).isEmpty()); // no event for a request
}

// Release notices ----------------------------------------------------------------------------

class ReleaseNoticeTest : public MessagingTest
{
protected:
    // Leaves AB holding a.c and b.c, both requested by ADM, and the request itself read and
    // closed. What remains is the open wish to be told, which the tests below fulfil in different
    // ways.
    void SetUp() override
    {
        MessagingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        addFile(QStringLiteral("a.c"), "int a;\n");
        addFile(QStringLiteral("b.c"), "int b;\n");
        ScriptedInteraction quiet;
        ASSERT_EQ(flows::getFiles(ab(), {QStringLiteral("a.c"), QStringLiteral("b.c")}, quiet).done.size(), 2);
        ASSERT_EQ(flows::checkOutFiles(ab(), {QStringLiteral("a.c"), QStringLiteral("b.c")}, quiet).done.size(), 2);
        ScriptedInteraction box;
        ASSERT_TRUE(sendFileRequest(*m_session, adm().project,
                                    {{QStringLiteral("a.c"), QStringLiteral("AB")}, {QStringLiteral("b.c"), QStringLiteral("AB")}}, true,
                                    box));
        // Only the row is kept; the step ends with this statement and gives up its claim before
        // the answer.
        m_request = tick(*m_ab).message->row;
        // Closing with 0 sends no response, so that ADM's later ticks meet nothing but release
        // notices.
        ASSERT_TRUE(answer(*m_ab, m_request, 0, quiet));
    }
    QList<db::RequestRow> notices()
    {
        QList<db::RequestRow> out;
        for (const auto &r : queueOf(QStringLiteral("ADM")))
            if (r.MsgType == MsgReleased)
                out << r;
        return out;
    }
    db::RequestRow m_request;
};

TEST_P(ReleaseNoticeTest, SentOnceWhenTheLastRequestedFileComesFree)
{
    // Only a.c is changed, so its check-in makes version 1.01. b.c goes back as it was and stays
    // at 1.00; both versions appear in the notice.
    edit(privatePath(QStringLiteral("AB"), QStringLiteral("a.c")), "int a = 1;\n");
    ScriptedInteraction quiet;
    ASSERT_EQ(flows::checkInFiles(ab(), {QStringLiteral("a.c")}, quiet).done, QStringList {QStringLiteral("a.c")});
    EXPECT_TRUE(notices().isEmpty()); // b.c is still held
    // The asker's own tick could send the notice as well, so it is tried here to show that it also
    // waits for the last file.
    EXPECT_FALSE(tick(*m_session).message);

    const auto r = flows::checkInFiles(ab(), {QStringLiteral("b.c")}, quiet);
    // A file returned without changes makes no new version but still counts as released, and it
    // completes the request.
    ASSERT_EQ(r.unchanged, QStringList {QStringLiteral("b.c")}) << quiet.boxes().join(QLatin1Char('|')).toStdString();
    const auto sent = notices();
    // No tick came between the check-in and this look, so the check-in itself posted the notice.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).FromUserInits, QStringLiteral("AB"));
    EXPECT_EQ(sent.at(0).Notes,
              QStringLiteral("re: Project 'Demo'.\r\nFile(s) released by 'AB' ...\r\n\r\n\t001:\ta.c (version 1.01)\r\n"
                             "\t002:\tb.c (version 1.00)\r\n\r\nThe files you requested are available now.\r\n"));
    // Nothing more is sent by later broadcasts.
    ASSERT_TRUE(flows::broadcastRefresh(*m_ab));
    EXPECT_EQ(notices().size(), 1);

    PollStep step = tick(*m_session);
    ASSERT_TRUE(step.message);
    EXPECT_TRUE(step.message->notice.contains(QStringLiteral("File(s) released by 'AB' ...")));
    // The notice is deleted from the queue as it is shown, like a response.
    EXPECT_TRUE(notices().isEmpty());
}

TEST_P(ReleaseNoticeTest, FreedWithoutABroadcastTheAskersPollSendsIt)
{
    // An administrator's direct repair: no broadcast follows.
    ASSERT_TRUE(table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("ProjCode"), 0), {{QStringLiteral("Status"), 1}}));
    // No check-in ran, so nothing has been posted yet. ADM's tick finds its request fulfilled,
    // posts the notice and shows it in the same step.
    PollStep step = tick(*m_session);
    ASSERT_TRUE(step.message);
    EXPECT_EQ(step.message->row.MsgType, MsgReleased);
    // The request is used up by the first notice; otherwise each tick would find the files free
    // and send another.
    EXPECT_FALSE(tick(*m_session).message);
}

TEST_P(ReleaseNoticeTest, TwoCopiesReleasingAtOnceSendOneNotice)
{
    // The files are freed past the normal flow, so the notice is still due when both copies start.
    ASSERT_TRUE(table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("ProjCode"), 0), {{QStringLiteral("Status"), 1}}));
    // Added to from both copies at the same time, so it has to be atomic.
    std::atomic<int> sent {0};
    const QStringList failures = inTwoCopiesAtOnce(m_data->location(), [&](Session &s, const QString &) {
        auto n = sendReleaseNotices(s);
        // The error goes back as text, because ASSERT macros work only in functions that return
        // void.
        if (!n)
            return QStringList {n.error().text};
        sent += *n;
        return QStringList {};
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    // The copy that comes second must return 0, not an error. The sum checks what the copies claim
    // to have sent, the queue below what really arrived.
    EXPECT_EQ(sent.load(), 1);
    EXPECT_EQ(notices().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, MessagingTest, ::testing::ValuesIn(backends()), backendName);
// A derived fixture inherits the helpers but not the parameters, so it needs its own line here for
// its tests to run.
INSTANTIATE_TEST_SUITE_P(Backends, ReleaseNoticeTest, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
