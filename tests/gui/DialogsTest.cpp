/*
 * Drives three dialogs the way a user would, by clicking their child widgets, and reads back what
 * they show. The pack and event tests set up a GuiEnvironment with its database, open a session,
 * begin it for a user and build the dialog on it; the directory test needs just a temporary
 * directory. BoxScript keeps the texts of the message boxes, so it must exist before the step that
 * raises one. The event viewer loads while the event loop runs, so its tests wait with QTRY macros
 * instead of checking at once.
 */
#include "GuiTest.h"

#include "db/TableAccess.h"
#include "db/DirectorySelectDialog.h"
#include "db/PackDatabaseDialog.h"
#include "messaging/EventViewerData.h"
#include "messaging/EventViewerDialog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// The pack dialog, the event viewer and the directory chooser.
class DialogsTest : public QObject
{
    Q_OBJECT

    void addEvent(Session &s, int project, const QDate &date, const QString &text)
    {
        // Time and user are the same for each event, so rows differ in project, date, text and
        // order of insertion.
        db::EventRow e;
        e.ProjCode = project;
        e.Date = date;
        e.Time = QTime(10, 0);
        e.User = QStringLiteral("ADM");
        e.Desc = text;
        QVERIFY(db::Table<db::EventRow>(s.db()).insert(e));
    }
    static QStringList column(QTreeView *list, int c)
    {
        // Reads the rows in the order the view's model has them, so it shows sorting as the user
        // sees it.
        QStringList out;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            out << list->model()->index(i, c).data().toString();
        return out;
    }

private slots:
    void packRefusedWhileAnotherUserIsOn_data()
    {
        QTest::addColumn<bool>("otherLoggedOn");
        QTest::addColumn<QString>("packer");
        QTest::newRow("only this user on") << false << QStringLiteral("ADM");
        QTest::newRow("another user on") << true << QStringLiteral("ADM");
        QTest::newRow("an ordinary user packs") << false << QStringLiteral("JB");
    }

    void packRefusedWhileAnotherUserIsOn()
    {
        QFETCH(bool, otherLoggedOn);
        QFETCH(QString, packer);
        GuiEnvironment env;
        env.setUpDatabase();
        // SUE is disabled but may still be marked logged on, and that mark alone holds up the
        // pack.
        env.addUser(QStringLiteral("SUE"), QString(), false, otherLoggedOn);
        env.addUser(QStringLiteral("JB"), QString(), true, packer == QLatin1String("JB"));
        // ADM is marked on in each row. In the JB row that makes ADM another user still on, yet
        // the message is about the administrator, so that test comes first in the dialog.
        env.setUserField(QStringLiteral("ADM"), QStringLiteral("LoggedOn"), true);
        auto session = env.openSession();
        QVERIFY(session->begin(packer));
        BoxScript boxes;
        PackDatabaseDialog dialog(*session);
        auto *progress = child<QProgressBar>(&dialog, "prgREPACK");
        // The bar is back at 0 when the click returns, so its peak has to be caught through the
        // signal, connected before the pack starts.
        int highest = 0;
        connect(progress, &QProgressBar::valueChanged, this, [&highest](int v) { highest = qMax(highest, v); });
        dialog.show();
        child<QPushButton>(&dialog, "btnOK")->click();
        // The click returns after the pack has ended or been refused, so no waiting is needed.
        QVERIFY(!dialog.isPacking());
        QVERIFY(dialog.isVisible());
        QCOMPARE(progress->value(), 0);
        if (packer != QLatin1String("ADM")) {
            QCOMPARE(boxes.texts(Kind::Error), QStringList {QStringLiteral("Only the administrator can\npack the database.")});
            // The bar never moved: the refusal came before any work.
            QCOMPARE(highest, 0);
        } else if (otherLoggedOn) {
            QCOMPARE(
                boxes.texts(Kind::Error),
                QStringList {QStringLiteral("All users must log off before\nproceeding with re-index.\n\nUser 'SUE' is still logged on.")});
            QCOMPARE(highest, 0);
        } else {
            QCOMPARE(boxes.texts(Kind::Information), QStringList {QStringLiteral("Orvane database packed\nsuccessfully.")});
            QVERIFY(highest > 0);
        }
        // Each account keeps the Enabled state it had: SUE was disabled by the administrator.
        QVERIFY(!env.user(QStringLiteral("SUE"))->Enabled);
        QVERIFY(env.user(QStringLiteral("JB"))->Enabled);
        QVERIFY(env.user(QStringLiteral("ADM"))->Enabled);
        child<QPushButton>(&dialog, "btnCLOSE")->click();
        QVERIFY(!dialog.isVisible());
    }

