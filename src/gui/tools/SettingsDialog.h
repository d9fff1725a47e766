#pragma once

#include "common/GuiInteraction.h"
#include "tools/ProgramSettings.h"

#include <QColor>
#include <QDialog>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace orv::gui {

// "Program Settings": the preferences kept in the user's own record. The record is held from
// the opening of the dialog until Okay posts it or Close drops the changes.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    SettingsDialog(Session &session, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // False when the record could not be taken; the dialog is then not to be shown.
    bool ready() const { return m_edit.has_value(); }
    QColor colour(int index) const { return m_colours.at(size_t(index)); }
    void reject() override;

    // The colour dialog; tests choose instead. An invalid colour means the dialog was cancelled.
    static std::function<QColor(const QColor &initial, QWidget *parent)> chooseColour;

private:
    void chooseColourOf(int index);
    void showColour(int index);
    void btnADVANCEDClick();
    void btnOKClick();

    Session &m_session;
    GuiInteraction m_ui;
    std::optional<tools::SettingsEdit> m_edit;
    std::array<QColor, 4> m_colours;
    std::array<QPushButton *, 4> m_panels {};
    QCheckBox *m_autoJump, *m_autoRefresh, *m_readOnly;
    QLineEdit *m_dest;
    QComboBox *m_compression;
};

// System/Settings: true when the settings were posted.
bool runSettingsDialog(Session &session, QWidget *parent);

} // namespace orv::gui
