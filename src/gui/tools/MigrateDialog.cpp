/*
 * Checks a request to copy the installation, has the user confirm it and runs the copy in a worker
 * thread with a database connection of its own, so the window stays usable. m_worker is set for as
 * long as a copy runs and is what the other methods test for that. The window asks the worker to
 * end through m_stop; the worker leaves its outcome in m_result, which finished() reads after the
 * thread has ended. Progress and status travel the other way as queued calls, because widgets may
 * be touched in the window's thread alone.
 */
#include "MigrateDialog.h"

#include "Session.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "db/Rows.h"
#include "db/Setup.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <cerrno>

namespace orv::gui {

namespace {

// Hands the worker's progress and status to the window's thread.
class RelayedInteraction : public SilentInteraction
{
public:
    // The three pointers are not owned and must outlive the worker; the dialog's destructor
    // ensures that by waiting for the thread.
    RelayedInteraction(QObject *window, QProgressBar *bar, QLabel *status)
        : m_window(window)
        , m_bar(bar)
        , m_status(status)
    { }
    void status(const QString &text) override
    {
        // The label and the text are copied into the call because it runs later, when this method
        // has long returned. Being queued, it does not hold up the worker either.
        QMetaObject::invokeMethod(
            m_window, [label = m_status, text] { label->setText(text); }, Qt::QueuedConnection);
    }
    // Position 3 of 12 gives 250 on a bar that ends at 1000. A maximum of zero or less gives 0,
    // which avoids a division by zero.
    void progress(qint64 position, qint64 maximum) override
    {
        // The bar counts in thousandths: a maximum past an int's range still fits.
        const int value = maximum > 0 ? int(position * 1000 / maximum) : 0;
        QMetaObject::invokeMethod(
            m_window, [bar = m_bar, value] { bar->setValue(value); }, Qt::QueuedConnection);
    }

private:
    QObject *m_window;
    QProgressBar *m_bar;
    QLabel *m_status;
};

QStringList summaryLines(const tools::MigrateSummary &s)
{
    QStringList lines;
    // A copy whose comparison found differences is called "Copied" here, and the differences
    // themselves close the list.
    lines
        << QStringLiteral("%1 '%2' to '%3'.").arg(s.complete() ? QStringLiteral("Migrated") : QStringLiteral("Copied"), s.source, s.target);
    for (const auto &t : s.tables)
        lines << QStringLiteral("Table %1: %2 row(s), %3 in the target.").arg(t.name).arg(t.sourceRows).arg(t.targetRows);
    for (const auto &p : s.projects)
        lines << (p.moved ? QStringLiteral("Project '%1': %2 -> %3, %4 object(s) of %5 byte(s), %6 digest(s) compared.")
                                .arg(p.name, p.from, p.to)
                                .arg(p.objects)
                                .arg(p.bytes)
                                .arg(p.digestsCompared)
                          : QStringLiteral("Project '%1': its master directory %2 stays where it is.").arg(p.name, p.from));
    lines << s.mismatches;
    return lines;
}

} // namespace

MigrateDialog::MigrateDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("TfrmORVANEMigrate"));
    setWindowTitle(QStringLiteral("Migrate Database"));
    auto *note = new QLabel(QStringLiteral("Copies the whole installation (every table, and the stored files of every project) to another "
                                           "data location: an empty directory, or the postgresql:// address of an empty database. "
                                           "The present location is left as it is. All other users must log off first."),
                            this);
    note->setWordWrap(true);
    m_target = new QLineEdit(this);
    m_target->setObjectName(QStringLiteral("dedTARGET"));
    m_store = new QComboBox(this);
    m_store->setObjectName(QStringLiteral("cboSTORE"));
    // The enum value is stored with the entry and store() reads it back, so the entries can be
    // reordered or reworded without touching the logic.
    m_store->addItem(QStringLiteral("Each project keeps its kind of store"), int(tools::MigrateStore::Keep));
    m_store->addItem(QStringLiteral("Every project's files into the database"), int(tools::MigrateStore::Database));
    m_store->addItem(QStringLiteral("Files out of the database into directories"), int(tools::MigrateStore::Files));
    m_masterRoot = new QLineEdit(this);
    m_masterRoot->setObjectName(QStringLiteral("dedMASTERROOT"));
    // Set by hand because the first entry became current before the connection below was made.
    // That entry keeps the stores as they are and needs no root.
    m_masterRoot->setEnabled(false);
    connect(m_store, &QComboBox::currentIndexChanged, this, [this] { m_masterRoot->setEnabled(store() == tools::MigrateStore::Files); });
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Target:"), m_target);
    form->addRow(QStringLiteral("&Stored files:"), m_store);
    form->addRow(QStringLiteral("&Master root:"), m_masterRoot);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblSTATUS"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prgMIGRATE"));
    // Must agree with the thousandths RelayedInteraction::progress() sends.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_summary = new QListWidget(this);
    m_summary->setObjectName(QStringLiteral("lstSUMMARY"));
    m_summary->setMinimumSize(560, 180);
    auto *buttons = new QDialogButtonBox(this);
    // The action role neither accepts nor rejects the dialog, so the window stays open for the
    // progress and the summary.
    m_ok = buttons->addButton(QStringLiteral("&Migrate"), QDialogButtonBox::ActionRole);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("C&ancel"), QDialogButtonBox::ActionRole);
    m_cancel->setObjectName(QStringLiteral("btnCANCEL"));
    m_cancel->setToolTip(QStringLiteral("Stop the copy; the present location stays as it is."));
    m_cancel->setEnabled(false);
    m_close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("btnCLOSE"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    layout->addWidget(m_summary);
    layout->addWidget(buttons);
    connect(m_ok, &QPushButton::clicked, this, &MigrateDialog::start);
    // Sets the flag and nothing more; the window stays in its running state until the worker has
    // ended and finished() is called.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_stop = true; });
    connect(m_close, &QPushButton::clicked, this, &MigrateDialog::reject);
}

