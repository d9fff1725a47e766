#pragma once

#include <QDialog>

class QListWidget;
class QProgressBar;
class QPushButton;

namespace orv {
class Session;
}

namespace orv::gui {

// The administrator's check of the shared data: lists every fault found, one line each, and with
// "&Repair" mends what can be mended and sets the rest aside, listing what became of each.
class VerifyDialog : public QDialog
{
    Q_OBJECT
public:
    VerifyDialog(Session &session, QWidget *parent = nullptr);

    // Checks (or repairs) now and lists the result.
    void run(bool repair);
    void reject() override;

private:
    Session &m_session;
    QListWidget *m_faults;
    QProgressBar *m_progress;
    QPushButton *m_repair;
    QPushButton *m_close;
    bool m_running = false;
};

void runVerifyDialog(Session &session, QWidget *parent);

} // namespace orv::gui
