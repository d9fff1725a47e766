/*
 * Works the administration dialogs as a user would and compares what they show with what reaches
 * the database. Each test sets up its own database, starts a session for a user and opens one
 * dialog on it. Buttons and boxes are found by object name, and message boxes are answered and
 * recorded by BoxScript, which has to exist before the first click that can raise one. A refused
 * entry must leave the dialog in editing, or open, with the focus on the box at fault; an accepted
 * one is read back from the tables.
 */
#include "GuiTest.h"

#include "db/PasswordDigest.h"
#include "admin/ActiveProjectDialog.h"
#include "admin/CategoryAllocateDialog.h"
#include "admin/CategoriesDialog.h"
#include "admin/ProjectsDialog.h"
#include "admin/UsersDialog.h"
#include "admin/Users.h"
#include "archive/Store.h"
#include "db/TableAccess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// The user, project, active-project and category windows, driven by their control names.
class AdminDialogsTest : public QObject
{
    Q_OBJECT

    static QString enabledButtons(QWidget *dialog)
    {
        // Lists the enabled buttons in the fixed order of the array, without their "btn" prefix,
        // so one string describes the whole bar: "NEXT EDIT", for instance. A button the dialog
        // does not have is skipped like a disabled one.
        QStringList on;
        for (const char *name : {"btnPRIOR", "btnNEXT", "btnADD", "btnDELETE", "btnEDIT", "btnOK", "btnCANCEL"})
            if (auto *b = dialog->findChild<QToolButton *>(QString::fromLatin1(name)); b && b->isEnabled())
                on << QString::fromLatin1(name).mid(3);
        return on.join(QLatin1Char(' '));
    }

    static void type(QLineEdit *box, const QString &text)
    {
        // setText() does not emit editingFinished(), which Qt sends on Return or when the focus
        // leaves. Sending it by hand runs whatever the dialog does at the end of an entry, such as
        // tidying a path.
        box->setText(text);
        emit box->editingFinished();
    }

    std::unique_ptr<Session> session(GuiEnvironment &env, const QString &inits)
    {
        // The tables are opened after begin() has accepted the initials; if it refuses them, the
        // result is null.
        auto s = env.openSession();
        if (s && !s->begin(inits))
            return nullptr;
        s->setTablesOpen(true);
        return s;
    }

private slots:
    void userButtonsFollowTheRights_data()
    {
        // The user who is logged on, the account on show and the buttons that must then be
        // enabled.
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("buttons");
        // The accounts stand in the order AB, ADM, so PRIOR is off on the first and NEXT on the
        // last; the support account does not appear. An administrator may add, and may delete
        // others but not himself. A user may edit his own account and nothing else.
        QTest::newRow("administrator on another account")
            << QStringLiteral("ADM") << QStringLiteral("AB") << QStringLiteral("NEXT ADD DELETE EDIT");
        QTest::newRow("administrator on his own") << QStringLiteral("ADM") << QStringLiteral("ADM") << QStringLiteral("PRIOR ADD EDIT");
        QTest::newRow("user on his own") << QStringLiteral("AB") << QStringLiteral("AB") << QStringLiteral("NEXT EDIT");
        QTest::newRow("user on another account") << QStringLiteral("AB") << QStringLiteral("ADM") << QStringLiteral("PRIOR");
    }

