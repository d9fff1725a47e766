/*
 * Checks the window that looks for faults in a database and mends them, using a stray file that no
 * row knows of. The same dialog is run three ways in turn: to list the fault, to repair it by its
 * button, and to confirm that nothing is left. A second test checks that only the administrator
 * gets the window.
 */
#include "GuiTest.h"

#include "db/RowLocks.h"
#include "tools/Verify.h"
#include "tools/VerifyDialog.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// The Verify Database window driven by its control names.
class VerifyWindowTest : public QObject
{
    Q_OBJECT

    static QStringList lines(const VerifyDialog &dialog) { return listTexts(dialog, "lstFAULTS"); }

private slots:
    void listsTheFaultsAndRepairSetsThemAside()
    {
        GuiEnvironment env;
        env.setUpDatabase();
        env.addProject(0, QStringLiteral("Demo"));
        auto s = env.openSession();
        QVERIFY(s && s->begin(QStringLiteral("ADM")));
        s->setTablesOpen(true);
        const QString master = QDir(env.dataDir()).filePath(QStringLiteral("master"));
        QVERIFY(QDir().mkpath(master));
        QVERIFY(db::Table<db::ProjectRow>(s->db()).updateWhere({}, {{QStringLiteral("MasterDir"), master}}));
        // Cut down to one second so that the wait of 1.5 seconds below is enough. A younger file
        // might belong to work still going on.
        QVERIFY(db::SessionRegistry::setStaleSeconds(s->db(), 1));
        // Put straight into the directory, past the program, so no row is made for it.
        QFile stray(QDir(master).filePath(QStringLiteral("stray.c")));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        QThread::msleep(1500); // older than the stale period

        VerifyDialog dialog(*s);
        // With false the run only reports; the fault is still there for the button.
        dialog.run(false);
        const QString line = QStringLiteral("Project 'Demo': 'stray.c' in the master directory is a file no row names.");
        QCOMPARE(lines(dialog), QStringList {line});
        auto *repair = dialog.findChild<QPushButton *>(QStringLiteral("btnREPAIR"));
        QVERIFY(repair && repair->isEnabled());
        repair->click();
        // The line stays in the list with a prefix, so the user sees what was mended.
        QCOMPARE(lines(dialog), QStringList {QStringLiteral("Mended: ") + line});
        QVERIFY(!repair->isEnabled());
        // Repair moves the file aside under its own name and does not delete it.
        QVERIFY(QFile::exists(QDir(tools::lostAndFoundDir(master)).filePath(QStringLiteral("stray.c"))));
        dialog.run(false);
        QCOMPARE(lines(dialog), QStringList {QStringLiteral("No faults found.")});
        auto *progress = dialog.findChild<QProgressBar *>(QStringLiteral("prgVERIFY"));
        QCOMPARE(progress->value(), progress->maximum()); // done, not "0 %"
        // A bar with 0 of 0 would pass the comparison above as well.
        QVERIFY(progress->maximum() > 0);
    }

    void onlyTheAdministratorMayOpenIt()
    {
        QCOMPARE(errorsOpeningAsNonAdministrator([](Session &s) { runVerifyDialog(s, nullptr); }),
                 QStringList {QStringLiteral("Only the administrator can verify the database.")});
    }
};

QTEST_MAIN(VerifyWindowTest)
#include "VerifyWindowTest.moc"
