#pragma once

#include <QDialog>

class QLineEdit;

namespace orv::gui {

// Asks for the shared data location when no alias is registered, prepares a new database there
// and registers the alias.
class DataLocationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DataLocationDialog(QWidget *parent = nullptr);

    void reject() override;

private:
    void btnOKClick();
    void btnSELClick();
    void dedALIASExit();

    QLineEdit *m_alias;
};

} // namespace orv::gui
