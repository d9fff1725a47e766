/*
 * Runs the program's start-up against a temporary data directory and checks how it ends: in a
 * running main window, or in a refusal with a known box. Tests that expect a modal dialog hand
 * whenModal a function before they call start(), because start() does not return while the dialog
 * is open. The function works the dialog through its child widgets, found by object name.
 * Afterwards the test reads the outcome, the box texts gathered by BoxScript and the user rows in
 * the database. Two tests leave Startup out and use LogonDialog directly on a session.
 */
#include "GuiTest.h"

#include "admin/Logon.h"
#include "app/AutoLogOn.h"
#include "app/SessionLife.h"
#include "app/Startup.h"
#include "app/LogonDialog.h"
#include "app/MainWindow.h"
#include "app/UserSettings.h"
#include "db/EngineConfig.h"
#include "db/DataLocationDialog.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// Start-up: the alias dialog on a machine without alias, the logon dialog and the automatic logon.
class StartupTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test function and each data row, so the tray counts as
    // available whatever desktop the tests run on.
    void init() { MainWindow::setTrayAvailableForTesting(true); }
    // Runs after a failed test too, so the forced answer does not outlive the test that needed it.
    void cleanup() { MainWindow::setTrayAvailableForTesting(std::nullopt); }

    // Starts on a directory with no alias and no tables, and follows one run from the alias dialog
    // through the logon to closing the main window.
    void emptyDirectoryGetsTablesThenLogon()
    {
        // Locals are destroyed in reverse order, so the Startup made further down goes before the
        // box script and the environment it works in.
        GuiEnvironment env;
        BoxScript boxes;
        const QString entry = env.dataDir() + QStringLiteral("/ "); // a trailing separator and a blank are dropped
        bool logonSeen = false;
        // Called while start() is still on the stack, so what it captures by reference must be
        // declared before that call and still be alive during it.
        whenModal<DataLocationDialog>([&](DataLocationDialog *dialog) {
            child<QLineEdit>(dialog, "dedALIAS")->setText(entry);
            child<QPushButton>(dialog, "btnOK")->click();
        });
        whenModal<LogonDialog>([&](LogonDialog *dialog) {
            logonSeen = true;
            auto *users = child<QComboBox>(dialog, "cmbUSERS");
            QCOMPARE(users->count(), 1); // the support account is never listed
            QCOMPARE(users->currentText(), QStringLiteral("ADM"));
            QCOMPARE(child<QLineEdit>(dialog, "dedUSERNAME")->text(), QStringLiteral("Administrator"));
            // A locked password box means that OK can be pressed with nothing typed.
            QVERIFY(child<QLineEdit>(dialog, "dedPW")->isReadOnly());
            child<QPushButton>(dialog, "btnOK")->click();
        });
        Startup startup;
        QCOMPARE(startup.start({}), Startup::Outcome::Running);
        // Checks inside the function count for nothing if the dialog never opened; this flag shows
        // that it did.
        QVERIFY(logonSeen);
        // The stored location is the cleaned one: "<dir>/ " was typed and "<dir>" is registered.
        QCOMPARE(db::EngineConfig::aliasLocation(), env.dataDir());
        QVERIFY(
            boxes.has(Kind::Information,
                      QStringLiteral("Successfully setup Orvane alias and\nbuilt default datafiles.\n\nConnected to database engine.")));
        // The support account has a row although the logon list above held one entry, so it is
        // left out of the list and not out of the table.
        QVERIFY(env.user(QStringLiteral("KOPA")));
        QVERIFY(env.user(QStringLiteral("ADM"))->LoggedOn);

        MainWindow *main = startup.mainWindow();
        // Keeps processing events until the title matches or the time runs out, so the title need
        // not be set when start() returns.
        QTRY_COMPARE(main->windowTitle(), QStringLiteral("Orvane 2.05"));
        QVERIFY(main->isVisible());
        // A database built a moment ago has no active project for ADM, which start-up reports as a
        // warning and not as a reason to stop.
        QVERIFY(boxes.has(Kind::Warning, app::noActiveProjectText(QStringLiteral("ADM"))));
        QVERIFY(env.eventTexts().contains(QStringLiteral("User logged on system.")));
        QVERIFY(main->reqTimer()->isActive());
        // Closing through the menu action also logs the user off. The flag is read straight after,
        // without waiting, so it must be cleared before trigger() returns.
        main->action(QStringLiteral("Close1"))->trigger();
        QVERIFY(!env.user(QStringLiteral("ADM"))->LoggedOn);
    }

    // Makes two wrong entries and then gives up, which must leave three boxes in that order and no
    // alias behind.
    void aliasDialogRefusals()
    {
        GuiEnvironment env;
        BoxScript boxes;
        // A path below an ordinary file can be neither read nor created as a directory, which
        // makes it a dependable wrong entry. The file must be open first, as it has no name until
        // then.
        QTemporaryFile notADir;
        QVERIFY(notADir.open());
        const QString invalid = notADir.fileName() + QStringLiteral("/sub");
        whenModal<DataLocationDialog>([&](DataLocationDialog *dialog) {
            auto *alias = child<QLineEdit>(dialog, "dedALIAS");
            auto *ok = child<QPushButton>(dialog, "btnOK");
            ok->click(); // empty
            alias->setText(invalid);
            ok->click(); // not a directory
            // A refusal keeps the dialog open and puts the focus back on the box to correct.
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->focusWidget(), alias);
            child<QPushButton>(dialog, "btnCLOSE")->click();
        });
        Startup startup;
        QCOMPARE(startup.start({}), Startup::Outcome::Ended);
        const QStringList texts = boxes.texts();
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts.at(0),
                 QStringLiteral("You have not specified an alias directory.\n\nThis should point to the shared directory\n"
                                "where the datafiles are stored."));
        // The part after ">> " is the system's own error text and differs between platforms, so
        // just the beginning is compared.
        QVERIFY(texts.at(1).startsWith(QStringLiteral("The alias directory specified is invalid.\n\nThe system returned this error while\n"
                                                      "trying to read/write to it:\n\n>> ")));
        QCOMPARE(texts.at(2),
                 QStringLiteral("You have aborted specifying the database alias,\nyou will not be able to run Orvane until this\n"
                                "is configured correctly."));
        QVERIFY(!db::EngineConfig::hasAlias());
    }

    // The fatal box names the reason under its fixed text.
    void unusableAliasIsFatal_data()
    {
        // Whether the data directory is deleted after the alias has been registered.
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("reason"); // <dir> stands for the data directory
        QTest::newRow("no database") << false << "There is no Orvane database in '<dir>'.";
        QTest::newRow("directory missing") << true << "The data directory '<dir>' does not exist.";
    }

    // Registers the alias directly, so start() finds one and goes on to open it instead of asking.
    // The environment gets no tables here, so the directory is either empty of a database or gone.
    void unusableAliasIsFatal()
    {
        QFETCH(bool, missing);
        QFETCH(QString, reason);
        GuiEnvironment env;
        QVERIFY(db::EngineConfig::registerAlias(env.dataDir()));
        if (missing)
            QVERIFY(QDir(env.dataDir()).removeRecursively());
        BoxScript boxes;
        Startup startup;
        QCOMPARE(startup.start({}), Startup::Outcome::Ended);
        const QStringList texts = boxes.texts(Kind::Error);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(Startup::compulsoryFileText() + QStringLiteral("\n\n")), qPrintable(texts.first()));
        // The placeholder is filled in at run time, since the directory differs from run to run.
        // The box shows the path with the platform's separators, so the expected text must use
        // them too.
        QVERIFY2(texts.first().contains(reason.replace(QStringLiteral("<dir>"), QDir::toNativeSeparators(env.dataDir()))),
                 qPrintable(texts.first()));
    }

    void logonRefusals_data()
    {
        // Each row names the account to choose, the password to type, the answer to a question,
        // the single box expected and the control that must have the focus afterwards.
        QTest::addColumn<QString>("inits");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("focus");
        QTest::newRow("wrong password") << "PW"
                                        << "nope" << false << admin::invalidPasswordText() << "dedPW";
        // An empty last column means that the focus is not checked for this row.
        QTest::newRow("disabled") << "OFF"
                                  << "" << false << admin::accountDisabledText() << "";
        QTest::newRow("flagged, answered No") << "ON"
                                              << "" << false << admin::alreadyLoggedOnText(QStringLiteral("ON")) << "cmbUSERS";
        QTest::newRow("gone meanwhile") << "GONE"
                                        << "" << false << admin::unknownUserText() << "cmbUSERS";
    }

    void logonRefusals()
    {
        // Prepares one account for each kind of refusal, then tries the account of the current row
        // in a dialog that must stay open.
        QFETCH(QString, inits);
        QFETCH(QString, typed);
        QFETCH(bool, answerYes);
        QFETCH(QString, box);
        QFETCH(QString, focus);
        GuiEnvironment env;
        env.setUpDatabase();
        env.addUser(QStringLiteral("PW"), QStringLiteral("secret"));
        // The third argument makes the account disabled when false; the fourth, given for ON,
        // marks it as already logged on.
        env.addUser(QStringLiteral("OFF"), QString(), false);
        env.addUser(QStringLiteral("ON"), QString(), true, true);
        env.addUser(QStringLiteral("GONE"), QString());
        auto session = env.openSession();
        BoxScript boxes;
        LogonDialog dialog(*session);
        // Shown without exec(), so the test keeps control and needs no whenModal function.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *users = child<QComboBox>(&dialog, "cmbUSERS");
        auto *password = child<QLineEdit>(&dialog, "dedPW");
        QCOMPARE(users->findText(QStringLiteral("KOPA")), -1);
        // Setting the text from code does not emit activated(), which Qt keeps for a choice by the
        // user, so the signal is sent by hand to make the dialog react.
        users->setCurrentText(inits);
        emit users->activated(users->currentIndex());
        // PW is the one account of the four with a password; for the others the box stays locked.
        QCOMPARE(password->isReadOnly(), inits != QLatin1String("PW"));
        // The row is deleted after the dialog has listed it. Choosing it again brings its own box
        // and empties the name, and that box is cleared so that the list compared below holds just
        // the one from OK.
        if (inits == QLatin1String("GONE")) {
            QVERIFY(db::Table<db::UserRow>(session->db()).remove(db::Where().eq(QStringLiteral("UserInits"), inits)));
            emit users->activated(users->currentIndex());
            QCOMPARE(boxes.texts(), QStringList {app::initialsGoneText()});
            QVERIFY(child<QLineEdit>(&dialog, "dedUSERNAME")->text().isEmpty());
            boxes.clear();
        }
        password->setText(typed);
        // The answer must be ready before the click, because the question opens and is answered
        // inside click().
        boxes.answer(answerYes ? QMessageBox::Yes : QMessageBox::No);
        // Takes the focus off the controls, so that the check below sees where the refusal put it.
        dialog.setFocus();
        child<QPushButton>(&dialog, "btnOK")->click();
        QCOMPARE(boxes.texts(), QStringList {box});
        QVERIFY(dialog.isVisible());
        if (!focus.isEmpty())
            QCOMPARE(dialog.focusWidget()->objectName(), focus);
        // GONE has no row left, so there is nothing to compare. For the others a refused logon
        // must not change the flag: PW and OFF stay clear, ON stays set.
        if (auto u = env.user(inits))
            QCOMPARE(u->LoggedOn, inits == QLatin1String("ON"));
    }

    // The dialog offers the user who last logged on from this account, else the first by initials.
    void theLastUserIsOfferedFirst()
    {
        GuiEnvironment env;
        env.setUpDatabase();
        env.addUser(QStringLiteral("AB"), QString());
        env.addUser(QStringLiteral("CD"), QString());
        auto session = env.openSession();
        BoxScript boxes;
        // Opens a new dialog and returns the user it had selected at first; given a name, it also
        // logs that user on. A refused logon returns a text that no user has, so the comparison
        // outside fails visibly.
        const auto offered = [&](const QString &choose) {
            LogonDialog dialog(*session);
            dialog.show();
            auto *users = child<QComboBox>(&dialog, "cmbUSERS");
            const QString first = users->currentText();
            if (!choose.isEmpty()) {
                users->setCurrentText(choose);
                emit users->activated(users->currentIndex());
                child<QPushButton>(&dialog, "btnOK")->click();
                if (dialog.result() != QDialog::Accepted)
                    return QStringLiteral("<refused>");
            }
            return first;
        };
        // AB sorts before ADM and CD, so it is offered while nobody has logged on; this same call
        // then logs on CD.
        QCOMPARE(offered(QStringLiteral("CD")), QStringLiteral("AB"));
        QVERIFY(boxes.texts().isEmpty());
        // Nothing here logs CD off, so the flag is put back by hand and the next offer rests on
        // who logged on last, not on who is marked as on.
        env.setUserField(QStringLiteral("CD"), QStringLiteral("LoggedOn"), false);
        QCOMPARE(offered({}), QStringLiteral("CD"));
    }

    void automaticLogon_data()
    {
        QTest::addColumn<bool>("passwordChanged");
        QTest::newRow("valid token") << false;
        QTest::newRow("password changed since") << true;
    }

    // Stores a token for JOE and starts the program. A token that still fits goes straight to the
    // main window; one older than the last password change falls back to the logon dialog.
    void automaticLogon()
    {
        QFETCH(bool, passwordChanged);
        GuiEnvironment env;
        env.setUpDatabase();
        env.addUser(QStringLiteral("JOE"), QStringLiteral("joespassword"));
        {
            // The inner scope ends the use of these settings before start-up reads them itself.
            const auto settings = app::openUserSettings();
            QVERIFY(app::enableAutoLogOn(*settings, *env.user(QStringLiteral("JOE")), QStringLiteral("joespassword")));
        }
        // Changing a stored password field after the token was made leaves the token out of date,
        // as a password change would.
        if (passwordChanged)
            env.setUserField(QStringLiteral("JOE"), QStringLiteral("Password2"), 12345);
        BoxScript boxes;
        bool dialogShown = false;
        // The dialog is due just in the row with the changed password; closing it there makes
        // start() return Ended.
        whenModal<LogonDialog>(
            [&](LogonDialog *dialog) {
                dialogShown = true;
                child<QPushButton>(dialog, "btnCLOSE")->click();
            },
            10000, passwordChanged);
        Startup startup;
        const auto outcome = startup.start({});
        QCOMPARE(dialogShown, passwordChanged);
        QCOMPARE(outcome, passwordChanged ? Startup::Outcome::Ended : Startup::Outcome::Running);
        QCOMPARE(env.user(QStringLiteral("JOE"))->LoggedOn, !passwordChanged);
        if (!passwordChanged) {
            QCOMPARE(startup.session()->currentUser(), QStringLiteral("JOE"));
            // Ending the main window from code must clear the logged-on flag, as the menu action
            // does.
            startup.mainWindow()->terminate();
            QVERIFY(!env.user(QStringLiteral("JOE"))->LoggedOn);
        }
        // Neither way shows a box: the outdated token is dropped without a message, and so is the
        // closed logon.
        QVERIFY(boxes.texts().isEmpty());
    }
};

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// at the end, after the class.
ORVANE_GUI_TEST_MAIN(StartupTest)
#include "StartupTest.moc"
