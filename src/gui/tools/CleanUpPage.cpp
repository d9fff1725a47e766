/*
 * Edits the two clean-up patterns and starts the clean-up with them. The widgets hold the current
 * state: loadOptions() fills them from the user settings, options() reads them back, and a change
 * by the user is saved at once. btnSTARTUPClick() looks for matches in the workspace's directory
 * and opens CleanUpDialog on them.
 */
#include "CleanUpPage.h"

#include "common/ScrolledPage.h"

#include <QScrollArea>

#include "CleanUpDialog.h"
#include "app/MainWindow.h"
#include "app/UserSettings.h"
#include "flows/KeptToolBar.h"
#include "flows/WorkViews.h"
#include "tools/CleanUp.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::gui {

CleanUpPage::CleanUpPage(WorkViews &views, QWidget *parent)
    : QMainWindow(parent)
    , m_views(views)
    , m_ui(this)
{
    setObjectName(QStringLiteral("tabTOOLS"));
    // QMainWindow makes itself a top-level window even with a parent; this flag turns it into an
    // ordinary child that can still hold a tool bar.
    setWindowFlags(Qt::Widget);

    auto *central = new QWidget(this);
    auto *group = new QGroupBox(QStringLiteral("Clean Up"), central);
    m_backup = new QCheckBox(QStringLiteral("Remove &Backup File(s)"), group);
    m_backup->setObjectName(QStringLiteral("chkB"));
    m_backupExt = new QLineEdit(group);
    m_backupExt->setObjectName(QStringLiteral("mskBEXT"));
    m_compiled = new QCheckBox(QStringLiteral("Remove &Compiled Unit(s)"), group);
    m_compiled->setObjectName(QStringLiteral("chkC"));
    m_compiledExt = new QLineEdit(group);
    m_compiledExt->setObjectName(QStringLiteral("mskCEXT"));
    auto *grid = new QGridLayout(group);
    grid->addWidget(m_backup, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("File Extension:"), group), 1, 0);
    grid->addWidget(m_backupExt, 1, 1);
    grid->addWidget(m_compiled, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("File Extension:"), group), 3, 0);
    grid->addWidget(m_compiledExt, 3, 1);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(group);
    layout->addStretch(1);
    setCentralWidget(scrolledPage(central));

    m_bar = addKeptToolBar(this, QStringLiteral("barCLEANUP"), QStringLiteral("Clean Up"));
    m_start = new QToolButton(m_bar);
    m_start->setObjectName(QStringLiteral("btnSTARTUP"));
    m_start->setText(QStringLiteral("&Start Clean-Up"));
    m_start->setAutoRaise(true);
    m_bar->addWidget(m_start);

    // Comes before the connections, so the first fill triggers no slots.
    loadOptions();
    connect(m_backup, &QCheckBox::toggled, this, [this] {
        boxToggled(m_backup, m_backupExt);
        saveOptions();
    });
    connect(m_compiled, &QCheckBox::toggled, this, [this] {
        boxToggled(m_compiled, m_compiledExt);
        saveOptions();
    });
    for (QLineEdit *e : {m_backupExt, m_compiledExt})
        connect(e, &QLineEdit::textChanged, this, &CleanUpPage::saveOptions);
    connect(m_start, &QToolButton::clicked, this, &CleanUpPage::btnSTARTUPClick);
    connect(&m_views.main(), &MainWindow::projectConnected, this, &CleanUpPage::loadOptions);
}

void CleanUpPage::loadOptions()
{
    const tools::CleanUpOptions o = tools::CleanUpOptions::load(*app::openUserSettings());
    // Later loads do fire the change signals. Without this flag the first setChecked() would save
    // the new box state together with the old texts.
    m_loading = true;
    m_backup->setChecked(o.backupEnabled);
    m_backupExt->setText(o.backupFilter);
    m_compiled->setChecked(o.compUnitEnabled);
    m_compiledExt->setText(o.compUnitFilter);
    m_loading = false;
    // Needed even with the toggled signals connected, because a box whose stored state equals its
    // present one emits nothing.
    applyFieldStates();
}

void CleanUpPage::saveOptions()
{
    if (!m_loading)
        options().save(*app::openUserSettings());
}

tools::CleanUpOptions CleanUpPage::options() const
{
    // The values are matched by position, so their order must follow the fields of CleanUpOptions;
    // swapping the two texts would still compile.
    return {m_backup->isChecked(), m_backupExt->text(), m_compiled->isChecked(), m_compiledExt->text()};
}

void CleanUpPage::boxToggled(QCheckBox *box, QLineEdit *field)
{
    const bool on = box->isChecked();
    field->setReadOnly(!on);
    QPalette p = field->palette();
    // Colours come from the style's standard palette, as the field's own may already be the grey
    // set here earlier.
    const QPalette standard = field->style()->standardPalette();
    p.setColor(QPalette::Base, on ? standard.color(QPalette::Base) : standard.color(QPalette::Inactive, QPalette::Window));
    field->setPalette(p);
    // Focus moves to the field only when the box itself has it, as after a click or key press, so
    // loading the options does not pull the focus away.
    if (on && box->hasFocus()) {
        field->setFocus();
        field->selectAll();
    }
    // Looks at both boxes whichever one changed: the button is off only when neither pattern is in
    // use.
    m_start->setEnabled(m_backup->isChecked() || m_compiled->isChecked());
}

void CleanUpPage::applyFieldStates()
{
    boxToggled(m_backup, m_backupExt);
    boxToggled(m_compiled, m_compiledExt);
}

void CleanUpPage::btnSTARTUPClick()
{
    auto ws = m_views.workspace();
    if (!ws)
        return;
    const auto matches = tools::cleanUpMatches(m_views.session(), ws->localDir, options().filters(), m_ui);
    if (!matches) {
        m_ui.error(matches.error().text);
        return;
    }
    // With no names but two kept files, the dialog still opens, to show why they stay.
    if (matches->names.isEmpty() && matches->kept.isEmpty())
        return; // its box has been shown
    // The captures are references to locals, so the function must have run before this method
    // returns.
    m_views.main().runModal([&] {
        CleanUpDialog results(m_views.session(), ws->localDir, *matches, this);
        results.exec();
    });
}

} // namespace orv::gui
