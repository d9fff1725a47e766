/*
 * Edits the stored options of Find in Files. The constructor loads them into the widgets,
 * options() collects them again, and done() writes them back whichever way the dialog ends, so a
 * caller can read either options() or the settings afterwards.
 */
#include "FindOptionsDialog.h"

#include "app/UserSettings.h"
#include "common/DialogButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::gui {

FindOptionsDialog::FindOptionsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmORVANEFindOptions"));
    setWindowTitle(QStringLiteral("Find in Files - Options"));

    m_case = new QCheckBox(QStringLiteral("Case Sensiti&ve"), this);
    m_case->setObjectName(QStringLiteral("chkCASE"));
    m_case->setToolTip(QStringLiteral("Case sensitive searching."));
    m_inStrings = new QCheckBox(QStringLiteral("Only Search &Inside Strings "), this);
    m_inStrings->setObjectName(QStringLiteral("chkSRCHSTR"));
    m_inStrings->setEnabled(false); // stored only: no search rule uses it
    m_start = new QLineEdit(this);
    m_start->setObjectName(QStringLiteral("mskSTART"));
    m_end = new QLineEdit(this);
    m_end->setObjectName(QStringLiteral("mskEND"));
    // The limit holds for setText() as well: a stored "abc" would be shown as "ab".
    for (QLineEdit *e : {m_start, m_end})
        e->setMaxLength(2);
    m_source = new QComboBox(this);
    m_source->setObjectName(QStringLiteral("cmbSOURCE"));
    // The position in this list is what gets stored as searchIn, 0 for the entire project up to 2
    // for selected files. Reordering the items would change the meaning of settings already saved.
    m_source->addItems({QStringLiteral("Entire Project"), QStringLiteral("Selected Category"), QStringLiteral("Selected File(s)")});

    auto *form = new QFormLayout;
    form->addRow(m_case);
    form->addRow(m_inStrings);
    form->addRow(QStringLiteral("Start String:"), m_start);
    form->addRow(QStringLiteral("End String:"), m_end);
    form->addRow(QStringLiteral("Search In:"), m_source);
    const OkCloseButtons buttons = okCloseButtons(this);
    // removeButton() takes the button out of the box but does not delete it, so the delete has to
    // follow. The close pointer must not be used after that.
    buttons.box->removeButton(buttons.close);
    delete buttons.close;
    connect(buttons.box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons.box);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const tools::FindOptions o = tools::FindOptions::load(*app::openUserSettings());
    m_case->setChecked(o.caseSensitive);
    m_inStrings->setChecked(o.onlyInStrings);
    m_start->setText(o.startString);
    m_end->setText(o.endString);
    m_start->setEnabled(o.onlyInStrings);
    m_end->setEnabled(o.onlyInStrings);
    m_source->setCurrentIndex(o.searchIn);
    // Connected after the stored values are in place, so restoring the box does not run the slot
    // that replaces both strings.
    connect(m_inStrings, &QCheckBox::toggled, this, &FindOptionsDialog::searchInsideStrings);
}

tools::FindOptions FindOptionsDialog::options() const
{
    tools::FindOptions o;
    o.caseSensitive = m_case->isChecked();
    o.onlyInStrings = m_inStrings->isChecked();
    o.startString = m_start->text();
    o.endString = m_end->text();
    o.searchIn = m_source->currentIndex();
    return o;
}

// QDialog's accept() and reject() both end here, so Escape saves the options just as Okay does.
void FindOptionsDialog::done(int result)
{
    options().save(*app::openUserSettings());
    QDialog::done(result);
}

void FindOptionsDialog::searchInsideStrings(bool on)
{
    // Switching on puts one apostrophe in both fields, switching off empties them; what they held
    // before is replaced either way.
    const QString quote = on ? QStringLiteral("'") : QString();
    for (QLineEdit *e : {m_start, m_end}) {
        e->setText(quote);
        e->setEnabled(on);
    }
}

} // namespace orv::gui