    void userButtonsFollowTheRights()
    {
        // Checks the buttons while browsing, then enters editing where the rights allow it and
        // checks which fields open up.
        QFETCH(QString, me);
        QFETCH(QString, shown);
        QFETCH(QString, buttons);
        GuiEnvironment env;
        env.setUpDatabase();
        env.addUser(QStringLiteral("AB"), QString());
        auto s = session(env, me);
        QVERIFY(s);
        BoxScript boxes;
        UsersDialog dialog(*s);
        // With two accounts listed, one step forward is enough to get from AB to ADM.
        if (dialog.shownInits() != shown)
            child<QToolButton>(&dialog, "btnNEXT")->click();
        QCOMPARE(dialog.shownInits(), shown);
        QCOMPARE(enabledButtons(&dialog), buttons);
        // While browsing, the fields are locked for the administrator too; editing has to be
        // started first.
        QVERIFY(!child<QCheckBox>(&dialog, "chkLOGGEDON")->isEnabled());
        QVERIFY(child<QLineEdit>(&dialog, "dedFULLNAME")->isReadOnly());
        QCOMPARE(child<QRadioButton>(&dialog, "rdb2")->text(), QStringLiteral("Use E-Mail"));

        // "Logged On" and "Enabled" open up only for the administrator editing someone else.
        if (child<QToolButton>(&dialog, "btnEDIT")->isEnabled()) {
            child<QToolButton>(&dialog, "btnEDIT")->click();
            QVERIFY(dialog.editing());
            QCOMPARE(enabledButtons(&dialog), QStringLiteral("OK CANCEL"));
            // True for ADM on AB, false for ADM on ADM and for AB on AB. The fourth row, AB on
            // ADM, does not come this far because EDIT is disabled there.
            const bool flags = me == QLatin1String("ADM") && shown != QLatin1String("ADM");
            QCOMPARE(child<QCheckBox>(&dialog, "chkLOGGEDON")->isEnabled(), flags);
            QCOMPARE(child<QCheckBox>(&dialog, "chkENABLED")->isEnabled(), flags);
            QVERIFY(!child<QLineEdit>(&dialog, "dedFULLNAME")->isReadOnly());
            // The initials identify the account, so they stay locked when it is edited; they can
            // be typed while a new one is added.
            QVERIFY(child<QLineEdit>(&dialog, "dedINITS")->isReadOnly());
            child<QToolButton>(&dialog, "btnCANCEL")->click();
            QVERIFY(!dialog.editing());
        }
        // Neither moving, editing nor cancelling may raise a box.
        QVERIFY(boxes.texts().isEmpty());
    }

    void userAcceptFocusesTheFailingBox()
    {
        // Tries to add an account with reserved initials, then corrects that one box and accepts
        // the same entry again.
        GuiEnvironment env;
        env.setUpDatabase();
        auto s = session(env, QStringLiteral("ADM"));
        BoxScript boxes;
        UsersDialog dialog(*s);
        dialog.show();
        child<QToolButton>(&dialog, "btnADD")->click();
        auto *inits = child<QLineEdit>(&dialog, "dedINITS");
        QVERIFY(!inits->isReadOnly());
        // Real key presses go through the box's input handling, which turns the small letters into
        // capitals.
        QTest::keyClicks(inits, QStringLiteral("kopa"));
        QCOMPARE(inits->text(), QStringLiteral("KOPA"));
        // The blanks around the name are there to be trimmed; the row read at the end holds
        // "Support Person".
        type(child<QLineEdit>(&dialog, "dedFULLNAME"), QStringLiteral("  Support Person  "));
        // Moves the focus elsewhere first, so that finding it on the initials shows that the
        // refusal moved it.
        child<QLineEdit>(&dialog, "dedTELEPHONE")->setFocus();
        child<QToolButton>(&dialog, "btnOK")->click();
        QCOMPARE(boxes.texts(Kind::Error), QStringList {admin::reservedInitsText()});
        QCOMPARE(dialog.focusWidget(), inits);
        QVERIFY(dialog.editing());

        // The other boxes keep their contents after the refusal, so changing the initials is
        // enough for the second try.
        inits->setText(QStringLiteral("XY"));
        child<QToolButton>(&dialog, "btnOK")->click();
        QVERIFY(!dialog.editing());
        QCOMPARE(dialog.shownInits(), QStringLiteral("XY"));
        QCOMPARE(env.user(QStringLiteral("XY"))->Fullname, QStringLiteral("Support Person"));
    }

