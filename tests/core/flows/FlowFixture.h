#pragma once

#include "TestDb.h"

#include "ScriptedInteraction.h"
#include "archive/Attributes.h"
#include "archive/Store.h"
#include "archive/VersionStamp.h"
#include "db/TableAccess.h"
#include "flows/AddFiles.h"
#include "flows/Workspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace orv::test {

// A project "Demo" (code 0) with the categories Miscellaneous (0) and Source (1), filters "*.c" and
// "*.txt", version control on and every event logged; ADM and AB (Alice Brown) both work on it,
// each with a private directory of their own. Rows are written straight into the tables.
class FlowTest : public DbTest
{
protected:
    using Kind = ScriptedInteraction::Kind;

    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        db::ProjectRow p;
        p.Code = 0;
        p.Description = QStringLiteral("Demo");
        p.MasterDir = dir(QStringLiteral("master"));
        p.Filter1 = QStringLiteral("*.c");
        p.Filter2 = QStringLiteral("*.txt");
        p.EventLogging = 2;
        p.VControl = true;
        ASSERT_TRUE(table<db::ProjectRow>().insert(p));
        addCategory(QStringLiteral("Miscellaneous"), 0);
        addCategory(QStringLiteral("Source"), 1);
        db::UserRow ab;
        ab.UserInits = QStringLiteral("AB");
        ab.Fullname = QStringLiteral("Alice Brown");
        ASSERT_TRUE(table<db::UserRow>().insert(ab));
        for (const QString &u : {QStringLiteral("ADM"), QStringLiteral("AB")})
            ASSERT_TRUE(table<db::ActiveRow>().insert(db::ActiveRow {u, 0, dir(QStringLiteral("private-") + u)}));
        m_ab = openSession(QStringLiteral("AB"));
        ASSERT_TRUE(m_ab);
    }

    void TearDown() override
    {
        m_ab.reset();
        DbTest::TearDown();
    }

    template<class Row>
    db::Table<Row> table()
    {
        return db::Table<Row>(m_session->db());
    }

    QString dir(const QString &name)
    {
        const QString path = QDir(m_files.path()).filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Puts the project's stored files in the database instead of its master directory.
    void useDatabaseStore()
    {
        ASSERT_TRUE(table<db::ProjectRow>().updateWhere({}, {{QStringLiteral("MasterDir"), archive::databaseStoreMarker()}}));
    }

    void addCategory(const QString &name, int code) { ASSERT_TRUE(table<db::CatRow>().insert(db::CatRow {0, name, code})); }

    // The workspace of a session, read afresh (as each flow does).
    flows::Workspace ws(Session &s)
    {
        auto w = flows::Workspace::load(s);
        EXPECT_TRUE(w) << (w ? std::string() : w.error().text.toStdString());
        w->openInEditor = m_openInEditor;
        return *w;
    }
    flows::Workspace adm() { return ws(*m_session); }
    flows::Workspace ab() { return ws(*m_ab); }

    QString privatePath(const QString &user, const QString &name) { return QDir(dir(QStringLiteral("private-") + user)).filePath(name); }
    QString masterPath(const QString &name) { return QDir(dir(QStringLiteral("master"))).filePath(name); }

    static void write(const QString &path, const QByteArray &bytes)
    {
        if (QFileInfo::exists(path))
            (void)archive::makeArchive(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Writes a private copy as an edit made an hour ago leaves it: its stamp differs from any the
    // flows just gave (stamps have a two-second grain).
    static void edit(const QString &path, const QByteArray &bytes)
    {
        write(path, bytes);
        SilentInteraction quiet;
        ASSERT_TRUE(archive::setVersion(path, archive::toStamp(QDateTime::currentDateTime().addSecs(-3600)), quiet));
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static bool writable(const QString &path)
    {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IWUSR);
    }

    // Writes ADM's private copy and adds it to a category; the copy is read-only afterwards.
    void addFile(const QString &name, const QByteArray &bytes, const QString &category = QStringLiteral("Source"))
    {
        write(privatePath(QStringLiteral("ADM"), name), bytes);
        ScriptedInteraction quiet;
        const auto r = flows::addFiles(adm(), {name}, flows::addAllTo(category, QString()), quiet);
        ASSERT_EQ(r.done, QStringList {name}) << quiet.boxes().join(QLatin1Char('|')).toStdString();
    }

    db::FileRow fileRow(const QString &name)
    {
        auto r = table<db::FileRow>().first(db::Where().eq(QStringLiteral("ProjCode"), 0).eq(QStringLiteral("Filename"), name));
        EXPECT_TRUE(r && *r) << name.toStdString();
        return r && *r ? **r : db::FileRow {};
    }
    bool hasFile(const QString &name)
    {
        auto n = table<db::FileRow>().count(db::Where().eq(QStringLiteral("Filename"), name));
        return n && *n > 0;
    }
    QList<int> versionNumbers(const QString &name)
    {
        QList<int> out;
        auto rows = table<db::VersionRow>().rows(db::Where().eq(QStringLiteral("Filename"), name));
        if (rows)
            for (const auto &v : *rows)
                out << v.VerNo;
        return out;
    }
    QStringList events(const QString &user = {})
    {
        QStringList out;
        auto rows = table<db::EventRow>().rows();
        if (rows)
            for (const auto &e : *rows)
                if (user.isEmpty() || e.User == user)
                    out << e.Desc;
        return out;
    }
    void clearEvents() { ASSERT_TRUE(table<db::EventRow>().remove({})); }

    // Entries of a directory, hidden ones included.
    static QStringList entries(const QString &path)
    {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::unique_ptr<Session> m_ab;
    std::function<bool(const QString &)> m_openInEditor;
    ScriptedInteraction ui;
    QTemporaryDir m_files;
};

} // namespace orv::test
