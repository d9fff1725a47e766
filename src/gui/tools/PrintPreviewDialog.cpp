/*
 * Shows one report in a preview and sends it to a printer or a PDF file. runReportPreview picks
 * the project where one is needed, then prepare fills the options and has the preview painted
 * before the dialog opens. The preview and the print button both go through paintOn, which leaves
 * its outcome in m_failure, while the PDF writer returns its own result. All three outputs share
 * the same options, so prepare has to come first.
 */
#include "PrintPreviewDialog.h"

#include "Session.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "tools/Backup.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace orv::gui {

PrintPreviewDialog::PrintPreviewDialog(Session &session, report::ReportKind kind, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_kind(kind)
    , m_printer(QPrinter::HighResolution)
{
    setObjectName(QStringLiteral("TfrmORVANEPrintPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    // The preview works on m_printer, the same printer that the print dialog sets up later.
    m_preview = new QPrintPreviewWidget(&m_printer, this);
    m_preview->setObjectName(QStringLiteral("prvREPORT"));
    m_pages = new QLabel(QStringLiteral("Pages: %d"), this);
    m_pages->setObjectName(QStringLiteral("lblNUMPAGES"));
    m_print = new QPushButton(QStringLiteral("&Print"), this);
    m_print->setObjectName(QStringLiteral("btnPRINT"));
    m_print->setToolTip(QStringLiteral("Print report."));
    m_print->setDefault(true);
    m_savePdf = new QPushButton(QStringLiteral("Save as &PDF ..."), this);
    m_savePdf->setObjectName(QStringLiteral("btnSAVEPDF"));
    m_savePdf->setToolTip(QStringLiteral("Save the report as a PDF file."));
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setObjectName(QStringLiteral("btnCLOSE"));
    m_close->setToolTip(QStringLiteral("Close."));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_pages, 1);
    bottom->addWidget(m_print);
    bottom->addWidget(m_savePdf);
    bottom->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_preview, 1);
    layout->addLayout(bottom);
    // Three quarters of the free screen area: 1920 x 1080 gives 1440 x 810.
    if (QScreen *screen = this->screen())
        resize(screen->availableSize() * 3 / 4);

    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &PrintPreviewDialog::paintOn);
    connect(m_print, &QPushButton::clicked, this, &PrintPreviewDialog::btnPRINTClick);
    connect(m_savePdf, &QPushButton::clicked, this, &PrintPreviewDialog::btnSAVEPDFClick);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs as a slot of the preview, where no result can be returned, so the error text goes into
// m_failure for the caller to look at afterwards. A good painting empties it, so an old error does
// not linger.
void PrintPreviewDialog::paintOn(QPrinter *printer)
{
    auto pages = report::paintReport(m_kind, m_session.db(), *printer, m_options);
    m_failure = pages ? QString() : pages.error().text;
}

bool PrintPreviewDialog::prepare(const QString &title)
{
    BusyCursor busy;
    setWindowTitle(QStringLiteral("Print Preview - %1").arg(title));
    m_options.title = title;
    // Set once here, so a later print or PDF carries the time of this preparation, not of its own
    // output.
    m_options.printedAt = QDateTime::currentDateTime();
    // updatePreview calls paintOn before it returns; only then are the page count and m_failure
    // those of this report.
    m_preview->updatePreview();
    m_pages->setText(QStringLiteral("Pages: %1").arg(pageCount()));
    if (!m_failure.isEmpty()) {
        MessageBoxes::error(this, m_failure);
        return false;
    }
    return true;
}

int PrintPreviewDialog::pageCount() const
{
    return m_preview->pageCount();
}

// Paints the report afresh on the printer chosen. Success closes the dialog, while a cancelled
// print dialog or a failed painting leaves the preview open.
void PrintPreviewDialog::btnPRINTClick()
{
    QPrintDialog dialog(&m_printer, this);
    dialog.setObjectName(QStringLiteral("dlgPRINT"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    {
        // The block ends the busy cursor before an error box can appear.
        BusyCursor busy;
        paintOn(&m_printer);
    }
    if (!m_failure.isEmpty()) {
        MessageBoxes::error(this, m_failure);
        return;
    }
    accept();
}

// Writes the PDF without paintOn, so m_failure is left alone. The preview stays open afterwards,
// whether or not the writing worked.
void PrintPreviewDialog::btnSAVEPDFClick()
{
    QFileDialog dialog(this, QStringLiteral("Save as PDF"));
    dialog.setObjectName(QStringLiteral("dlgSAVEPDF"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PDF files (*.pdf)"));
    // A name typed without an extension gets this one: "report" becomes "report.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Declared outside the block so that the result outlives the busy cursor.
    Result<int> written = 0;
    {
        BusyCursor busy;
        written = report::writeReportPdf(m_kind, m_session.db(), dialog.selectedFiles().constFirst(), m_options);
    }
    if (!written)
        MessageBoxes::error(this, written.error().text);
}

void runReportPreview(Session &session, report::ReportKind kind, QWidget *parent)
{
    PrintPreviewDialog preview(session, kind, parent);
    if (kind == report::ReportKind::ProjectDetail) {
        auto active = session.activeRow();
        // Two cases end here: the lookup failed, which shows its own error, or it worked and found
        // no active project.
        if (!active || !*active) {
            MessageBoxes::error(parent, active ? tools::noActiveProjectText() : active.error().text);
            return;
        }
        // Must come before prepare, which already paints with these options.
        preview.setProject((*active)->Code);
    }
    if (preview.prepare(report::previewTitle(kind)))
        preview.exec();
}

} // namespace orv::gui
