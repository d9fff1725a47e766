/*
 * Checks the logon rules on each backend. One test stores an enabled and a disabled user, then
 * runs a table of attempts through checkLogon, where an empty error means success and any other
 * must match exactly. The other asks findVisibleUser directly for the support account.
 */
#include "TestDb.h"

#include "admin/Logon.h"
#include "db/PasswordDigest.h"
#include "db/EngineConfig.h"
#include "db/TableAccess.h"

using namespace orv;
using namespace orv::db;

namespace {

class LogonTest : public test::DbTest
{
};

} // namespace

TEST_P(LogonTest, ChecksInOrder)
{
    Table<UserRow> users(m_session->db());
    UserRow jb;
    jb.UserInits = QStringLiteral("JB");
    jb.Fullname = QStringLiteral("Jo Bloggs");
    db::storePassword(jb, QStringLiteral("secret7"));
    ASSERT_TRUE(users.insert(jb));
    // The copy carries JB's digest pair, so OFF has the same password, "secret7".
    UserRow off = jb;
    off.UserInits = QStringLiteral("OFF");
    off.Enabled = false;
    ASSERT_TRUE(users.insert(off));

    struct Case
    {
        const char *inits;
        QString password;
        QString error;
    };
    // "jb" logs on as JB, so case does not matter in initials. OFF hears that the account is
    // disabled only after the right password; a wrong one gives the usual password error.
    const QList<Case> cases = {
        {"JB", QStringLiteral("secret7"), QString()},
        {"jb", QStringLiteral("secret7"), QString()},
        {"ADM", QString(), QString()},
        {"ADM", QStringLiteral("x"), admin::invalidPasswordText()},
        {"JB", QStringLiteral("secret8"), admin::invalidPasswordText()},
        {"NOBO", QString(), admin::unknownUserText()},
        {"KOPA", EngineConfig::supportPassword(), admin::unknownUserText()},
        {"OFF", QStringLiteral("x"), admin::invalidPasswordText()},
        {"OFF", QStringLiteral("secret7"), admin::accountDisabledText()},
    };
    for (const auto &c : cases) {
        auto r = admin::checkLogon(m_session->db(), QString::fromLatin1(c.inits), c.password);
        if (c.error.isEmpty())
            EXPECT_TRUE(r) << c.inits << ": " << (r ? "" : r.error().text.toStdString());
        else
            EXPECT_EQ(r ? QString() : r.error().text, c.error) << c.inits;
    }
}

TEST_P(LogonTest, SupportAccountIsNeverFoundEvenByKey)
{
    auto r = admin::findVisibleUser(m_session->db(), QStringLiteral("KOPA"));
    ASSERT_TRUE(r);
    // The lookup itself succeeds and its result is empty: a hidden user is not an error.
    EXPECT_FALSE(*r);
}

INSTANTIATE_TEST_SUITE_P(Backends, LogonTest, ::testing::ValuesIn(test::backends()), test::backendName);
