#include "../flows/FlowFixture.h"

#include "admin/Logon.h"
#include "admin/Projects.h"
#include "archive/DatabaseStore.h"
#include "flows/CheckOutIn.h"
#include "tools/Migrate.h"
#include "tools/MigrateProgress.h"
#include "tools/Verify.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cerrno>

namespace orv::test {
namespace {

// The source: project "Demo" (code 0) in a master directory and "Remote" (code 1) in the
// database, each with files, archived versions and a file of several chunks; events, messages
// (one deleted, so the counter stands above the highest number) and a second account.
class MigrateTest : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fillProject();
        db::ProjectRow remote;
        remote.Code = 1;
        remote.Description = QStringLiteral("Remote");
        remote.MasterDir = archive::databaseStoreMarker();
        remote.VControl = true;
        remote.EventLogging = 2;
        ASSERT_TRUE(table<db::ProjectRow>().insert(remote));
        for (const auto &[name, code] : {std::pair {QStringLiteral("Miscellaneous"), 0}, std::pair {QStringLiteral("Source"), 1}})
            ASSERT_TRUE(table<db::CatRow>().insert(db::CatRow {1, name, code}));
        ASSERT_TRUE(table<db::ActiveRow>().updateWhere(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM")),
                                                       {{QStringLiteral("Code"), 1}}));
        fillProject();
        for (int i = 0; i < 3; ++i) {
            db::RequestRow r {
                QStringLiteral("AB"), QDate(2026, 1, 2), QTime(10, 0, i), 0, QStringLiteral("ADM"), 3, QStringLiteral("note %1").arg(i)};
            ASSERT_TRUE(table<db::RequestRow>().insert(r));
        }
        auto last = table<db::RequestRow>().rows();
        ASSERT_TRUE(last);
        ASSERT_TRUE(table<db::RequestRow>().remove(db::Where().eq(QStringLiteral("Unique"), last->last().Unique)));
        m_removedRequest = last->last().Unique;
        m_ab.reset(); // AB's copy ends: only ADM is on
    }

    void fillProject()
    {
        addFile(QStringLiteral("a.c"), "one\n");
        for (const char *v : {"two\n", "three\n"}) {
            ScriptedInteraction quiet;
            ASSERT_EQ(flows::checkOutFile(adm(), QStringLiteral("a.c"), quiet), flows::FileResult::Done);
            edit(privatePath(QStringLiteral("ADM"), QStringLiteral("a.c")), v);
            ASSERT_EQ(flows::checkInFile(adm(), QStringLiteral("a.c"), quiet), flows::FileResult::Done);
        }
        QByteArray big(qsizetype(2 * archive::StoreChunkSize + 77), Qt::Uninitialized);
        QRandomGenerator gen(3);
        for (char &c : big)
            c = char(gen.bounded(256));
        addFile(QStringLiteral("big.dat"), big, QStringLiteral("Miscellaneous"));
    }

    QString ownSession()
    {
        auto r = m_session->registry();
        return r ? (*r)->id() : QString();
    }

    tools::MigrateRequest request(const QString &target, tools::MigrateStore store = tools::MigrateStore::Keep)
    {
        tools::MigrateRequest r;
        r.target = target;
        r.store = store;
        r.currentUser = QStringLiteral("ADM");
        r.ownSession = ownSession();
        if (store == tools::MigrateStore::Files)
            r.masterRoot = dir(QStringLiteral("masters"));
        return r;
    }

    Result<tools::MigrateSummary> migrate(const tools::MigrateRequest &r)
    {
        SilentInteraction quiet;
        return tools::migrateInstallation(db(), r, quiet);
    }

    // Every row of every shared table and every stored object of every project, as one digest.
    static QByteArray installationDigest(db::Database &d)
    {
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const auto &t : db::sharedTables()) {
            auto rows = db::TableAccess(d, t.name).select({});
            EXPECT_TRUE(rows);
            for (const auto &row : *rows)
                for (const auto &v : row)
                    h.addData(QByteArray(v.toString().toUtf8() + '\t'));
        }
        auto projects = db::Table<db::ProjectRow>(d).rows();
        EXPECT_TRUE(projects);
        for (const auto &p : *projects) {
            const auto store = archive::openStore(d, p);
            auto all = store->listAll();
            EXPECT_TRUE(all);
            for (const auto &e : *all) {
                auto digest = store->storedDigest(e.key);
                h.addData((e.key + QLatin1Char('=') + digest.value_or(QStringLiteral("?"))).toUtf8());
            }
        }
        return h.result();
    }

    qint32 m_removedRequest = 0;
};