    void oldPasswordUnlocksTheNewPasswordBoxes()
    {
        // Changes a password as its owner: the old one has to be entered correctly before the
        // boxes for the new one open, and both new entries must agree.
        GuiEnvironment env;
        env.setUpDatabase();
        env.addUser(QStringLiteral("AB"), QStringLiteral("annapw"));
        auto s = session(env, QStringLiteral("AB"));
        BoxScript boxes;
        UsersDialog dialog(*s);
        dialog.show();
        QCOMPARE(dialog.shownInits(), QStringLiteral("AB"));
        // The tick shows that the account has a password; without one there would be nothing to
        // unlock.
        QVERIFY(child<QCheckBox>(&dialog, "chkPW")->isChecked());
        child<QToolButton>(&dialog, "btnEDIT")->click();
        auto *old = child<QLineEdit>(&dialog, "dedOLD");
        auto *pw1 = child<QLineEdit>(&dialog, "dedPW1");
        auto *pw2 = child<QLineEdit>(&dialog, "dedPW2");
        auto *pw = child<QCheckBox>(&dialog, "chkPW");
        QVERIFY(!old->isReadOnly());
        QVERIFY(!pw->isEnabled());
        QVERIFY(pw1->isReadOnly());

        // A wrong old password changes nothing: the new boxes and the tick stay locked, and no box
        // is raised, as the later list of errors holds a single text.
        type(old, QStringLiteral("wrong"));
        QVERIFY(pw1->isReadOnly());
        QVERIFY(!pw->isEnabled());
        type(old, QStringLiteral("annapw"));
        QVERIFY(!pw1->isReadOnly());
        QVERIFY(pw->isEnabled());
        // Two different entries are refused on OK, not while typing, and the focus goes to the
        // first of them.
        pw1->setText(QStringLiteral("newpw1"));
        pw2->setText(QStringLiteral("newpw2"));
        child<QToolButton>(&dialog, "btnOK")->click();
        QCOMPARE(boxes.texts(Kind::Error), QStringList {admin::passwordsDifferText()});
        QCOMPARE(dialog.focusWidget(), pw1);
        // Correcting the second entry is enough, so the first and the old password are still in
        // their boxes after the refusal.
        pw2->setText(QStringLiteral("newpw1"));
        child<QToolButton>(&dialog, "btnOK")->click();
        QVERIFY(!dialog.editing());
        const auto stored = *env.user(QStringLiteral("AB"));
        // The row holds digests and not the text, so the new password is checked against both
        // stored fields.
        QVERIFY(db::checkPassword(QStringLiteral("newpw1"), stored.Password1, stored.Password2));
        // After accepting, the typed passwords must not be left standing in the boxes.
        QVERIFY(old->text().isEmpty() && pw1->text().isEmpty());
    }

