// Times file windows: a large binary file to its hex page painted, with the memory it adds to an
// empty window; a text file to its text page shown; and the conversion of a binary form to text
// and back. Prints one line: "hexSeconds extraMiB textSeconds formMicroseconds".
// Run on the offscreen platform.

#include "BenchSupport.h"
#include "editor/FormFile.h"
#include "editor/OpenFileTable.h"
#include "editor/FileWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double showFile(const std::shared_ptr<orv::editor::OpenFileTable> &table, const QString &path, const char *page)
{
    QElapsedTimer clock;
    clock.start();
    auto *w = new orv::gui::FileWindow(table);
    w->load(path, QStringLiteral("External"), QFileInfo(path).size());
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("pgeCHILD"));
    pages->setCurrentWidget(w->findChild<QWidget *>(QString::fromLatin1(page)));
    w->show();
    w->grab(); // painted
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!orv::bench::argumentsFit(argc, {5}, "orvane-bench-filewindow BINARY TEXT FORM CONVERSIONS"))
        return 2;
    auto table = std::make_shared<orv::editor::OpenFileTable>();

    // An empty window first, so that the libraries and fonts are loaded before the measure.
    QTemporaryDir scratch;
    QFile empty(scratch.filePath(QStringLiteral("empty.txt")));
    empty.open(QIODevice::WriteOnly);
    empty.close();
    showFile(table, empty.fileName(), "tabASCII");
    const long before = orv::bench::statusKiB("VmRSS:");
    const double hex = showFile(table, QString::fromLocal8Bit(argv[1]), "tabHEX");
    const long after = orv::bench::statusKiB("VmRSS:");

    const double text = showFile(table, QString::fromLocal8Bit(argv[2]), "tabASCII");

    QFile form(QString::fromLocal8Bit(argv[3]));
    if (!form.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the form\n");
        return 1;
    }
    const QByteArray binary = form.readAll();
    const int conversions = std::max(1, QByteArray(argv[4]).toInt());
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < conversions; ++i) {
        const auto t = orv::editor::formToText(binary);
        if (!t || !orv::editor::formToBinary(*t)) {
            std::fprintf(stderr, "the form does not convert\n");
            return 1;
        }
    }
    const double perConversion = clock.nsecsElapsed() / 1e3 / conversions;
    std::printf("%.4f %.1f %.4f %.1f\n", hex, (after - before) / 1024.0, text, perConversion);
    return 0;
}
