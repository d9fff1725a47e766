#include "FlowCliFixture.h"

#include "ControlEscape.h"

#include <algorithm>

using namespace orv;
using namespace orv::test;

namespace {

class MessageCli : public FlowCliTest
{
protected:
    QJsonArray messages(const QString &user) const
    {
        const CliResult r = run(user, {QStringLiteral("--json"), QStringLiteral("messages")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    }
    // ADM's main.c and notes.txt, fetched and checked out by AB.
    void abHoldsFiles()
    {
        write(priv(kAdm, QStringLiteral("main.c")), "int main() {}\n");
        write(priv(kAdm, QStringLiteral("notes.txt")), "notes\n");
        ASSERT_EQ(run(kAdm,
                      {QStringLiteral("add"), QStringLiteral("main.c"), QStringLiteral("notes.txt"), QStringLiteral("--category"),
                       QStringLiteral("Source")})
                      .exitCode,
                  0);
        ASSERT_EQ(run(kAb, {QStringLiteral("sync")}).exitCode, 0);
        ASSERT_EQ(run(kAb, {QStringLiteral("checkout"), QStringLiteral("main.c"), QStringLiteral("notes.txt")}).exitCode, 0);
    }
};

TEST_P(MessageCli, TwoUsersMessageAndAnswer)
{
    if (stopped())
        return;
    CliResult r = run(kAdm, {QStringLiteral("send"), QStringLiteral("ab"), QStringLiteral("--text"), QStringLiteral("Lunch?\nAt one.")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Successfully posted message\nto user 'AB'.\n\nMessage will be collected: next logon.\n"));

    QJsonArray queue = messages(kAb);
    ASSERT_EQ(queue.size(), 1); // a text message stays until it is answered
    const QJsonObject msg = queue.at(0).toObject();
    EXPECT_EQ(msg.value(QStringLiteral("text")).toString(), QStringLiteral("Lunch?\nAt one."));
    EXPECT_EQ(msg.value(QStringLiteral("date")).toString(), QDate::currentDate().toString(Qt::ISODate));
    const QString id = QString::number(msg.value(QStringLiteral("id")).toInt());
    // Plain form: one tab-separated line, the text's line break written out.
    EXPECT_EQ(run(kAb, {QStringLiteral("messages")}).out,
              QStringLiteral("%1\t%2\t%3\tADM\ttext\tLunch?\\nAt one.\n")
                  .arg(id, msg.value(QStringLiteral("date")).toString(), msg.value(QStringLiteral("time")).toString()));

    r = run(kAb, {QStringLiteral("reply"), id, QStringLiteral("positive")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Answered message %1 (positive).\n").arg(id));
    EXPECT_TRUE(messages(kAb).isEmpty());
    r = run(kAb, {QStringLiteral("reply"), id, QStringLiteral("negative")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("There is no message %1 in your queue.").arg(id));

    // The response is listed once, then it is gone.
    queue = messages(kAdm);
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue.at(0).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("positive"));
    EXPECT_TRUE(
        queue.at(0)
            .toObject()
            .value(QStringLiteral("text"))
            .toString()
            .startsWith(QStringLiteral("re: file request/message.\n\nUser 'AB' (Alice Brown) has replied with\na positive response.")));
    EXPECT_TRUE(messages(kAdm).isEmpty());
}

// Text from another user cannot drive the reader's terminal or forge a line of the output: text
// output writes control characters out, --json keeps them exact, and add refuses such a name.
TEST_P(MessageCli, ControlCharactersAreWrittenOutInTextOutput)
{
    if (stopped())
        return;
    const QString hostile = QStringLiteral("\x1b]0;x\x07\x1b[2Jhi\nADM\tforged\r\x7f") + QChar(0x9B) + QStringLiteral("end");
    const QString written = QStringLiteral("\\033]0;x\\a\\033[2Jhi\\nADM\\tforged\\r\\177\\u009bend");
    const auto hasNoControl = [](const QString &out) {
        return std::none_of(out.begin(), out.end(), [](QChar c) { return c != u'\n' && c != u'\t' && isControlCharacter(c); });
    };

    ASSERT_EQ(run(kAdm, {QStringLiteral("send"), kAb, QStringLiteral("--text"), hostile}).exitCode, 0);
    const QJsonArray queue = messages(kAb);
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue.at(0).toObject().value(QStringLiteral("text")).toString(), hostile);
    CliResult r = run(kAb, {QStringLiteral("messages")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("\tADM\ttext\t") + written + QLatin1Char('\n'))) << r.out.toStdString();
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 1);

    // An event text: the category's name goes into it.
    const QString category = QStringLiteral("Evil") + hostile;
    r = run(kAdm, {QStringLiteral("categories"), QStringLiteral("add"), category, QStringLiteral("--project"), QStringLiteral("Shop")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Added category 'Evil") + written + QLatin1Char('\''))) << r.out.toStdString();
    const QString event = QStringLiteral("Appended new category '%1' to project 'Shop'.");
    r = run(kAdm, {QStringLiteral("--json"), QStringLiteral("events")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray exact = jsonLines(r.out);
    EXPECT_TRUE(std::any_of(exact.begin(), exact.end(), [&](const QJsonValue &e) {
        return e.toObject().value(QStringLiteral("text")).toString() == event.arg(category);
    }));
    r = run(kAdm, {QStringLiteral("events")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\tADM\t") + event.arg(QStringLiteral("Evil") + written) + QLatin1Char('\n')))
        << r.out.toStdString();
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), exact.size()) << "one line per event";
    for (const QStringList &args :
         {QStringList {QStringLiteral("categories"), QStringLiteral("list"), QStringLiteral("--project"), QStringLiteral("Shop")},
          QStringList {QStringLiteral("messages")}}) {
        r = run(kAb, args);
        EXPECT_TRUE(hasNoControl(r.out)) << args.join(u' ').toStdString();
    }

    // add refuses a name with a line break or any other control character, and says so readably.
    for (const QString &name : {QStringLiteral("two\nlines.c"), QStringLiteral("bell\x07.c")}) {
        SCOPED_TRACE(name.toStdString());
        write(priv(kAdm, name), "x\n");
        r = run(kAdm, {QStringLiteral("add"), name, QStringLiteral("--category"), QStringLiteral("Source")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err,
                  QStringLiteral("'%1' cannot be added to the project:\nits name holds a line break or another control character.\n\n"
                                 "Please rename the file; it will be skipped.\n")
                      .arg(escapeControls(name)));
        EXPECT_TRUE(hasNoControl(r.err));
        EXPECT_TRUE(r.out.isEmpty());
    }
    r = run(kAdm, {QStringLiteral("--json"), QStringLiteral("status")});
    EXPECT_FALSE(r.out.contains(QStringLiteral("lines.c")));
}

TEST_P(MessageCli, TextFromStandardInputArrivesByteForByte)
{
    if (stopped())
        return;
    const QByteArray text = "line one\n\ttabbed \xc3\xa9t\xc3\xa9\n";
    QProcess p;
    p.setProcessEnvironment(m_cli->environment(kAdm, QStringLiteral(""), {}));
    p.start(QStringLiteral(ORVANE_CLI_PATH), {QStringLiteral("send"), kAb});
    ASSERT_TRUE(p.waitForStarted());
    p.write(text);
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonArray queue = messages(kAb);
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue.at(0).toObject().value(QStringLiteral("text")).toString(), QString::fromUtf8(text));
}

TEST_P(MessageCli, RefusalsAndUsageErrors)
{
    if (stopped())
        return;
    const QList<RefusedRun> cases = {
        {"to oneself",
         kAdm,
         {QStringLiteral("send"), kAdm, QStringLiteral("--text"), QStringLiteral("x")},
         1,
         QStringLiteral("You cannot send messages\nto yourself.")},
        {"to the support account",
         kAdm,
         {QStringLiteral("send"), QStringLiteral("KOPA"), QStringLiteral("--text"), QStringLiteral("x")},
         1,
         QStringLiteral("There is no user 'KOPA' to send messages to.")},
        {"to nobody",
         kAdm,
         {QStringLiteral("send"), QStringLiteral("ZZ"), QStringLiteral("--text"), QStringLiteral("x")},
         1,
         QStringLiteral("There is no user 'ZZ' to send messages to.")},
        {"send without user", kAdm, {QStringLiteral("send")}, 2, QStringLiteral("usage: orvane-cli send")},
        {"reply with a bad word",
         kAb,
         {QStringLiteral("reply"), QStringLiteral("1"), QStringLiteral("maybe")},
         2,
         QStringLiteral("usage: orvane-cli reply")},
        {"reply to a bad id",
         kAb,
         {QStringLiteral("reply"), QStringLiteral("one"), QStringLiteral("none")},
         2,
         QStringLiteral("usage: orvane-cli reply")},
        {"reply to an id not queued",
         kAb,
         {QStringLiteral("reply"), QStringLiteral("999"), QStringLiteral("none")},
         1,
         QStringLiteral("There is no message 999 in your queue.")},
        {"request without files", kAdm, {QStringLiteral("request")}, 2, QStringLiteral("usage: orvane-cli request")},
        {"request an unknown file",
         kAdm,
         {QStringLiteral("request"), QStringLiteral("nope.c")},
         1,
         QStringLiteral("'nope.c' is not under version control in project 'Shop'.")},
        {"wait with a timeout in words",
         kAdm,
         {QStringLiteral("wait"), QStringLiteral("a.c"), QStringLiteral("--timeout"), QStringLiteral("soon")},
         2,
         QStringLiteral("--timeout takes seconds from 0 to 31536000.\nusage: orvane-cli wait")},
        {"wait with a timeout not a number",
         kAdm,
         {QStringLiteral("wait"), QStringLiteral("a.c"), QStringLiteral("--timeout"), QStringLiteral("nan")},
         2,
         QStringLiteral("--timeout takes seconds from 0 to 31536000.\nusage: orvane-cli wait")},
        {"wait with a timeout infinite",
         kAdm,
         {QStringLiteral("wait"), QStringLiteral("a.c"), QStringLiteral("--timeout"), QStringLiteral("inf")},
         2,
         QStringLiteral("--timeout takes seconds from 0 to 31536000.\nusage: orvane-cli wait")},
        {"wait with a timeout past a year",
         kAdm,
         {QStringLiteral("wait"), QStringLiteral("a.c"), QStringLiteral("--timeout"), QStringLiteral("31536001")},
         2,
         QStringLiteral("--timeout takes seconds from 0 to 31536000.\nusage: orvane-cli wait")},
        {"wait with a timeout huge",
         kAdm,
         {QStringLiteral("wait"), QStringLiteral("a.c"), QStringLiteral("--timeout"), QStringLiteral("1e300")},
         2,
         QStringLiteral("--timeout takes seconds from 0 to 31536000.\nusage: orvane-cli wait")},
        {"wait with a timeout negative",
         kAdm,
         {QStringLiteral("wait"), QStringLiteral("a.c"), QStringLiteral("--timeout"), QStringLiteral("-1")},
         2,
         QStringLiteral("--timeout takes seconds from 0 to 31536000.\nusage: orvane-cli wait")},
    };
    expectRefused(cases);
}

TEST_P(MessageCli, RequestAHeldFileAndHearWhenItIsReleased)
{
    if (stopped())
        return;
    abHoldsFiles();
    if (HasFatalFailure())
        return;
    CliResult r = run(kAdm, {QStringLiteral("wait"), QStringLiteral("main.c"), QStringLiteral("--timeout"), QStringLiteral("0.5")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Still checked out: 'main.c' (AB)."));
    EXPECT_EQ(run(kAb, {QStringLiteral("wait"), QStringLiteral("main.c"), QStringLiteral("--timeout"), QStringLiteral("0")}).exitCode, 0)
        << "the holder's own files do not hold it up";

    r = run(kAdm,
            {QStringLiteral("--json"), QStringLiteral("request"), QStringLiteral("main.c"), QStringLiteral("notes.txt"),
             QStringLiteral("--notify")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).array().at(0).toObject().value(QStringLiteral("to")).toString(), kAb);
    const QJsonArray queue = messages(kAb);
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue.at(0).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("request"));
    EXPECT_EQ(queue.at(0).toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("re: Project 'Shop'.\nFile(s) requested ...\n\n\t001:\tmain.c\n\t002:\tnotes.txt\n\n"
                             "You currently have the above checked out, please respond.\n"));

    // A waiting script goes on once AB checks both in.
    std::unique_ptr<QProcess> waiting(m_cli->start({QStringLiteral("wait"), QStringLiteral("main.c"), QStringLiteral("notes.txt")}, kAdm));
    write(priv(kAb, QStringLiteral("main.c")), "int main() { return 2; }\n");
    ASSERT_EQ(run(kAb, {QStringLiteral("checkin"), QStringLiteral("main.c"), QStringLiteral("notes.txt")}).exitCode, 0);
    ASSERT_TRUE(waiting->waitForFinished(15000));
    EXPECT_EQ(waiting->exitCode(), 0) << waiting->readAllStandardError().toStdString();

    QJsonArray got = messages(kAdm);
    ASSERT_EQ(got.size(), 1);
    const QJsonObject notice = got.at(0).toObject();
    EXPECT_EQ(notice.value(QStringLiteral("kind")).toString(), QStringLiteral("released"));
    EXPECT_EQ(notice.value(QStringLiteral("sender")).toString(), kAb);
    EXPECT_EQ(notice.value(QStringLiteral("text")).toString(),
              QStringLiteral("re: Project 'Shop'.\nFile(s) released by 'AB' ...\n\n\t001:\tmain.c (version 1.01)\n"
                             "\t002:\tnotes.txt (version 1.00)\n\nThe files you requested are available now."));
    EXPECT_TRUE(messages(kAdm).isEmpty());

    // Available files are not requested.
    r = run(kAdm, {QStringLiteral("request"), QStringLiteral("main.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Only files checked out by other users can be requested."));
}

TEST_P(MessageCli, RequestForFilesOfTwoHoldersIsRefused)
{
    if (stopped())
        return;
    abHoldsFiles();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(
        run(kAdm,
            {QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("CD"), QStringLiteral("--name"), QStringLiteral("Carl Dahl")})
            .exitCode,
        0);
    ASSERT_EQ(
        run(QStringLiteral("CD"), {QStringLiteral("use"), QStringLiteral("Shop"), QStringLiteral("--private"), dir(QStringLiteral("CD"))})
            .exitCode,
        0);
    write(priv(kAdm, QStringLiteral("other.c")), "int other;\n");
    ASSERT_EQ(
        run(kAdm, {QStringLiteral("add"), QStringLiteral("other.c"), QStringLiteral("--category"), QStringLiteral("Source")}).exitCode, 0);
    ASSERT_EQ(run(QStringLiteral("CD"), {QStringLiteral("sync")}).exitCode, 0);
    ASSERT_EQ(run(QStringLiteral("CD"), {QStringLiteral("checkout"), QStringLiteral("other.c")}).exitCode, 0);
    const CliResult r = run(kAdm, {QStringLiteral("request"), QStringLiteral("main.c"), QStringLiteral("other.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(),
              QStringLiteral("You have made a selection which includes\nfile(s) checked out by 2 different users.\n\n"
                             "It is not possible to send messages\nto multiple users."));
    EXPECT_TRUE(messages(kAb).isEmpty());
    EXPECT_TRUE(messages(QStringLiteral("CD")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, MessageCli, ::testing::ValuesIn(backends()), backendName);

} // namespace
