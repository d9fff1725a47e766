#pragma once

#include "flows/PrivateList.h"

#include <QHash>
#include <QWidget>

class QAction;
class QGroupBox;
class QMenu;
class QToolBar;
class QToolButton;

namespace orv::gui {

class CleanUpPage;
class FileListSortProxy;
class FileListView;
class PrivateListModel;
class WorkViews;

// "Private Directory": the files of the private directory that are not under version control,
// with adding them to the project, deleting them, and drops of master rows to remove files.
class PrivateListWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PrivateListWindow(WorkViews &views, QWidget *parent = nullptr);

    void setList(const flows::PrivateList &list);
    void clear();
    void setHint(const QString &hint);

    FileListView *list() const { return m_list; }
    QAction *action(const QString &name) const { return m_actions.value(name); }
    QMenu *popup() const { return m_popup; }
    QToolBar *toolBar() const { return m_bar; }
    CleanUpPage *toolsPage() const { return m_tools; }

    // The "*.*" button: every file instead of those matching the project's filters.
    bool anyFile() const;
    QStringList selectedNames() const;
    void selectAll();

    int sortColumn() const;
    void setSortColumn(int column);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *addAction(const char *name, const QString &caption, const QString &hint = {}, const QKeySequence &shortcut = {});
    // Add, delete and open need a selection.
    void selectionChanged();

    WorkViews &m_views;
    QGroupBox *m_group;
    FileListView *m_list;
    PrivateListModel *m_model;
    FileListSortProxy *m_proxy;
    QMenu *m_popup;
    QToolBar *m_bar;
    CleanUpPage *m_tools;
    QToolButton *m_add;
    QToolButton *m_anyFile;
    QHash<QString, QAction *> m_actions;
};

} // namespace orv::gui
