#pragma once

#include <QDialog>

namespace orv::gui {

// The About box: version and the facts of this machine.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
};

} // namespace orv::gui
