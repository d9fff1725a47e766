#pragma once

#include "tools/ToolOptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace orv::gui {

// "Find in Files - Options": the scope and case of the batch find. Its values are read from the
// user's settings when the window is built and all written back whenever it closes.
class FindOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FindOptionsDialog(QWidget *parent = nullptr);

    tools::FindOptions options() const;

    void done(int result) override;

private:
    void searchInsideStrings(bool on);

    QCheckBox *m_case;
    QCheckBox *m_inStrings;
    QLineEdit *m_start;
    QLineEdit *m_end;
    QComboBox *m_source;
};

} // namespace orv::gui