TEST_P(MigrateTest, CopiesEveryRowAndObjectIntoEachKindOfTarget)
{
    // Text with what a row's text form must escape, and text that reads as its null.
    ASSERT_TRUE(table<db::EventRow>().insert(db::EventRow {
        0, QDate(2026, 3, 4), QTime(5, 6, 7), QStringLiteral("ADM"), 0, QStringLiteral("tab\there\nline \\N back\\slash\r 'q' \"Ünï\"")}));
    ASSERT_TRUE(table<db::EventRow>().insert(db::EventRow {0, QDate(2026, 3, 4), QTime(5, 6, 8), QStringLiteral("ADM"), 0, QStringLiteral("\\N")}));
    const QByteArray before = installationDigest(db());
    const qint64 events = *table<db::EventRow>().count();
    ASSERT_GT(events, 0);
    struct Case
    {
        const char *name;
        Backend target;
        tools::MigrateStore store;
        QString demoStore; // Demo's MasterDir in the target ("dir": unchanged)
        QString remoteStore; // Remote's
    };
    const QString inDb = archive::databaseStoreMarker();
    const QString dirKept = QStringLiteral("dir");
    const QList<Case> cases = {
        {"keep, embedded", Backend::Sqlite, tools::MigrateStore::Keep, dirKept, inDb},
        {"database, embedded", Backend::Sqlite, tools::MigrateStore::Database, inDb, inDb},
        {"files, embedded", Backend::Sqlite, tools::MigrateStore::Files, dirKept, QStringLiteral("masters/Remote")},
        {"database, server", Backend::Postgres, tools::MigrateStore::Database, inDb, inDb},
        {"files, server", Backend::Postgres, tools::MigrateStore::Files, dirKept, QStringLiteral("masters/Remote")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!available(c.target))
            continue;
        QDir(dir(QStringLiteral("masters"))).removeRecursively();
        DataLocation target(c.target);
        ASSERT_TRUE(target.ok());
        auto summary = migrate(request(target.location(), c.store));
        ASSERT_TRUE(summary) << summary.error().text.toStdString();
        EXPECT_TRUE(summary->complete()) << summary->mismatches.join(u'\n').toStdString();
        EXPECT_FALSE(summary->resumed);
        EXPECT_EQ(summary->tables.size(), 9);
        for (const auto &t : summary->tables)
            EXPECT_EQ(t.sourceRows, t.targetRows) << t.name.toStdString();
        ASSERT_EQ(summary->projects.size(), 2);
        for (const auto &p : summary->projects)
            if (p.moved) {
                EXPECT_EQ(p.digestsCompared, p.objects);
                EXPECT_GE(p.objects, 4); // the master copies and the archived versions
            }

        // The target is an installation: ADM logs on, the rows are the source's, keys and all.
        auto s = Session::open(target.location());
        ASSERT_TRUE(s) << s.error().text.toStdString();
        ASSERT_TRUE(admin::logOn(**s, QStringLiteral("ADM"), QString()));
        auto copied = db::Table<db::EventRow>((*s)->db()).rows();
        ASSERT_TRUE(copied);
        auto original = table<db::EventRow>().rows();
        ASSERT_EQ(copied->size(), original->size());
        for (qsizetype i = 0; i < copied->size(); ++i) {
            EXPECT_EQ(copied->at(i).Unique, original->at(i).Unique);
            EXPECT_EQ(copied->at(i).Desc, original->at(i).Desc);
            EXPECT_EQ(copied->at(i).Date, original->at(i).Date);
            EXPECT_EQ(copied->at(i).Time, original->at(i).Time);
        }
        auto messages = db::Table<db::RequestRow>((*s)->db()).rows();
        ASSERT_TRUE(messages);
        ASSERT_EQ(messages->size(), 2);
        EXPECT_EQ(messages->last().Notes, QStringLiteral("note 1"));
        // A number the source gave out is never given again.
        auto next = db::Table<db::RequestRow>((*s)->db())
                        .insert(db::RequestRow {QStringLiteral("AB"), QDate(2026, 2, 1), QTime(9, 0), 0, QStringLiteral("ADM"), 3, {}});
        ASSERT_TRUE(next) << next.error().text.toStdString();
        EXPECT_GT(next->Unique, m_removedRequest);

        for (const auto &[code, expected] : {std::pair {0, c.demoStore}, std::pair {1, c.remoteStore}}) {
            auto p = admin::findProject((*s)->db(), code);
            ASSERT_TRUE(p && *p);
            if (expected == dirKept)
                EXPECT_EQ((*p)->MasterDir, dir(QStringLiteral("master")));
            else if (expected == inDb)
                EXPECT_EQ((*p)->MasterDir, inDb);
            else
                EXPECT_EQ((*p)->MasterDir, QDir(m_files.path()).filePath(expected));
            // The master copy reads back as the source's plain bytes.
            QByteArray plain;
            ASSERT_TRUE(archive::openStore((*s)->db(), **p)->readPlain(QStringLiteral("a.c"), [&](const char *d, qint64 n) -> Status {
                plain.append(d, n);
                return {};
            }));
            EXPECT_EQ(plain, QByteArray("three\n"));
        }
        auto verified = tools::verifyData(**s, {});
        ASSERT_TRUE(verified);
        EXPECT_TRUE(verified->clean()) << verified->faults.join(u'|').toStdString();
    }
    EXPECT_EQ(installationDigest(db()), before) << "the source changed";
}

