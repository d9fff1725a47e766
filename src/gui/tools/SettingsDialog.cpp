/*
 * Edits the user's program settings while holding their record through m_edit. The constructor
 * builds the widgets, takes the record and fills the fields from it; Okay gathers the fields into
 * a new set of values and posts them, and the other ways out cancel the edit. An empty m_edit
 * means that nothing is held: either the record was never taken or the edit is already over.
 * Colours live in m_colours, with the panels only displaying them, while the other settings live
 * in their widgets.
 */
#include "SettingsDialog.h"

#include "AdvancedSettingsDialog.h"
#include "common/DialogButtons.h"
#include "common/MessageBoxes.h"
#include "db/DirectorySelectDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::gui {

// A replaceable function, so the choice of a colour can be made without opening a window. A
// replacement must keep the rule that an invalid colour changes nothing.
std::function<QColor(const QColor &, QWidget *)> SettingsDialog::chooseColour
    = [](const QColor &initial, QWidget *parent) { return QColorDialog::getColor(initial, parent); };

namespace {

QColor toColour(const flows::Rgb &c)
{
    return QColor(c.red, c.green, c.blue);
}

flows::Rgb toRgb(const QColor &c)
{
    return {c.red(), c.green(), c.blue()};
}

} // namespace

// Builds all widgets before taking the record, so a failure leaves a complete dialog whose ready()
// is false. The caller has to ask ready() before showing it.
SettingsDialog::SettingsDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_ui(this)
{
    setObjectName(QStringLiteral("TfrmORVANESettings"));
    setWindowTitle(QStringLiteral("Program Settings"));

    auto *colours = new QGroupBox(QStringLiteral("Colours"), this);
    auto *colourGrid = new QGridLayout(colours);
    // The order matters: the position in this list is also the index into m_panels, m_colours and
    // the stored colours. Object names count from one, so index 0 belongs to btnCOLOUR1 and
    // pnlCOLOUR1.
    const QStringList captions = {QStringLiteral("File &Available:"), QStringLiteral("File Chan&ged:"),
                                  QStringLiteral("File Checked-Out By &X:"), QStringLiteral("File C&hecked-Out By You:")};
    for (int i = 0; i < 4; ++i) {
        auto *button = new QPushButton(QStringLiteral("..."), colours);
        button->setObjectName(QStringLiteral("btnCOLOUR%1").arg(i + 1));
        // Without this, Enter pressed while the button has the focus would open the colour dialog
        // instead of pressing Okay.
        button->setAutoDefault(false);
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
        auto *panel = new QPushButton(colours);
        panel->setObjectName(QStringLiteral("pnlCOLOUR%1").arg(i + 1));
        panel->setFlat(true);
        // A flat button paints no background of its own unless this is set, and the colour would
        // not be seen.
        panel->setAutoFillBackground(true);
        panel->setAutoDefault(false);
        panel->setMinimumWidth(80);
        m_panels.at(size_t(i)) = panel;
        auto *label = new QLabel(captions.at(i), colours);
        label->setBuddy(button);
        colourGrid->addWidget(label, i, 0);
        colourGrid->addWidget(button, i, 1);
        colourGrid->addWidget(panel, i, 2);
        // The index is captured by value, since the loop variable is gone by the time of the
        // click.
        connect(button, &QPushButton::clicked, this, [this, i] { chooseColourOf(i); });
        connect(panel, &QPushButton::clicked, this, [this, i] { chooseColourOf(i); });
    }

    auto *switches = new QGroupBox(QStringLiteral("Preferences"), this);
    auto *switchLayout = new QVBoxLayout(switches);
    m_autoJump = new QCheckBox(QStringLiteral("&Start hidden in the system tray"), switches);
    m_autoJump->setObjectName(QStringLiteral("chkAUTOJUMP"));
    m_autoRefresh = new QCheckBox(QStringLiteral("Automatically &Refresh Files"), switches);
    m_autoRefresh->setObjectName(QStringLiteral("chkAUTOREFRESH"));
    m_readOnly = new QCheckBox(QStringLiteral("Make &Private Files ReadOnly"), switches);
    m_readOnly->setObjectName(QStringLiteral("chkREADONLY"));
    for (QCheckBox *box : {m_autoJump, m_autoRefresh, m_readOnly})
        switchLayout->addWidget(box);

    auto *backup = new QGroupBox(QStringLiteral("Backup"), this);
    auto *backupGrid = new QGridLayout(backup);
    m_dest = new QLineEdit(backup);
    m_dest->setObjectName(QStringLiteral("dedDEST"));
    m_dest->setMaxLength(255);
    m_dest->setMinimumWidth(m_dest->fontMetrics().averageCharWidth() * 40);
    auto *sel = new QPushButton(QStringLiteral("..."), backup);
    sel->setObjectName(QStringLiteral("btnSEL"));
    sel->setToolTip(QStringLiteral("Browse directories."));
    sel->setAutoDefault(false);
    m_compression = new QComboBox(backup);
    m_compression->setObjectName(QStringLiteral("cmbCOMPRESSION"));
    m_compression->addItems(tools::compressionNames());
    auto *destLabel = new QLabel(QStringLiteral("&Destination:"), backup);
    destLabel->setBuddy(m_dest);
    auto *compLabel = new QLabel(QStringLiteral("Co&mpression:"), backup);
    compLabel->setBuddy(m_compression);
    backupGrid->addWidget(destLabel, 0, 0);
    backupGrid->addWidget(m_dest, 0, 1);
    backupGrid->addWidget(sel, 0, 2);
    backupGrid->addWidget(compLabel, 1, 0);
    backupGrid->addWidget(m_compression, 1, 1);
    backupGrid->setColumnStretch(1, 1);

    const auto [buttons, ok, close] = okCloseButtons(this);
    close->setToolTip(QStringLiteral("Close. Ignore changes."));
    auto *advanced = buttons->addButton(QStringLiteral("&Advanced ..."), QDialogButtonBox::ActionRole);
    advanced->setObjectName(QStringLiteral("btnADVANCED"));
    advanced->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(colours);
    layout->addWidget(switches);
    layout->addWidget(backup);
    layout->addWidget(buttons);

    connect(ok, &QPushButton::clicked, this, &SettingsDialog::btnOKClick);
    connect(close, &QPushButton::clicked, this, &SettingsDialog::reject);
    connect(advanced, &QPushButton::clicked, this, &SettingsDialog::btnADVANCEDClick);
    connect(sel, &QPushButton::clicked, this, [this] { browseForDirectory(m_dest, this); });
    // A path typed by hand is tidied when Enter is pressed or the field loses the focus.
    connect(m_dest, &QLineEdit::editingFinished, this, [this] { normaliseDirectoryField(m_dest); });

    // From here the record is held until accept succeeds or cancel is called.
    auto edit = tools::SettingsEdit::begin(session, m_ui);
    if (!edit) {
        MessageBoxes::error(this, edit.error().text);
        return;
    }
    m_edit.emplace(std::move(*edit));
    const tools::ProgramSettings values = m_edit->values();
    for (int i = 0; i < 4; ++i) {
        m_colours.at(size_t(i)) = toColour(values.colours.at(size_t(i)));
        showColour(i);
    }
    // A setting without a compression shows as an empty box: index -1 selects no entry.
    m_compression->setCurrentIndex(values.compression ? *values.compression : -1);
    m_autoJump->setChecked(values.autoJump);
    m_autoRefresh->setChecked(values.autoRefresh);
    m_readOnly->setChecked(values.makeReadOnly);
    m_dest->setText(values.destination);
}

