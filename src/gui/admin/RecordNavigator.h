#pragma once

#include "admin/Refusal.h"

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace orv::gui {

// The tool bar of the maintenance windows: previous, next, new, delete, edit, accept, cancel.
class RecordNavigator : public QWidget
{
    Q_OBJECT
public:
    struct Hints
    {
        QString prior, next, add, del, edit, ok, cancel;
    };
    // editName is the objectName of the edit button (one window spells it differently).
    RecordNavigator(const Hints &hints, QWidget *parent, const QString &editName = QStringLiteral("btnEDIT"));

    // Browsing: accept and cancel off, the others as given.
    void browse(bool prior, bool next, bool add, bool del, bool edit);
    // Editing or adding: only accept and cancel.
    void editing();

    QToolButton *prior, *next, *add, *del, *edit, *ok, *cancel;
};

// Moves a record index one step (delta -1 or 1) when the step stays within count records.
bool stepRecord(int &index, qsizetype count, int delta);

// A text box of a maintenance window, named and limited to its field's width.
QLineEdit *fieldBox(QWidget *parent, const char *name, int maxLength);

// A box that is editable (info-tip colours) or read-only and grey.
void setBoxEditable(QLineEdit *box, bool editable);

// After a refused step: an unshown failure gets its error box; otherwise the named box of the
// window takes the focus with its text selected.
void showRefusal(QWidget *window, const admin::Refusal &refusal);

} // namespace orv::gui
