// Opens the event viewer on a database and reports, as "name value" lines:
//   first_screen_ms  from showing the window to the first paint of the list with rows in it
//   full_load_ms     until the load has read every row
//   rows             rows listed
//   rss_empty_kib    resident memory with the program, the session and an empty viewer's libraries up
//   rss_loaded_kib   resident memory with the whole log loaded (peak over the run)
// Run on the offscreen platform: QT_QPA_PLATFORM=offscreen orvane-bench-eventviewer DATABASE

#include "BenchSupport.h"
#include "messaging/EventViewerDialog.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTreeView>

#include <cstdio>

namespace {

// Records the first paint of the list once it has rows.
class FirstPaint : public QObject
{
public:
    FirstPaint(QTreeView *list, QElapsedTimer &clock)
        : m_list(list)
        , m_clock(clock)
    { }
    qint64 at = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (at < 0 && event->type() == QEvent::Paint && m_list->model()->rowCount() > 0)
            at = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeView *m_list;
    QElapsedTimer &m_clock;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!orv::bench::argumentsFit(argc, {2}, "orvane-bench-eventviewer DATABASE"))
        return 2;
    const auto session = orv::bench::openSession(argv[1], "ADM");
    if (!session)
        return 1;
    {
        // The libraries and caches an empty viewer brings in, counted in the base line.
        orv::gui::EventViewerDialog warm(*session);
    }
    const long before = orv::bench::statusKiB("VmRSS:");

    orv::gui::EventViewerDialog viewer(*session);
    auto *list = viewer.findChild<QTreeView *>(QStringLiteral("lstEVENTS"));
    QElapsedTimer clock;
    FirstPaint first(list, clock);
    list->viewport()->installEventFilter(&first);
    clock.start();
    viewer.show();
    // The load starts at the first idle moment and runs to its end inside this wait.
    while (first.at < 0 || viewer.isLoading() || list->model()->rowCount() == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() > 600000)
            break;
    }
    const qint64 full = clock.nsecsElapsed();
    std::printf("first_screen_ms %.2f\nfull_load_ms %.1f\nrows %d\nrss_empty_kib %ld\nrss_loaded_kib %ld\n", first.at / 1e6, full / 1e6,
                list->model()->rowCount(), before, orv::bench::statusKiB("VmHWM:"));
    return 0;
}