    void projectsAddThroughTheChecks()
    {
        // Fills in a new project step by step and meets the directory checks on the way: a
        // directory that does not exist, the shared data directory, and finally a valid one.
        GuiEnvironment env;
        env.setUpDatabase();
        auto s = session(env, QStringLiteral("ADM"));
        BoxScript boxes; // questions take their default, Yes
        ProjectsDialog dialog(*s);
        dialog.show();
        // With no project in the table the dialog shows a note in place of the details and offers
        // just ADD.
        QVERIFY(child<QLabel>(&dialog, "lblNOTE")->isVisible());
        QVERIFY(!child<QWidget>(&dialog, "pnlDETAILS")->isVisible());
        QCOMPARE(enabledButtons(&dialog), QStringLiteral("ADD"));

        child<QToolButton>(&dialog, "btnADD")->click();
        QVERIFY(child<QWidget>(&dialog, "pnlDETAILS")->isVisible());
        QCOMPARE(child<QComboBox>(&dialog, "cmbEVENTS")->currentText(), QStringLiteral("Minimal"));
        auto *purge = child<QComboBox>(&dialog, "cmbPURGE");
        auto *after = child<QLineEdit>(&dialog, "dedAFTER");
        // The purge fields open one after the other: version control enables the choice, and
        // choosing its second entry unlocks the number and the period.
        QVERIFY(!purge->isEnabled());
        child<QCheckBox>(&dialog, "chkVCONTROL")->click();
        QVERIFY(purge->isEnabled());
        QVERIFY(after->isReadOnly());
        purge->setCurrentIndex(1);
        // Changing the index from code does not emit activated(), so the signal is sent by hand.
        emit purge->activated(1);
        QVERIFY(!after->isReadOnly());
        QVERIFY(child<QComboBox>(&dialog, "cmbPERIOD")->isEnabled());
        after->setText(QStringLiteral("3"));

        type(child<QLineEdit>(&dialog, "dedNAME"), QStringLiteral("Web"));
        auto *master = child<QLineEdit>(&dialog, "dedMASTERDIR");
        // This directory is never made, so OK must stop at the master directory.
        type(master, QDir(env.dataDir()).filePath(QStringLiteral("missing")));
        child<QLineEdit>(&dialog, "dedFILTER1")->setText(QStringLiteral("*.cpp"));
        child<QToolButton>(&dialog, "btnOK")->click();
        QCOMPARE(boxes.texts(Kind::Error).size(), 1);
        QVERIFY(boxes.texts(Kind::Error).first().startsWith(QStringLiteral("The master directory specified is invalid.")));
        QCOMPARE(dialog.focusWidget(), master);

        // The shared data directory is refused, however it is written.
        const QString web = QDir(env.dataDir()).filePath(QStringLiteral("web"));
        // The directory has to exist so that "web/.." can be resolved. It then means the data
        // directory itself, and a plain comparison of the texts would not notice.
        QVERIFY(QDir().mkpath(web));
        type(master, web + QStringLiteral("/.."));
        child<QToolButton>(&dialog, "btnOK")->click();
        // The box list is not cleared in between, so the count is a running total: one error from
        // the missing directory and one from this try.
        QCOMPARE(boxes.texts(Kind::Error).size(), 2);
        QVERIFY(boxes.texts(Kind::Error).last().startsWith(QStringLiteral("The master directory specified is the shared\ndata directory")));
        QCOMPARE(dialog.focusWidget(), master);
        QVERIFY(dialog.editing());

        // The separator at the end is dropped as soon as the entry is finished, so "<data>/web/"
        // becomes "<data>/web" and is stored in that form.
        type(master, web + QStringLiteral("/"));
        QCOMPARE(master->text(), web);
        child<QToolButton>(&dialog, "btnOK")->click();
        QVERIFY(!dialog.editing());
        QCOMPARE(boxes.texts(Kind::Confirmation).size(), 2); // no client, no head programmer
        // Codes start at 0, so 0 is a valid project here and "none" has to be told apart by the
        // empty optional.
        QCOMPARE(dialog.shownCode(), std::optional<int>(0));
        auto stored = admin::findProject(s->db(), 0);
        // The result has two layers, and both are tested before a field of the row is read.
        QVERIFY(stored && *stored);
        QCOMPARE((*stored)->MasterDir, web);
        QCOMPARE((*stored)->PurgeAfter, 3);
        // A single project has no neighbour, so PRIOR and NEXT stay off while DELETE and EDIT have
        // come on.
        QCOMPARE(enabledButtons(&dialog), QStringLiteral("ADD DELETE EDIT"));
    }

