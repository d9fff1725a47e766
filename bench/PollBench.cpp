// Many copies polling one shared database while others work on it: 50 poll processes (each with
// its own connection) tick every 200 ms while one process checks files out and in (the row
// changes and the refresh broadcast of the flows, without the file transfer) and another sends
// 1,000 messages. Prints the engine-busy errors, the messages lost or presented twice, how many
// ticks each message waited from its sending to its presentation, and the p50/p99 time of a tick
// (of all, of those that only read, of those that cleared Refresh) against the p50 of one copy
// polling alone, measured in the same run.
//
//   orvane-bench-poll LOCATION [--pollers N] [--seconds S] [--interval MS] [--messages M] [--change-every MS]
//
// The checker changes one file every --change-every milliseconds (default 500).
//
// LOCATION is an empty directory or the URI of an empty PostgreSQL database.

#include "BenchSupport.h"
#include "db/BuildTables.h"
#include "db/Setup.h"
#include "db/TableAccess.h"
#include "flows/Broadcast.h"
#include "messaging/MessageQueue.h"
#include "messaging/PollStep.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace orv;

namespace {

const QString kProjectFile = QStringLiteral("f%1.c");
constexpr int kFiles = 20;

void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

QString pollerName(int i)
{
    return QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
}

bool isBusy(const QString &text)
{
    const QString t = text.toLower();
    return t.contains(QLatin1String("locked")) || t.contains(QLatin1String("busy")) || t.contains(QLatin1String("deadlock"));
}

// The shared tables, the pollers' accounts (logged on), two workers and a project of files.
int setUp(const QString &location, int pollers)
{
    auto db = db::Database::open(location, db::Database::OpenMode::Create);
    if (!db)
        return bench::failWith(db.error().text);
    if (auto built = db::buildTables(**db, nullptr); !built)
        return bench::failWith(built.error().text);
    if (auto accounts = db::createDefaultAccounts(**db); !accounts)
        return bench::failWith(accounts.error().text);
    db::Table<db::UserRow> users(**db);
    QStringList names {QStringLiteral("W1"), QStringLiteral("W2")};
    for (int i = 0; i <= pollers; ++i)
        names << pollerName(i);
    for (const QString &n : names) {
        db::UserRow u;
        u.UserInits = n;
        u.Fullname = QStringLiteral("Copy ") + n;
        u.LoggedOn = true;
        if (!users.insert(u))
            return bench::failWith(QStringLiteral("cannot add user ") + n);
    }
    db::ProjectRow p;
    p.Code = 1;
    p.Description = QStringLiteral("Bench");
    p.MasterDir = QStringLiteral("/nonexistent");
    if (!db::Table<db::ProjectRow>(**db).insert(p))
        return bench::failWith(QStringLiteral("cannot add the project"));
    for (int i = 0; i < kFiles; ++i) {
        db::FileRow f;
        f.ProjCode = 1;
        f.Filename = kProjectFile.arg(i);
        f.LastEdit = QStringLiteral("W1");
        if (!db::Table<db::FileRow>(**db).insert(f))
            return bench::failWith(QStringLiteral("cannot add a file"));
    }
    return 0;
}

// Milliseconds since the epoch: the processes of one run share the machine's clock.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// One copy polling: prints "tick <microseconds> <start ms>", "wtick <microseconds> <start ms>" (a
// tick that cleared Refresh), "got <start ms of the tick> <notes>", "busy <text>" or "error <text>"
// lines. With flagEveryOther the copy sets its own Refresh flag before every other tick (outside
// the time taken), so half its ticks clear it.
int poller(const QString &location, const QString &user, int seconds, int intervalMs, bool flagEveryOther = false)
{
    auto s = bench::openAs(location, user);
    if (!s)
        return bench::failWith(QStringLiteral("cannot log on as ") + user);
    // A running copy has registered its session by the time it polls (its first row lock).
    if (auto registered = s->registry(); !registered)
        return bench::failWith(registered.error().text);
    SilentInteraction quiet;
    QTextStream out(stdout);
    QElapsedTimer run;
    run.start();
    qint64 next = 0;
    for (int n = 0; run.elapsed() < qint64(seconds) * 1000; ++n) {
        if (flagEveryOther && n % 2 == 1)
            if (auto set = db::Table<db::UserRow>(s->db()).updateWhere(db::Where().eq(QStringLiteral("UserInits"), user),
                                                                       {{QStringLiteral("Refresh"), true}});
                !set)
                out << "error " << set.error().text.simplified() << '\n';
        QElapsedTimer tick;
        tick.start();
        const qint64 startMs = nowMs();
        auto step = messaging::pollStep(*s, quiet);
        const qint64 us = tick.nsecsElapsed() / 1000;
        if (step && step->message && messaging::isAnswerable(step->message->row.MsgType)) {
            out << "got " << startMs << ' ' << step->message->row.Notes << '\n';
            if (auto answered = messaging::answer(*s, step->message->row, 0, quiet); !answered)
                out << (isBusy(answered.error().text) ? "busy " : "error ") << answered.error().text << '\n';
        }
        if (!step)
            out << (isBusy(step.error().text) ? "busy " : "error ") << step.error().text.simplified() << '\n';
        else
            out << (step->refresh ? "wtick " : "tick ") << us << ' ' << startMs << '\n';
        next += intervalMs;
        const qint64 wait = next - run.elapsed();
        if (wait > 0)
            QThread::msleep(static_cast<unsigned long>(wait));
    }
    out.flush();
    return 0;
}

// Checks files out and in: each change under its row lock, then the refresh broadcast.
int checker(const QString &location, int seconds, int pauseMs)
{
    auto s = bench::openAs(location, QStringLiteral("W1"));
    if (!s)
        return bench::failWith(QStringLiteral("cannot log on as W1"));
    SilentInteraction quiet;
    QTextStream out(stdout);
    QElapsedTimer run;
    run.start();
    db::Table<db::FileRow> files(s->db());
    int i = 0;
    while (run.elapsed() < qint64(seconds) * 1000) {
        auto row = files.first(db::Where().eq(QStringLiteral("ProjCode"), 1).eq(QStringLiteral("Filename"), kProjectFile.arg(i % kFiles)));
        Status done;
        if (!row || !*row) {
            done = fail(row ? QStringLiteral("file row missing") : row.error().text);
        } else if (auto edit = s->lockAndEdit(**row, quiet); !edit) {
            done = fail(edit.error());
        } else {
            edit->row.Status = edit->row.Status == 1 ? 2 : 1;
            if (edit->row.Status == 1)
                edit->row.VerNo += 1;
            done = edit->post();
            if (done)
                done = flows::broadcastRefresh(*s);
        }
        if (!done)
            out << (isBusy(done.error().text) ? "busy " : "error ") << done.error().text.simplified() << '\n';
        ++i;
        QThread::msleep(static_cast<unsigned long>(pauseMs));
    }
    out.flush();
    return 0;
}

// Sends `count` messages to random pollers, evenly over the time.
int sender(const QString &location, int seconds, int pollers, int count)
{
    auto s = bench::openAs(location, QStringLiteral("W2"));
    if (!s)
        return bench::failWith(QStringLiteral("cannot log on as W2"));
    SilentInteraction quiet;
    QTextStream out(stdout);
    QElapsedTimer run;
    run.start();
    for (int i = 0; i < count; ++i) {
        const qint64 due = qint64(seconds) * 1000 * i / count;
        if (const qint64 wait = due - run.elapsed(); wait > 0)
            QThread::msleep(static_cast<unsigned long>(wait));
        const QString to = pollerName(1 + QRandomGenerator::global()->bounded(pollers));
        const QString notes = QStringLiteral("m%1").arg(i);
        auto sent = messaging::sendText(*s, to, notes, QDateTime::currentDateTime(), quiet);
        if (sent)
            out << "sent " << nowMs() << ' ' << notes << '\n';
        else
            out << (isBusy(sent.error().text) ? "busy " : "error ") << sent.error().text.simplified() << '\n';
    }
    out.flush();
    return 0;
}

struct Tally
{
    QList<qint64> ticks;
    QList<qint64> readTicks; // ticks that found no Refresh flag to clear
    QList<qint64> writeTicks; // ticks that cleared it
    QMap<QString, int> got;
    QList<QList<qint64>> tickStarts; // ms, per process read
    QMap<QString, QPair<qsizetype, qint64>> gotIn; // first presentation: the process and its tick's start
    QStringList sent;
    QMap<QString, qint64> sentAt;
    QStringList busy;
    QStringList errors;
    void read(const QByteArray &output)
    {
        tickStarts.append(QList<qint64>());
        for (const QByteArray &raw : output.split('\n')) {
            const QString line = QString::fromUtf8(raw);
            const QStringList parts = line.split(QLatin1Char(' '));
            if (line.startsWith(QLatin1String("tick ")) || line.startsWith(QLatin1String("wtick "))) {
                ticks << parts.value(1).toLongLong();
                (parts.first() == QLatin1String("tick") ? readTicks : writeTicks) << ticks.last();
                tickStarts.last() << parts.value(2).toLongLong();
            } else if (line.startsWith(QLatin1String("got "))) {
                const QString notes = parts.value(2);
                if (got[notes]++ == 0)
                    gotIn[notes] = {tickStarts.size() - 1, parts.value(1).toLongLong()};
            } else if (line.startsWith(QLatin1String("sent "))) {
                const QStringList parts = line.mid(5).split(QLatin1Char(' '));
                sent << parts.value(1);
                sentAt[sent.last()] = parts.value(0).toLongLong();
            } else if (line.startsWith(QLatin1String("busy ")))
                busy << line.mid(5);
            else if (line.startsWith(QLatin1String("error ")))
                errors << line.mid(6);
        }
    }
};

double percentile(QList<qint64> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype i = std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size())));
    return double(values.at(i)) / 1000.0;
}

