// Times the desktop program's master list refresh of the user's active project, from its start to
// the list painted, against the core's status computation of the same list alone. Prints the
// median seconds of each over RUNS runs, then the resident memory of the program holding the list
// after its first refresh and the peak of the whole run, in MiB: "refresh core resident peak". Run on the offscreen platform.

#include "BenchSupport.h"
#include "app/MainWindow.h"
#include "db/TableAccess.h"
#include "flows/FileListView.h"
#include "flows/MasterList.h"
#include "flows/MasterListWindow.h"
#include "flows/NavigatorWindow.h"
#include "flows/WorkViews.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>

#include <algorithm>
#include <cstdio>

namespace {

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM"); -1 when there is none.
double statusMiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!orv::bench::argumentsFit(argc, {4}, "orvane-bench-masterlist DATABASE USER RUNS"))
        return 2;
    const auto session = orv::bench::openSession(argv[1], argv[2]);
    if (!session)
        return 1;
    orv::Session &s = *session;
    s.setTablesOpen(true);
    auto user = orv::db::Table<orv::db::UserRow>(s.db()).first(orv::db::Where().eq(QStringLiteral("UserInits"), s.currentUser()));
    if (!user || !*user) {
        std::fprintf(stderr, "no such user\n");
        return 1;
    }
    const int runs = std::max(1, QByteArray(argv[3]).toInt());

    orv::gui::MainWindow main(s, **user);
    main.resize(1000, 700);
    main.show();
    main.createChildViews();
    orv::gui::WorkViews *views = main.views();
    if (!views->masterDir()) {
        std::fprintf(stderr, "the user has no active project\n");
        return 1;
    }
    views->connectProject();
    QApplication::processEvents();
    QTableView *table = views->masterDir()->list()->details();

    std::vector<double> refresh, core;
    double resident = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        views->refreshMasterList(views->navigator()->topNode());
        table->viewport()->repaint();
        QApplication::processEvents();
        refresh.push_back(double(t.nsecsElapsed()) / 1e9);
        if (i == 0) // the program as a user has it: the list shown, nothing else held
            resident = statusMiB("VmRSS");

        auto ws = orv::flows::Workspace::load(s);
        t.start();
        const auto list = orv::flows::buildMasterList(*ws);
        core.push_back(double(t.nsecsElapsed()) / 1e9);
        if (!list || list->rows.size() != table->model()->rowCount()) {
            std::fprintf(stderr, "the lists differ\n");
            return 1;
        }
    }
    std::printf("%.4f %.4f %.1f %.1f\n", median(refresh), median(core), resident, statusMiB("VmHWM"));
    return 0;
}
