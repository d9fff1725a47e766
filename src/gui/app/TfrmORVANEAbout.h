#pragma once

#include <QDialog>

namespace orv::gui {

// The About box: version and the facts of this machine.
class TfrmORVANEAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmORVANEAbout(QWidget *parent = nullptr);
};

} // namespace orv::gui
