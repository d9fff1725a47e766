#pragma once

#include "common/GuiInteraction.h"
#include "tools/CleanUp.h"

#include <QDialog>

class QLabel;
class QTreeWidget;

namespace orv {
class Session;
}

namespace orv::gui {

// "Clean Up Results": the files of the private directory that match the clean-up patterns, each
// checked; "&Delete" deletes the checked ones, "&Abort" nothing. Files clean-up keeps are listed
// greyed, without a check box, with the reason.
class CleanUpDialog : public QDialog
{
    Q_OBJECT
public:
    CleanUpDialog(Session &session, const QString &dir, const tools::CleanUpMatches &matches, QWidget *parent = nullptr);

    QTreeWidget *list() const { return m_list; }
    // The names of the checked rows, in list order.
    QStringList checkedNames() const;

private:
    void btnOKClick();

    Session &m_session;
    GuiInteraction m_ui;
    QTreeWidget *m_list;
    QLabel *m_path;
};

} // namespace orv::gui
