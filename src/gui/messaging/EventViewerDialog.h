#pragma once

#include <QDialog>

class QComboBox;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace orv {
class Session;
}

namespace orv::gui {

class EventListModel;

// The event log viewer: a project choice, the events in key order, loaded with progress and a
// "&Cancel" that keeps the rows loaded so far; a column header sorts by that column's text. The
// list reads the log in blocks, so the first rows show at once whatever its size.
class EventViewerDialog : public QDialog
{
    Q_OBJECT
public:
    EventViewerDialog(Session &session, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    // Rows read per step of a load after the first screen.
    static constexpr int kLoadBlock = 5000;
    void load();
    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void btnCLOSEClick();
    void setBusy(bool busy);

    Session &m_session;
    QComboBox *m_projects;
    QTreeView *m_events;
    EventListModel *m_model;
    QProgressBar *m_progress;
    QPushButton *m_close;
    bool m_loading = false;
    bool m_cancel = false;
    bool m_loadedOnce = false;
};

} // namespace orv::gui
