/*
 * Drives the settings dialog and its advanced page, and checks what reaches the user's row, the
 * event list, the user settings file and the Lazarus configuration. Most tests open a session,
 * build a dialog on it, click controls by name and then read the stored data back. The colour
 * chooser and the Lazarus home directory are static members that the tests replace, so cleanup
 * puts them back for the next test. The last test goes through the main window instead, to see
 * that new colours reach a list already on show.
 */
#include "GuiTest.h"

#include "../flows/ViewsFixture.h"

#include "app/AutoLogOn.h"
#include "app/UserSettings.h"
#include "tools/IdeToolsEntry.h"
#include "tools/ProgramSettings.h"
#include "tools/SettingsDialog.h"
#include "tools/AdvancedSettingsDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// The settings dialog and its advanced page, driven by their control names.
class SettingsWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiEnvironment> m_env;

    std::unique_ptr<Session> session(const QString &inits = QStringLiteral("ADM"))
    {
        auto s = m_env->openSession();
        if (s && !s->begin(inits))
            return nullptr;
        s->setTablesOpen(true);
        return s;
    }
    // A missing button fails the test but returns from this helper only; the caller goes on with
    // its next line.
    static void click(QWidget *dialog, const char *name)
    {
        auto *button = child<QPushButton>(dialog, name);
        QVERIFY(button);
        button->click();
    }
    // Asks for the row at every call, so a check after Okay sees what was stored and not an
    // earlier copy.
    db::UserRow adm() { return *m_env->user(QStringLiteral("ADM")); }
    QStringList colourFields()
    {
        const db::UserRow row = adm();
        return {row.Colour1, row.Colour2, row.Colour3, row.Colour4};
    }

