#include "AdminFixture.h"

#include "admin/Categories.h"

using namespace orv;
using namespace orv::admin;
using RK = Refusal::Kind;

namespace {

class AdminCategoriesTest : public test::AdminTest
{
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_project = addProject(QStringLiteral("Shop"));
    }

    QMap<QString, int> codes()
    {
        QMap<QString, int> out;
        const auto cats = categoriesOf(database(), m_project.Code);
        for (const auto &c : cats.value())
            out.insert(c.Description, c.CatCode);
        return out;
    }

    int filesIn(int catCode)
    {
        return count<db::FileRow>(db::Where().eq(QStringLiteral("ProjCode"), m_project.Code).eq(QStringLiteral("CatCode"), catCode));
    }

    // Answers the allocation dialog with target, recording what it was offered.
    ChooseCategory chooser(std::optional<QString> target)
    {
        return [this, target](int files, const QStringList &targets) {
            m_offeredFiles = files;
            m_offered = targets;
            return target;
        };
    }

    db::ProjectRow m_project;
    int m_offeredFiles = -1;
    QStringList m_offered;
};

TEST_P(AdminCategoriesTest, CodesTakeTheSmallestFreeOne)
{
    ScriptedInteraction ui;
    ui.setDefaultConfirm(true);
    EXPECT_EQ(addCategory(*m_session, m_project.Code, QStringLiteral("Forms"), ui)->CatCode, 1);
    EXPECT_EQ(addCategory(*m_session, m_project.Code, QStringLiteral("Units"), ui)->CatCode, 2);
    ASSERT_TRUE(deleteCategory(*m_session, m_project.Code, QStringLiteral("Forms"), ui, chooser(std::nullopt)));
    EXPECT_EQ(addCategory(*m_session, m_project.Code, QStringLiteral("Reports"), ui)->CatCode, 1);
    EXPECT_EQ(codes(),
              (QMap<QString, int> {{QStringLiteral("Miscellaneous"), 0}, {QStringLiteral("Reports"), 1}, {QStringLiteral("Units"), 2}}));
    EXPECT_TRUE(events().contains(QStringLiteral("Appended new category 'Reports' to project 'Shop'.")));
}

