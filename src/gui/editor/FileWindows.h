#pragma once

#include "editor/FileSource.h"

#include <QObject>
#include <functional>
#include <memory>

namespace orv::editor {
class OpenFileTable;
struct VersionCompare;
} // namespace orv::editor

namespace orv::gui {

class MainWindow;
class FileWindow;

// Opens files in file windows inside the main window, at most twenty at a time, from the lists,
// the navigator and Tools/Open External File.
class FileWindows : public QObject
{
    Q_OBJECT

public:
    explicit FileWindows(MainWindow &main);

    // The window opened, or null when the file could not be shown (the boxes were shown). A caption
    // given replaces the path in the window's title.
    FileWindow *open(const QString &path, editor::FileSource source, const QString &caption = {});
    // A window with a compare of two versions, or null at the limit of windows (the box was shown).
    FileWindow *openCompare(const editor::VersionCompare &compare);
    // Asked for the file Tools/Open External File opens; empty cancels. A file dialog unless replaced.
    std::function<QString(QWidget *parent)> chooseOpenFile;

private:
    void openExternal();
    FileWindow *show(std::unique_ptr<FileWindow> window);

    MainWindow &m_main;
    std::shared_ptr<editor::OpenFileTable> m_table;
};

} // namespace orv::gui