    // Chosen from the menu while another user is on, the pack says so at once instead of opening.
    void packChosenWhileAnotherUserIsOnSaysSo()
    {
        GuiEnvironment env;
        env.setUpDatabase();
        env.addUser(QStringLiteral("SUE"), QString(), true, true);
        auto session = env.openSession();
        QVERIFY(session->begin(QStringLiteral("ADM")));
        BoxScript boxes;
        bool opened = false;
        // The watcher closes the dialog should it open, so that the modal call below returns and
        // the test fails on opened instead of hanging.
        whenModal<PackDatabaseDialog>(
            [&](PackDatabaseDialog *dialog) {
                opened = true;
                dialog->reject();
            },
            500, false);
        runPackDatabaseDialog(*session, nullptr);
        QCOMPARE(boxes.texts(Kind::Error),
                 QStringList {QStringLiteral("All users must log off before\nproceeding with re-index.\n\nUser 'SUE' is still logged on.")});
        QVERIFY(!opened);
    }

    void eventViewerLoadsAndSortsAsText()
    {
        GuiEnvironment env;
        env.setUpDatabase();
        env.addProject(1, QStringLiteral("Alpha"));
        env.addProject(2, QStringLiteral("Beta"));
        env.addProject(3, QStringLiteral("Quiet"));
        env.setActive(QStringLiteral("ADM"), 2, env.dataDir());
        auto session = env.openSession();
        QVERIFY(session->begin(QStringLiteral("ADM")));
        // The order of insertion differs from the text order: by key, late September comes first;
        // by description or by date text, early October does.
        addEvent(*session, 2, QDate(2026, 9, 30), QStringLiteral("b late September"));
        addEvent(*session, 2, QDate(2026, 10, 1), QStringLiteral("a early October"));
        addEvent(*session, 1, QDate(2026, 1, 5), QStringLiteral("alpha"));

        BoxScript boxes;
        EventViewerDialog viewer(*session);
        auto *projects = child<QComboBox>(&viewer, "cmbPROJECTS");
        auto *list = child<QTreeView>(&viewer, "lstEVENTS");
        auto *close = child<QPushButton>(&viewer, "btnCLOSE");
        QCOMPARE(projects->count(), 5);
        QCOMPARE(projects->itemText(0), QStringLiteral("< All Projects >"));
        QCOMPARE(projects->itemText(4), QStringLiteral("(no project)"));
        QCOMPARE(projects->currentText(), QStringLiteral("Beta")); // the active project
        viewer.show();
        // Rows can appear before the load is over, so both the count and its end are awaited.
        QTRY_COMPARE(list->model()->rowCount(), 2);
        QTRY_VERIFY(!viewer.isLoading());
        QCOMPARE(column(list, 3), (QStringList {QStringLiteral("b late September"), QStringLiteral("a early October")})); // key order
        QCOMPARE(close->text(), QStringLiteral("&Close"));

        // Dates sort as their text: "10/1/26" before "9/30/26".
        emit list->header()->sectionClicked(0);
        QCOMPARE(column(list, 0), (QStringList {QStringLiteral("10/1/26"), QStringLiteral("9/30/26")}));
        emit list->header()->sectionClicked(3);
        QCOMPARE(column(list, 3), (QStringList {QStringLiteral("a early October"), QStringLiteral("b late September")}));

        projects->setCurrentIndex(0);
        QTRY_COMPARE(list->model()->rowCount(), 3);
        // Sorted by description, 'a early October' would still lead; the new load falls back to
        // key order.
        QCOMPARE(column(list, 3).first(), QStringLiteral("alpha")); // grouped by project code

        projects->setCurrentText(QStringLiteral("Quiet"));
        QTRY_VERIFY(!viewer.isLoading());
        QCOMPARE(boxes.texts(Kind::Error), QStringList {messaging::noEventsText()});
        // An empty result clears the rows of the last project and leaves the box usable for
        // another choice.
        QCOMPARE(list->model()->rowCount(), 0);
        QVERIFY(projects->isEnabled());

        viewer.resize(700, 400);
        const int narrow = list->columnWidth(3);
        const int date = list->columnWidth(0);
        viewer.resize(900, 400);
        QCOMPARE(list->columnWidth(3), narrow + 200); // the description takes what the window gains
        QCOMPARE(list->columnWidth(0), date);
        close->click();
        QVERIFY(!viewer.isVisible());
    }

