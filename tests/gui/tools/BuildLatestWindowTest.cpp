#include "GuiTest.h"

#include "tools/BuildLatestDialog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// The build window running a stand-in compiler found on PATH.
class BuildLatestWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_bin;
    QTemporaryDir m_private;
    QByteArray m_oldPath;

    // A stand-in "lazbuild" that prints its arguments and working directory, then runs body.
    void writeCompiler(const QByteArray &body)
    {
        QFile script(QDir(m_bin.path()).filePath(QStringLiteral("lazbuild")));
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\nfor a in \"$@\"; do echo \"arg:$a\"; done\necho \"dir:$(pwd)\"\n" + body + "\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    static QString text(QWidget *dialog, const char *name) { return child<QPlainTextEdit>(dialog, name)->toPlainText(); }

private slots:
    void initTestCase()
    {
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_oldPath);
        for (const char *name : {"Zeta.dpr", "b.lpi", "a b.lpi"}) {
            QFile f(QDir(m_private.path()).filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }
    void cleanupTestCase() { qputenv("PATH", m_oldPath); }

    void aBuildShowsItsOutputLiveAndItsExitStatus()
    {
        writeCompiler("echo compiled; exit 3");
        BoxScript boxes;
        BuildLatestDialog dialog(m_private.path());
        const QString compiler = QDir(m_bin.path()).filePath(QStringLiteral("lazbuild"));
        QCOMPARE(child<QLineEdit>(&dialog, "dedCOMPPATH")->text(), compiler);
        QCOMPARE(child<QLineEdit>(&dialog, "dedPROJFILE")->text(), QStringLiteral("a b.lpi"));
        dialog.show();
        child<QPushButton>(&dialog, "btnOK")->click();
        QVERIFY(dialog.running());
        QVERIFY(!child<QPushButton>(&dialog, "btnOK")->isEnabled());
        QTRY_VERIFY(!dialog.running());
        QVERIFY(dialog.isVisible()); // the dialog stays open
        QCOMPARE(boxes.texts(), QStringList {QStringLiteral("The compiler ended with exit status 3.")});
        const QString project = QDir(m_private.path()).filePath(QStringLiteral("a b.lpi"));
        QCOMPARE(text(&dialog, "memOUTPUT").split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList {QStringLiteral("arg:-B"), QStringLiteral("arg:") + project, QStringLiteral("dir:") + m_private.path(),
                               QStringLiteral("compiled")}));
        const QStringList log = text(&dialog, "memLOG").split(QLatin1Char('\n'));
        QCOMPARE(log.size(), 2);
        QVERIFY(log.first().startsWith(compiler));
        QCOMPARE(log.last(), QStringLiteral("The compiler ended with exit status 3."));
    }

    void aMissingCompilerGivesTheSystemsErrorAndNoExitStatus()
    {
        BoxScript boxes;
        BuildLatestDialog dialog(m_private.path());
        child<QLineEdit>(&dialog, "dedCOMPPATH")->setText(QStringLiteral("/no/such/compiler"));
        child<QPushButton>(&dialog, "btnOK")->click();
        QTRY_VERIFY(!boxes.texts(Kind::Error).isEmpty());
        QVERIFY(boxes.texts(Kind::Error).first().contains(QStringLiteral("No such file or directory")));
        QVERIFY(boxes.texts(Kind::Information).isEmpty());
        QVERIFY(!dialog.running());
        QVERIFY(child<QPushButton>(&dialog, "btnOK")->isEnabled());
    }

    void aCompilerThatNeverEndsCanBeStopped()
    {
        writeCompiler("exec sleep 600");
        BoxScript boxes;
        BuildLatestDialog dialog(m_private.path());
        dialog.show();
        child<QPushButton>(&dialog, "btnOK")->click();
        QTRY_VERIFY(text(&dialog, "memOUTPUT").contains(QStringLiteral("dir:")));
        dialog.reject(); // no closing while it runs
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.running());
        child<QPushButton>(&dialog, "btnSTOP")->click();
        QTRY_VERIFY(!dialog.running());
        QCOMPARE(boxes.texts(), QStringList {QStringLiteral("The compiler ended abnormally.")});
        dialog.reject();
        QVERIFY(!dialog.isVisible());
    }
};

ORVANE_GUI_TEST_MAIN(BuildLatestWindowTest)
#include "BuildLatestWindowTest.moc"
