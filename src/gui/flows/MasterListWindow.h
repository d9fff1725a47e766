#pragma once

#include "flows/CommandRule.h"
#include "flows/MasterList.h"
#include "flows/SelectByStatus.h"

#include <QHash>
#include <QWidget>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QTabWidget;

namespace orv::gui {

class FileListSortProxy;
class FindReplacePage;
class FileListView;
class MasterListModel;
class WorkViews;

// "Master Directory": every file of the project (or of one category) with its status for the
// user, the commands of the work flows on the selected files, and drops of private files.
class MasterListWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MasterListWindow(WorkViews &views, QWidget *parent = nullptr);

    // A master list refresh: the rows, the caption, the notice and the find page. A rebuild of
    // the list shown keeps the selected files, the current row and the scroll position; another
    // list (or one whose selected files all went) selects its first row, the top row staying.
    void setList(const flows::MasterList &list);
    void setImages(const QList<QIcon> &images);
    void setHint(const QString &hint);

    FileListView *list() const { return m_list; }
    FindReplacePage *findPage() const { return m_find; }
    // Find/Replace in Files: the find page comes to the front.
    void showFindPage();
    QAction *action(const QString &name) const { return m_actions.value(name); }
    QMenu *popup() const { return m_popup; }

    // The selected files, in list order.
    QStringList selectedNames() const;
    QList<flows::MasterEntry> selectedEntries() const;
    // A file's row as the list shows it, if listed.
    std::optional<flows::MasterRow> row(const QString &fileName) const;
    // The rows in list order, as the list holds them now.
    flows::MasterList listedRows() const;

    // The command-enabling rule on the selection; its result lasts until it runs again.
    void updateCommands();
    const flows::MasterCommands &commands() const { return m_commands; }
    void selectByStatus(flows::SelectBy item);
    // Selects the focused or first selected row, else the top visible row, when none is selected.
    void selectFirstIfNone();

    int sortColumn() const;
    void setSortColumn(int column);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *addAction(QMenu *menu, const char *name, const QString &caption, const QKeySequence &shortcut = {});
    void selectionChanged();

    WorkViews &m_views;
    QGroupBox *m_group;
    QTabWidget *m_pages;
    QLabel *m_noFiles;
    FindReplacePage *m_find;
    FileListView *m_list;
    MasterListModel *m_model;
    FileListSortProxy *m_proxy;
    QMenu *m_popup;
    QHash<QString, QAction *> m_actions;
    flows::MasterCommands m_commands;
    flows::MasterList m_data; // of the last refresh, without its rows (they are in the model)
    bool m_filled = false; // a list has been shown
    bool m_selecting = false; // select by status: no follow-up per entry
};

} // namespace orv::gui
