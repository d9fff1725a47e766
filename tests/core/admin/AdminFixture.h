/*
 * Gives the admin tests helpers that write rows through db::Table, past the checks of the admin
 * code under test, and read them back. Directories named by a test are made under one temporary
 * directory, which goes when the fixture does. The insert helpers record a failed insert as a test
 * failure but let the test go on. writeText and expectRefusal are free functions, usable without
 * the fixture.
 */
#pragma once

#include "TestDb.h"

#include "ScriptedInteraction.h"
#include "db/PasswordDigest.h"
#include "admin/Projects.h"
#include "admin/Refusal.h"
#include "db/TableAccess.h"

#include <QDir>
#include <QTemporaryDir>
#include <unistd.h>

namespace orv::test {

// Rows written straight into the tables, so that each test sets up only what it is about.
class AdminTest : public DbTest
{
protected:
    using Kind = ScriptedInteraction::Kind;

    db::Database &database() { return m_session->db(); }

    db::UserRow addUser(const QString &inits, const QString &name = QStringLiteral("Someone"), const QString &password = {})
    {
        db::UserRow u;
        u.UserInits = inits;
        u.Fullname = name;
        if (!password.isEmpty())
            db::storePassword(u, password);
        auto r = db::Table<db::UserRow>(database()).insert(u);
        EXPECT_TRUE(r) << r.error().text.toStdString();
        return u;
    }

    // Empty both when there is no such user and when the query fails; a caller cannot tell the two
    // apart.
    std::optional<db::UserRow> user(const QString &inits)
    {
        auto u = db::Table<db::UserRow>(database()).first(db::Where().eq(QStringLiteral("UserInits"), inits));
        return u ? *u : std::nullopt;
    }

    // mkpath also makes missing parents and accepts a directory that exists, so Web-master/sub
    // takes one call and a name may be asked for twice.
    QString dir(const QString &name)
    {
        const QString path = QDir(m_files.path()).filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // A project with its "Miscellaneous" category; code is the next free one.
    db::ProjectRow addProject(const QString &name, const QString &masterDir = {})
    {
        auto highest = db::Table<db::ProjectRow>(database()).first(db::Where().descending());
        db::ProjectRow p;
        // An empty table gives 0; with 0 and 2 stored the next code is 3, so gaps are not filled.
        p.Code = highest && *highest ? (*highest)->Code + 1 : 0;
        p.Description = name;
        p.MasterDir = masterDir.isEmpty() ? dir(name + QStringLiteral("-master")) : masterDir;
        p.Filter1 = QStringLiteral("*.cpp");
        p.EventLogging = admin::LogComprehensive;
        EXPECT_TRUE(db::Table<db::ProjectRow>(database()).insert(p));
        addCategoryRow(p.Code, admin::miscellaneousCategory(), 0);
        return p;
    }

    void addCategoryRow(int projCode, const QString &name, int code)
    {
        db::CatRow c;
        c.ProjCode = projCode;
        c.Description = name;
        c.CatCode = code;
        EXPECT_TRUE(db::Table<db::CatRow>(database()).insert(c));
    }

    // The default status 1 is a file that is not checked out; a test that needs one checked out
    // passes 2.
    void addFile(int projCode, const QString &name, int catCode = 0, int status = 1, const QString &lastEdit = QStringLiteral("ADM"))
    {
        db::FileRow f;
        f.ProjCode = projCode;
        f.Filename = name;
        f.CatCode = catCode;
        f.Status = status;
        f.LastEdit = lastEdit;
        EXPECT_TRUE(db::Table<db::FileRow>(database()).insert(f));
    }

    // A failed query gives -1, which cannot be mistaken for an expected count, not even for zero.
    template<class Row>
    int count(const db::Where &w = {})
    {
        auto n = db::Table<Row>(database()).count(w);
        return n ? *n : -1;
    }

    QStringList events()
    {
        QStringList out;
        auto rows = db::Table<db::EventRow>(database()).rows();
        if (rows)
            for (const auto &e : *rows)
                out << e.Desc;
        return out;
    }

    // A directory the system refuses to write to, also for the superuser.
    QString readOnlyDir()
    {
        // Permission bits do not hold back the superuser, so root is given a directory where the
        // system itself refuses new files.
        if (::geteuid() == 0)
            return QStringLiteral("/sys");
        const QString d = dir(QStringLiteral("readonly"));
        QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return d;
    }

    QTemporaryDir m_files;
};

// The ASSERTs return from this function only: after a failed write the calling test goes on, with
// the failure recorded.
inline void writeText(const QString &path, const QByteArray &bytes = "text\n")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Asserts that an outcome is the refusal of kind with text in field.
template<class T>
void expectRefusal(const admin::Outcome<T> &r, admin::Refusal::Kind kind, const QString &field, const QString &text)
{
    // Stops here when the outcome holds a value, since the lines below read its error.
    ASSERT_FALSE(r) << "accepted";
    EXPECT_EQ(int(r.error().kind), int(kind)) << r.error().text.toStdString();
    EXPECT_EQ(r.error().field.toStdString(), field.toStdString());
    // QString() is null and leaves the wording unchecked; an empty literal is not null and would
    // be compared.
    if (!text.isNull()) {
        EXPECT_EQ(r.error().text.toStdString(), text.toStdString());
    }
}

} // namespace orv::test