    void eventViewerCancelKeepsTheRowsLoaded()
    {
        GuiEnvironment env;
        env.setUpDatabase();
        auto session = env.openSession();
        QVERIFY(session->begin(QStringLiteral("ADM")));
        // One transaction for the 400 inserts spares a commit for each row.
        QVERIFY(session->db().begin());
        for (int i = 0; i < 400; ++i)
            addEvent(*session, 0, QDate(2026, 1, 1).addDays(i % 300), QStringLiteral("event %1").arg(i));
        QVERIFY(session->db().commit());

        BoxScript boxes;
        EventViewerDialog viewer(*session);
        auto *list = child<QTreeView>(&viewer, "lstEVENTS");
        auto *close = child<QPushButton>(&viewer, "btnCLOSE");
        QString captionWhileLoading;
        viewer.show(); // the load starts at the first idle moment
        // A zero timer fires once the event loop runs, here while the load hands control back
        // between rows. The caption is read before the click, since the click changes it.
        QTimer::singleShot(0, close, [&] {
            captionWhileLoading = close->text();
            close->click(); // heard between rows
        });
        // A caption proves that the timer has fired; then the end of the load is awaited.
        QTRY_VERIFY(!captionWhileLoading.isEmpty());
        QTRY_VERIFY(!viewer.isLoading());
        QCOMPARE(captionWhileLoading, QStringLiteral("&Cancel"));
        QVERIFY(list->model()->rowCount() >= 1);
        QVERIFY(list->model()->rowCount() < 400);
        QVERIFY(viewer.isVisible()); // "&Cancel" only stops the load
        QCOMPARE(close->text(), QStringLiteral("&Close"));
        QVERIFY(boxes.texts().isEmpty());
    }

    // The list reads a large log in steps; the bar counts the rows read against the whole.
    void eventViewerProgressStepsThroughALargeLoad()
    {
        GuiEnvironment env;
        env.setUpDatabase();
        auto session = env.openSession();
        QVERIFY(session->begin(QStringLiteral("ADM")));
        // Two full blocks and 500 rows more, so the load has at least two stops before the end,
        // whatever the block size.
        const int n = EventViewerDialog::kLoadBlock * 2 + 500;
        QVERIFY(session->db().begin());
        for (int i = 0; i < n; ++i)
            addEvent(*session, 0, QDate(2026, 1, 1).addDays(i % 300), QStringLiteral("event %1").arg(i));
        QVERIFY(session->db().commit());

        BoxScript boxes;
        EventViewerDialog viewer(*session);
        auto *list = child<QTreeView>(&viewer, "lstEVENTS");
        auto *bar = child<QProgressBar>(&viewer, "prgEVENTS");
        QList<QPair<int, int>> steps; // (value, maximum) as the bar showed them
        // Value and maximum are taken together at the signal, because the bar is reset once the
        // load is done.
        connect(bar, &QProgressBar::valueChanged, bar, [&](int value) { steps.append({value, bar->maximum()}); });
        viewer.show();
        QTRY_VERIFY(list->model()->rowCount() > 0);
        // The usual QTRY limit of 5 seconds could be too short for this many rows.
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.isLoading(), 30000);
        QCOMPARE(list->model()->rowCount(), n);
        // With the count, this shows that the last, partial block was read as well.
        QCOMPARE(column(list, 3).last(), QStringLiteral("event %1").arg(n - 1));
        // Counts true intermediate steps: above 0, below n and with the maximum at n. The final
        // value and the reset to 0 don't count.
        const auto between
            = std::count_if(steps.begin(), steps.end(), [n](const auto &s) { return s.first > 0 && s.first < n && s.second == n; });
        QVERIFY2(between >= 2, qPrintable(QStringLiteral("%1 steps under way").arg(between)));
        QCOMPARE(bar->value(), 0); // reset after the load
    }

    void directoryChooserFollowsTheTree()
    {
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkpath(QStringLiteral("shared/data")));
        const QString target = QDir(base.path()).filePath(QStringLiteral("shared/data"));
        BoxScript boxes;
        DirectorySelectDialog chooser;
        QCOMPARE(chooser.windowTitle(), QStringLiteral("Select a Directory "));
        chooser.setDirectory(target);
        QCOMPARE(child<QLineEdit>(&chooser, "dedDIR")->text(), target);
        QVERIFY(child<QLineEdit>(&chooser, "dedDIR")->isReadOnly());
        // A place that doesn't exist is refused with a message, and the directory chosen before
        // stays.
        QVERIFY(!chooser.choosePlace(QDir(base.path()).filePath(QStringLiteral("no such place"))));
        QCOMPARE(boxes.texts(Kind::Error),
                 QStringList {QStringLiteral("The selected drive is not available.\n\nPlease check it and try again.")});
        QCOMPARE(chooser.directory(), target);
    }
};

// The Q_OBJECT class is defined in this .cpp file, so its .moc file has to be included after it.
ORVANE_GUI_TEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
