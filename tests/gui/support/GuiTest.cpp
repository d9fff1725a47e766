/*
 * Points the configuration and runtime variables at temporary directories for one test, prepares a
 * database in a third, and can run the whole program against them. The helpers that read or write
 * rows share one session, m_admin, opened by whichever of them runs first, so setUpDatabase() has
 * to come before them. startProgram() switches on the automatic logon for ADM and waits until the
 * main window has finished its start; ProgramFixture adds scripted boxes and a fixed order of
 * teardown.
 */
#include "GuiTest.h"

#include "db/PasswordDigest.h"
#include "app/AutoLogOn.h"
#include "app/Startup.h"
#include "app/MainWindow.h"
#include "app/UserSettings.h"
#include "db/Setup.h"
#include "db/TableAccess.h"

namespace orv::test {

GuiEnvironment::GuiEnvironment()
    : m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    , m_oldRuntime(qgetenv("XDG_RUNTIME_DIR"))
    , m_oldDatabase(qgetenv("ORVANE_DATABASE"))
{
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    // Mode 0700: the XDG convention wants a runtime directory that only its owner can use.
    QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    // A database named in the developer's own shell must not reach the test.
    qunsetenv("ORVANE_DATABASE");
}

GuiEnvironment::~GuiEnvironment()
{
    // The session ends while the variables still name the test's directories and before those
    // directories are deleted.
    m_admin.reset();
    // qgetenv() gives an empty value for an unset variable, so empty is taken as unset and the
    // variable is removed.
    auto restore = [](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_CONFIG_HOME", m_oldConfig);
    restore("XDG_RUNTIME_DIR", m_oldRuntime);
    restore("ORVANE_DATABASE", m_oldDatabase);
}

void GuiEnvironment::setUpDatabase()
{
    auto done = db::setupAlias(m_data.path());
    // The message may be evaluated even when the check passes, hence the guard before
    // done.error().
    QVERIFY2(done, qPrintable(done ? QString() : done.error().text));
}

std::unique_ptr<Session> GuiEnvironment::openSession()
{
    auto s = Session::open(m_data.path());
    if (!s) {
        qWarning("%s", qPrintable(s.error().text));
        return nullptr;
    }
    return std::move(*s);
}

std::optional<db::UserRow> GuiEnvironment::user(const QString &inits)
{
    if (!m_admin)
        m_admin = openSession();
    // The lookup's result holds an optional row, so a failed read and an unknown user both come
    // back as nullopt.
    auto u = db::Table<db::UserRow>(m_admin->db()).first(db::Where().eq(QStringLiteral("UserInits"), inits));
    return u ? *u : std::nullopt;
}

void GuiEnvironment::addUser(const QString &inits, const QString &password, bool enabled, bool loggedOn)
{
    if (!m_admin)
        m_admin = openSession();
    db::UserRow u;
    u.UserInits = inits;
    u.Fullname = inits + QStringLiteral(" Person");
    u.Enabled = enabled;
    u.LoggedOn = loggedOn;
    // Works on the row in memory, so it has to come before the insert.
    db::storePassword(u, password);
    QVERIFY(db::Table<db::UserRow>(m_admin->db()).insert(u));
}

void GuiEnvironment::setUserField(const QString &inits, const QString &field, const QVariant &value)
{
    if (!m_admin)
        m_admin = openSession();
    QVERIFY(db::Table<db::UserRow>(m_admin->db()).updateWhere(db::Where().eq(QStringLiteral("UserInits"), inits), {{field, value}}));
}

void GuiEnvironment::addProject(int code, const QString &description, int logging)
{
    if (!m_admin)
        m_admin = openSession();
    db::ProjectRow p;
    p.Code = code;
    p.Description = description;
    p.MasterDir = m_data.path();
    p.EventLogging = logging;
    QVERIFY(db::Table<db::ProjectRow>(m_admin->db()).insert(p));
}

void GuiEnvironment::setActive(const QString &inits, int code, const QString &dir)
{
    if (!m_admin)
        m_admin = openSession();
    QVERIFY(db::Table<db::ActiveRow>(m_admin->db()).insert(db::ActiveRow {inits, code, dir}));
}

QStringList GuiEnvironment::eventTexts()
{
    if (!m_admin)
        m_admin = openSession();
    QStringList out;
    // A failed read gives the same empty list as a table without events.
    auto rows = db::Table<db::EventRow>(m_admin->db()).rows();
    if (rows) {
        for (const auto &e : *rows)
            out << e.Desc;
    }
    return out;
}

ProgramFixture::ProgramFixture() = default;

ProgramFixture::~ProgramFixture()
{
    endProgram();
}

void ProgramFixture::offerTray()
{
    gui::MainWindow::setTrayAvailableForTesting(true);
}

gui::MainWindow *ProgramFixture::runProgram()
{
    // The running program is destroyed before the next one starts, while the box script is kept,
    // so texts recorded before a restart can still be read. m_env must already be set.
    m_startup.reset();
    if (!m_boxes)
        m_boxes = std::make_unique<gui::BoxScript>();
    m_startup = m_env->startProgram();
    return m_startup ? m_startup->mainWindow() : nullptr;
}

void ProgramFixture::endProgram()
{
    // The program's destructors run while its boxes and directories still exist.
    m_startup.reset();
    m_boxes.reset();
    m_env.reset();
    gui::MainWindow::setTrayAvailableForTesting(std::nullopt);
}

std::unique_ptr<gui::Startup> GuiEnvironment::startProgram()
{
    // Needs the row of ADM, which is there once setUpDatabase() has made the default accounts.
    if (!app::enableAutoLogOn(*app::openUserSettings(), *user(QStringLiteral("ADM")), QString()))
        return nullptr;
    auto startup = std::make_unique<gui::Startup>();
    if (startup->start({}) != gui::Startup::Outcome::Running)
        return nullptr;
    gui::MainWindow *main = startup->mainWindow();
    // Turns the event loop for up to five seconds, the default of qWaitFor(); on a timeout the
    // started program is destroyed on return.
    if (!QTest::qWaitFor([main] { return !main->initPending(); }))
        return nullptr;
    return startup;
}

} // namespace orv::test
