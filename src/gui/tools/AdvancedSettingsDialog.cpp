/*
 * Lets the user switch automatic log-on on or off and add this program to the tools of an IDE. The
 * constructor reads the user's row and the stored log-on entry, and works out whether that entry
 * may stay without the password being typed again. The check box opens and closes the password
 * field. Log-on settings are written only by OK, whereas Add takes effect at once, whichever
 * button closes the dialog later.
 */
#include "AdvancedSettingsDialog.h"

#include "Session.h"
#include "admin/RecordNavigator.h"
#include "app/AutoLogOn.h"
#include "app/UserSettings.h"
#include "common/DialogButtons.h"
#include "common/MessageBoxes.h"
#include "db/TableAccess.h"
#include "tools/IdeToolsEntry.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::gui {

// An override for the folder in which the IDE's options are looked up, shared by all instances;
// while it is empty, the user's home folder is used.
QString AdvancedSettingsDialog::lazarusHome;

AdvancedSettingsDialog::AdvancedSettingsDialog(Session &session, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmORVANESettingsAdv"));
    setWindowTitle(QStringLiteral("Program Settings - Advanced"));
    // A failed read and a missing row are treated alike: m_user keeps its default values and no
    // box appears.
    if (auto user = db::Table<db::UserRow>(session.db()).first(db::Where().eq(QStringLiteral("UserInits"), session.currentUser()));
        user && *user)
        m_user = **user;

    auto *logOn = new QGroupBox(QStringLiteral("Auto Log-On"), this);
    auto *logOnLayout = new QVBoxLayout(logOn);
    auto *note = new QLabel(QStringLiteral("This facility suits users who always work on the same machine in a secure environment: "
                                           "Orvane then always logs on as you, without asking. Anyone who can start Orvane on "
                                           "this account works under your name, so it is a security weakness."),
                            logOn);
    note->setObjectName(QStringLiteral("lblAUTOLOGON"));
    note->setWordWrap(true);
    m_enabled = new QCheckBox(QStringLiteral("Enabled"), logOn);
    m_enabled->setObjectName(QStringLiteral("chkENABLED"));
    m_password = new QLineEdit(logOn);
    m_password->setObjectName(QStringLiteral("dedPASSWORD"));
    // The field takes no more than 12 characters; of a pasted text of 14, the last two are cut
    // off.
    m_password->setMaxLength(12);
    m_password->setEchoMode(QLineEdit::Password);
    auto *passwordLabel = new QLabel(QStringLiteral("&Password:"), logOn);
    passwordLabel->setBuddy(m_password);
    logOnLayout->addWidget(note);
    logOnLayout->addWidget(m_enabled);
    logOnLayout->addWidget(passwordLabel);
    logOnLayout->addWidget(m_password);

    auto *ide = new QGroupBox(QStringLiteral("Integration"), this);
    auto *ideLayout = new QVBoxLayout(ide);
    m_integration = new QLabel(QStringLiteral("Adds Orvane to the Tools menu of the Lazarus IDE: it then starts Orvane on the file "
                                              "open in its editor."),
                               ide);
    m_integration->setObjectName(QStringLiteral("lblINTEGRATION"));
    m_integration->setWordWrap(true);
    // The text is greyed when the options file does not exist. The button stays enabled, and
    // btnADDClick then tells the user what was not found.
    m_integration->setEnabled(QFileInfo::exists(lazarusOptions()));
    auto *add = new QPushButton(QStringLiteral("Add"), ide);
    add->setObjectName(QStringLiteral("btnADD"));
    add->setToolTip(QStringLiteral("Add Orvane to the Lazarus Tools menu."));
    add->setAutoDefault(false);
    ideLayout->addWidget(m_integration);
    ideLayout->addWidget(add, 0, Qt::AlignLeft);

    const auto [buttons, ok, close] = okCloseButtons(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(logOn);
    layout->addWidget(ide);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &AdvancedSettingsDialog::btnOKClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &AdvancedSettingsDialog::btnADDClick);
    // The clicked signal comes from the user's action and not from setChecked, so the constructor
    // has to call the handler itself once the box has its starting state.
    connect(m_enabled, &QCheckBox::clicked, this, &AdvancedSettingsDialog::chkENABLEDClick);

    // The stored token cannot give the password back: the field stays empty, and an entry of
    // this user that still works is kept when nothing new is typed.
    const app::AutoLogOnEntry entry = app::readAutoLogOn(*app::openUserSettings());
    // Any entry with initials ticks the box, even one that belongs to another user.
    m_enabled->setChecked(!entry.inits.isEmpty());
    // Both conditions must hold: the initials agree, with "ab" equal to "AB", and the token still
    // matches the row just read. Otherwise the box may be ticked, but OK will not pass over an
    // empty password field.
    m_entryKept = entry.inits.compare(m_user.UserInits, Qt::CaseInsensitive) == 0 && app::autoLogOnTokenMatches(entry.token, m_user);
    chkENABLEDClick();
}

QString AdvancedSettingsDialog::lazarusOptions() const
{
    // The label, the Add command and its "not found" text all take the path from here, so they
    // speak of the same file.
    return tools::lazarusOptionsFile(lazarusHome.isEmpty() ? QDir::homePath() : lazarusHome);
}

void AdvancedSettingsDialog::chkENABLEDClick()
{
    // Ticking the box is not enough: the field also stays closed while Password1 is 0.
    const bool editable = m_enabled->isChecked() && m_user.Password1 != 0;
    setBoxEditable(m_password, editable);
    if (editable) {
        m_password->setFocus();
        m_password->selectAll();
    } else {
        // Text typed before the box was unticked is dropped and does not return when it is ticked
        // again.
        m_password->clear();
    }
}

void AdvancedSettingsDialog::btnADDClick()
{
    // There are three outcomes: an error with its own text, true when the entry was added, and
    // false when the IDE was not found.
    auto added = tools::addToLazarusTools(lazarusOptions(), QCoreApplication::applicationFilePath());
    if (!added)
        MessageBoxes::error(this, added.error().text);
    else if (*added)
        MessageBoxes::information(this, tools::ideToolsAddedText());
    else
        MessageBoxes::information(this, tools::ideNotFoundText(lazarusOptions()));
}

void AdvancedSettingsDialog::btnOKClick()
{
    const auto settings = app::openUserSettings();
    // Unticked removes the automatic log-on. Ticked with a kept entry and an empty field changes
    // nothing, so the stored token stays. In the other cases the typed text goes to
    // enableAutoLogOn: a kept entry with "abc" typed is replaced, and an empty field without a
    // kept entry is left to that call to judge.
    if (!m_enabled->isChecked()) {
        app::disableAutoLogOn(*settings);
    } else if (!(m_entryKept && m_password->text().isEmpty())) {
        if (auto enabled = app::enableAutoLogOn(*settings, m_user, m_password->text()); !enabled) {
            MessageBoxes::error(this, enabled.error().text);
            m_password->setFocus();
            m_password->selectAll();
            // Leaves without accept(), so the dialog stays open; the password is selected and the
            // next entry overwrites it.
            return;
        }
    }
    accept();
}

} // namespace orv::gui
