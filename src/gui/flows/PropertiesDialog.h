#pragma once

#include "db/Edit.h"
#include "flows/FileProperties.h"

#include <QDialog>
#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace orv::gui {

// A file's properties: where and how it is stored, its version, status and category, the stored
// file's times, and the file's description. For a current file the dialog holds the file's row
// under its lock while it is open: "&Okay" saves the description and releases it, "&Close" (or
// closing the dialog any other way) releases it unchanged. An archived version shows the file's
// description read-only and has no Okay.
class PropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    PropertiesDialog(const flows::FileProperties &properties, std::optional<db::Edit<db::FileRow>> edit, QWidget *parent = nullptr);
    ~PropertiesDialog() override;

    bool holdsLock() const { return m_edit && m_edit->held(); }

private:
    void btnOKClick();

    std::optional<db::Edit<db::FileRow>> m_edit;
    QPlainTextEdit *m_description;
};

} // namespace orv::gui
