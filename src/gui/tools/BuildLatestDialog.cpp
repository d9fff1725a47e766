/*
 * Collects a compiler, a project file and an output directory, then runs the compiler as a child
 * process and shows what it prints. btnOKClick() checks the fields and starts m_process; from then
 * on the signals of the process drive the dialog: readOutput() as text arrives, then ended(), or
 * failedToStart() if no process came up. running() asks the process itself, while setRunning()
 * only adjusts the buttons and the cursor, so a setRunning(true) needs exactly one
 * setRunning(false) when the build is over.
 */
#include "BuildLatestDialog.h"

#include "Session.h"
#include "common/DialogButtons.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "tools/Backup.h"
#include "tools/BuildLatest.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

namespace orv::gui {

namespace {

QPlainTextEdit *textArea(QWidget *parent, const QString &name)
{
    auto *area = new QPlainTextEdit(parent);
    area->setObjectName(name);
    area->setReadOnly(true);
    // Long compiler lines scroll sideways, so one printed line stays one line on screen.
    area->setLineWrapMode(QPlainTextEdit::NoWrap);
    area->setMinimumSize(520, 110);
    return area;
}

} // namespace

BuildLatestDialog::BuildLatestDialog(const QString &privateDir, QWidget *parent)
    : QDialog(parent)
    , m_privateDir(privateDir)
{
    BusyCursor busy;
    setObjectName(QStringLiteral("TfrmORVANEBuildLatest"));
    setWindowTitle(QStringLiteral("Build Latest"));

    auto *fields = new QGridLayout;
    // Builds one row of label, field and optional browse button, and returns the field for the
    // caller to keep. A null browse leaves column 2 of the row empty.
    const auto addField = [&](int row, const QString &name, const QString &caption, const QString &text, QPushButton *browse) {
        auto *edit = new QLineEdit(text, this);
        edit->setObjectName(name);
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 48);
        auto *label = new QLabel(caption, this);
        label->setBuddy(edit);
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
        if (browse) {
            // Push buttons in a dialog are auto-default; left so, the browse button could take an
            // Enter key meant for Okay.
            browse->setAutoDefault(false);
            fields->addWidget(browse, row, 2);
        }
        return edit;
    };
    auto *compilerBrowse = new QPushButton(QStringLiteral("..."), this);
    compilerBrowse->setObjectName(QStringLiteral("btnCOMPPATH"));
    m_compiler = addField(0, QStringLiteral("dedCOMPPATH"), QStringLiteral("Compiler Path"), tools::defaultCompiler(), compilerBrowse);
    m_project = addField(1, QStringLiteral("dedPROJFILE"), QStringLiteral("Project File"), tools::defaultProjectFile(privateDir), nullptr);
    auto *outDirBrowse = new QPushButton(QStringLiteral("..."), this);
    outDirBrowse->setObjectName(QStringLiteral("btnOUTDIR"));
    m_outDir = addField(2, QStringLiteral("dedOUTDIR"), QStringLiteral("Output Directory"),
                        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), outDirBrowse);
    m_outDir->setToolTip(QStringLiteral("Where the compiled program and units go; empty leaves it to the project."));

    auto *logGroup = new QGroupBox(QStringLiteral("Orvane Log"), this);
    // Has to exist before the check for an empty compiler path below, since log() writes to m_log.
    m_log = textArea(logGroup, QStringLiteral("memLOG"));
    (new QVBoxLayout(logGroup))->addWidget(m_log);
    if (m_compiler->text().isEmpty()) { // say what was looked for, and how to name one
        m_compiler->setPlaceholderText(tools::noCompilerFoundText() + QStringLiteral(" Type or choose one."));
        m_compiler->setToolTip(m_compiler->placeholderText());
        log(tools::noCompilerFoundText() + QStringLiteral(" Name the compiler in Compiler Path, or choose it with \"...\"."));
    }
    auto *outputGroup = new QGroupBox(QStringLiteral("Compiler Output"), this);
    m_output = textArea(outputGroup, QStringLiteral("memOUTPUT"));
    (new QVBoxLayout(outputGroup))->addWidget(m_output);

    const auto [buttons, ok, close] = okCloseButtons(this);
    m_ok = ok;
    m_close = close;
    // A button with the action role emits neither accepted nor rejected from the box, so its work
    // hangs on its own clicked signal.
    m_stop = buttons->addButton(QStringLiteral("&Stop"), QDialogButtonBox::ActionRole);
    m_stop->setObjectName(QStringLiteral("btnSTOP"));
    m_stop->setAutoDefault(false);
    m_stop->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(logGroup);
    layout->addWidget(outputGroup);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Error output joins standard output in one stream, so the single readAll() in readOutput()
    // gets both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(m_ok, &QPushButton::clicked, this, &BuildLatestDialog::btnOKClick);
    connect(m_close, &QPushButton::clicked, this, &BuildLatestDialog::reject);
    connect(m_stop, &QPushButton::clicked, this, &BuildLatestDialog::btnSTOPClick);
    connect(compilerBrowse, &QPushButton::clicked, this, &BuildLatestDialog::btnCOMPPATHClick);
    connect(outDirBrowse, &QPushButton::clicked, this, [this] {
        // A cancelled chooser returns an empty string, which must not wipe the field.
        const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Output Directory"), m_outDir->text());
        if (!chosen.isEmpty())
            m_outDir->setText(chosen);
    });
    connect(&m_process, &QProcess::readyRead, this, &BuildLatestDialog::readOutput);
    connect(&m_process, &QProcess::errorOccurred, this, &BuildLatestDialog::failedToStart);
    connect(&m_process, &QProcess::finished, this, &BuildLatestDialog::ended);
}

