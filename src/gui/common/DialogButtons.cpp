/*
 * Builds the box and its two buttons and returns all three pointers; no click is connected here,
 * that is left to the caller.
 */
#include "DialogButtons.h"

#include <QDialogButtonBox>
#include <QPushButton>

namespace orv::gui {

OkCloseButtons okCloseButtons(QWidget *parent, const QString &closeCaption)
{
    auto *box = new QDialogButtonBox(parent);
    auto *ok = box->addButton(QStringLiteral("&Okay"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *close = box->addButton(closeCaption, QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnCLOSE"));
    // An auto-default button would become the default on getting the focus.
    close->setAutoDefault(false);
    return {box, ok, close};
}

} // namespace orv::gui
