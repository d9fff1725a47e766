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

FileWindows::FileWindows(MainWindow &main)
    : QObject(&main)
    , m_main(main)
    , m_table(std::make_shared<editor::OpenFileTable>())
{
    main.openFileWindow = [this](const QString &path, int source) { open(path, editor::FileSource(source)); };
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

FileWindow *FileWindows::open(const QString &path, editor::FileSource source)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        MessageBoxes::error(&m_main, editor::unableToLoadText(path));
        return nullptr;
    }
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
    if ((source == editor::FileSource::External || source == editor::FileSource::Archived) && (!info.isFile() || info.isHidden())) {
        busy.reset();
        MessageBoxes::error(&m_main, editor::fileNotFoundText(path));
        return nullptr;
    }
    auto window = std::make_unique<FileWindow>(m_table);
    if (!window->load(path, editor::sourceStatusText(source, listStatus), byteCount))
        return nullptr;
    FileWindow *child = show(std::move(window));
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
    FileWindow *child = window.release();
    QMdiSubWindow *sub = m_main.mdiArea()->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    child->currentEditor() ? child->currentEditor()->setFocus() : child->setFocus();
    return child;
}

} // namespace orv::gui
