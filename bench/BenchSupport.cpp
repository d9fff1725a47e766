/*
 * Reports failures on standard error and hands them back as a return value, never exiting, so the
 * calling program still chooses when to stop. openAs stays silent, which lets openSession add its
 * own message on top.
 */
#include "BenchSupport.h"

#include <QFile>

#include <cstdio>
#include <sys/resource.h>

namespace orv::bench {

int usageError(const char *usage)
{
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
}

bool argumentsFit(int argc, std::initializer_list<int> counts, const char *usage)
{
    for (int n : counts)
        if (argc == n)
            return true;
    usageError(usage);
    return false;
}

int failWith(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 1;
}

std::unique_ptr<Session> openAs(const QString &location, const QString &user)
{
    auto s = Session::open(location);
    // A session that opens but cannot begin for this user is released here, and the caller sees
    // the same null for both failures.
    if (!s || !(*s)->begin(user))
        return nullptr;
    return std::move(*s);
}

std::unique_ptr<Session> openSession(const char *location, const char *user)
{
    auto s = openAs(QString::fromLocal8Bit(location), QString::fromLocal8Bit(user));
    if (!s)
        failWith(QStringLiteral("cannot open the database"));
    return s;
}

std::optional<flows::Workspace> loadWorkspace(Session &session)
{
    auto ws = flows::Workspace::load(session);
    if (!ws) {
        failWith(ws.error().text);
        return std::nullopt;
    }
    return std::move(*ws);
}

long statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The field must include its colon: "VmRSS:" on "VmRSS:   5124 kB" leaves "5124 kB" after
    // trimming, and the part before the space gives 5124.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return -1;
}

double cpuSeconds()
{
    rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    // 2 s and 500000 µs become 2.5.
    const auto secs = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return secs(ru.ru_utime) + secs(ru.ru_stime);
}

} // namespace orv::bench
