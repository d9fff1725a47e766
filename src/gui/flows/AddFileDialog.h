#pragma once

#include "flows/AddFiles.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orv::gui {

class ElidedLabel;

// "Add File(s) to Project": asked once per file of a batch, keeping the chosen category and the
// description from one file to the next. Whether the description part is shown is remembered per
// user ("Window/AddFileSize").
class AddFileDialog : public QDialog
{
    Q_OBJECT
public:
    // The category preselected is the one named, else the first.
    AddFileDialog(const QStringList &categories, const QString &preselected = {}, QWidget *parent = nullptr);
    ~AddFileDialog() override;

    // Shows the file and runs the dialog. With a single file neither "to all" nor skip is offered.
    // The caption counts the files of a batch (position from 1 of count).
    flows::AddAnswer ask(const QString &fileName, bool single, int position = 1, int count = 1);
    // Shows a folder of the private directory (empty: the directory itself) with the choice of
    // its subfolders ("Recursive") and runs the dialog, as for a single file.
    flows::AddAnswer askFolder(const QString &folder);
    // Whether the folder's subfolders were chosen too.
    bool recursive() const;
    bool descriptionShown() const;

    static constexpr int kHeightWithDescription = 349;
    static constexpr int kHeightWithoutDescription = 165;

private:
    void showDescription(bool shown);

    flows::AddAnswer run(bool single);

    QLabel *m_nameLabel;
    ElidedLabel *m_fileName;
    QCheckBox *m_recursive;
    QComboBox *m_categories;
    QGroupBox *m_descriptionGroup;
    QPlainTextEdit *m_details;
    QPushButton *m_okAll;
    QPushButton *m_skip;
    QPushButton *m_abort;
    bool m_shown = false;
};

} // namespace orv::gui
