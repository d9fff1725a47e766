#pragma once

#include <QDialog>

class QProgressBar;
class QPushButton;

namespace orv {
class Session;
}

namespace orv::gui {

// Compacts and re-indexes the database on a connection of its own while every other user is
// logged off. The dialog stays until the pack and the re-enabling of the accounts are done.
class PackDatabaseDialog : public QDialog
{
    Q_OBJECT
public:
    PackDatabaseDialog(Session &session, QWidget *parent = nullptr);

    bool isPacking() const { return m_packing; }
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void btnOKClick();

    Session &m_session;
    QProgressBar *m_progress;
    QPushButton *m_ok;
    QPushButton *m_close;
    bool m_packing = false;
};

void runPackDatabaseDialog(Session &session, QWidget *parent);

} // namespace orv::gui