// Lets go of the record when the dialog is destroyed with neither Okay nor reject having ended the
// edit. Both of those empty m_edit, so nothing is cancelled twice.
SettingsDialog::~SettingsDialog()
{
    if (m_edit)
        m_edit->cancel();
}

// Copies the colour at index from m_colours to its panel. Call it after each change to m_colours,
// as the panel does not follow by itself.
void SettingsDialog::showColour(int index)
{
    QPushButton *panel = m_panels.at(size_t(index));
    QPalette palette = panel->palette();
    // Both roles are set, so the panel shows the colour whichever of them the style fills it with.
    palette.setColor(QPalette::Button, m_colours.at(size_t(index)));
    palette.setColor(QPalette::Window, m_colours.at(size_t(index)));
    panel->setPalette(palette);
}

// Changes only the colour kept in the dialog; the record sees it when Okay posts the values.
void SettingsDialog::chooseColourOf(int index)
{
    const QColor chosen = chooseColour(m_colours.at(size_t(index)), this);
    if (!chosen.isValid())
        return;
    m_colours.at(size_t(index)) = chosen;
    showColour(index);
}

void SettingsDialog::btnADVANCEDClick()
{
    AdvancedSettingsDialog advanced(m_session, this);
    advanced.exec();
}

// Posting has three outcomes: an error is reported, a false result sends the user back to the
// destination, and true closes the dialog. In the first two m_edit is kept, so the user can
// correct the fields and press Okay again.
void SettingsDialog::btnOKClick()
{
    if (!m_edit)
        return;
    tools::ProgramSettings values;
    for (size_t i = 0; i < 4; ++i)
        values.colours.at(i) = toRgb(m_colours.at(i));
    values.autoJump = m_autoJump->isChecked();
    values.autoRefresh = m_autoRefresh->isChecked();
    values.makeReadOnly = m_readOnly->isChecked();
    values.destination = m_dest->text();
    // With no entry selected the index is -1, which is not a compression, so nothing is assigned.
    // A stored 2 selects entry 2 above and comes back as 2.
    if (m_compression->currentIndex() >= 0)
        values.compression = m_compression->currentIndex();
    auto accepted = m_edit->accept(values, m_ui);
    if (!accepted) {
        MessageBoxes::error(this, accepted.error().text);
        return;
    }
    if (!*accepted) { // the destination failed its write test: the record stays held
        // The field gets the focus with its whole text selected, so typing replaces the refused
        // path.
        normaliseDirectoryField(m_dest);
        m_dest->setFocus();
        m_dest->selectAll();
        return;
    }
    // Emptied before closing, otherwise the destructor would cancel an edit that has already been
    // posted.
    m_edit.reset();
    accept();
}

// Escape and the window's close button end here as well as Close, so each of them releases the
// record.
void SettingsDialog::reject()
{
    if (m_edit) {
        m_edit->cancel();
        m_edit.reset();
    }
    QDialog::reject();
}

bool runSettingsDialog(Session &session, QWidget *parent)
{
    SettingsDialog dialog(session, parent);
    // The constructor has already reported the reason, so nothing more is shown. The caller gets
    // the same false as for a cancelled dialog.
    if (!dialog.ready())
        return false;
    return dialog.exec() == QDialog::Accepted;
}

} // namespace orv::gui
