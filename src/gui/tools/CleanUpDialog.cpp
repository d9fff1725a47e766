/*
 * Shows the files that matched a clean-up and deletes the ones the user leaves checked. The
 * constructor turns the matches into rows, checkedNames() reads the names back from the row text,
 * and btnOKClick() passes them on with the directory. The check boxes alone decide what is
 * deleted; the selection in the list plays no part.
 */
#include "CleanUpDialog.h"

#include "common/DialogButtons.h"
#include "tools/CleanUp.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orv::gui {

CleanUpDialog::CleanUpDialog(Session &session, const QString &dir, const tools::CleanUpMatches &matches, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_ui(this)
{
    setObjectName(QStringLiteral("frmORVANECleanUp"));
    setWindowTitle(QStringLiteral("Clean Up Results"));

    auto *group = new QGroupBox(QStringLiteral("Following Files Match Criteria"), this);
    m_list = new QTreeWidget(group);
    m_list->setObjectName(QStringLiteral("lstCLEANUP"));
    m_list->setHeaderLabels({QStringLiteral("Filename")});
    m_list->header()->resizeSection(0, 300);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const QString &name : matches.names) {
        auto *item = new QTreeWidgetItem(m_list, {name});
        item->setCheckState(0, Qt::Checked);
    }
    for (const tools::KeptFile &kept : matches.kept) {
        // This text is no longer a plain file name: "a.bak" kept for the reason "open" reads
        // "a.bak (kept: open)". No check state is set, so the row counts as unchecked and
        // checkedNames() passes over it.
        auto *item = new QTreeWidgetItem(m_list, {QStringLiteral("%1 (kept: %2)").arg(kept.name, kept.reason)});
        item->setFlags(item->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled));
        item->setToolTip(0, kept.reason);
    }
    // btnOKClick() takes the directory from this label, so it must hold the full path and not a
    // shortened form.
    m_path = new QLabel(dir, group);
    m_path->setObjectName(QStringLiteral("lblPATH"));
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("Path:"), group));
    pathRow->addWidget(m_path, 1);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_list);
    groupLayout->addLayout(pathRow);

    const OkCloseButtons buttons = okCloseButtons(this, QStringLiteral("&Abort"));
    buttons.ok->setText(QStringLiteral("&Delete"));
    buttons.ok->setToolTip(QStringLiteral("Delete. Delete all checked files."));
    buttons.close->setToolTip(QStringLiteral("Abort operation."));
    connect(buttons.box, &QDialogButtonBox::accepted, this, &CleanUpDialog::btnOKClick);
    connect(buttons.box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons.box);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QStringList CleanUpDialog::checkedNames() const
{
    QStringList out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked)
            out << m_list->topLevelItem(i)->text(0);
    return out;
}

void CleanUpDialog::btnOKClick()
{
    {
        // The braces end the life of busy before accept() closes the dialog.
        BusyCursor busy;
        tools::deleteCleanUpFiles(m_session, m_path->text(), checkedNames(), m_ui);
    }
    accept();
}

} // namespace orv::gui