QProcess *child(const QStringList &args)
{
    auto *p = new QProcess;
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(QCoreApplication::applicationFilePath(), args);
    return p;
}

Tally finish(QList<QProcess *> &processes, int timeoutMs)
{
    Tally t;
    for (QProcess *p : processes) {
        p->waitForFinished(timeoutMs);
        t.read(p->readAllStandardOutput());
        const QByteArray err = p->readAllStandardError().trimmed();
        if (!err.isEmpty())
            t.errors << QString::fromUtf8(err);
        delete p;
    }
    processes.clear();
    return t;
}

int coordinate(const QString &location, int pollers, int seconds, int intervalMs, int messages, int changePauseMs)
{
    if (int rc = setUp(location, pollers))
        return rc;
    const QString interval = QString::number(intervalMs);
    // One copy alone first: the yardstick of the tick time.
    QList<QProcess *> alone {
        child({QStringLiteral("poller"), location, pollerName(0), QString::number(std::max(5, seconds / 6)), interval})};
    const Tally solo = finish(alone, 600000);
    // Then alone with its Refresh flag set before every other tick: a clearing tick without contention.
    QList<QProcess *> aloneClearing {child({QStringLiteral("poller"), location, pollerName(0), QString::number(std::max(5, seconds / 6)),
                                            interval, QStringLiteral("flag")})};
    const Tally soloClearing = finish(aloneClearing, 600000);
    const double soloP50 = percentile(solo.ticks, 0.5);

    QList<QProcess *> all;
    for (int i = 1; i <= pollers; ++i)
        all << child({QStringLiteral("poller"), location, pollerName(i), QString::number(seconds + 3), interval});
    QThread::msleep(500);
    all << child({QStringLiteral("checker"), location, QString::number(seconds), QString::number(changePauseMs)});
    all << child({QStringLiteral("sender"), location, QString::number(seconds), QString::number(pollers), QString::number(messages)});
    const Tally t = finish(all, (seconds + 60) * 1000);

    int twice = 0, presented = 0, strays = 0;
    for (auto it = t.got.cbegin(); it != t.got.cend(); ++it) {
        presented += 1;
        if (it.value() > 1)
            twice += it.value() - 1;
        if (!t.sent.contains(it.key()))
            ++strays;
    }
    // Lost: sent, never presented, and no longer queued either.
    QSet<QString> queued;
    if (auto db = db::Database::open(location)) {
        if (auto rows = db::Table<db::RequestRow>(**db).rows())
            for (const auto &r : *rows)
                queued.insert(r.Notes);
    }
    int lost = 0, waiting = 0;
    for (const QString &m : t.sent) {
        if (t.got.contains(m))
            continue;
        if (queued.contains(m))
            ++waiting;
        else
            ++lost;
    }
    const double p50 = percentile(t.ticks, 0.5), p99 = percentile(t.ticks, 0.99);
    say(QStringLiteral("engine: %1  pollers: %2  interval: %3 ms  duration: %4 s")
            .arg(location.startsWith(QLatin1String("postgres")) ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"))
            .arg(pollers)
            .arg(intervalMs)
            .arg(seconds));
    say(QStringLiteral("single copy alone: %1 ticks, p50 %2 ms").arg(solo.ticks.size()).arg(soloP50, 0, 'f', 2));
    // A tick that clears its Refresh flag writes; the others only read.
    auto readAndClear = [](const QString &head, const Tally &tally) {
        say(head
            + QStringLiteral(": %1 ticks that only read: p50 %2 ms, p99 %3 ms; %4 that cleared Refresh: p50 %5 ms, p99 %6 ms")
                  .arg(tally.readTicks.size())
                  .arg(percentile(tally.readTicks, 0.5), 0, 'f', 2)
                  .arg(percentile(tally.readTicks, 0.99), 0, 'f', 2)
                  .arg(tally.writeTicks.size())
                  .arg(percentile(tally.writeTicks, 0.5), 0, 'f', 2)
                  .arg(percentile(tally.writeTicks, 0.99), 0, 'f', 2));
    };
    readAndClear(QStringLiteral("single copy alone, flagged every other tick"), soloClearing);
    say(QStringLiteral("under load: %1 ticks, p50 %2 ms, p99 %3 ms (bar: p99 <= %4 ms, 5x the single p50): %5")
            .arg(t.ticks.size())
            .arg(p50, 0, 'f', 2)
            .arg(p99, 0, 'f', 2)
            .arg(5 * soloP50, 0, 'f', 2)
            .arg(p99 <= 5 * soloP50 ? QStringLiteral("met") : QStringLiteral("NOT met")));
    say(QStringLiteral("under load: p90 %1 ms, p95 %2 ms, max %3 ms; ticks over 100 ms: %4")
            .arg(percentile(t.ticks, 0.9), 0, 'f', 2)
            .arg(percentile(t.ticks, 0.95), 0, 'f', 2)
            .arg(percentile(t.ticks, 1.0), 0, 'f', 2)
            .arg(std::count_if(t.ticks.cbegin(), t.ticks.cend(), [](qint64 us) { return us > 100000; })));
    readAndClear(QStringLiteral("under load"), t);
    say(QStringLiteral("engine-busy errors: %1 (bar: 0)").arg(t.busy.size() + solo.busy.size() + soloClearing.busy.size()));
    say(QStringLiteral("messages sent: %1, presented: %2, presented twice: %3 (bar: 0), lost: %4 (bar: 0), still queued at the end: %5")
            .arg(t.sent.size())
            .arg(presented)
            .arg(twice)
            .arg(lost)
            .arg(waiting));
    if (strays)
        say(QStringLiteral("presented but never sent: %1").arg(strays));
    // From sending to presenting: the recipient's ticks that started after the message was sent, up
    // to the one that presented it, and the milliseconds to that tick's start.
    QList<qint64> waitMs, waitTicks; // as microseconds and as ticks x 1000, for percentile()
    for (auto it = t.gotIn.cbegin(); it != t.gotIn.cend(); ++it) {
        if (!t.sentAt.contains(it.key()))
            continue;
        const qint64 sentMs = t.sentAt.value(it.key());
        const QList<qint64> &starts = t.tickStarts.at(it.value().first);
        waitMs << std::max<qint64>(0, it.value().second - sentMs) * 1000;
        waitTicks << 1000 * std::count_if(starts.cbegin(), starts.cend(), [&](qint64 s) { return s > sentMs && s <= it.value().second; });
    }
    const qint64 overTwo = std::count_if(waitTicks.cbegin(), waitTicks.cend(), [](qint64 n) { return n > 2000; });
    say(QStringLiteral("sent to presenting tick: p50 %1 ms, p99 %2 ms, max %3 ms; ticks waited p99 %4, max %5; presented after more "
                       "than two ticks: %6 (bar: 0)")
            .arg(percentile(waitMs, 0.5), 0, 'f', 1)
            .arg(percentile(waitMs, 0.99), 0, 'f', 1)
            .arg(percentile(waitMs, 1.0), 0, 'f', 1)
            .arg(percentile(waitTicks, 0.99), 0, 'f', 0)
            .arg(percentile(waitTicks, 1.0), 0, 'f', 0)
            .arg(overTwo));
    const QStringList errors = t.errors + solo.errors + soloClearing.errors;
    say(QStringLiteral("other errors: %1").arg(errors.size()));
    for (const QString &e : errors.mid(0, 5))
        say(QStringLiteral("  ") + e);
    for (const QString &b : (t.busy + solo.busy + soloClearing.busy).mid(0, 5))
        say(QStringLiteral("  busy: ") + b);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("poller") && (args.size() == 5 || args.size() == 6))
        return poller(args.at(1), args.at(2), args.at(3).toInt(), args.at(4).toInt(), args.value(5) == QLatin1String("flag"));
    if (mode == QLatin1String("checker") && args.size() == 4)
        return checker(args.at(1), args.at(2).toInt(), args.at(3).toInt());
    if (mode == QLatin1String("sender") && args.size() == 5)
        return sender(args.at(1), args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt());
    if (args.isEmpty() || mode.startsWith(QLatin1String("--")))
        return bench::usageError(
            "orvane-bench-poll LOCATION [--pollers N] [--seconds S] [--interval MS] [--messages M] [--change-every MS]");
    int pollers = 50, seconds = 60, interval = 200, messages = 1000, changePause = 500;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int v = args.at(i + 1).toInt();
        if (args.at(i) == QLatin1String("--pollers"))
            pollers = v;
        else if (args.at(i) == QLatin1String("--seconds"))
            seconds = v;
        else if (args.at(i) == QLatin1String("--interval"))
            interval = v;
        else if (args.at(i) == QLatin1String("--messages"))
            messages = v;
        else if (args.at(i) == QLatin1String("--change-every"))
            changePause = v;
        else
            return bench::failWith(QStringLiteral("unknown option ") + args.at(i));
    }
    if (pollers < 1 || pollers > 99 || seconds < 1 || interval < 1 || messages < 0)
        return bench::failWith(QStringLiteral("bad option value"));
    return coordinate(args.at(0), pollers, seconds, interval, messages, changePause);
}
