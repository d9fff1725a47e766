/*
 * Asks for one character code and puts its character into a line edit. byteChanged() rewrites the
 * input on each change so that the box holds a plain number from 0 to 255, which code() can then
 * read without checks of its own. askAndInsertByte() joins the dialog and the insertion.
 */
#include "InsertByteDialog.h"

#include "common/DialogButtons.h"
#include "tools/FindText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace orv::gui {

InsertByteDialog::InsertByteDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmORVANEInsertByte"));
    setWindowTitle(QStringLiteral("Find in Files"));

    auto *group = new QGroupBox(QStringLiteral("Insert Byte"), this);
    group->setObjectName(QStringLiteral("grpBYTE"));
    m_byte = new QLineEdit(QStringLiteral("   "), group);
    m_byte->setObjectName(QStringLiteral("mskBYTE"));
    m_byte->setMaxLength(3);
    // Digits and blanks, three at most, so the largest number that can be typed is 999.
    m_byte->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,3}")), m_byte));
    m_byte->setToolTip(QStringLiteral("ASCII code to be inserted."));
    m_ascii = new QLineEdit(group);
    m_ascii->setObjectName(QStringLiteral("dedASCII"));
    m_ascii->setReadOnly(true);
    m_ascii->setFrame(false);
    m_ascii->setFocusPolicy(Qt::NoFocus);
    QPalette p = m_ascii->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Inactive, QPalette::Window));
    m_ascii->setPalette(p);

    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("&Byte:"), m_byte);
    form->addRow(QStringLiteral("ASCII Text:"), m_ascii);

    // One button only: closing any other way inserts nothing.
    const OkCloseButtons buttons = okCloseButtons(this);
    buttons.box->removeButton(buttons.close);
    // removeButton() takes the button out of the box without deleting it, so it has to be deleted
    // here.
    delete buttons.close;
    buttons.ok->setToolTip(QStringLiteral("Okay. Insert this code at the current position."));
    connect(buttons.box, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons.box);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_byte, &QLineEdit::textChanged, this, &InsertByteDialog::byteChanged);
    // The initial blanks were set before the connection existed; this call turns them into 0 and
    // fills the character box.
    byteChanged();
    m_byte->setFocus();
}

int InsertByteDialog::code() const
{
    return m_byte->text().trimmed().toInt();
}

void InsertByteDialog::byteChanged()
{
    bool number = false;
    const int typed = m_byte->text().trimmed().toInt(&number);
    // Keeps the low eight bits: 300 becomes 44, shown as a comma. Blanks, or digits with a gap
    // between them, are no number and give 0.
    const int value = number ? typed & 0xFF : 0;
    const QString text = QString::number(value);
    if (m_byte->text() != text)
        m_byte->setText(text); // runs this again, with nothing left to change
    m_ascii->setText(QLatin1Char('"') + QChar(value) + QLatin1Char('"'));
}

std::optional<int> InsertByteDialog::ask(QWidget *parent)
{
    InsertByteDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.code();
}

void insertByte(QLineEdit *box, int code)
{
    // Inserting an empty string still deletes the selection, which is the whole effect of code 0.
    box->insert(code == 0 ? QString() : QString(tools::byteChar(quint8(code))));
}

void askAndInsertByte(QLineEdit *box)
{
    // No value means the dialog was closed and the box stays untouched, unlike code 0, which
    // removes the selection.
    if (const auto code = InsertByteDialog::ask(box->window()))
        insertByte(box, *code);
}

} // namespace orv::gui