// A run stopped part way leaves the source as it was; the next run to the same target goes on from
// there and copies each row and object once in all.
TEST_P(MigrateTest, ACancelledRunLeavesTheSourceAndTheNextFinishesIt)
{
    const QByteArray before = installationDigest(db());
    DataLocation target(GetParam());
    ASSERT_TRUE(target.ok());
    auto r = request(target.location(), tools::MigrateStore::Database);
    int asked = 0;
    r.cancelled = [&] { return ++asked > 12; };
    auto stopped = migrate(r);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().code, ECANCELED);
    EXPECT_EQ(stopped.error().text, tools::migrateCancelledText());
    EXPECT_EQ(installationDigest(db()), before);

    // Nobody can log on to the half-copied target: its accounts come last.
    auto half = Session::open(target.location());
    ASSERT_TRUE(half);
    EXPECT_FALSE(admin::logOn(**half, QStringLiteral("ADM"), QString()));
    half->reset();

    r.cancelled = {};
    auto first = migrate(r);
    ASSERT_TRUE(first) << first.error().text.toStdString();
    EXPECT_TRUE(first->resumed);
    EXPECT_TRUE(first->complete()) << first->mismatches.join(u'\n').toStdString();
    qint64 rows = 0, objects = 0;
    for (const auto &t : first->tables)
        rows += t.sourceRows;
    for (const auto &p : first->projects)
        objects += p.objects;
    EXPECT_LT(first->rowsCopied, rows);
    EXPECT_GT(first->rowsCopied + first->objectsCopied, 0);

    // The full run from scratch copies all of it; the two stopped-and-resumed runs together the same.
    DataLocation fresh(GetParam());
    auto whole = migrate(request(fresh.location(), tools::MigrateStore::Database));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->objectsCopied, objects);
    EXPECT_EQ(whole->rowsCopied, rows);
    EXPECT_EQ(installationDigest(db()), before);
}

// A run killed while it wrote into a master directory of the target leaves the writer's hidden
// temporary file there; the run that goes on removes it before it copies the rest.
TEST_P(MigrateTest, TheResumedRunRemovesWhatAKilledOneWasWriting)
{
    DataLocation target(GetParam());
    ASSERT_TRUE(target.ok());
    auto r = request(target.location(), tools::MigrateStore::Files);
    const QDir root(r.masterRoot);
    // Stops as the first object of a moved project is about to be copied: its folder is there.
    r.cancelled = [&] { return !root.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(); };
    ASSERT_FALSE(migrate(r));
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    const QString leftover = QDir(root.filePath(folders.first())).filePath(QStringLiteral(".big.dat.Xq3vZ1.tmp"));
    write(leftover, "half of it");

    r.cancelled = {};
    auto finished = migrate(r);
    ASSERT_TRUE(finished) << finished.error().text.toStdString();
    EXPECT_TRUE(finished->resumed);
    EXPECT_TRUE(finished->complete()) << finished->mismatches.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(leftover));
}