TEST_P(AdminCategoriesTest, NameRules)
{
    addCategoryRow(m_project.Code, QStringLiteral("Forms"), 1);
    const struct
    {
        const char *name;
        QString entry;
        bool accepted;
        QString text;
    } cases[] = {
        {"empty", QStringLiteral("   "), false, categoryNameMissingText()},
        {"taken", QStringLiteral("Forms"), false, categoryExistsText()},
        {"taken, with blanks around", QStringLiteral(" Forms "), false, categoryExistsText()},
        {"longer than 50", QString(51, QLatin1Char('x')), false, QString()},
        {"differs only in case", QStringLiteral("forms"), true, {}},
        {"with a quote", QStringLiteral("Don't touch"), true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        auto r = addCategory(*m_session, m_project.Code, c.entry, ui);
        if (c.accepted) {
            ASSERT_TRUE(r);
            EXPECT_EQ(codes().value(c.entry, -1), r->CatCode);
        } else {
            test::expectRefusal(r, RK::Refused, QStringLiteral("dedDESC"), c.text);
        }
    }
    EXPECT_EQ(codes().size(), 4);
}

TEST_P(AdminCategoriesTest, RenameRefusesANameInUseAndKeepsTheFiles)
{
    addCategoryRow(m_project.Code, QStringLiteral("Forms"), 1);
    addCategoryRow(m_project.Code, QStringLiteral("Units"), 2);
    addFile(m_project.Code, QStringLiteral("a.cpp"), 1);
    ScriptedInteraction ui;
    auto rename = CategoryRename::begin(*m_session, *findCategory(database(), m_project.Code, QStringLiteral("Forms")).value(), ui);
    ASSERT_TRUE(rename);
    test::expectRefusal(rename->accept(QStringLiteral("Units"), ui), RK::Refused, QStringLiteral("dedDESC"), categoryExistsText());
    test::expectRefusal(rename->accept(QString(), ui), RK::Refused, QStringLiteral("dedDESC"), categoryNameMissingText());
    ASSERT_TRUE(rename->accept(QStringLiteral("Dialogs"), ui));
    EXPECT_EQ(codes().value(QStringLiteral("Dialogs")), 1);
    EXPECT_FALSE(codes().contains(QStringLiteral("Forms")));
    EXPECT_EQ(filesIn(1), 1);
    EXPECT_EQ(events(), QStringList {QStringLiteral("Renamed category 'Dialogs' in project 'Shop'.")});
}

TEST_P(AdminCategoriesTest, MiscellaneousCannotBeDeletedEvenRenamed)
{
    ScriptedInteraction ui;
    auto rename = CategoryRename::begin(*m_session, *findCategory(database(), m_project.Code, QStringLiteral("Miscellaneous")).value(), ui);
    ASSERT_TRUE(rename);
    ASSERT_TRUE(rename->accept(QStringLiteral("General"), ui));
    ui.setDefaultConfirm(true);
    test::expectRefusal(deleteCategory(*m_session, m_project.Code, QStringLiteral("General"), ui, chooser(std::nullopt)), RK::Refused,
                        QString(), miscellaneousUndeletableText());
    EXPECT_TRUE(ui.texts(Kind::Confirm).isEmpty());
    EXPECT_EQ(codes().value(QStringLiteral("General"), -1), 0);
}

TEST_P(AdminCategoriesTest, DeleteWithoutFilesAsksOnce)
{
    addCategoryRow(m_project.Code, QStringLiteral("Empty"), 1);
    ScriptedInteraction no;
    test::expectRefusal(deleteCategory(*m_session, m_project.Code, QStringLiteral("Empty"), no, chooser(std::nullopt)), RK::Declined,
                        QString(), QStringLiteral("Are you sure you want to\ndelete this category?"));
    EXPECT_TRUE(codes().contains(QStringLiteral("Empty")));

    ScriptedInteraction yes;
    yes.setDefaultConfirm(true);
    ASSERT_TRUE(deleteCategory(*m_session, m_project.Code, QStringLiteral("Empty"), yes, chooser(std::nullopt)));
    EXPECT_EQ(yes.boxes().size(), 1);
    EXPECT_EQ(m_offeredFiles, -1) << "no allocation without files";
    EXPECT_EQ(events(), QStringList {QStringLiteral("Deleted category 'Empty' from project 'Shop'.")});
}

TEST_P(AdminCategoriesTest, DeleteMovesTheFilesFirst)
{
    // A quote in the name must not upset the choice of targets.
    addCategoryRow(m_project.Code, QStringLiteral("Don't"), 1);
    addFile(m_project.Code, QStringLiteral("a.cpp"), 1);
    addFile(m_project.Code, QStringLiteral("b.cpp"), 1, 2, QStringLiteral("AB")); // checked out: moves too
    addFile(m_project.Code, QStringLiteral("c.cpp"), 0);
    const auto other = addProject(QStringLiteral("Other"));
    addFile(other.Code, QStringLiteral("a.cpp"), 1); // the same code in another project stays

    ScriptedInteraction ui;
    ui.setDefaultConfirm(true);
    test::expectRefusal(deleteCategory(*m_session, m_project.Code, QStringLiteral("Don't"), ui, chooser(std::nullopt)), RK::Declined,
                        QStringLiteral("cmbCATS"), QString());
    EXPECT_EQ(m_offeredFiles, 2);
    EXPECT_EQ(m_offered, QStringList {QStringLiteral("Miscellaneous")});
    EXPECT_EQ(filesIn(1), 2) << "abort changes nothing";

    ASSERT_TRUE(deleteCategory(*m_session, m_project.Code, QStringLiteral("Don't"), ui, chooser(QStringLiteral("Miscellaneous"))));
    EXPECT_EQ(filesIn(1), 0);
    EXPECT_EQ(filesIn(0), 3);
    EXPECT_EQ(count<db::FileRow>(db::Where().eq(QStringLiteral("ProjCode"), other.Code).eq(QStringLiteral("CatCode"), 1)), 1);
    EXPECT_EQ(codes().keys(), QStringList {QStringLiteral("Miscellaneous")});
    EXPECT_TRUE(ui.has(Kind::Inform, QStringLiteral("Successfully moved 2 file(s)\nto category 'Miscellaneous'.")));
    EXPECT_EQ(events(),
              QStringList({QStringLiteral("Moved 2 file(s) to category 'Miscellaneous'."),
                           QStringLiteral("Deleted category 'Don't' from project 'Shop'.")}));
    EXPECT_EQ(allocationNote(2),
              QStringLiteral("The category you have selected is currently allocated to\n2 file(s) in the specified "
                             "project.\n\nPlease specify what category to move these file(s) to."));
}

TEST_P(AdminCategoriesTest, TwoCopiesAddingAtOnceGetDifferentCodes)
{
    constexpr int kEach = 16;
    const QString location = m_data->location();
    const int project = m_project.Code;
    const QStringList failures = test::inTwoCopiesAtOnce(location, [&](Session &s, const QString &prefix) {
        QStringList failed;
        ScriptedInteraction ui;
        for (int i = 0; i < kEach; ++i)
            if (auto r = addCategory(s, project, prefix + QString::number(i), ui); !r)
                failed << r.error().text;
        return failed;
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    QList<int> used = codes().values();
    std::sort(used.begin(), used.end());
    QList<int> expected(2 * kEach + 1);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(used, expected);
}

INSTANTIATE_TEST_SUITE_P(Backends, AdminCategoriesTest, ::testing::ValuesIn(test::backends()), test::backendName);

} // namespace
