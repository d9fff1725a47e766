/*
 * Drives the backup window on a temporary database, once without an active project, where an error
 * box is expected, and once through a backup of 200 files. Rows are written through the
 * environment first, then session() logs ADM on and marks the tables open. The longer test depends
 * on when events are delivered: it inspects the window between the click and the first full turn
 * of the event loop, while the backup still counts as running.
 */
#include "GuiTest.h"

#include "tools/BackupDialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// The backup window driven by its control names.
class BackupWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Session> session(GuiEnvironment &env)
    {
        auto s = env.openSession();
        if (s && !s->begin(QStringLiteral("ADM")))
            return nullptr;
        s->setTablesOpen(true);
        return s;
    }

private slots:
    void withoutAnActiveProjectNoWindowOpens()
    {
        GuiEnvironment env;
        env.setUpDatabase();
        auto s = session(env);
        QVERIFY(s);
        BoxScript boxes;
        runBackupDialog(*s, nullptr);
        QCOMPARE(boxes.texts(Kind::Error), QStringList {QStringLiteral("You have not specified an\nactive project.")});
    }

    void okayPacksOnAWorkerAndClosingWaitsForIt()
    {
        GuiEnvironment env;
        env.setUpDatabase();
        QTemporaryDir files;
        const QString priv = QDir(files.path()).filePath(QStringLiteral("private"));
        const QString dest = QDir(files.path()).filePath(QStringLiteral("backups"));
        QVERIFY(QDir().mkpath(priv + QStringLiteral("/sub")) && QDir().mkpath(dest));
        // 200 files of 20000 bytes, 4,000,000 in all, each filled with one letter: f0 with 'a',
        // f25 with 'z', f26 with 'a' again. The count returns in the message checked at the end.
        for (int i = 0; i < 200; ++i) {
            QFile f(QDir(priv).filePath(QStringLiteral("sub/f%1.txt").arg(i)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(20000, char('a' + i % 26)));
        }
        // The description names the archive: "Demo" becomes "Demo.zip" in the user's backup
        // directory.
        env.addProject(0, QStringLiteral("Demo"));
        env.setActive(QStringLiteral("ADM"), 0, priv);
        env.setUserField(QStringLiteral("ADM"), QStringLiteral("BackupDest"), dest);
        auto s = session(env);
        QVERIFY(s);
        BoxScript boxes;
        BackupDialog dialog(*s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Taken after the window is exposed, when its first layout is done.
        const QSize idle = dialog.size();
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("btnOK"));
        QVERIFY(ok);
        // The click is delivered directly without turning the event loop, so the end of the worker
        // cannot have been handled before the next checks.
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(dialog.running());
        QVERIFY(!ok->isEnabled());
        // While it runs the note gives way to the label and the window keeps its size. Only the
        // layout's events run here, so the end of the backup waits.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("lblINPROGRESS"))->isVisible());
        QCOMPARE(dialog.size(), idle);
        // A close request during the backup is answered with a box and the window stays.
        dialog.reject();
        QCOMPARE(boxes.texts(Kind::Error), QStringList {QStringLiteral("Unable to close at the moment;\n\nBackup is in progress.")});
        QVERIFY(dialog.isVisible());
        // From here the event loop runs; the window closes by itself once the backup has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 60000);
        const QString archive = QDir(dest).filePath(QStringLiteral("Demo.zip"));
        QCOMPARE(boxes.texts(Kind::Information),
                 QStringList {QStringLiteral("Successfully zipped up 200 file(s) ...\n\nFilename: '%1' (%2 bytes).")
                                  .arg(archive)
                                  .arg(QFileInfo(archive).size())});
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblFILE"))->text(), QString());
        // The whole list is compared, so neither the logon nor the refused close may have logged
        // an event.
        QCOMPARE(env.eventTexts(),
                 (QStringList {QStringLiteral("Backup operation started."), QStringLiteral("Backup operation completed.")}));
    }
};

QTEST_MAIN(BackupWindowTest)
#include "BackupWindowTest.moc"