// A user who logs on to the source while the run copies stops it there, not only at the end.
TEST_P(MigrateTest, StopsWhenAUserLogsOnToTheSource)
{
    DataLocation target(GetParam());
    ASSERT_TRUE(target.ok());
    auto r = request(target.location(), tools::MigrateStore::Database);
    int asked = 0;
    r.cancelled = [&] {
        if (++asked == 1) { // after the check before the start
            EXPECT_TRUE(table<db::UserRow>().updateWhere(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB")),
                                                         {{QStringLiteral("LoggedOn"), true}}));
        }
        return false;
    };
    auto stopped = migrate(r);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(stopped.error().text.contains(QStringLiteral("User 'AB' logged on to the source during the migration")))
        << stopped.error().text.toStdString();
    EXPECT_EQ(asked, 1) << "it went on copying";
}

TEST_P(MigrateTest, RefusesAnOccupiedTargetAndWhileOthersAreOn)
{
    // An installation of its own.
    DataLocation other(GetParam());
    other.setUp();
    auto refused = migrate(request(other.location()));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text.contains(QStringLiteral("already holds an Orvane installation with 1 user(s) and 0 project(s)")))
        << refused.error().text.toStdString();

    // A migration that finished: the target is an installation now.
    DataLocation done(GetParam());
    ASSERT_TRUE(migrate(request(done.location())));
    refused = migrate(request(done.location()));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text.contains(QStringLiteral("migrated from"))) << refused.error().text.toStdString();

    // The data location itself.
    refused = migrate(request(m_data->location()));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text.contains(QStringLiteral("is the data location being migrated"))) << refused.error().text.toStdString();

    // Another user logged on, or another copy running; and a user who is not the administrator.
    DataLocation empty(GetParam());
    ASSERT_TRUE(table<db::UserRow>().updateWhere(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB")),
                                                 {{QStringLiteral("LoggedOn"), true}}));
    refused = migrate(request(empty.location()));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, tools::migrateRefusedText(QStringLiteral("AB")));
    ASSERT_TRUE(table<db::UserRow>().updateWhere({}, {{QStringLiteral("LoggedOn"), false}}));
    {
        auto ab = openSession(QStringLiteral("AB"));
        ASSERT_TRUE(ab && ab->registry());
        refused = migrate(request(empty.location()));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text, tools::migrateRefusedText(QStringLiteral("AB")));
    }
    auto notAdmin = request(empty.location());
    notAdmin.currentUser = QStringLiteral("AB");
    refused = migrate(notAdmin);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, tools::migrateAdministratorOnlyText());
    // None of these touched the empty target: it still takes the migration.
    auto summary = migrate(request(empty.location()));
    ASSERT_TRUE(summary) << summary.error().text.toStdString();
    EXPECT_FALSE(summary->resumed);
}

// A resumed run knows its source however the source is written this time.
TEST(MigrateSourceIdentity, OneLocationWrittenEveryWayIsOneSource)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("link"))));
    const QList<QStringList> sameSource {
        {dir.path(), dir.path() + QStringLiteral("/"), dir.path() + QStringLiteral("/./"), dir.filePath(QStringLiteral("link"))},
        {QStringLiteral("postgresql://db.example.org/orvane"), QStringLiteral("postgresql://DB.example.org:5432/orvane"),
         QStringLiteral("postgresql://alice:secret@db.example.org/orvane?sslmode=require")},
    };
    QStringList identities;
    for (const QStringList &spellings : sameSource) {
        const auto first = db::parseLocation(spellings.first());
        ASSERT_TRUE(first);
        const QString want = tools::MigrateProgress::identity(*first);
        for (const QString &spelling : spellings) {
            const auto spec = db::parseLocation(spelling);
            ASSERT_TRUE(spec) << spelling.toStdString();
            EXPECT_EQ(tools::MigrateProgress::identity(*spec), want) << spelling.toStdString();
        }
        identities << want;
    }
    // Another port or database is another source.
    for (const char *other : {"postgresql://db.example.org:5433/orvane", "postgresql://db.example.org/other"})
        EXPECT_NE(tools::MigrateProgress::identity(*db::parseLocation(QString::fromLatin1(other))), identities.last()) << other;
}

INSTANTIATE_TEST_SUITE_P(Backends, MigrateTest, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
