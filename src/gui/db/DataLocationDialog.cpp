/*
 * Lets the user name the data directory and passes it to db::setupAlias. The text is normalised
 * when the field is left, after browsing and again on Okay. The dialog is accepted only once the
 * setup has succeeded; after an error it stays open for another try, and leaving it any other way
 * shows a notice first.
 */
#include "DataLocationDialog.h"

#include "DirectorySelectDialog.h"
#include "common/DialogButtons.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "db/Setup.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orv::gui {

DataLocationDialog::DataLocationDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmORVANEAlias"));
    setWindowTitle(QStringLiteral("Orvane - Database Alias Setup"));

    auto *note = new QLabel(QStringLiteral("Orvane could not find its database alias. This is normal the first time Orvane runs on this "
                                           "machine.\n\nName the shared directory where the data files are kept. On a first installation "
                                           "any shared directory will do: Orvane prepares the database in it."),
                            this);
    note->setObjectName(QStringLiteral("lblNOTE"));
    note->setWordWrap(true);
    note->setMinimumWidth(420);

    m_alias = new QLineEdit(this);
    m_alias->setObjectName(QStringLiteral("dedALIAS"));
    QPalette info = m_alias->palette();
    // The field takes the tooltip colours of the current palette, so it stands out and still
    // follows the desktop's theme.
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::Text, info.color(QPalette::ToolTipText));
    m_alias->setPalette(info);
    auto *label = new QLabel(QStringLiteral("&Directory"), this);
    label->setBuddy(m_alias);

    auto *browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("btnSEL"));
    browse->setToolTip(QStringLiteral("Browse directories."));
    browse->setStatusTip(browse->toolTip());
    browse->setAutoDefault(false);
    // Wide enough for four dots and a margin, which keeps the button small beside the field.
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);

    const auto [buttons, ok, close] = okCloseButtons(this);
    ok->setToolTip(QStringLiteral("Accept changes."));
    close->setToolTip(QStringLiteral("Cancel operation."));

    auto *grid = new QGridLayout(this);
    grid->addWidget(note, 0, 0, 1, 3);
    grid->addWidget(label, 1, 0);
    grid->addWidget(m_alias, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(buttons, 2, 0, 1, 3);
    // Keeps the dialog from being made smaller than its layout needs.
    grid->setSizeConstraint(QLayout::SetMinimumSize);

    connect(ok, &QPushButton::clicked, this, &DataLocationDialog::btnOKClick);
    // This is the override below, so the button shows the notice as well.
    connect(close, &QPushButton::clicked, this, &DataLocationDialog::reject);
    connect(browse, &QPushButton::clicked, this, &DataLocationDialog::btnSELClick);
    connect(m_alias, &QLineEdit::editingFinished, this, &DataLocationDialog::dedALIASExit);
}

void DataLocationDialog::dedALIASExit()
{
    normaliseDirectoryField(m_alias);
}

void DataLocationDialog::btnSELClick()
{
    browseForDirectory(m_alias, this);
}

void DataLocationDialog::btnOKClick()
{
    // Okay does not rely on the field having lost the focus: the text is normalised here before it
    // is used.
    dedALIASExit();
    Result<QString> message;
    {
        // The inner scope ends the wait cursor before either message box opens; message is
        // declared outside it to outlive it.
        BusyCursor busy;
        message = db::setupAlias(m_alias->text());
    }
    if (!message) {
        MessageBoxes::error(this, message.error().text);
        // The refused directory is left selected, so that typing replaces it.
        m_alias->setFocus();
        m_alias->selectAll();
        return;
    }
    MessageBoxes::information(this, *message);
    accept();
}

// QDialog also calls reject() for Escape and for the window's close button, so the notice appears
// on these ways out too. It only informs; the dialog closes in any case.
void DataLocationDialog::reject()
{
    MessageBoxes::information(
        this,
        QStringLiteral("You have aborted specifying the database alias,\nyou will not be able to run Orvane until this\n"
                       "is configured correctly."));
    QDialog::reject();
}

} // namespace orv::gui