BuildLatestDialog::~BuildLatestDialog()
{
    if (running()) {
        // Disconnected first: waitForFinished() could otherwise deliver the end of the process to
        // ended(), with its message box, in the middle of destruction.
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished();
    }
}

void BuildLatestDialog::log(const QString &line)
{
    m_log->appendPlainText(line);
}

void BuildLatestDialog::setRunning(bool running)
{
    m_ok->setEnabled(!running);
    m_close->setEnabled(!running);
    m_stop->setEnabled(running);
    if (running)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void BuildLatestDialog::btnOKClick()
{
    if (running())
        return;
    // Resolved at each start, so an edited path takes effect. On failure nothing has been started
    // or disabled yet: the log gets the first line of the error, the box gets all of it. An error
    // of two lines, "Not found" and "Choose another", is logged as "Not found".
    const auto compiler = tools::resolveCompiler(m_compiler->text());
    if (!compiler) {
        log(compiler.error().text.section(QLatin1Char('\n'), 0, 0));
        MessageBoxes::error(this, compiler.error().text);
        m_compiler->setFocus();
        return;
    }
    const QString outDir = m_outDir->text().trimmed();
    // Blank input counts as no directory and creates nothing. mkpath() makes missing parents too
    // and succeeds if the directory already exists.
    if (!outDir.isEmpty() && !QDir().mkpath(outDir)) {
        MessageBoxes::error(this, tools::outputDirectoryText(outDir, QString::fromLocal8Bit(std::strerror(errno))));
        m_outDir->setFocus();
        return;
    }
    const QStringList arguments = tools::buildArguments(*compiler, m_privateDir, m_project->text().trimmed(), outDir);
    // Only the compiler's output starts afresh; the log keeps the commands and results of earlier
    // builds.
    m_output->clear();
    log(tools::buildCommandText(*compiler, arguments));
    m_process.setWorkingDirectory(m_privateDir);
    // Comes before start(), because a failure to start can be reported while start() is still
    // running. failedToStart() would then call setRunning(false) first, and a later true would
    // leave the dialog locked.
    setRunning(true);
    m_process.start(*compiler, arguments); // an argument list: no shell sees it
}

// Stopping only kills the process. The buttons, the cursor and the log follow in ended(), which
// sees a crash exit rather than a normal one.
void BuildLatestDialog::btnSTOPClick()
{
    if (running())
        m_process.kill();
}

void BuildLatestDialog::btnCOMPPATHClick()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Compiler Path"), m_compiler->text());
    if (!chosen.isEmpty())
        m_compiler->setText(chosen);
}

// Output arrives in pieces that may break anywhere, so they are inserted as they come: "Compi" and
// "ling" join to "Compiling", where appendPlainText() would begin a new line for the second piece.
void BuildLatestDialog::readOutput()
{
    const QString text = QString::fromLocal8Bit(m_process.readAll());
    // insertPlainText() writes at the cursor, which the user may have moved by clicking in the
    // text. The second move keeps the newest output in view.
    m_output->moveCursor(QTextCursor::End);
    m_output->insertPlainText(text);
    m_output->moveCursor(QTextCursor::End);
}

// QProcess emits no finished signal when the program could not be started, so the running state
// has to be ended here in that case.
void BuildLatestDialog::failedToStart(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return; // a crash ends in finished()
    setRunning(false);
    log(m_process.errorString());
    MessageBoxes::error(this, m_process.errorString());
}

void BuildLatestDialog::ended(int exitCode, QProcess::ExitStatus status)
{
    // Fetches what is still buffered, so the tail of the output is shown before the result is
    // announced.
    readOutput();
    setRunning(false);
    const QString text = tools::buildExitText(exitCode, status == QProcess::CrashExit);
    log(text);
    MessageBoxes::information(this, text);
}

// Close and Escape are ignored without a message during a build. When ended() runs, the process
// already counts as not running, so closing works again from there on.
void BuildLatestDialog::reject()
{
    if (!running())
        QDialog::reject();
}

void BuildLatestDialog::closeEvent(QCloseEvent *event)
{
    if (running())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void runBuildLatestDialog(Session &session, QWidget *parent)
{
    auto active = session.activeRow();
    if (!active || !*active) {
        MessageBoxes::error(parent, active ? tools::noActiveProjectText() : active.error().text);
        return;
    }
    // LocalDir serves twice: the default project file is looked up from it, and the compiler runs
    // with it as working directory.
    BuildLatestDialog dialog((*active)->LocalDir, parent);
    dialog.exec();
}

} // namespace orv::gui