    void projectStoreIsChosenWhenTheProjectIsMade()
    {
        // Switches the store back and forth while adding, saves a project kept in the database,
        // and then edits it to see that the store can no longer change.
        GuiEnvironment env;
        env.setUpDatabase();
        auto s = session(env, QStringLiteral("ADM"));
        BoxScript boxes;
        ProjectsDialog dialog(*s);
        dialog.show();
        child<QToolButton>(&dialog, "btnADD")->click();
        auto *store = child<QComboBox>(&dialog, "cmbSTORE");
        auto *master = child<QLineEdit>(&dialog, "dedMASTERDIR");
        auto *browse = child<QPushButton>(&dialog, "btnSEL");
        QVERIFY(store->isEnabled());
        QCOMPARE(store->currentText(), QStringLiteral("Master directory"));
        QVERIFY(!master->isReadOnly() && browse->isEnabled());

        // The database: the box shows the store and takes no directory; back again it is empty.
        type(master, QStringLiteral("/typed/before"));
        store->setCurrentIndex(1);
        emit store->activated(1);
        QCOMPARE(master->text(), QStringLiteral("(in the database)"));
        QVERIFY(master->isReadOnly() && !browse->isEnabled());
        store->setCurrentIndex(0);
        emit store->activated(0);
        QVERIFY(master->text().isEmpty() && !master->isReadOnly() && browse->isEnabled());
        store->setCurrentIndex(1);
        emit store->activated(1);

        type(child<QLineEdit>(&dialog, "dedNAME"), QStringLiteral("Remote"));
        child<QLineEdit>(&dialog, "dedFILTER1")->setText(QStringLiteral("*.c"));
        child<QToolButton>(&dialog, "btnOK")->click();
        // When this fails, the error boxes raised so far are printed, since they say why the entry
        // was refused.
        QVERIFY2(!dialog.editing(), qPrintable(boxes.texts(Kind::Error).join(QLatin1Char('|'))));
        auto stored = admin::findProject(s->db(), 0);
        QVERIFY(stored && *stored);
        // The row holds a marker in place of a directory, while the box shows a readable text for
        // it.
        QCOMPARE((*stored)->MasterDir, archive::databaseStoreMarker());

        // Browsing and editing show the store; an existing project keeps it.
        QCOMPARE(master->text(), QStringLiteral("(in the database)"));
        QVERIFY(!store->isEnabled());
        child<QToolButton>(&dialog, "btnEDIT")->click();
        QVERIFY(dialog.editing());
        QVERIFY(!store->isEnabled());
        QVERIFY(master->isReadOnly() && !browse->isEnabled());
        QCOMPARE(child<QLabel>(&dialog, "lblSTORE")->text(), QStringLiteral("Chosen when the project is made."));
        // Another field is changed, so that the row is written again. The marker must survive
        // this; if the text on show were saved instead, the project would lose its store.
        type(child<QLineEdit>(&dialog, "dedCLIENT"), QStringLiteral("Acme"));
        child<QToolButton>(&dialog, "btnOK")->click();
        QVERIFY2(!dialog.editing(), qPrintable(boxes.texts(Kind::Error).join(QLatin1Char('|'))));
        stored = admin::findProject(s->db(), 0);
        QCOMPARE((*stored)->MasterDir, archive::databaseStoreMarker());
        QCOMPARE((*stored)->Client, QStringLiteral("Acme"));
    }

