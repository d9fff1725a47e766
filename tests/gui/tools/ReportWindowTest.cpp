/*
 * Opens the print preview for several reports and checks its caption, its page count and its two
 * ways out, a PDF file and the print dialog. Each test hands its checks to one helper, which runs
 * them while the modal preview is up and closes it afterwards. Nested dialogs work the same way:
 * the handler is set up first, then the button that opens the dialog is clicked. Every test starts
 * on a fresh database with 300 events, enough to fill more than one page.
 */
#include "GuiTest.h"

#include "db/TableAccess.h"
#include "tools/PrintPreviewDialog.h"

#include <QFileDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPushButton>
#include <QStandardPaths>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;

// The print preview window driven by its control names.
class ReportWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiEnvironment> m_env;
    // Works on the database of m_env, so it is declared after it and goes first on destruction.
    std::unique_ptr<Session> m_session;

    // Opens the preview of kind and runs action on it while it is shown.
    void withPreview(report::ReportKind kind, const std::function<void(PrintPreviewDialog *)> &action)
    {
        bool shown = false;
        // Set up before the preview opens, since the call that opens it does not return until it
        // is closed. A failed check leaves only the action, so the lines after it still close the
        // window.
        whenModal<PrintPreviewDialog>([&](PrintPreviewDialog *preview) {
            shown = true;
            action(preview);
            // The action may have closed the preview itself, as printing does.
            if (preview->isVisible())
                preview->reject();
        });
        runReportPreview(*m_session, kind, nullptr);
        // Without this, a preview that never came up would pass, as none of the checks in the
        // action would have run.
        QVERIFY(shown);
    }
    static int pdfPages(const QString &file)
    {
        // Gives the page count pdfinfo prints, or -1 when its output has no such line. "Pages:
        // 3" gives 3; the multiline option lets the pattern match at the start of any line.
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {file});
        info.waitForFinished();
        const auto m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                           .match(QString::fromUtf8(info.readAllStandardOutput()));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<GuiEnvironment>();
        m_env->setUpDatabase();
        m_session = m_env->openSession();
        QVERIFY(m_session && m_session->begin(QStringLiteral("ADM")));
        db::Table<db::EventRow> events(m_session->db());
        // Clears the events already there, so that the report holds just the 300 added below.
        QVERIFY(events.remove(db::Where()));
        // One event a second, from 00:00:00 to 00:04:59.
        for (int i = 0; i < 300; ++i)
            QVERIFY(events.insert(
                db::EventRow {0, QDate(2026, 1, 1), QTime(0, 0).addSecs(i), QStringLiteral("ADM"), 0, QStringLiteral("event %1").arg(i)}));
    }
    void cleanup()
    {
        // The session goes before the environment whose database it uses.
        m_session.reset();
        m_env.reset();
    }

    void thePreviewShowsTheTitleAndTheNumberOfPreparedPages_data()
    {
        // The kind travels as an int and is cast back in the test, so the enum needs no
        // registration as a meta type.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("severalPages");
        QTest::newRow("users") << int(report::ReportKind::Users) << QStringLiteral("Print Preview - System User List") << false;
        QTest::newRow("projects") << int(report::ReportKind::Projects) << QStringLiteral("Print Preview - Global Project List") << false;
        QTest::newRow("events") << int(report::ReportKind::Events) << QStringLiteral("Print Preview - System Event Report") << true;
    }
    void thePreviewShowsTheTitleAndTheNumberOfPreparedPages()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(bool, severalPages);
        withPreview(report::ReportKind(kind), [&](PrintPreviewDialog *preview) {
            QCOMPARE(preview->windowTitle(), caption);
            QVERIFY(severalPages ? preview->pageCount() > 1 : preview->pageCount() == 1);
            QCOMPARE(child<QLabel>(preview, "lblNUMPAGES")->text(), QStringLiteral("Pages: %1").arg(preview->pageCount()));
            QVERIFY(child<QPushButton>(preview, "btnPRINT")->isDefault());
            QCOMPARE(child<QPushButton>(preview, "btnCLOSE")->text(), QStringLiteral("&Close"));
        });
    }

    void saveAsPdfWritesThePreviewedReport()
    {
        QTemporaryDir out;
        const QString file = QDir(out.path()).filePath(QStringLiteral("events.pdf"));
        int previewed = 0;
        withPreview(report::ReportKind::Events, [&](PrintPreviewDialog *preview) {
            previewed = preview->pageCount();
            whenModal<QFileDialog>([&](QFileDialog *dialog) {
                dialog->selectFile(file);
                // QFileDialog makes accept protected, so it is called by name through the meta
                // object; the direct connection completes it before the handler returns.
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            });
            QTest::mouseClick(child<QPushButton>(preview, "btnSAVEPDF"), Qt::LeftButton);
            QVERIFY(preview->isVisible()); // saving keeps the preview open
        });
        QVERIFY(QFile::exists(file));
        // Where pdfinfo is not installed, the test settles for the file being there.
        if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QCOMPARE(pdfPages(file), previewed);
    }

    void printGoesThroughThePrintDialogAndCloses()
    {
        QTemporaryDir out;
        const QString file = QDir(out.path()).filePath(QStringLiteral("printed.pdf"));
        bool closed = false;
        withPreview(report::ReportKind::Users, [&](PrintPreviewDialog *preview) {
            whenModal<QPrintDialog>([&](QPrintDialog *dialog) {
                // Sent to a PDF file, so that no real printer is needed.
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(file);
                dialog->done(QDialog::Accepted);
            });
            QTest::mouseClick(child<QPushButton>(preview, "btnPRINT"), Qt::LeftButton);
            // Read inside the action, because the helper closes a preview that is still open and
            // would hide the difference.
            closed = !preview->isVisible();
        });
        QVERIFY(closed);
        QVERIFY(QFile::exists(file));
    }
};

QTEST_MAIN(ReportWindowTest)
#include "ReportWindowTest.moc"
