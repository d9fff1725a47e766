#pragma once

#include "Result.h"
#include "tools/Migrate.h"

#include <QDialog>
#include <atomic>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QThread;

namespace orv {
class Session;
}

namespace orv::gui {

// The administrator moves the whole installation to another data location: a directory or a
// postgresql:// address, each project's stored files into the new database or out into
// directories. The copy runs on a worker thread with connections of its own, so the window stays
// live; Cancel stops it with the source as it was, and the same target finishes it later.
class MigrateDialog : public QDialog
{
    Q_OBJECT
public:
    MigrateDialog(Session &session, QWidget *parent = nullptr);
    ~MigrateDialog() override;
    bool running() const { return m_worker != nullptr; }

    // Checks the boxes, asks, and starts the copy.
    void start();
    void reject() override;

private:
    void finished();
    void setRunning(bool running);
    tools::MigrateStore store() const;

    Session &m_session;
    QLineEdit *m_target;
    QComboBox *m_store;
    QLineEdit *m_masterRoot;
    QLabel *m_status;
    QProgressBar *m_progress;
    QListWidget *m_summary;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QPushButton *m_close;
    std::atomic<bool> m_stop {false};
    QThread *m_worker = nullptr;
    std::optional<Result<tools::MigrateSummary>> m_result;
};

void runMigrateDialog(Session &session, QWidget *parent);

} // namespace orv::gui