private slots:
    void init()
    {
        m_env = std::make_unique<GuiEnvironment>();
        m_env->setUpDatabase();
    }
    void cleanup()
    {
        // Static members outlive the test, so a colour chooser left in place would answer for the
        // next one.
        SettingsDialog::chooseColour = [](const QColor &initial, QWidget *parent) { return QColorDialog::getColor(initial, parent); };
        AdvancedSettingsDialog::lazarusHome.clear();
        m_env.reset();
    }

    void okayStoresWhatTheDialogShows()
    {
        QTemporaryDir files;
        const QString dest = QDir(files.path()).filePath(QStringLiteral("Back Ups"));
        // The directory has a space in its name, which must survive the trimming tested below.
        QVERIFY(QDir().mkpath(dest));
        auto s = session();
        QVERIFY(s);
        BoxScript boxes;
        SettingsDialog dialog(*s);
        QVERIFY(dialog.ready());
        QCOMPARE(dialog.colour(0), QColor(0, 128, 0)); // a new account's "008000", blue first
        QCOMPARE(child<QComboBox>(&dialog, "cmbCOMPRESSION")->currentText(), QStringLiteral("Highest"));
        // Stands in for the modal colour dialog, which would otherwise wait for a user. It has to
        // be in place before the panel is clicked.
        SettingsDialog::chooseColour = [](const QColor &, QWidget *) { return QColor(255, 0, 0); };
        click(&dialog, "pnlCOLOUR3"); // the panel opens the colour dialog
        QCOMPARE(dialog.colour(2), QColor(255, 0, 0));
        child<QCheckBox>(&dialog, "chkAUTOJUMP")->click();
        child<QCheckBox>(&dialog, "chkREADONLY")->click();
        auto *field = child<QLineEdit>(&dialog, "dedDEST");
        // Two leading spaces and a trailing slash, both of which leaving the field must remove.
        field->setText(QStringLiteral("  ") + dest + QStringLiteral("/"));
        // Setting the text from code does not emit this signal, so the test emits it as leaving
        // the field would.
        emit field->editingFinished(); // the leave rule
        QCOMPARE(field->text(), dest);
        child<QComboBox>(&dialog, "cmbCOMPRESSION")->setCurrentIndex(0);
        click(&dialog, "btnOK");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(boxes.texts().isEmpty());
        const db::UserRow row = adm();
        // Blue comes first in the stored text, so red, (255, 0, 0), becomes 00 00 FF.
        QCOMPARE(row.Colour3, QStringLiteral("0000FF"));
        // A colour that was not touched is written back as it was.
        QCOMPARE(row.Colour1, QStringLiteral("008000"));
        // The clicks toggle: the first box went on and the second went off, while AutoRefresh was
        // left alone and stays on.
        QVERIFY(row.AutoJump);
        QVERIFY(!row.MakeReadOnly);
        QVERIFY(row.AutoRefresh);
        QCOMPARE(row.BackupDest, dest);
        QCOMPARE(row.BackupComp, 0);
        // Saving everything makes a single event, however many fields changed.
        QCOMPARE(m_env->eventTexts(), QStringList {QStringLiteral("Modified settings.")});
        QVERIFY(QDir(dest).isEmpty()); // the write test leaves nothing behind
    }

    void closeAfterChoosingAColourChangesNothing()
    {
        const QStringList before = colourFields();
        auto s = session();
        QVERIFY(s);
        BoxScript boxes;
        SettingsDialog dialog(*s);
        SettingsDialog::chooseColour = [](const QColor &, QWidget *) { return QColor(1, 2, 3); };
        // Buttons and panels are mixed, as either of them opens the chooser for its colour.
        for (const char *button : {"btnCOLOUR1", "pnlCOLOUR2", "btnCOLOUR3", "btnCOLOUR4"})
            click(&dialog, button);
        // The dialog has taken the colour, but holds it to itself until Okay; the row compared
        // below is still the old one.
        QCOMPARE(dialog.colour(3), QColor(1, 2, 3));
        click(&dialog, "btnCLOSE");
        QCOMPARE(colourFields(), before);
        QVERIFY(m_env->eventTexts().isEmpty());
        // A cancelled colour dialog leaves the panel as it was.
        SettingsDialog again(*s);
        // An invalid colour is what QColorDialog returns when the user cancels.
        SettingsDialog::chooseColour = [](const QColor &, QWidget *) { return QColor(); };
        click(&again, "btnCOLOUR1");
        QCOMPARE(again.colour(0), QColor(0, 128, 0));
    }

    void anInvalidDestinationKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("destination");
        // The operating system's own wording, which the error box is expected to quote.
        QTest::addColumn<QString>("systemText");
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("No such file or directory");
        QTest::newRow("a file") << QStringLiteral("file") << QStringLiteral("Not a directory");
    }

    void anInvalidDestinationKeepsTheDialogOpen()
    {
        QFETCH(QString, destination);
        QFETCH(QString, systemText);
        QTemporaryDir files;
        // Created for both rows of data; only the second one names it as the destination, the
        // first names a path that does not exist.
        QFile plain(QDir(files.path()).filePath(QStringLiteral("file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString dest = QDir(files.path()).filePath(destination);
        auto s = session();
        QVERIFY(s);
        BoxScript boxes;
        SettingsDialog dialog(*s);
        dialog.show();
        child<QLineEdit>(&dialog, "dedDEST")->setText(dest);
        click(&dialog, "btnOK");
        QCOMPARE(boxes.texts(Kind::Error), QStringList {tools::destinationInvalidText(systemText)});
        QVERIFY(dialog.isVisible());
        // The refused text is selected, so that typing replaces it at once.
        QVERIFY(child<QLineEdit>(&dialog, "dedDEST")->hasSelectedText());
        // Nothing is stored in part: neither the row nor the event list shows the refused attempt.
        QVERIFY(adm().BackupDest.isEmpty());
        QVERIFY(m_env->eventTexts().isEmpty());
        // Corrected, the same dialog posts.
        child<QLineEdit>(&dialog, "dedDEST")->setText(files.path());
        click(&dialog, "btnOK");
        QVERIFY(!dialog.isVisible());
        QCOMPARE(adm().BackupDest, files.path());
    }

    void automaticLogonKeepsATokenNotThePassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("without a password") << QString();
        QTest::newRow("with a password") << QStringLiteral("secret");
    }

    void automaticLogonKeepsATokenNotThePassword()
    {
        QFETCH(QString, password);
        m_env->addUser(QStringLiteral("BOB"), password);
        auto s = session(QStringLiteral("BOB"));
        QVERIFY(s);
        BoxScript boxes;
        {
            // Each dialog lives in its own block, so that the next one is built from the stored
            // settings and not from what this one held.
            AdvancedSettingsDialog dialog(*s);
            auto *field = child<QLineEdit>(&dialog, "dedPASSWORD");
            QVERIFY(!child<QCheckBox>(&dialog, "chkENABLED")->isChecked());
            QVERIFY(field->isReadOnly());
            child<QCheckBox>(&dialog, "chkENABLED")->click();
            QCOMPARE(field->isReadOnly(), password.isEmpty()); // only a password can be typed
            if (!password.isEmpty()) {
                // A wrong password brings one error box and leaves the dialog open, so the right
                // one can be typed into the same field.
                field->setText(QStringLiteral("wrong"));
                click(&dialog, "btnOK");
                QCOMPARE(boxes.texts(Kind::Error).size(), 1);
                QCOMPARE(dialog.result(), int(QDialog::Rejected)); // still open
                field->setText(password);
            }
            click(&dialog, "btnOK");
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        const auto store = app::openUserSettings();
        const app::AutoLogOnEntry entry = app::readAutoLogOn(*store);
        QCOMPARE(entry.inits, QStringLiteral("BOB"));
        // The token is checked against the user's row, which is how the entry proves itself
        // without holding the password.
        QVERIFY(app::autoLogOnTokenMatches(entry.token, *m_env->user(QStringLiteral("BOB"))));
        QVERIFY(!store->contains(QStringLiteral("AutoLogOn/UserPW")));
        // Skipped for the empty password, since any content contains an empty string and the check
        // would fail.
        if (!password.isEmpty()) {
            QFile file(app::userSettingsPath());
            // The raw file is searched, so the password would be found under whatever key it was
            // written.
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains(password.toUtf8()));
        }

        // Opened again it shows the facility on; Okay without a new password keeps the entry.
        {
            AdvancedSettingsDialog dialog(*s);
            QVERIFY(child<QCheckBox>(&dialog, "chkENABLED")->isChecked());
            QVERIFY(child<QLineEdit>(&dialog, "dedPASSWORD")->text().isEmpty());
            click(&dialog, "btnOK");
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // The settings are opened again, so the token comes from the store; it must be the very
        // one written the first time.
        QCOMPARE(app::readAutoLogOn(*app::openUserSettings()).token, entry.token);
        {
            AdvancedSettingsDialog dialog(*s);
            // The box was on, so this click turns the facility off, and Okay then removes the
            // entry.
            child<QCheckBox>(&dialog, "chkENABLED")->click();
            click(&dialog, "btnOK");
        }
        QVERIFY(app::readAutoLogOn(*app::openUserSettings()).inits.isEmpty());
    }

    void addPutsTheProgramIntoLazarusWhenItsConfigurationExists()
    {
        QTemporaryDir home;
        // Set before the dialog is built, as the label's state is checked straight after
        // construction. A temporary directory keeps the test away from the user's real
        // configuration.
        AdvancedSettingsDialog::lazarusHome = home.path();
        auto s = session();
        QVERIFY(s);
        BoxScript boxes;
        {
            AdvancedSettingsDialog dialog(*s);
            QVERIFY(!child<QLabel>(&dialog, "lblINTEGRATION")->isEnabled());
            click(&dialog, "btnADD");
            // nothing written; the box says why
            QCOMPARE(boxes.texts(Kind::Information), QStringList {tools::ideNotFoundText(tools::lazarusOptionsFile(home.path()))});
            // Emptied so that the later comparison sees only the box of the second attempt.
            boxes.clear();
            QVERIFY(!QDir(home.path()).exists(QStringLiteral(".lazarus")));
        }
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".lazarus")));
        QFile options(tools::lazarusOptionsFile(home.path()));
        QVERIFY(options.open(QIODevice::WriteOnly));
        // A minimal configuration with an empty options element, to which the tool has to be
        // added.
        options.write("<?xml version=\"1.0\"?>\n<CONFIG><EnvironmentOptions/></CONFIG>\n");
        // Closed so that the dialog finds the complete text, and so that the same object can be
        // opened for reading afterwards.
        options.close();
        // A new dialog, built now that the configuration exists; its label is enabled where the
        // first one's was not.
        AdvancedSettingsDialog dialog(*s);
        QVERIFY(child<QLabel>(&dialog, "lblINTEGRATION")->isEnabled());
        click(&dialog, "btnADD");
        QCOMPARE(boxes.texts(Kind::Information),
                 QStringList {QStringLiteral("Successfully added 'Orvane System'\nto the Lazarus Tools menu.")});
        QVERIFY(options.open(QIODevice::ReadOnly));
        const QByteArray written = options.readAll();
        // The ampersand of the menu text must be escaped in XML, so it is looked for as an entity.
        QVERIFY(written.contains("&amp;Orvane System"));
        // The entry must name the running program, which here is the test itself.
        QVERIFY(written.contains(QCoreApplication::applicationFilePath().toUtf8()));
    }

    void okayFromTheMenuRepaintsTheListsInTheNewColours()
    {
        m_env.reset(); // the fixture brings its own
        ViewsFixture f;
        f.addFiles({QStringLiteral("a.c")});
        MainWindow *main = f.start();
        QVERIFY(main);
        auto *list = child<FileListView>(main->views()->masterDir(), "lstMASTER");
        QVERIFY(list);
        // Draws the icon of the first row at 16 by 16 and reads the pixel at its middle. The icon
        // is fetched from the model at each call, so a call after the change sees the new colour.
        const auto centre = [list] {
            const QIcon icon = list->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
            return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
        };
        QCOMPARE(centre(), QColor(0, 128, 0)); // available
        SettingsDialog::chooseColour = [](const QColor &, QWidget *) { return QColor(200, 0, 0); };
        // Set up before the menu action, which does not return until the settings dialog is
        // closed.
        whenModal<SettingsDialog>([](SettingsDialog *d) {
            click(d, "btnCOLOUR1");
            click(d, "btnOK");
        });
        main->action(QStringLiteral("topSETTINGS"))->trigger();
        QCOMPARE(centre(), QColor(200, 0, 0));
        QVERIFY(main->reqTimer()->isActive()); // the poll runs again
    }
};

ORVANE_GUI_TEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
