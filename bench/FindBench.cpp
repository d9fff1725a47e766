// The batch find's scan against grep on the same files.
//   orvane-bench-find gen DIR FILES TOTAL_MIB    writes FILES files of source-like text
//   orvane-bench-find count DIR TEXT [-i] [--scan KIND]   counts TEXT in every file of DIR
// "count" prints the seconds taken and the processor seconds spent (all threads, user and system),
// and the peak resident memory for the one-large-file case; --scan picks the scan ("avx2", "sse2", "bytes").
//   orvane-bench-find kinds                      prints the scans this processor offers
#include "BenchSupport.h"
#include "tools/ByteScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

using namespace orv;

namespace {

QByteArray sourceBlock()
{
    static const char *words[] = {"int", "return", "value", "needle", "for", "while", "buffer", "Needle", "count", "if", "else", "struct"};
    QRandomGenerator rng(42);
    QByteArray out;
    while (out.size() < (1 << 16)) {
        const int n = 3 + int(rng.bounded(8));
        out += QByteArray(int(rng.bounded(8)), ' ');
        for (int i = 0; i < n; ++i)
            out += QByteArray(words[rng.bounded(12)]) + (i + 1 < n ? " " : ";\n");
    }
    return out;
}

int gen(const QString &dir, int files, qint64 totalMib)
{
    QDir().mkpath(dir);
    const QByteArray block = sourceBlock();
    const qint64 each = (totalMib << 20) / files;
    for (int f = 0; f < files; ++f) {
        QFile out(QDir(dir).filePath(QStringLiteral("f%1.c").arg(f, 5, 10, QLatin1Char('0'))));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        for (qint64 written = 0, off = f % block.size(); written < each;) {
            const qint64 n = std::min<qint64>(each - written, block.size() - off);
            out.write(block.constData() + off, n);
            written += n;
            off = 0;
        }
    }
    return 0;
}

int count(const QString &dir, const QByteArray &text, bool ignoreCase)
{
    QStringList paths;
    for (const QString &name : QDir(dir).entryList(QDir::Files, QDir::Name))
        paths << QDir(dir).filePath(name);
    const double cpuBefore = bench::cpuSeconds();
    QElapsedTimer t;
    t.start();
    const QList<tools::ScanOutcome> out = tools::countInFiles(paths, text, ignoreCase);
    const double secs = t.nsecsElapsed() / 1e9;
    const double cpu = bench::cpuSeconds() - cpuBefore;
    qint64 total = 0;
    for (const auto &o : out)
        total += o.count;
    std::printf("files %lld occurrences %lld seconds %.3f peak_rss_mib %.1f cpu_seconds %.3f\n", static_cast<long long>(paths.size()),
                static_cast<long long>(total), secs, bench::statusKiB("VmHWM:") / 1024.0, cpu);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList a = app.arguments();
    if (const qsizetype at = a.indexOf(QLatin1String("--scan")); at > 0 && at + 1 < a.size()) {
        if (!tools::useScanKind(a.at(at + 1))) {
            std::fprintf(stderr, "unknown scan: %s\n", qPrintable(a.at(at + 1)));
            return 2;
        }
        a.remove(at, 2);
    }
    if (a.size() == 2 && a[1] == QLatin1String("kinds")) {
        std::printf("%s\n", qPrintable(tools::scanKinds().join(QLatin1Char(' '))));
        return 0;
    }
    if (a.size() == 5 && a[1] == QLatin1String("gen"))
        return gen(a[2], a[3].toInt(), a[4].toLongLong());
    if ((a.size() == 4 || a.size() == 5) && a[1] == QLatin1String("count"))
        return count(a[2], a[3].toLocal8Bit(), a.size() == 5 && a[4] == QLatin1String("-i"));
    return bench::usageError("orvane-bench-find gen DIR FILES TOTAL_MIB | count DIR TEXT [-i] [--scan KIND] | kinds");
}