MigrateDialog::~MigrateDialog()
{
    // The worker uses this object, its widgets and m_result, so they may not go away before it
    // ends. Waiting cannot deadlock on the relayed calls, since the worker does not wait for them
    // to be carried out.
    if (m_worker) {
        m_stop = true; // the target can be finished later
        m_worker->wait();
        delete m_worker;
    }
}

tools::MigrateStore MigrateDialog::store() const
{
    return tools::MigrateStore(m_store->currentData().toInt());
}

void MigrateDialog::setRunning(bool running)
{
    m_ok->setEnabled(!running);
    m_close->setEnabled(!running);
    m_cancel->setEnabled(running);
    m_target->setEnabled(!running);
    m_store->setEnabled(!running);
    // Needs both conditions: after a run the field comes back just for the choice that writes
    // files into directories.
    m_masterRoot->setEnabled(!running && store() == tools::MigrateStore::Files);
}

// The checks go from the input to the session and the database, and the confirmation comes last;
// if one of them fails, no worker is created and the window stays as it was.
void MigrateDialog::start()
{
    if (m_worker)
        return;
    const QString target = db::normaliseDirectory(m_target->text());
    if (target.isEmpty()) {
        MessageBoxes::error(this, QStringLiteral("You have not specified a target."));
        m_target->setFocus();
        return;
    }
    // A location that masking changes contained a password. It is refused before the confirmation
    // text could display it.
    if (db::maskedLocation(target) != target) {
        MessageBoxes::error(this,
                            QStringLiteral("A database password is never part of the address:\nset $ORVANE_DB_PASSWORD or use ~/.pgpass."));
        m_target->setFocus();
        return;
    }
    tools::MigrateRequest request;
    request.target = target;
    request.store = store();
    // A root typed for an earlier choice may still be in the disabled field, so it is passed on
    // for this choice alone.
    request.masterRoot = request.store == tools::MigrateStore::Files ? db::normaliseDirectory(m_masterRoot->text()) : QString();
    request.currentUser = m_session.currentUser();
    auto own = m_session.registry();
    if (!own) {
        MessageBoxes::error(this, own.error().text);
        return;
    }
    request.ownSession = (*own)->id();
    auto refusal = tools::migrateRefusal(m_session.db(), request.currentUser, request.ownSession);
    // Three outcomes: a failed check shows its error, a text is the reason for refusing, and an
    // empty text lets the migration go on.
    if (!refusal || !refusal->isEmpty()) {
        MessageBoxes::error(this, refusal ? *refusal : refusal.error().text);
        return;
    }
    if (!MessageBoxes::confirm(this, tools::migrateConfirmText(m_session.db().spec().displayName(), target)))
        return;
    m_summary->clear();
    // Must be reset before the worker starts, or a run stopped earlier would cancel this one too.
    m_stop = false;
    request.cancelled = [this] { return m_stop.load(); };
    setRunning(true);
    // Copied in the window's thread, so the worker opens a connection from its own copy and does
    // not use the session's database object.
    const db::ConnectionSpec source = m_session.db().spec();
    m_worker = QThread::create([this, source, request] {
        RelayedInteraction relay(this, m_progress, m_status);
        auto db = db::Database::open(source);
        // A source that cannot be opened is stored as a failed result, so finished() reports it in
        // the same way as a failed migration.
        m_result = db ? tools::migrateInstallation(**db, request, relay) : Result<tools::MigrateSummary>(fail(db.error()));
    });
    // Connected before start(), so that even a worker that ends at once is noticed. The slot runs
    // in the window's thread.
    connect(m_worker, &QThread::finished, this, &MigrateDialog::finished);
    m_worker->start();
}

void MigrateDialog::finished()
{
    m_worker->deleteLater();
    // Cleared before any message box opens, so that closing the window or starting again is
    // possible from then on.
    m_worker = nullptr;
    setRunning(false);
    m_status->clear();
    if (!m_result)
        return;
    // Takes the result out of the member, so that a later run cannot meet an old one.
    const Result<tools::MigrateSummary> result = *std::exchange(m_result, std::nullopt);
    if (!result) {
        m_progress->setValue(0);
        // A stop the user asked for is shown as information and not as an error.
        if (result.error().code == ECANCELED)
            MessageBoxes::information(this, result.error().text);
        else
            MessageBoxes::error(this, result.error().text);
        return;
    }
    // Relayed progress was queued before the thread's end was signalled, so no late value pulls
    // the bar back from full.
    m_progress->setValue(m_progress->maximum());
    m_summary->addItems(summaryLines(*result));
    // The copy can run to its end and still differ. The summary is filled first, so the
    // differences are listed behind this box.
    if (!result->complete())
        MessageBoxes::error(this, QStringLiteral("The source and the target differ; the migration is not finished."));
}

// Escape and the window's close button come here as well. During a copy the window stays open, and
// it has to be closed again once the worker has ended.
void MigrateDialog::reject()
{
    if (m_worker) { // closing the window while it copies stops the copy first
        m_stop = true;
        return;
    }
    QDialog::reject();
}

void runMigrateDialog(Session &session, QWidget *parent)
{
    // Tested before the dialog is built, so another user sees just the message.
    if (session.currentUser() != db::administratorInits()) {
        MessageBoxes::error(parent, tools::migrateAdministratorOnlyText());
        return;
    }
    MigrateDialog dialog(session, parent);
    dialog.exec();
}

} // namespace orv::gui