    void projectWithADeletedHeadProgrammerCanBeAmended()
    {
        // Edits a project whose head programmer no longer has an account, which must neither block
        // the change nor alter the stored initials.
        GuiEnvironment env;
        env.setUpDatabase();
        auto s = session(env, QStringLiteral("ADM"));
        BoxScript boxes;
        // The row is written straight into the table, which allows initials that belong to no
        // account.
        db::ProjectRow p;
        p.Code = 0;
        p.Description = QStringLiteral("Web");
        p.MasterDir = QDir(env.dataDir()).filePath(QStringLiteral("web"));
        // Accepting checks the master directory, so it has to exist or the edit would fail for
        // another reason than the one tested.
        QVERIFY(QDir().mkpath(p.MasterDir));
        p.Client = QStringLiteral("Acme");
        p.Originator = QStringLiteral("ZZ"); // an account deleted since
        p.Filter1 = QStringLiteral("*.cpp");
        p.EventLogging = 1;
        QVERIFY(db::Table<db::ProjectRow>(s->db()).insert(p));
        ProjectsDialog dialog(*s);
        dialog.show();
        // The list still shows the stored initials although no user has them, and the name beside
        // it says so.
        QCOMPARE(child<QComboBox>(&dialog, "cmbORIG")->currentText(), QStringLiteral("ZZ"));
        QCOMPARE(child<QLineEdit>(&dialog, "dedUSERNAME")->text(), QStringLiteral("[Unknown]"));

        child<QToolButton>(&dialog, "btnEDIT")->click();
        type(child<QLineEdit>(&dialog, "dedCLIENT"), QStringLiteral("Other"));
        child<QToolButton>(&dialog, "btnOK")->click();
        QVERIFY2(!dialog.editing(), qPrintable(boxes.texts(Kind::Error).join(QLatin1Char('|'))));
        auto stored = admin::findProject(s->db(), 0);
        QVERIFY(stored && *stored);
        QCOMPARE((*stored)->Client, QStringLiteral("Other"));
        // Saving the new client leaves the unknown initials as they were.
        QCOMPARE((*stored)->Originator, QStringLiteral("ZZ"));
    }

