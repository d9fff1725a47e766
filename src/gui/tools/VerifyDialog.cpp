/*
 * Runs the check of the shared data from a modal dialog and lists its faults. The first check is
 * queued so that it starts once the dialog is up; Repair then runs the same method with mending
 * switched on. While a run is under way m_running and the disabled buttons keep the user from
 * starting another or closing the window.
 */
#include "VerifyDialog.h"

#include "Session.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "db/Rows.h"
#include "tools/Verify.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orv::gui {

VerifyDialog::VerifyDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("TfrmORVANEVerify"));
    setWindowTitle(QStringLiteral("Verify Database"));
    m_faults = new QListWidget(this);
    m_faults->setObjectName(QStringLiteral("lstFAULTS"));
    m_faults->setMinimumSize(560, 240);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prgVERIFY"));
    m_progress->setValue(0);
    auto *buttons = new QDialogButtonBox(this);
    m_repair = buttons->addButton(QStringLiteral("&Repair"), QDialogButtonBox::ActionRole);
    m_repair->setObjectName(QStringLiteral("btnREPAIR"));
    m_repair->setEnabled(false);
    m_close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("btnCLOSE"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Faults found in the shared data:"), this));
    layout->addWidget(m_faults);
    layout->addWidget(m_progress);
    layout->addWidget(buttons);
    connect(m_repair, &QPushButton::clicked, this, [this] { run(true); });
    connect(m_close, &QPushButton::clicked, this, &VerifyDialog::reject);
}

void VerifyDialog::run(bool repair)
{
    // A second call during a run is dropped, not queued.
    if (m_running)
        return;
    m_running = true;
    m_repair->setEnabled(false);
    // Disabling Close does not stop Escape, which is why reject looks at m_running too.
    m_close->setEnabled(false);
    m_faults->clear();
    GuiInteraction ui(this);
    ui.setProgressBar(m_progress);
    // The check sits in a lambda so that the busy cursor is gone before any message box opens.
    Result<tools::VerifyReport> report = [&] {
        BusyCursor busy;
        return tools::verifyData(m_session, {std::nullopt, repair, {}}, &ui);
    }();
    // A check that ran to its end shows full, so its result is not read as not begun.
    m_progress->setRange(0, 100);
    m_progress->setValue(report ? 100 : 0);
    m_close->setEnabled(true);
    m_running = false;
    // After an error the list stays empty and Repair stays disabled, so nothing can be mended on
    // the strength of a failed check.
    if (!report) {
        MessageBoxes::error(this, report.error().text);
        return;
    }
    // A plain check lists the bare fault. A repair marks it "Mended: " if its text is among the
    // mended ones, otherwise "Left: ".
    for (const QString &f : report->faults)
        m_faults->addItem(repair ? (report->mended.contains(f) ? QStringLiteral("Mended: ") : QStringLiteral("Left: ")) + f : f);
    if (report->clean())
        m_faults->addItem(QStringLiteral("No faults found."));
    // Three faults found by a check enable Repair. If the repair mends all three it goes off
    // again; if one is left it stays on for another try.
    m_repair->setEnabled(!report->clean() && !(repair && report->allMended()));
}

// Ignored during a run, since the dialog lives on the caller's stack and the check still uses its
// widgets.
void VerifyDialog::reject()
{
    if (!m_running)
        QDialog::reject();
}

void runVerifyDialog(Session &session, QWidget *parent)
{
    if (session.currentUser() != db::administratorInits()) {
        MessageBoxes::error(parent, QStringLiteral("Only the administrator can verify the database."));
        return;
    }
    VerifyDialog dialog(session, parent);
    // The zero timer fires inside exec's event loop. Calling run directly would finish the check
    // before the dialog was shown.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.run(false); });
    dialog.exec();
}

} // namespace orv::gui
