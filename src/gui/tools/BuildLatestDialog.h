#pragma once

#include <QDialog>
#include <QProcess>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orv {
class Session;
}

namespace orv::gui {

// "Build Latest": runs the compiler on a project file of the private directory as a child
// process. Its output shows live, the window and the poll stay alive, and the build can be
// stopped; the dialog cannot close while the compiler runs.
class BuildLatestDialog : public QDialog
{
    Q_OBJECT
public:
    BuildLatestDialog(const QString &privateDir, QWidget *parent = nullptr);
    ~BuildLatestDialog() override;
    bool running() const { return m_process.state() != QProcess::NotRunning; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void btnOKClick();
    void btnSTOPClick();
    void btnCOMPPATHClick();
    void readOutput();
    void failedToStart(QProcess::ProcessError error);
    void ended(int exitCode, QProcess::ExitStatus status);
    void setRunning(bool running);
    void log(const QString &line);

    QString m_privateDir;
    QProcess m_process;
    QLineEdit *m_compiler, *m_project, *m_outDir;
    QPlainTextEdit *m_log, *m_output;
    QPushButton *m_ok, *m_close, *m_stop;
};

// The Tools menu command: refused without an active project.
void runBuildLatestDialog(Session &session, QWidget *parent);

} // namespace orv::gui
