/*
 * Asks for the category and description of files or a folder to be added and returns them as a
 * flows::AddAnswer. ask and askFolder set the texts for their case, then go through run, which
 * shows the dialog modally and reads the fields once it closes. The four answer buttons close it
 * with their AddChoice as the result code, which run turns back into a choice. The fields are not
 * cleared between calls, so one dialog asked about several files carries category and description
 * on to the next.
 */
#include "AddFileDialog.h"

#include "app/UserSettings.h"
#include "common/ElidedLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::gui {

namespace {

// Holds "1" or "0" for whether the description was shown, not a size in pixels.
const QString kSizeKey = QStringLiteral("Window/AddFileSize");

} // namespace

AddFileDialog::AddFileDialog(const QStringList &categories, const QString &preselected, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmORVANEAddFile"));
    setWindowTitle(QStringLiteral("Add File(s) to Project "));

    m_fileName = new ElidedLabel(this);
    m_fileName->setObjectName(QStringLiteral("lblFILENAME"));
    m_categories = new QComboBox(this);
    m_categories->setObjectName(QStringLiteral("cmbCATS"));
    m_categories->addItems(categories);
    // An unknown preselection gives -1 from indexOf and so falls back to the first category. With
    // no categories at all the index stays -1, which selects nothing.
    m_categories->setCurrentIndex(categories.isEmpty() ? -1 : std::max(0, int(categories.indexOf(preselected))));
    auto *catLabel = new QLabel(QStringLiteral("&Category:"), this);
    catLabel->setBuddy(m_categories);
    m_recursive = new QCheckBox(QStringLiteral("Add the files of its sub&folders too"), this);
    m_recursive->setObjectName(QStringLiteral("Recursive"));
    // Only askFolder shows this box; recursive() relies on it being hidden in the other case.
    m_recursive->setVisible(false);

    auto *desc = new QPushButton(QStringLiteral("Description ..."), this);
    desc->setObjectName(QStringLiteral("btnDESC"));
    // Buttons in a dialog are auto-default unless told otherwise, and one with the focus would
    // take the Enter key. Turning that off here and on the buttons below keeps Enter for Okay.
    desc->setAutoDefault(false);
    auto *ok = new QPushButton(QStringLiteral("&Okay"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    m_okAll = new QPushButton(QStringLiteral("Okay &to All"), this);
    m_okAll->setObjectName(QStringLiteral("btnOKALL"));
    m_okAll->setAutoDefault(false);
    m_skip = new QPushButton(QStringLiteral("&Skip"), this);
    m_skip->setObjectName(QStringLiteral("btnSKIP"));
    m_skip->setAutoDefault(false);
    m_abort = new QPushButton(QStringLiteral("&Abort All"), this);
    m_abort->setObjectName(QStringLiteral("btnABORT"));
    m_abort->setAutoDefault(false);

    m_descriptionGroup = new QGroupBox(QStringLiteral("File description"), this);
    m_descriptionGroup->setObjectName(QStringLiteral("grpDESC"));
    m_details = new QPlainTextEdit(m_descriptionGroup);
    m_details->setObjectName(QStringLiteral("memDETAILS"));
    auto *groupLayout = new QVBoxLayout(m_descriptionGroup);
    groupLayout->addWidget(m_details);

    auto *grid = new QGridLayout;
    m_nameLabel = new QLabel(QStringLiteral("Filename:"), this);
    grid->addWidget(m_nameLabel, 0, 0);
    grid->addWidget(m_fileName, 0, 1);
    grid->addWidget(catLabel, 1, 0);
    grid->addWidget(m_categories, 1, 1);
    grid->addWidget(m_recursive, 2, 1);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(desc);
    buttons->addStretch(1);
    for (QPushButton *b : {ok, m_okAll, m_skip, m_abort})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addWidget(m_descriptionGroup, 1);

    connect(desc, &QPushButton::clicked, this, [this] { showDescription(!m_shown); });
    connect(ok, &QPushButton::clicked, this, [this] { done(int(flows::AddChoice::Okay)); });
    connect(m_okAll, &QPushButton::clicked, this, [this] { done(int(flows::AddChoice::OkayToAll)); });
    connect(m_skip, &QPushButton::clicked, this, [this] { done(int(flows::AddChoice::Skip)); });
    connect(m_abort, &QPushButton::clicked, this, [this] { done(int(flows::AddChoice::Abort)); });

    const auto settings = app::openUserSettings();
    // The width has to be set before showDescription, which fixes the dialog at whatever width it
    // has then. The size hint is taken with the description group still in the layout.
    resize(qMax(460, sizeHint().width()), kHeightWithDescription);
    // A setting never saved reads as an empty string, so the description starts hidden.
    showDescription(settings->value(kSizeKey).toString() == QLatin1String("1"));
}

AddFileDialog::~AddFileDialog()
{
    // Saved when the dialog is destroyed rather than at each answer, so what counts is the state
    // after the last question, whichever button ended it.
    const auto settings = app::openUserSettings();
    settings->setValue(kSizeKey, m_shown ? QStringLiteral("1") : QStringLiteral("0"));
}

bool AddFileDialog::descriptionShown() const
{
    return m_shown;
}

void AddFileDialog::showDescription(bool shown)
{
    // Kept as a flag of its own because isVisible() on the group is also false whenever the dialog
    // itself is closed, as it may be when the destructor saves the state.
    m_shown = shown;
    m_descriptionGroup->setVisible(shown);
    // Both states have a fixed height, so the user cannot resize the dialog and a toggle changes
    // only the height.
    setFixedSize(width(), shown ? kHeightWithDescription : kHeightWithoutDescription);
}

flows::AddAnswer AddFileDialog::ask(const QString &fileName, bool single, int position, int count)
{
    // Position 2 of a count of 5 gives "file 2 of 5" in the title. The title is set on each call
    // because askFolder may have changed it.
    setWindowTitle(count > 1 ? QStringLiteral("Add File(s) to Project - file %1 of %2").arg(position).arg(count)
                             : QStringLiteral("Add File(s) to Project "));
    m_nameLabel->setText(QStringLiteral("Filename:"));
    m_fileName->setFullText(fileName);
    m_recursive->setVisible(false);
    return run(single);
}

flows::AddAnswer AddFileDialog::askFolder(const QString &folder)
{
    setWindowTitle(QStringLiteral("Add Folder to Project"));
    m_nameLabel->setText(QStringLiteral("Folder:"));
    m_fileName->setFullText(folder.isEmpty() ? QStringLiteral("(the private directory)") : folder + QLatin1Char('/'));
    m_recursive->setVisible(true);
    // A folder is a single question, so Okay to All and Skip are disabled.
    return run(true);
}

bool AddFileDialog::recursive() const
{
    // This is asked after the dialog has closed, when isVisible() would be false for every child.
    // isHidden() tells only whether the box itself was hidden, so a tick left from askFolder does
    // not count after a later ask.
    return !m_recursive->isHidden() && m_recursive->isChecked();
}

flows::AddAnswer AddFileDialog::run(bool single)
{
    // Set both ways on each run, since the same dialog may be asked first about one file and then
    // about several.
    m_okAll->setEnabled(!single);
    m_skip->setEnabled(!single);
    m_abort->setText(single ? QStringLiteral("&Abort") : QStringLiteral("&Abort All"));
    const int result = exec();
    flows::AddAnswer answer;
    switch (result) {
    case int(flows::AddChoice::Okay):
    case int(flows::AddChoice::OkayToAll):
    case int(flows::AddChoice::Abort):
        answer.choice = flows::AddChoice(result);
        break;
    default: // Skip, or closed another way: nothing is added
        answer.choice = flows::AddChoice::Skip;
        break;
    }
    // Filled in whatever the choice was, so the caller must look at the choice before using them.
    // Without categories the category is empty.
    answer.category = m_categories->currentText();
    answer.description = m_details->toPlainText();
    return answer;
}

} // namespace orv::gui
