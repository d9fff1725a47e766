#pragma once

#include "Reports.h"

#include <QDialog>
#include <QPrinter>

class QLabel;
class QPrintPreviewWidget;
class QPushButton;

namespace orv {
class Session;
}

namespace orv::gui {

// The print preview of one report: the prepared pages, their number, "&Print" through the system
// print dialog, "Save as &PDF ..." and "&Close". The report is read again for each output.
class PrintPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    PrintPreviewDialog(Session &session, report::ReportKind kind, QWidget *parent = nullptr);

    // Lays out every page under title and shows them; false (reported) when the report failed.
    bool prepare(const QString &title);
    // The project of a detail report.
    void setProject(qint32 code) { m_options.project = code; }
    int pageCount() const;

private:
    void paintOn(QPrinter *printer);
    void btnPRINTClick();
    void btnSAVEPDFClick();

    Session &m_session;
    report::ReportKind m_kind;
    report::ReportOptions m_options;
    QPrinter m_printer;
    QPrintPreviewWidget *m_preview;
    QLabel *m_pages;
    QPushButton *m_print;
    QPushButton *m_savePdf;
    QPushButton *m_close;
    QString m_failure; // the error of the last painting, if any
};

// Builds the report and shows it in the preview under its title, modally. The detail report is of
// the active project, refused without one.
void runReportPreview(Session &session, report::ReportKind kind, QWidget *parent);

} // namespace orv::gui
