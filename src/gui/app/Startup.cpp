/*
 * Takes the program from its command line to a logged-on main window, leaving at the first step
 * that fails or is cancelled. The session is opened before logon, and the window then works on
 * that session by reference. Error handler, signal and socket connections are made once the window
 * exists, and its initialisation is queued behind them.
 */
#include "Startup.h"

#include "Session.h"
#include "SingleInstance.h"
#include "LogonDialog.h"
#include "MainWindow.h"
#include "UnixSignals.h"
#include "admin/Logon.h"
#include "app/AutoLogOn.h"
#include "app/OrvaneApplication.h"
#include "app/SessionLife.h"
#include "app/UserSettings.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "db/EngineConfig.h"
#include "db/DataLocationDialog.h"

#include <QSqlDatabase>
#include <QTimer>

namespace orv::gui {

Startup::Startup() = default;

// The error handler holds a raw pointer to the window, so it goes first; the window refers to the
// session, so it must go before the session.
Startup::~Startup()
{
    if (m_main)
        OrvaneApplication::setErrorHandler(nullptr);
    m_main.reset();
    m_session.reset();
}

QString Startup::engineFailedText()
{
    return QStringLiteral(
        "There was a serious error initialising\nthe database engine.\n\nOrvane requires the database engine to operate.\n\n"
        "Please re-install Orvane.");
}

QString Startup::compulsoryFileText()
{
    return QStringLiteral(
        "FATAL ERROR: unable to open a compulsory file;\ndata file/index could be corrupt.\n\nPlease contact your administrator.");
}

Startup::Outcome Startup::start(const QStringList &arguments)
{
    // value(0) yields an empty string when there is no argument.
    m_jump = arguments.value(0);
    if (SingleInstance::handOver(m_jump))
        return Outcome::HandedOver;

    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        MessageBoxes::error(nullptr, engineFailedText());
        return Outcome::Ended;
    }
    // An accepted dialog is not enough: the loop asks again until an alias is really there, and
    // only cancelling leaves it.
    while (!db::EngineConfig::hasAlias()) {
        DataLocationDialog alias;
        if (alias.exec() != QDialog::Accepted)
            return Outcome::Ended;
    }

    QCoreApplication::processEvents();
    auto session = Session::open();
    if (!session) {
        qWarning("orvane: %s", qUtf8Printable(session.error().text));
        MessageBoxes::error(nullptr, compulsoryFileText() + QStringLiteral("\n\n") + session.error().text);
        return Outcome::Ended;
    }
    m_session = std::move(*session);

    GuiInteraction ui;
    std::optional<db::UserRow> user;
    {
        const auto settings = app::openUserSettings();
        auto automatic = app::tryAutoLogOn(m_session->db(), app::readAutoLogOn(*settings), ui);
        // A failed attempt, no automatic user or a failed marking all leave user empty, which
        // brings up the logon dialog.
        if (automatic && *automatic && app::markLoggedOn(*m_session, **automatic, ui))
            user = **automatic;
    }
    if (!user) {
        LogonDialog logon(*m_session);
        if (logon.exec() != QDialog::Accepted)
            return Outcome::Ended;
        user = logon.user();
    }
    // The row is read afresh by UserInits, and the window gets this one rather than the row from
    // the logon.
    auto found = admin::findVisibleUser(m_session->db(), user->UserInits);
    if (!found || !*found) {
        MessageBoxes::error(nullptr, app::userNotRecognisedText());
        return Outcome::Ended;
    }

    m_main = std::make_unique<MainWindow>(*m_session, **found);
    m_main->setStartHidden((*found)->AutoJump);
    m_main->showMinimized();
    QCoreApplication::processEvents();

    MainWindow *main = m_main.get();
    OrvaneApplication::setErrorHandler([main](const QString &message) { main->appErrorHandler(message); });
    m_signals = std::make_unique<UnixSignals>();
    connect(m_signals.get(), &UnixSignals::terminationRequested, main, &MainWindow::terminate);
    connect(main, &MainWindow::initialised, this, &Startup::initialised);
    // From the logon on, later starts hand over to this copy instead of starting another.
    m_instance = std::make_unique<SingleInstance>();
    connect(m_instance.get(), &SingleInstance::handedOver, main, &MainWindow::jumpFileHandOver);
    // Failing to listen is only logged; this copy runs on, but later starts cannot reach it.
    if (!m_instance->listen())
        qWarning("orvane: cannot answer later starts on %s", qUtf8Printable(SingleInstance::serverName()));
    connect(main, &MainWindow::ended, this, [] { OrvaneApplication::setErrorHandler(nullptr); });
    // The zero timer fires once control is back in the event loop, after the connections above are
    // in place, so the initialised signal finds its receiver.
    QTimer::singleShot(0, main, &MainWindow::firstIdleInit);
    return Outcome::Running;
}

// This start's own file takes the same route as one handed over by a later start, but only after
// the window has initialised.
void Startup::initialised()
{
    if (!m_jump.isEmpty())
        m_main->jumpFileHandOver(m_jump);
}

} // namespace orv::gui
