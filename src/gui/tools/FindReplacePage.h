#pragma once

#include "common/GuiInteraction.h"
#include "tools/FindReplace.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QSortFilterProxyModel;
class QTableView;

namespace orv::gui {

class FindOptionsDialog;
class WorkViews;

// The master view's "Find/Replace in Files" page: counts a text in the private copies of the
// files in scope, and replaces it in the checked files under check-out and check-in.
class FindReplacePage : public QWidget
{
    Q_OBJECT
public:
    explicit FindReplacePage(WorkViews &views, QWidget *parent = nullptr);

    // The page became the current one: the find field takes the focus with its text selected.
    void activate();

    QTableView *results() const { return m_list; }
    FindOptionsDialog *optionsWindow() const { return m_options; }
    // The file names of the result rows in list order, and those checked.
    QStringList rowNames() const;
    QStringList checkedNames() const;
    void setChecked(const QString &fileName, bool checked);
    bool locked() const { return m_locked; }

    void btnFINDNOWClick();
    void btnCANCELClick();
    void btnREPLACEClick();
    void btnSELECTALLClick();

private:
    void lock();
    void unlock();
    void releaseFind(bool release);
    void updateFindNow();
    void showRows(const QList<tools::FindRow> &rows);
    void rowChanged(int sourceRow);
    void sortBy(int column);
    // The rows of the scope chosen in the options; none (after its box) when it cannot be read.
    std::optional<QList<tools::FindTarget>> scope(const flows::Workspace &ws);

    WorkViews &m_views;
    GuiInteraction m_ui;
    FindOptionsDialog *m_options;
    QLineEdit *m_find;
    QPushButton *m_byteFind;
    QLineEdit *m_replace;
    QPushButton *m_byteReplace;
    QProgressBar *m_busy;
    QTableView *m_list;
    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QLabel *m_msg;
    QPushButton *m_selectAll;
    QPushButton *m_findNow;
    QPushButton *m_cancel;
    QPushButton *m_replaceButton;
    QPushButton *m_optionsButton;
    bool m_locked = false;
    bool m_allSelected = false;
    bool m_pollWasRunning = false;
    bool m_checking = false; // rows checked by the page itself, not by the user
    int m_sortColumn = 0;
};

} // namespace orv::gui
