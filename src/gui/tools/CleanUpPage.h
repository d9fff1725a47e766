#pragma once

#include "common/GuiInteraction.h"
#include "tools/ToolOptions.h"

#include <QMainWindow>

class QCheckBox;
class QLineEdit;
class QToolBar;
class QToolButton;

namespace orv::gui {

class WorkViews;

// The private view's "Tools" page: two file patterns (backup files, compiled units), each with a
// box that puts it in use, and "&Start Clean-Up" on the page's tool bar. The patterns follow the
// user in the per-user settings.
class CleanUpPage : public QMainWindow
{
    Q_OBJECT
public:
    explicit CleanUpPage(WorkViews &views, QWidget *parent = nullptr);

    // The stored patterns, read again (at logon and after another active project is chosen).
    void loadOptions();
    tools::CleanUpOptions options() const;
    // Field states from the two boxes; run whenever the page becomes the current one.
    void applyFieldStates();
    QToolBar *toolBar() const { return m_bar; }

    void btnSTARTUPClick();

private:
    void boxToggled(QCheckBox *box, QLineEdit *field);
    void saveOptions();

    WorkViews &m_views;
    GuiInteraction m_ui;
    QCheckBox *m_backup;
    QLineEdit *m_backupExt;
    QCheckBox *m_compiled;
    QLineEdit *m_compiledExt;
    QToolBar *m_bar;
    QToolButton *m_start;
    bool m_loading = false;
};

} // namespace orv::gui
