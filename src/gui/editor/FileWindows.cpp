/*
 * Turns a path, or a compare of two versions, into a FileWindow inside the main window's MDI area.
 * The constructor puts open and openCompare behind callbacks of the main window, which is how its
 * lists reach them. Both build the window without a parent, let it load itself and pass it to
 * show() only when that worked, so a failed load destroys it before it is seen. All the windows
 * opened here share one OpenFileTable.
 */
#include "FileWindows.h"

#include "FileWindow.h"
#include "app/MainWindow.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "editor/OpenFileTable.h"
#include "flows/MasterListWindow.h"
#include "flows/WorkViews.h"
#include "EventLog.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>

namespace orv::gui {

namespace {

// A new window opens centred in the frame, two thirds of its size and no smaller than its text needs
// (a full status line), within the frame.
void placeCentred(QMdiSubWindow *sub, QMdiArea *area)
{
    // The bound to the room comes last, so a small frame wins over the wanted minimum. In a 900 by
    // 600 viewport two thirds is 600 by 400, raised to 640 by 420 and placed at 130, 90.
    const QSize room = area->viewport()->size();
    const QSize wanted = (room * 2 / 3).expandedTo(QSize(640, 420)).expandedTo(sub->minimumSizeHint());
    const QSize size = wanted.boundedTo(room);
    sub->resize(size);
    sub->move(std::max(0, (room.width() - size.width()) / 2), std::max(0, (room.height() - size.height()) / 2));
}

} // namespace

FileWindows::FileWindows(MainWindow &main)
    : QObject(&main)
    , m_main(main)
    , m_table(std::make_shared<editor::OpenFileTable>())
{
    main.openFileWindow = [this](const QString &path, int source) { open(path, editor::FileSource(source)); };
    main.openArchivedWindow = [this](const QString &path, const QString &caption) { open(path, editor::FileSource::Archived, caption); };
    main.openCompareWindow = [this](const editor::VersionCompare &compare) { openCompare(compare); };
    chooseOpenFile = [](QWidget *parent) { return QFileDialog::getOpenFileName(parent); };
    connect(main.action(QStringLiteral("topOPENFILE")), &QAction::triggered, this, &FileWindows::openExternal);
}

void FileWindows::openExternal()
{
    const QString path = chooseOpenFile(&m_main);
    if (!path.isEmpty())
        open(path, editor::FileSource::External);
}

FileWindow *FileWindows::open(const QString &path, editor::FileSource source, const QString &caption)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        MessageBoxes::error(&m_main, editor::unableToLoadText(path));
        return nullptr;
    }
    // Held in an optional so that it can be ended before the box below; otherwise it lasts until
    // the function returns.
    std::optional<BusyCursor> busy(std::in_place);
    // The master list shows its own status and the size it holds; the other sources the file's.
    QString listStatus;
    qint64 byteCount = info.size();
    if (source == editor::FileSource::MasterList && m_main.views() && m_main.views()->masterDir()) {
        if (auto row = m_main.views()->masterDir()->row(info.fileName())) {
            listStatus = row->statusText;
            byteCount = editor::digitsOnly(row->filesize);
        }
    }
    // A folder also passes the exists() check above, so these two sources are tested again for a
    // plain, visible file.
    if ((source == editor::FileSource::External || source == editor::FileSource::Archived) && (!info.isFile() || info.isHidden())) {
        busy.reset();
        MessageBoxes::error(&m_main, editor::fileNotFoundText(path));
        return nullptr;
    }
    auto window = std::make_unique<FileWindow>(m_table);
    if (!window->load(path, editor::sourceStatusText(source, listStatus), byteCount))
        return nullptr;
    if (!caption.isEmpty())
        window->setWindowTitle(caption);
    FileWindow *child = show(std::move(window));
    // Logged only once the window is up, so a failed open leaves no such entry.
    orv::logEvent(m_main.session(), editor::openedInternallyEventText(info.fileName()), false);
    return child;
}

FileWindow *FileWindows::openCompare(const editor::VersionCompare &compare)
{
    auto window = std::make_unique<FileWindow>(m_table);
    if (!window->loadCompare(compare))
        return nullptr;
    return show(std::move(window));
}

FileWindow *FileWindows::show(std::unique_ptr<FileWindow> window)
{
    // Ownership passes to the MDI subwindow, which deletes itself and the child when closed. The
    // pointer returned is therefore good only while the window is open.
    FileWindow *child = window.release();
    QMdiSubWindow *sub = m_main.mdiArea()->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    placeCentred(sub, m_main.mdiArea());
    sub->show();
    child->currentEditor() ? child->currentEditor()->setFocus() : child->setFocus();
    return child;
}

} // namespace orv::gui
