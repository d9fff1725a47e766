/*
 * Asks which category takes over a number of files and hands the answer back as an optional
 * string. choose() builds the dialog, runs it modally and turns the result into a value: the
 * selected entry after OK, nothing after any other way of closing.
 */
#include "CategoryAllocateDialog.h"

#include "admin/Categories.h"
#include "common/DialogButtons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::gui {

CategoryAllocateDialog::CategoryAllocateDialog(int fileCount, const QStringList &targets, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmORVANECatAllocate"));
    setWindowTitle(QStringLiteral("Category Allocation"));
    auto *note = new QLabel(admin::allocationNote(fileCount), this);
    note->setObjectName(QStringLiteral("lblNOTE"));
    m_cats = new QComboBox(this);
    m_cats->setObjectName(QStringLiteral("cmbCATS"));
    m_cats->addItems(targets);
    // An empty target list leaves nothing selected, and chosen() would then give an empty string.
    // OK is disabled below in the same case, so choose() can't return that string as if it were a
    // category.
    m_cats->setCurrentIndex(targets.isEmpty() ? -1 : 0);

    const auto [buttons, ok, abort] = okCloseButtons(this, QStringLiteral("&Abort"));
    ok->setEnabled(!targets.isEmpty());

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&New Category:"), m_cats);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &CategoryAllocateDialog::accept);
    connect(abort, &QPushButton::clicked, this, &CategoryAllocateDialog::reject);
}

QString CategoryAllocateDialog::chosen() const
{
    return m_cats->currentText();
}

std::optional<QString> CategoryAllocateDialog::choose(int fileCount, const QStringList &targets, QWidget *parent)
{
    CategoryAllocateDialog dialog(fileCount, targets, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

} // namespace orv::gui
