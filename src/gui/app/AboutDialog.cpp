/*
 * Builds the whole box in the constructor: an enlarged bold title, four lines of text about the
 * program and the machine, and one default button that accepts the dialog.
 */
#include "AboutDialog.h"

#include "app/SystemFacts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::gui {

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmORVANEAbout"));
    setWindowTitle(app::aboutCaption());
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Orvane"), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    // The texts are taken once, at construction, so a box left open does not follow later changes.
    const QStringList lines = {app::memoryLine(app::physicalMemoryKilobytes()), app::thisSystemLine(), app::versionLine(), app::licenceNotice()};
    const QStringList names = {QStringLiteral("lblMEMORY"), QStringLiteral("lblSYSTEM"), QStringLiteral("lblVERSION"), QStringLiteral("lblLICENCE")};
    // Texts and object names are paired by index, so both lists must keep the same length and
    // order.
    for (int i = 0; i < lines.size(); ++i) {
        auto *label = new QLabel(lines.at(i), this);
        label->setObjectName(names.at(i));
        // Plain text stops Qt from treating a line that contains markup characters as rich text.
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    auto *buttons = new QDialogButtonBox(this);
    auto *ok = buttons->addButton(QStringLiteral("&Okay"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace orv::gui
