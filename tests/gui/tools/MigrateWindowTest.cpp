/*
 * Drives the window that copies a whole database to another place, first through a cancelled copy
 * and then through a complete one on the same dialog. A helper builds a source with one stored
 * file, and the copy is then started by clicking the dialog's own buttons. The copy goes on while
 * the event loop turns, so the tests poll the dialog until it stops. The result is checked twice,
 * in the summary list and by opening the target as a database of its own.
 */
#include "GuiTest.h"

#include "admin/Logon.h"
#include "admin/Projects.h"
#include "archive/DirectoryStore.h"
#include "archive/Store.h"
#include "tools/Migrate.h"
#include "tools/MigrateDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// The Migrate Database window driven by its control names.
class MigrateWindowTest : public QObject
{
    Q_OBJECT

    // A set-up location whose project "Demo" has one stored file in its master directory, and
    // the administrator's session on it.
    std::unique_ptr<Session> prepare(GuiEnvironment &env)
    {
        env.setUpDatabase();
        env.addProject(0, QStringLiteral("Demo"));
        auto s = env.openSession();
        // Null from here on means that a step of the preparation failed, and the test stops at its
        // check of the session.
        if (!s || !s->begin(QStringLiteral("ADM")))
            return nullptr;
        const QString master = QDir(env.dataDir()).filePath(QStringLiteral("master"));
        QDir().mkpath(master);
        // The empty condition limits nothing, which is enough because Demo is the only project
        // added here.
        db::Table<db::ProjectRow>(s->db()).updateWhere({}, {{QStringLiteral("MasterDir"), master}});
        const QString plain = QDir(env.dataDir()).filePath(QStringLiteral("a.c"));
        QFile f(plain);
        // The text is 7 bytes with its newline, so a short write counts as a failure too.
        if (!f.open(QIODevice::WriteOnly) || f.write("int a;\n") != 7)
            return nullptr;
        // Closed first, so that the bytes are on disk when the store reads the file by its path.
        f.close();
        if (!archive::DirectoryStore(master).putPlain(plain, QStringLiteral("a.c")))
            return nullptr;
        return s;
    }

    static void fill(MigrateDialog &dialog, const QString &target)
    {
        dialog.findChild<QLineEdit *>(QStringLiteral("dedTARGET"))->setText(target);
        // The store choice is made by position, so a new entry ahead of this one would change what
        // the test migrates to.
        dialog.findChild<QComboBox *>(QStringLiteral("cboSTORE"))->setCurrentIndex(1); // into the database
    }

    static QStringList summary(const MigrateDialog &dialog) { return listTexts(dialog, "lstSUMMARY"); }

private slots:
    // Cancelled part way, the source works on; started again, the copy finishes what it began.
    void cancelLeavesTheSourceAndAnotherRunFinishes()
    {
        GuiEnvironment env;
        auto s = prepare(env);
        QVERIFY(s);
        QTemporaryDir target;
        MigrateDialog dialog(*s);
        dialog.show();
        fill(dialog, target.path());
        BoxScript boxes;
        boxes.answerYes();
        // Slows the copy down so that the cancel below, half a second later, still finds it
        // running.
        qputenv("ORVANE_TEST_MIGRATE_STEP_PAUSE_MS", "400");
        auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("btnCANCEL"));
        dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        QVERIFY(dialog.running());
        QVERIFY(cancel->isEnabled());
        QTest::qWait(500); // the window stays live meanwhile
        cancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), 30000);
        // Taken back before the second run, which needs no pause.
        qunsetenv("ORVANE_TEST_MIGRATE_STEP_PAUSE_MS");
        QCOMPARE(boxes.texts(Kind::Information), QStringList {tools::migrateCancelledText()});
        QVERIFY(summary(dialog).isEmpty());
        QVERIFY(admin::allProjects(s->db()).has_value());

        // Same dialog and same target, so this run meets whatever the cancelled one left there.
        boxes.answerYes();
        dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), 30000);
        QVERIFY2(boxes.texts(Kind::Error).isEmpty(), qPrintable(boxes.texts(Kind::Error).join(u'|')));
        const QStringList lines = summary(dialog);
        QVERIFY2(!lines.isEmpty() && lines.first().startsWith(QStringLiteral("Migrated")), qPrintable(lines.join(u'\n')));
        // The 11 bytes are the size the summary reports, not the 7 bytes of the plain text.
        QVERIFY(lines.contains(QStringLiteral("Project 'Demo': %1 -> (database), 1 object(s) of 11 byte(s), 1 digest(s) compared.")
                                   .arg(QDir(env.dataDir()).filePath(QStringLiteral("master")))));
        auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("prgMIGRATE"));
        QCOMPARE(bar->value(), bar->maximum());

        auto moved = Session::open(target.path());
        QVERIFY(moved);
        auto project = admin::findProject((*moved)->db(), 0);
        // Two checks: the lookup itself must succeed, and it must have found a row.
        QVERIFY(project && *project);
        QCOMPARE((*project)->MasterDir, archive::databaseStoreMarker());
    }

    void onlyTheAdministratorMayOpenIt()
    {
        QCOMPARE(errorsOpeningAsNonAdministrator([](Session &s) { runMigrateDialog(s, nullptr); }),
                 QStringList {tools::migrateAdministratorOnlyText()});
    }
};

QTEST_MAIN(MigrateWindowTest)
#include "MigrateWindowTest.moc"
