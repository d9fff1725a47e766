/*
 * Runs the database pack from a modal dialog and keeps that dialog open until the work has ended.
 * runPackDatabaseDialog first asks whether a pack is refused and only shows the dialog if it is
 * not. OK then opens a second connection from the session's spec and hands it to db::packDatabase
 * together with the progress bar. m_packing is the state shared by btnOKClick, reject and
 * closeEvent: while it is set, neither a second start nor a close gets through.
 */
#include "PackDatabaseDialog.h"

#include "Session.h"
#include "common/DialogButtons.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "db/Pack.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::gui {

PackDatabaseDialog::PackDatabaseDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("TfrmORVANEPackDatabase"));
    setWindowTitle(QStringLiteral("Pack Database"));

    auto *note = new QLabel(QStringLiteral("This function re-indexes the database files. Run it when a machine failed while files were "
                                           "being updated, or when spurious internal errors appear; it also speeds up operation and "
                                           "reduces the size of the files.\n\nAll other users must log off first."),
                            this);
    note->setWordWrap(true);
    note->setMinimumWidth(380);

    auto *group = new QGroupBox(QStringLiteral("Progress"), this);
    m_progress = new QProgressBar(group);
    m_progress->setObjectName(QStringLiteral("prgREPACK"));
    m_progress->setRange(0, 7);
    m_progress->setValue(0);
    (new QVBoxLayout(group))->addWidget(m_progress);

    const auto [buttons, ok, close] = okCloseButtons(this);
    m_ok = ok;
    m_close = close;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(group);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    connect(m_ok, &QPushButton::clicked, this, &PackDatabaseDialog::btnOKClick);
    connect(m_close, &QPushButton::clicked, this, &PackDatabaseDialog::reject);
}

void PackDatabaseDialog::btnOKClick()
{
    if (m_packing)
        return;
    // Disabling the buttons does not stop Escape, which reaches reject() directly, so the flag is
    // needed as well. It has to be cleared at the end, or the dialog could no longer be closed.
    m_packing = true;
    m_ok->setEnabled(false);
    m_close->setEnabled(false);
    GuiInteraction ui(this);
    ui.setProgressBar(m_progress);
    {
        BusyCursor busy;
        // A connection of its own, so that the main window's work is not part of the pack.
        auto connection = db::Database::open(m_session.db().spec());
        auto own = m_session.registry();
        if (!connection || !own) {
            MessageBoxes::error(this, QStringLiteral("Failed to pack database."));
        } else {
            // The core shows the refusal, the failure and the success boxes itself.
            (void)db::packDatabase(**connection, m_session.currentUser(), (*own)->id(), ui);
        }
    }
    // Reached after success, refusal and failure alike: the dialog stays open, ready for another
    // run.
    m_progress->setValue(0);
    m_ok->setEnabled(true);
    m_close->setEnabled(true);
    m_packing = false;
}

void PackDatabaseDialog::reject()
{
    if (!m_packing)
        QDialog::reject();
}

void PackDatabaseDialog::closeEvent(QCloseEvent *event)
{
    // The window's own close button arrives here, not at m_close.
    if (m_packing)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void runPackDatabaseDialog(Session &session, QWidget *parent)
{
    // Refused at once, before the dialog, when others are logged on.
    auto own = session.registry();
    // Two things can stop the dialog: an error, when the check itself could not be made, and a
    // non-empty text, which is the refusal. A successful result with an empty text means go ahead.
    auto refusal = own ? db::packRefusal(session.db(), session.currentUser(), (*own)->id()) : Result<QString>(fail(own.error()));
    if (!refusal || !refusal->isEmpty()) {
        MessageBoxes::error(parent, refusal ? *refusal : refusal.error().text);
        return;
    }
    PackDatabaseDialog dialog(session, parent);
    dialog.exec();
}

} // namespace orv::gui
