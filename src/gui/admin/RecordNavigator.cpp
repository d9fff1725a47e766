/*
 * Supplies what the maintenance dialogs share: a row of tool buttons with a browsing and an
 * editing state, bounds-checked stepping, and helpers for text boxes. The buttons do nothing by
 * themselves; each dialog connects them and calls browse() or editing() whenever its own state
 * changes.
 */
#include "RecordNavigator.h"

#include "common/MessageBoxes.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace orv::gui {

RecordNavigator::RecordNavigator(const Hints &hints, QWidget *parent, const QString &editName)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto make = [&](const char *name, QStyle::StandardPixmap icon, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setStatusTip(hint);
        b->setAutoRaise(true);
        row->addWidget(b);
        return b;
    };
    prior = make("btnPRIOR", QStyle::SP_ArrowLeft, hints.prior);
    next = make("btnNEXT", QStyle::SP_ArrowRight, hints.next);
    add = make("btnADD", QStyle::SP_FileIcon, hints.add);
    del = make("btnDELETE", QStyle::SP_TrashIcon, hints.del);
    edit = make("btnEDIT", QStyle::SP_FileDialogDetailedView, hints.edit);
    // Replaces the name given by make(), for the window that needs another one.
    edit->setObjectName(editName);
    ok = make("btnOK", QStyle::SP_DialogApplyButton, hints.ok);
    cancel = make("btnCANCEL", QStyle::SP_DialogCancelButton, hints.cancel);
    row->addStretch();
}

void RecordNavigator::browse(bool priorOn, bool nextOn, bool addOn, bool delOn, bool editOn)
{
    prior->setEnabled(priorOn);
    next->setEnabled(nextOn);
    add->setEnabled(addOn);
    del->setEnabled(delOn);
    edit->setEnabled(editOn);
    ok->setEnabled(false);
    cancel->setEnabled(false);
}

void RecordNavigator::editing()
{
    for (QToolButton *b : {prior, next, add, del, edit})
        b->setEnabled(false);
    ok->setEnabled(true);
    cancel->setEnabled(true);
}

QLineEdit *fieldBox(QWidget *parent, const char *name, int maxLength)
{
    auto *b = new QLineEdit(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMaxLength(maxLength);
    return b;
}

bool stepRecord(int &index, qsizetype count, int delta)
{
    // Returns false and leaves index alone at either end, so callers can skip the redraw. With a
    // count of 3, index 2 and delta 1 give 3, which is refused. An index of -1 in an empty list is
    // refused as well.
    const qsizetype to = qsizetype(index) + delta;
    if (to < 0 || to >= count)
        return false;
    index = int(to);
    return true;
}

void setBoxEditable(QLineEdit *box, bool editable)
{
    box->setReadOnly(!editable);
    // Starts from the box's own palette and changes two roles only. The colours come from the
    // style's standard palette, so repeated switching doesn't build on earlier changes.
    QPalette p = box->palette();
    const QPalette app = box->style()->standardPalette();
    p.setColor(QPalette::Base, editable ? app.color(QPalette::ToolTipBase) : app.color(QPalette::Window));
    p.setColor(QPalette::Text, editable ? app.color(QPalette::ToolTipText) : app.color(QPalette::WindowText));
    box->setPalette(p);
}

void showRefusal(QWidget *window, const admin::Refusal &refusal)
{
    if (!refusal.shown()) {
        MessageBoxes::error(window, refusal.text);
        return;
    }
    if (refusal.field.isEmpty())
        return;
    // The field is matched against object names among all descendants, so boxes inside group boxes
    // are found too. Renaming a box cuts this link without an error, as an unknown name is
    // ignored.
    auto *box = window->findChild<QWidget *>(refusal.field);
    if (!box)
        return;
    box->setFocus();
    if (auto *edit = qobject_cast<QLineEdit *>(box))
        edit->selectAll();
}

} // namespace orv::gui
