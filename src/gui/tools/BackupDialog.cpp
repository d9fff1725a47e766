/*
 * Runs a project backup from a modal window: btnOKClick() prepares the job on the GUI thread, a
 * worker thread writes the archive, and finished() hands the outcome on and closes the window. The
 * worker touches no widgets; it posts progress to the GUI thread and leaves its result in
 * m_written, which is read only after the thread has ended. m_running, switched by setRunning(),
 * decides whether closing is allowed, and m_stop is the one signal that goes to the worker.
 */
#include "BackupDialog.h"

#include "common/ElidedLabel.h"
#include "common/MessageBoxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

namespace orv::gui {

namespace {

constexpr int kFileLabelRoom = 48; // characters

} // namespace

BackupDialog::BackupDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_ui(this)
{
    setObjectName(QStringLiteral("frmORVANEBackup"));
    setWindowTitle(QStringLiteral("Project Backup"));
    auto *layout = new QVBoxLayout(this);

    m_note = new QGroupBox(QStringLiteral("Note"), this);
    auto *noteText = new QLabel(QStringLiteral("Your private set of development files is about to be backed up.\n"
                                               "The destination directory and the compression are defined in the settings.\n\n"
                                               "Warning: an existing backup in the destination directory will be overwritten."),
                                m_note);
    noteText->setObjectName(QStringLiteral("memNOTE"));
    noteText->setWordWrap(true);
    (new QVBoxLayout(m_note))->addWidget(noteText);
    m_inProgress = new QLabel(QStringLiteral("Backup in progress..."), this);
    m_inProgress->setObjectName(QStringLiteral("lblINPROGRESS"));
    m_inProgress->setAlignment(Qt::AlignCenter);
    // The label takes the note's place: the window keeps its size (and its whole title) meanwhile.
    m_noteOrProgress = new QStackedWidget(this);
    m_noteOrProgress->addWidget(m_note);
    m_noteOrProgress->addWidget(m_inProgress);
    layout->addWidget(m_noteOrProgress);

    auto *progress = new QGroupBox(QStringLiteral("Progress"), this);
    auto *progressLayout = new QVBoxLayout(progress);
    auto *fileRow = new QHBoxLayout;
    auto *fileLabel = new QLabel(QStringLiteral("&File:"), progress);
    m_file = new ElidedLabel(progress);
    m_file->setObjectName(QStringLiteral("lblFILE"));
    // The window takes its size from its contents, so this reserves the room for the entry names:
    // at 7 pixels an average character, 48 of them make 336 pixels.
    m_file->setMinimumWidth(m_file->fontMetrics().averageCharWidth() * kFileLabelRoom);
    fileLabel->setBuddy(m_file);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_file, 1);
    progressLayout->addLayout(fileRow);
    m_bar = new QProgressBar(progress);
    m_bar->setObjectName(QStringLiteral("prgBACKUP"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    progressLayout->addWidget(m_bar);
    layout->addWidget(progress);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("&Okay"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setToolTip(QStringLiteral("Okay. Start backup."));
    m_ok->setDefault(true);
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setObjectName(QStringLiteral("btnCLOSE"));
    m_close->setToolTip(QStringLiteral("Close."));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &BackupDialog::btnOKClick);
    connect(m_close, &QPushButton::clicked, this, &BackupDialog::reject);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Covers destruction while the worker is still going. The functions it runs hold this, so the
// thread must have ended before the members go; wait() blocks until writeBackupArchive() returns.
BackupDialog::~BackupDialog()
{
    if (m_worker) {
        m_stop = true; // the old archive stays as it was
        m_worker->wait();
        delete m_worker;
    }
}

// Calls come in pairs, true and then false, because override cursors stack: one true too many
// would leave the wait cursor on for the whole application.
void BackupDialog::setRunning(bool running)
{
    m_running = running;
    m_ok->setEnabled(!running);
    m_close->setEnabled(!running);
    // QLabel and QGroupBox pointers have no common type in a conditional expression, so one side
    // is cast to QWidget.
    m_noteOrProgress->setCurrentWidget(running ? static_cast<QWidget *>(m_inProgress) : m_note);
    if (running)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void BackupDialog::btnOKClick()
{
    if (m_running)
        return;
    // Set before the preparation, so that a second start and closing are already blocked during
    // it. If no job comes back the state is undone and the window stays open for another try.
    setRunning(true);
    auto job = tools::prepareBackup(m_session, m_ui);
    if (!job) {
        setRunning(false);
        return;
    }
    tools::BackupWatch watch;
    watch.progress = [this](int percent, const QString &entry) {
        // Called on the worker thread. The queued call carries copies of both values to the GUI
        // thread, and Qt drops it if the dialog is gone by then.
        QMetaObject::invokeMethod(
            this, [this, percent, entry] { showProgress(percent, entry); }, Qt::QueuedConnection);
    };
    watch.cancelled = [this] { return m_stop.load(); };
    // The job and the watch are copied into the thread's function, since the locals here end as
    // soon as this method returns.
    m_worker = QThread::create([this, job = *job, watch] { m_written = tools::writeBackupArchive(job, watch); });
    connect(m_worker, &QThread::finished, this, &BackupDialog::finished);
    m_worker->start();
}

void BackupDialog::showProgress(int percent, const QString &entry)
{
    if (!m_running)
        return;
    m_bar->setValue(percent);
    m_file->setFullText(entry);
}

void BackupDialog::finished()
{
    m_worker->deleteLater();
    m_worker = nullptr;
    m_bar->setValue(0);
    m_file->setFullText({});
    setRunning(false);
    // Success and failure both go to finishBackup(), as m_written holds a Result. The window is
    // out of its running state by now.
    if (m_written)
        tools::finishBackup(m_session, m_ui, *m_written);
    m_written.reset();
    accept();
}

void BackupDialog::reject()
{
    if (m_running) {
        MessageBoxes::error(this, tools::backupRunningText());
        return;
    }
    QDialog::reject();
}

// Returning before the base class matters while a backup runs: QDialog::closeEvent() calls
// reject(), which would show the same message a second time.
void BackupDialog::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        MessageBoxes::error(this, tools::backupRunningText());
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void runBackupDialog(Session &session, QWidget *parent)
{
    auto active = session.activeRow();
    // A failed lookup shows its own error text; a lookup that worked but found no row shows the
    // text for no active project.
    if (!active || !*active) {
        MessageBoxes::error(parent, active ? tools::noActiveProjectText() : active.error().text);
        return;
    }
    BackupDialog dialog(session, parent);
    dialog.exec();
}

} // namespace orv::gui
