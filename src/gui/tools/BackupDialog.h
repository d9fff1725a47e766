#pragma once

#include "common/GuiInteraction.h"
#include "tools/Backup.h"

#include <QDialog>
#include <atomic>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QGroupBox;
class QStackedWidget;
class QThread;

namespace orv::gui {

class ElidedLabel;

// Packs the private directory into the project's archive. The archive is written on a worker
// thread so the window (and the poll) stay live; closing is refused while it runs.
class BackupDialog : public QDialog
{
    Q_OBJECT
public:
    BackupDialog(Session &session, QWidget *parent = nullptr);
    ~BackupDialog() override;
    bool running() const { return m_running; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void btnOKClick();
    void showProgress(int percent, const QString &entry);
    void finished();
    void setRunning(bool running);

    Session &m_session;
    GuiInteraction m_ui;
    QGroupBox *m_note = nullptr;
    QLabel *m_inProgress = nullptr;
    QStackedWidget *m_noteOrProgress = nullptr;
    ElidedLabel *m_file = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_close = nullptr;
    bool m_running = false;
    std::atomic<bool> m_stop {false};
    QThread *m_worker = nullptr;
    std::optional<Result<tools::BackupSummary>> m_written;
};

// The command of the Tools menu and the tray: refused without an active project.
void runBackupDialog(Session &session, QWidget *parent);

} // namespace orv::gui
