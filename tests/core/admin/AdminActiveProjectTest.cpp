#include "AdminFixture.h"

#include "admin/ActiveProject.h"

using namespace orv;
using namespace orv::admin;
using RK = Refusal::Kind;

namespace {

class AdminActiveProjectTest : public test::AdminTest
{
};

TEST_P(AdminActiveProjectTest, AcceptRefusesInTheCheckOrder)
{
    const auto p = addProject(QStringLiteral("Web"));
    const QString link = QDir(m_files.path()).filePath(QStringLiteral("link-to-master"));
    ASSERT_TRUE(QFile::link(p.MasterDir, link));
    struct Case
    {
        const char *name;
        std::optional<int> code;
        QString dir;
        QString field;
        QString text;
    };
    const Case cases[] = {
        {"no project chosen", std::nullopt, dir(QStringLiteral("w")), QStringLiteral("cmbCODE"), noProjectChosenText()},
        {"a project that is gone", 42, dir(QStringLiteral("w")), QStringLiteral("cmbCODE"), projectGoneText()},
        {"no private directory", p.Code, QStringLiteral("  "), QStringLiteral("dedLOCALDIR"), noPrivateDirText()},
        {"the master directory", p.Code, p.MasterDir, QStringLiteral("dedLOCALDIR"), privateIsMasterText()},
        {"the master directory with a separator", p.Code, p.MasterDir + QStringLiteral("/"), QStringLiteral("dedLOCALDIR"),
         privateIsMasterText()},
        {"the master directory through a link", p.Code, link, QStringLiteral("dedLOCALDIR"), privateIsMasterText()},
        {"a missing directory", p.Code, QDir(m_files.path()).filePath(QStringLiteral("nowhere")), QStringLiteral("dedLOCALDIR"),
         QStringLiteral("The private directory specified is invalid.\n\nThe system returned this error while\ntrying to read/write to "
                        "it:\n\n>> No such file or directory.")},
        {"a read-only directory", p.Code, readOnlyDir(), QStringLiteral("dedLOCALDIR"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        auto edit = ActiveEdit::begin(*m_session, ui);
        ASSERT_TRUE(edit);
        test::expectRefusal(edit->accept(c.code, c.dir, ui), RK::Refused, c.field, c.text);
        edit->cancel();
        EXPECT_EQ(count<db::ActiveRow>(), 0);
    }
}

TEST_P(AdminActiveProjectTest, FirstAcceptAddsTheRowLaterOnesChangeIt)
{
    const auto web = addProject(QStringLiteral("Web"), dir(QStringLiteral("Shared")));
    const auto app = addProject(QStringLiteral("App"));
    const QString caseOnly = dir(QStringLiteral("shared")); // differs from the master only in case: another directory here
    ScriptedInteraction ui;
    {
        auto edit = ActiveEdit::begin(*m_session, ui);
        ASSERT_TRUE(edit);
        EXPECT_FALSE(edit->hasRow());
        auto r = edit->accept(web.Code, QStringLiteral(" ") + caseOnly + QStringLiteral("/"), ui);
        ASSERT_TRUE(r) << r.error().text.toStdString();
    }
    EXPECT_EQ(m_session->activeRow().value()->LocalDir, caseOnly);

    auto edit = ActiveEdit::begin(*m_session, ui);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->hasRow());
    EXPECT_EQ(edit->stored().Code, web.Code);
    // The row is held while the choice is open: another copy of the user waits.
    auto other = openSession();
    ScriptedInteraction otherUi;
    EXPECT_FALSE(ActiveEdit::begin(*other, otherUi));
    EXPECT_FALSE(otherUi.texts(Kind::Retry).isEmpty());

    const QString work = dir(QStringLiteral("app-work"));
    ASSERT_TRUE(edit->accept(app.Code, work, ui));
    EXPECT_EQ(count<db::ActiveRow>(), 1);
    const auto row = m_session->activeRow().value();
    EXPECT_EQ(std::make_pair(row->Code, row->LocalDir), std::make_pair(app.Code, work));
    EXPECT_TRUE(ActiveEdit::begin(*other, otherUi));
}

INSTANTIATE_TEST_SUITE_P(Backends, AdminActiveProjectTest, ::testing::ValuesIn(test::backends()), test::backendName);

} // namespace
