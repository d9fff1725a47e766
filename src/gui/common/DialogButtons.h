#pragma once

#include <QString>

class QDialogButtonBox;
class QPushButton;
class QWidget;

namespace orv::gui {

// The button row of a dialog: "&Okay" (btnOK, the default button) and the closing button
// (btnCLOSE, never the default) with the caption given. More buttons may be added to the box.
struct OkCloseButtons
{
    QDialogButtonBox *box;
    QPushButton *ok;
    QPushButton *close;
};

OkCloseButtons okCloseButtons(QWidget *parent, const QString &closeCaption = QStringLiteral("&Close"));

} // namespace orv::gui
