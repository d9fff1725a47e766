/*
 * Gives each database test a location of its own, on SQLite in a temporary directory or on
 * PostgreSQL in a newly created database, and removes it afterwards. The fixture builds in a fixed
 * order: environment, location, tables, then a logged-on session, and takes the session down
 * before the location. A helper runs the same work from two sessions in parallel threads.
 */
#include "TestDb.h"

#include <QThread>

#include <QMutex>

#include "admin/Logon.h"
#include "db/Setup.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QUrl>

namespace orv::test {

namespace {
// Together with the process id this keeps database names apart, within a run and between parallel
// runs: process 4711 makes orvt_4711_0, then orvt_4711_1.
QAtomicInt g_counter;
} // namespace

QCoreApplication *ensureApp()
{
    // QCoreApplication keeps a reference to argc and the argv pointer, so they must live as long
    // as it does.
    static int argc = 1;
    static char name[] = "orvane-tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return app;
}

QString pgAdminUri()
{
    return qEnvironmentVariable("ORVANE_TEST_PG_URI");
}

// Both engines are always listed, so every case is registered; server cases skip without a server.
std::vector<Backend> backends()
{
    return {Backend::Sqlite, Backend::Postgres};
}

bool available(Backend backend)
{
    return backend == Backend::Sqlite || !pgAdminUri().isEmpty();
}

std::string backendName(const ::testing::TestParamInfo<Backend> &info)
{
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

DataLocation::DataLocation(Backend backend)
{
    ensureApp();
    if (backend == Backend::Sqlite) {
        m_location = m_dir.path();
        return;
    }
    auto admin = db::Database::open(pgAdminUri());
    if (!admin) {
        // ASSERT macros return from the function and can't be used in a constructor, hence a
        // recorded failure and a flag for the caller to check.
        ADD_FAILURE() << admin.error().text.toStdString();
        m_ok = false;
        return;
    }
    m_pgName = QStringLiteral("orvt_%1_%2").arg(QCoreApplication::applicationPid()).arg(g_counter.fetchAndAddOrdered(1));
    if (auto r = (*admin)->exec(QStringLiteral("CREATE DATABASE ") + m_pgName); !r) {
        ADD_FAILURE() << r.error().text.toStdString();
        m_ok = false;
    }
    QUrl url(pgAdminUri());
    // Only the path changes, so the new database is reached with the server, user and options of
    // the admin URI.
    url.setPath(QLatin1Char('/') + m_pgName);
    m_location = url.toString();
}

DataLocation::~DataLocation()
{
    // Empty for SQLite, whose directory removes itself, and when the admin connection failed
    // before a name was made.
    if (m_pgName.isEmpty())
        return;
    // FORCE ends connections still open to the database, which would otherwise make the drop fail.
    if (auto admin = db::Database::open(pgAdminUri()))
        (*admin)->exec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_pgName + QStringLiteral(" WITH (FORCE)"));
}

void DataLocation::setUp()
{
    auto r = db::setupAlias(m_location);
    ASSERT_TRUE(r) << r.error().text.toStdString();
}

void DbTest::SetUp()
{
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    qunsetenv("ORVANE_DATABASE");
    ORV_SKIP_UNAVAILABLE(GetParam());
    m_data = std::make_unique<DataLocation>(GetParam());
    ASSERT_TRUE(m_data->ok());
    m_data->setUp();
    m_session = openSession();
    ASSERT_TRUE(m_session);
}

void DbTest::TearDown()
{
    // The session goes first, as the location's destructor deletes the storage under it. Also runs
    // when SetUp skipped or failed, with either pointer possibly null.
    m_session.reset();
    m_data.reset();
}

std::unique_ptr<Session> DbTest::openSession(const QString &inits, const QString &password)
{
    auto s = Session::open(m_data->location());
    if (!s) {
        ADD_FAILURE() << s.error().text.toStdString();
        return nullptr;
    }
    auto u = admin::logOn(**s, inits, password);
    if (!u) {
        ADD_FAILURE() << u.error().text.toStdString();
        return nullptr;
    }
    (*s)->setTablesOpen(true);
    return std::move(*s);
}

QStringList inTwoCopiesAtOnce(const QString &location, const std::function<QStringList(Session &, const QString &prefix)> &body)
{
    QStringList failures;
    QMutex mutex;
    // Each thread opens its own session and runs the body without the lock, so the two can
    // overlap; the lock covers just the merging of results.
    const auto copy = [&](const QString &prefix) {
        QStringList mine;
        auto s = Session::open(location);
        if (!s || !admin::logOn(**s, QStringLiteral("ADM"), QString()))
            mine << QStringLiteral("no session");
        else
            mine = body(**s, prefix);
        const QMutexLocker lock(&mutex);
        failures << mine;
    };
    std::unique_ptr<QThread> a(QThread::create(copy, QStringLiteral("A")));
    std::unique_ptr<QThread> b(QThread::create(copy, QStringLiteral("B")));
    a->start();
    b->start();
    // Both threads must end before the return, because they use this function's locals by
    // reference.
    a->wait();
    b->wait();
    return failures;
}

} // namespace orv::test