    void activeProjectChecksThePrivateDirectory()
    {
        // Opens the dialog without a project first, then with one, and tries a private directory
        // that equals the master directory and one that has yet to be made.
        GuiEnvironment env;
        env.setUpDatabase();
        auto s = session(env, QStringLiteral("ADM"));
        BoxScript boxes;
        {
            ActiveProjectDialog empty(*s);
            QVERIFY(empty.ready());
            QVERIFY(!child<QPushButton>(&empty, "btnOK")->isEnabled());
            // This dialog is never shown, so isVisible() would be false for all its children.
            // isVisibleTo() asks whether the panel would appear if the dialog did.
            QVERIFY(!child<QWidget>(&empty, "pnlDETAILS")->isVisibleTo(&empty));
            empty.reject();
        }
        env.addProject(0, QStringLiteral("Web")); // its master directory is the data directory
        ActiveProjectDialog dialog(*s);
        dialog.show();
        QCOMPARE(child<QComboBox>(&dialog, "cmbCODE")->currentText(), QStringLiteral("Web"));
        auto *dir = child<QLineEdit>(&dialog, "dedLOCALDIR");
        // Private and master directory are now the same, which is refused with the focus on the
        // box.
        type(dir, env.dataDir());
        child<QPushButton>(&dialog, "btnOK")->click();
        QCOMPARE(boxes.texts(Kind::Error), QStringList {admin::privateIsMasterText()});
        QCOMPARE(dialog.focusWidget(), dir);
        QVERIFY(dialog.isVisible());

        // A directory not there yet is offered to be made: No keeps the dialog, Yes makes it.
        const QString missing = QDir(env.configDir()).filePath(QStringLiteral("work/private"));
        type(dir, missing);
        // Clears the earlier error, so that the question is the only text left to compare; the
        // answer is set before the click that asks.
        boxes.clear();
        boxes.answerNo();
        child<QPushButton>(&dialog, "btnOK")->click();
        QCOMPARE(boxes.texts(), QStringList {ActiveProjectDialog::createPrivateDirQuestion(missing)});
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), dir);

        // The same entry again, now with Yes: the directory is made, the dialog closes as
        // accepted, and the path is stored in the active row.
        boxes.clear();
        boxes.answerYes();
        child<QPushButton>(&dialog, "btnOK")->click();
        QCOMPARE(boxes.texts(), QStringList {ActiveProjectDialog::createPrivateDirQuestion(missing)});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo(missing).isDir());
        auto active = s->activeRow();
        QVERIFY(active && *active);
        QCOMPARE((*active)->LocalDir, missing);
    }

    void categoryDeleteAsksWhereTheFilesGo()
    {
        // Deletes a category that still has files, which must first be moved to another one, then
        // tries the one category that cannot be deleted, and ends by adding a new one.
        GuiEnvironment env;
        env.setUpDatabase();
        env.addProject(0, QStringLiteral("Web"));
        auto s = session(env, QStringLiteral("ADM"));
        // Inserted in the order of their codes but shown by name, so the dialog opens on Forms and
        // there is nothing before it.
        for (const auto &[name, code] : {std::pair {QStringLiteral("Miscellaneous"), 0}, std::pair {QStringLiteral("Forms"), 1}})
            QVERIFY(db::Table<db::CatRow>(s->db()).insert(db::CatRow {0, name, code}));
        // Both files belong to category 1, Forms, and are the two counted in the note and the
        // message below.
        for (const char *f : {"a.cpp", "b.cpp"}) {
            db::FileRow file;
            file.Filename = QString::fromLatin1(f);
            file.CatCode = 1;
            QVERIFY(db::Table<db::FileRow>(s->db()).insert(file));
        }
        BoxScript boxes;
        CategoriesDialog dialog(*s);
        dialog.show();
        QCOMPARE(child<QLineEdit>(&dialog, "dedPROJECT")->text(), QStringLiteral("Web"));
        QCOMPARE(dialog.shownCategory(), QStringLiteral("Forms"));
        QVERIFY(!child<QToolButton>(&dialog, "btnPRIOR2")->isEnabled());

        QStringList offered;
        QString note;
        // Runs inside the click on DELETE. It copies the texts out because they are compared after
        // the allocation dialog has closed, and it accepts the category that dialog proposes.
        whenModal<CategoryAllocateDialog>([&](CategoryAllocateDialog *allocate) {
            auto *cats = child<QComboBox>(allocate, "cmbCATS");
            for (int i = 0; i < cats->count(); ++i)
                offered << cats->itemText(i);
            note = child<QLabel>(allocate, "lblNOTE")->text();
            child<QPushButton>(allocate, "btnOK")->click();
        });
        child<QToolButton>(&dialog, "btnDELETE")->click();
        // The category being deleted is not offered as a target for its own files, which leaves
        // one.
        QCOMPARE(offered, QStringList {QStringLiteral("Miscellaneous")});
        QVERIFY(note.contains(QStringLiteral("2 file(s) in the specified project.")));
        QCOMPARE(boxes.texts(Kind::Information),
                 QStringList {QStringLiteral("Successfully moved 2 file(s)\nto category 'Miscellaneous'.")});
        QCOMPARE(dialog.shownCategory(), QStringLiteral("Miscellaneous"));
        // Both files now carry code 0, so they were really moved and not just reported as moved.
        QCOMPARE(db::Table<db::FileRow>(s->db()).count(db::Where().eq(QStringLiteral("CatCode"), 0)).value(), 2);

        // The remaining category is now on show; trying to delete it gives an error and no second
        // allocation dialog.
        child<QToolButton>(&dialog, "btnDELETE")->click();
        QCOMPARE(boxes.texts(Kind::Error), QStringList {admin::miscellaneousUndeletableText()});

        child<QToolButton>(&dialog, "btnADD")->click();
        QCOMPARE(enabledButtons(&dialog), QStringLiteral("OK CANCEL"));
        type(child<QLineEdit>(&dialog, "dedDESC"), QStringLiteral("Reports"));
        child<QToolButton>(&dialog, "btnOK")->click();
        QVERIFY(!dialog.editing());
        // The dialog stays on the category just added, although Miscellaneous comes before it by
        // name.
        QCOMPARE(dialog.shownCategory(), QStringLiteral("Reports"));
    }
};

ORVANE_GUI_TEST_MAIN(AdminDialogsTest)
#include "AdminDialogsTest.moc"
