/*
 * Runs the build window against a shell script called "lazbuild" placed first on PATH, so that
 * what the window hands to a compiler can be read back from the output it shows. PATH and the
 * project files are set once for the class, while the tests that build with the script write its
 * closing commands themselves. The usual path is to construct the dialog, which proposes a
 * compiler and a project, press btnOK, wait until running() turns false, and then read the boxes
 * and the output and log fields. One test uses an installed fpc instead and is skipped where there
 * is none.
 */
#include "GuiTest.h"

#include "tools/BuildLatestDialog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// The build window running a stand-in compiler found on PATH.
class BuildLatestWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_bin;
    // Shared by the tests that build with the script or expect an error; the first build also
    // leaves its "out dir" here.
    QTemporaryDir m_private;
    // PATH as it was before initTestCase(), used to restore it and to look for the real fpc.
    QByteArray m_oldPath;

    // A stand-in "lazbuild" that prints its arguments and working directory, then runs body.
    void writeCompiler(const QByteArray &body)
    {
        QFile script(QDir(m_bin.path()).filePath(QStringLiteral("lazbuild")));
        // Truncating matters because a later test replaces the script of an earlier one.
        QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The quoted "$@" keeps an argument with a space whole, so each argument gives exactly one
        // "arg:" line.
        script.write("#!/bin/sh\nfor a in \"$@\"; do echo \"arg:$a\"; done\necho \"dir:$(pwd)\"\n" + body + "\n");
        // Closing writes the buffered text out and gives up the write handle; Linux can refuse to
        // run a file that is still open for writing.
        script.close();
        // Without the execute bit a search of PATH passes the script over.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    static QString text(QWidget *dialog, const char *name) { return child<QPlainTextEdit>(dialog, name)->toPlainText(); }

private slots:
    void initTestCase()
    {
        m_oldPath = qgetenv("PATH");
        // In front of the old entries, so the script wins over an installed lazbuild.
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_oldPath);
        // Empty files are enough to be proposed as projects. "a b.lpi" is the expected choice: its
        // space shows that paths are not split, and a bytewise sort of all three would have put
        // "Zeta.dpr" first, since 'Z' is 90 and 'a' is 97.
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
        const QString out = QDir(m_private.path()).filePath(QStringLiteral("out dir"));
        // The directory does not exist yet, and its name has a space for the same reason as the
        // project's.
        child<QLineEdit>(&dialog, "dedOUTDIR")->setText(out);
        dialog.show();
        child<QPushButton>(&dialog, "btnOK")->click();
        // The end of the process is handled by the event loop, which has not turned since the
        // click, so the build still counts as running.
        QVERIFY(dialog.running());
        QVERIFY(!child<QPushButton>(&dialog, "btnOK")->isEnabled());
        QTRY_VERIFY(!dialog.running());
        QVERIFY(dialog.isVisible()); // the dialog stays open
        QCOMPARE(boxes.texts(), QStringList {QStringLiteral("The compiler ended with exit status 3.")});
        const QString project = QDir(m_private.path()).filePath(QStringLiteral("a b.lpi"));
        // Exactly six lines are expected: four arguments, the working directory, which is the
        // project's own, and the text from the script's body. SkipEmptyParts drops the empty piece
        // after the last line break.
        QCOMPARE(text(&dialog, "memOUTPUT").split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 (QStringList {QStringLiteral("arg:-B"), QStringLiteral("arg:--opt=-FE") + out, QStringLiteral("arg:--opt=-FU") + out,
                               QStringLiteral("arg:") + project, QStringLiteral("dir:") + m_private.path(), QStringLiteral("compiled")}));
        QVERIFY(QFileInfo(out).isDir()); // made for the compiler
        // One line for the command, beginning with the compiler's path, and one for the result,
        // the same sentence as in the box.
        const QStringList log = text(&dialog, "memLOG").split(QLatin1Char('\n'));
        QCOMPARE(log.size(), 2);
        QVERIFY(log.first().startsWith(compiler));
        QCOMPARE(log.last(), QStringLiteral("The compiler ended with exit status 3."));
    }

    void aMissingCompilerIsNamedAndNothingRuns_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("says");
        // A value with a slash is checked as a path, a bare name is searched for on PATH, and each
        // has its own wording.
        QTest::newRow("a wrong path") << QStringLiteral("/no/such/compiler") << QStringLiteral("The compiler '/no/such/compiler' does not exist.");
        QTest::newRow("a name not on PATH") << QStringLiteral("dcc32") << QStringLiteral("The compiler 'dcc32' was not found on PATH.");
    }
    void aMissingCompilerIsNamedAndNothingRuns()
    {
        QFETCH(QString, typed);
        QFETCH(QString, says);
        BoxScript boxes;
        BuildLatestDialog dialog(m_private.path());
        child<QLineEdit>(&dialog, "dedCOMPPATH")->setText(typed);
        child<QPushButton>(&dialog, "btnOK")->click();
        QCOMPARE(boxes.texts().size(), 1);
        // value(0) gives an empty string when there is no error box, so the check fails with the
        // recorded texts instead of reading past the list.
        QVERIFY2(boxes.texts(Kind::Error).value(0).startsWith(says), qPrintable(boxes.texts().join(u'|')));
        // The box also names the field to correct, whereas the log holds the bare sentence.
        QVERIFY(boxes.texts(Kind::Error).first().contains(QStringLiteral("Compiler Path")));
        QCOMPARE(text(&dialog, "memLOG"), says);
        QVERIFY(!dialog.running());
        QVERIFY(child<QPushButton>(&dialog, "btnOK")->isEnabled());
    }

    // With neither compiler on PATH the empty field says what was looked for.
    void noCompilerOnPathIsSaid()
    {
        // The dialog looks for compilers in its constructor, so PATH is changed just for that line
        // and put back before the first check, which could leave the function early.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        BoxScript boxes;
        BuildLatestDialog dialog(m_private.path());
        qputenv("PATH", path);
        auto *field = child<QLineEdit>(&dialog, "dedCOMPPATH");
        QVERIFY(field->text().isEmpty());
        QVERIFY(field->placeholderText().startsWith(QStringLiteral("No compiler found: lazbuild and fpc were looked for on PATH.")));
        QVERIFY(text(&dialog, "memLOG").startsWith(QStringLiteral("No compiler found: lazbuild and fpc were looked for on PATH.")));
        // PATH is back by now, yet the empty field still gives the message.
        child<QPushButton>(&dialog, "btnOK")->click();
        QVERIFY(boxes.texts(Kind::Error).value(0).startsWith(QStringLiteral("No compiler found: lazbuild and fpc were looked for on PATH.")));
    }

    // The real compiler through the window: the program lands in the output directory.
    void fpcBuildsIntoTheOutputDirectory()
    {
        const QString fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"), {QString::fromLocal8Bit(m_oldPath).split(u':')});
        if (fpc.isEmpty())
            QSKIP("fpc is not installed");
        // Fresh directories, because the shared one holds .lpi files that would be proposed ahead
        // of this source.
        QTemporaryDir priv, out;
        QFile source(QDir(priv.path()).filePath(QStringLiteral("hello.dpr")));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("program hello;\nbegin\n  writeln('hello');\nend.\n");
        source.close();
        BoxScript boxes;
        BuildLatestDialog dialog(priv.path());
        QCOMPARE(child<QLineEdit>(&dialog, "dedPROJFILE")->text(), QStringLiteral("hello.dpr"));
        child<QLineEdit>(&dialog, "dedCOMPPATH")->setText(fpc);
        child<QLineEdit>(&dialog, "dedOUTDIR")->setText(out.path());
        dialog.show();
        child<QPushButton>(&dialog, "btnOK")->click();
        // A real compiler gets up to three minutes.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), 180000);
        QCOMPARE(boxes.texts(), QStringList {QStringLiteral("The compiler ended with exit status 0.")});
        QVERIFY(QFileInfo(QDir(out.path()).filePath(QStringLiteral("hello"))).isExecutable());
        // The source is still alone in its directory, so the program and its intermediate files
        // all went elsewhere.
        QCOMPARE(QDir(priv.path()).entryList(QDir::Files), QStringList {QStringLiteral("hello.dpr")});
    }

    void aCompilerThatNeverEndsCanBeStopped()
    {
        // exec turns the shell into sleep, so stopping the process ends sleep itself and leaves no
        // child holding the output pipe open.
        writeCompiler("exec sleep 600");
        BoxScript boxes;
        BuildLatestDialog dialog(m_private.path());
        child<QLineEdit>(&dialog, "dedOUTDIR")->clear(); // left to the project
        dialog.show();
        child<QPushButton>(&dialog, "btnOK")->click();
        // The script prints this line just before it sleeps, so seeing it proves both that the
        // process is up and that output arrives during the run.
        QTRY_VERIFY(text(&dialog, "memOUTPUT").contains(QStringLiteral("dir:")));
        dialog.reject(); // no closing while it runs
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.running());
        child<QPushButton>(&dialog, "btnSTOP")->click();
        QTRY_VERIFY(!dialog.running());
        // A stopped process has no exit status to report. The single text also shows that the
        // refused close raised no box.
        QCOMPARE(boxes.texts(), QStringList {QStringLiteral("The compiler ended abnormally.")});
        dialog.reject();
        QVERIFY(!dialog.isVisible());
    }
};

ORVANE_GUI_TEST_MAIN(BuildLatestWindowTest)
#include "BuildLatestWindowTest.moc"
