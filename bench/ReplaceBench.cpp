// The batch replace on every file of the user's active project, timed by its phases:
//   orvane-bench-replace DATABASE USER FIND REPLACEMENT
// prints the files replaced, the total seconds and the seconds per file of the check-outs, the
// rewrites and the check-ins (the phases begin with the batch's status texts).
#include "BenchSupport.h"
#include "tools/FindReplace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>

#include <cstdio>

namespace {

// Answers Yes, prints every box, and notes when each status text was first shown.
class PhaseClock : public orv::Interaction
{
public:
    PhaseClock() { m_clock.start(); }
    void inform(const QString &) override { }
    void warn(const QString &text) override { report(text); }
    void error(const QString &text) override { report(text); }
    bool confirm(const QString &) override { return true; }
    bool retry(const QString &) override { return false; }
    void status(const QString &text) override
    {
        if (!m_at.contains(text))
            m_at.insert(text, m_clock.nsecsElapsed());
    }
    qint64 at(const char *text) const { return m_at.value(QString::fromLatin1(text), -1); }
    qint64 now() const { return m_clock.nsecsElapsed(); }

private:
    static void report(const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    QElapsedTimer m_clock;
    QHash<QString, qint64> m_at;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!orv::bench::argumentsFit(argc, {5}, "orvane-bench-replace DATABASE USER FIND REPLACEMENT"))
        return 2;
    const auto session = orv::bench::openSession(argv[1], argv[2]);
    auto ws = session ? orv::bench::loadWorkspace(*session) : std::nullopt;
    if (!ws)
        return 1;
    auto scope = orv::tools::projectScope(*ws);
    if (!scope)
        return orv::bench::failWith(scope.error().text);
    QStringList files;
    for (const auto &t : *scope)
        files << t.filename;
    PhaseClock clock;
    const orv::tools::ReplaceResult r = orv::tools::replaceInFiles(*ws, files, argv[3], argv[4], true, clock);
    const qint64 end = clock.now();
    const qint64 out = clock.at("Preparing for replace ..."), rewrite = clock.at("Replacing ..."), in = clock.at("Cleaning up ...");
    const double n = std::max<qsizetype>(files.size(), 1);
    const auto perFile = [n](qint64 ns) { return ns / n / 1e6; };
    std::printf("files %lld replaced %lld seconds %.3f per_file_ms %.3f check_out_ms %.3f rewrite_ms %.3f check_in_ms %.3f\n",
                static_cast<long long>(files.size()), static_cast<long long>(r.replaced.size()), (end - out) / 1e9, perFile(end - out),
                perFile(rewrite - out), perFile(in - rewrite), perFile(end - in));
    return r.allDone() ? 0 : 1;
}
