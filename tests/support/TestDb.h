#pragma once

#include "QtPrinters.h"
#include "Session.h"
#include "db/Database.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace orv::test {

// The backends every data-layer test runs on. PostgreSQL joins when ORVANE_TEST_PG_URI names a
// server on which the test user may create databases.
enum class Backend { Sqlite, Postgres };
std::vector<Backend> backends();
bool available(Backend backend);

// Skips the running test when its backend has no server here (PostgreSQL without ORVANE_TEST_PG_URI).
#define ORV_SKIP_UNAVAILABLE(backend)                                                                                                      \
    do {                                                                                                                                   \
        if (!::orv::test::available(backend))                                                                                              \
            GTEST_SKIP() << "no PostgreSQL server: set ORVANE_TEST_PG_URI to run the server cases";                                        \
    } while (false)
std::string backendName(const ::testing::TestParamInfo<Backend> &info);

// A fresh, empty data location on one backend; removed afterwards.
class DataLocation
{
public:
    explicit DataLocation(Backend backend);
    ~DataLocation();
    const QString &location() const { return m_location; }
    QString dir() const { return m_dir.path(); }
    bool ok() const { return m_ok; }
    // Sets the location up as a new installation (tables and default accounts).
    void setUp();

private:
    QTemporaryDir m_dir;
    QString m_location;
    QString m_pgName;
    bool m_ok = true;
};

// Base for parameterised tests: a set-up location, an isolated config home and a session.
class DbTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens another session (another copy) on the same location, logged on as inits.
    std::unique_ptr<Session> openSession(const QString &inits = QStringLiteral("ADM"), const QString &password = {});
    // The database of the test's own session.
    db::Database &db() { return m_session->db(); }

    std::unique_ptr<DataLocation> m_data;
    std::unique_ptr<Session> m_session; // ADM, tables open
    QTemporaryDir m_config;
};

QString pgAdminUri();
// The application object the database drivers need, made once.
QCoreApplication *ensureApp();

// Runs body on two threads at once, each with a copy of its own logged on as ADM to the location
// and the prefix "A" or "B" for what it makes; returns the failures the copies reported.
QStringList inTwoCopiesAtOnce(const QString &location, const std::function<QStringList(Session &, const QString &prefix)> &body);

} // namespace orv::test
