/*
 * Runs the main window against a test database and drives its message poll by hand, so each
 * incoming message, reply, refresh or log-off is handled at a known point in a test. The usual
 * path is that AB writes a row to the request queue through a session of its own, a direct call of
 * the poll's timer slot collects it, and the test then reads the widgets, the scripted message
 * boxes and the queue. A presenter callback can take the place of showing a received message; it
 * runs inside the tick, so what it clicks is settled by the time the tick returns. The test timer
 * is stopped at the start, and tests that check pausing start it again themselves. Two tests use a
 * fixture with real project files instead of the class's own start.
 */
#include "GuiTest.h"
#include "flows/ViewsFixture.h"

#include "app/AutoLogOn.h"
#include "app/SessionLife.h"
#include "app/Startup.h"
#include "app/MainWindow.h"
#include "app/UserSettings.h"
#include "app/Version.h"
#include "db/TableAccess.h"
#include "flows/Broadcast.h"
#include "flows/CheckOutIn.h"
#include "flows/FileListView.h"
#include "flows/MasterListWindow.h"
#include "flows/WorkViews.h"
#include "messaging/MessagePoll.h"
#include "messaging/MessageQueue.h"
#include "messaging/PollStep.h"
#include "messaging/MessageDialog.h"
#include "messaging/RequestDialog.h"
#include "messaging/MessagesWindow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTreeWidget>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// The poll of a running desktop copy (ADM) and the message windows, with AB as the other user
// working through a session of its own.
class MessagingWindowTest : public QObject, ProgramFixture
{
    Q_OBJECT
    std::unique_ptr<Session> m_ab;
    // Set by start() and nulled in cleanup(). It stays null in the tests built on ViewsFixture,
    // which is why those call the poll through f.main() and not through tick().
    MainWindow *m_main = nullptr;

    // Returns false rather than asserting, because QVERIFY returns without a value and cannot be
    // used in a function with a bool result. Callers wrap the call in QVERIFY, so a failed setup
    // ends the test before m_main is used. With withAb false, AB is not added and m_ab stays null,
    // so abSends() must not be called.
    bool start(bool withAb = true)
    {
        // The database, the project, the active user and AB are in place before runProgram(), so
        // the program starts with them already stored.
        m_env = std::make_unique<GuiEnvironment>();
        m_env->setUpDatabase();
        m_env->addProject(7, QStringLiteral("Widget Suite"));
        m_env->setActive(QStringLiteral("ADM"), 7, m_env->dataDir());
        if (withAb) {
            m_env->addUser(QStringLiteral("AB"), QString(), true, true);
            m_env->setUserField(QStringLiteral("AB"), QStringLiteral("Fullname"), QStringLiteral("Alice Brown"));
            m_ab = m_env->openSession();
            if (!m_ab || !m_ab->begin(QStringLiteral("AB")))
                return false;
        }
        m_main = runProgram();
        if (!m_main)
            return false;
        m_main->reqTimer()->stop(); // ticks are run by the tests
        // Boxes raised during startup are dropped, since later checks compare the exact list or
        // number of boxes.
        m_boxes->clear();
        return true;
    }
    // Calls the timer slot directly, so one poll runs synchronously whether or not the timer is
    // active.
    void tick() { m_main->findChild<MessagePoll *>()->tmeREQTimer(); }
    QList<db::RequestRow> queueOf(const QString &inits)
    {
        // A fresh session reads what is stored in the database, independent of what the running
        // program holds. A failed read gives an empty list, the same result as an empty queue.
        auto s = m_env->openSession();
        auto rows = db::Table<db::RequestRow>(s->db()).rows(db::Where().eq(QStringLiteral("DestUserInits"), inits));
        return rows ? *rows : QList<db::RequestRow> {};
    }
    void abSends(const QString &notes, int type = messaging::MsgText)
    {
        // With Qt Test's default behaviour a failing QVERIFY here leaves this helper only: the
        // test is marked as failed, but the caller carries on with its next statement.
        QVERIFY(messaging::postRow(*m_ab, QStringLiteral("ADM"), type, notes, QDateTime::currentDateTime()));
    }

private slots:
    void init() { offerTray(); }
    void cleanup()
    {
        // The presenter and the save path are static and outlive a test. The presenters capture
        // locals of the test by reference, so one left in place would refer to variables that no
        // longer exist when the next test ticks.
        MessagePoll::setPresenterForTesting({});
        RequestDialog::setSavePathForTesting(std::nullopt);
        m_ab.reset();
        endProgram();
        m_main = nullptr;
    }

    void tickFillsTheStatusPanelsAndPresentsWithResponseButtons_data()
    {
        // The "none" row separates two effects of a click: btnNONE still removes the message from
        // ADM's queue, but puts no reply in AB's.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("response"); // -1: nothing comes back
        QTest::newRow("positive") << QStringLiteral("btnPOS") << int(messaging::MsgReplyPositive);
        QTest::newRow("negative") << QStringLiteral("btnNEG") << int(messaging::MsgReplyNegative);
        QTest::newRow("none") << QStringLiteral("btnNONE") << -1;
    }
    void tickFillsTheStatusPanelsAndPresentsWithResponseButtons()
    {
        QFETCH(QString, button);
        QFETCH(int, response);
        QVERIFY(start());
        abSends(QStringLiteral("Line one\nLine two"));
        bool shown = false;
        // The callback replaces the display of the window, and its click on the button decides the
        // answer before tick() returns. A failing check inside it leaves only the callback, so
        // shown is set first and tested afterwards to prove that the callback ran.
        MessagePoll::setPresenterForTesting([&](QWidget *w) {
            shown = true;
            QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
            QCOMPARE(w->windowTitle(), QStringLiteral("Message Received ..."));
            const QString details = child<QPlainTextEdit>(w, "memDETAILS")->toPlainText();
            QVERIFY2(details.startsWith(QStringLiteral("Message received, text follows ...\nFrom 'AB' (Alice Brown), on ")),
                     qPrintable(details));
            auto *content = child<QTextBrowser>(w, "rchMSG");
            QVERIFY(content->isReadOnly());
            QCOMPARE(content->toPlainText(), QStringLiteral("Line one\nLine two"));
            QVERIFY(!m_main->reqTimer()->isActive()); // stopped while a message is shown
            child<QPushButton>(w, qPrintable(button))->click();
        });
        // The timer has to be running before the tick; otherwise neither the stop during display
        // nor the restart afterwards could be observed.
        m_main->reqTimer()->start();
        tick();
        QVERIFY(shown);
        QVERIFY(m_main->reqTimer()->isActive());
        QCOMPARE(m_main->statusPanel(1)->text(), QStringLiteral("ADM - %1").arg(m_env->user(QStringLiteral("ADM"))->Fullname));
        QCOMPARE(m_main->statusPanel(2)->text(), QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("hh:mm  dd MMMM yyyy")));
        QVERIFY(queueOf(QStringLiteral("ADM")).isEmpty());
        const auto back = queueOf(QStringLiteral("AB"));
        // For the "none" row response is -1, so 0 rows are expected and the type check below is
        // skipped, as at(0) on an empty list would assert. For the other two rows exactly one
        // reply is expected, with the type of the button clicked.
        QCOMPARE(back.size(), response < 0 ? 0 : 1);
        if (response >= 0)
            QCOMPARE(back.at(0).MsgType, response);
        QVERIFY(m_boxes->texts().isEmpty());
    }

    // A message arriving while the user types elsewhere takes neither the focus nor the next Enter;
    // once answered it is listed, with its answer, in System/Messages/Received.
    void aMessageLeavesTheFocusAloneAndIsKeptInTheReceivedList()
    {
        // No presenter is set in this test, so the tick opens the real, non-modal window and
        // returns while it is still open.
        QVERIFY(start());
        m_main->show();
        QLineEdit typing;
        typing.setObjectName(QStringLiteral("typing"));
        typing.show();
        typing.activateWindow();
        typing.setFocus();
        // Window activation is asynchronous, so the focus is awaited before the message is sent.
        // Without this the later focus check could not tell a stolen focus from one that had never
        // arrived.
        QTRY_COMPARE(QApplication::focusWidget(), &typing);
        abSends(QStringLiteral("Please check in a.c"));
        tick();
        auto *window = m_main->findChild<RequestDialog *>();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QVERIFY(window->testAttribute(Qt::WA_ShowWithoutActivating));
        // In a dialog, Enter clicks the default button or a focused auto-default one, so both
        // properties have to be off on each button for a stray Enter to do nothing.
        for (QPushButton *b : window->findChildren<QPushButton *>())
            QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->objectName()));
        QCOMPARE(QApplication::focusWidget(), &typing);
        QVERIFY(!m_main->reqTimer()->isActive()); // the poll waits for the answer
        // Enter (a stray key reaching it) neither answers nor dismisses it.
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyClick(window->findChild<QPushButton *>(QStringLiteral("btnNONE")), Qt::Key_Return);
        QVERIFY(window->isVisible());
        // The row stays in the queue while the window is open and goes once a button has answered
        // it.
        QCOMPARE(queueOf(QStringLiteral("ADM")).size(), 1);

        child<QPushButton>(window, "btnPOS")->click();
        // The closed window may be deleted only when events are processed, so the check is retried
        // until it can no longer be found.
        QTRY_VERIFY(!m_main->findChild<RequestDialog *>());
        QVERIFY(m_main->reqTimer()->isActive());
        QVERIFY(queueOf(QStringLiteral("ADM")).isEmpty());

        m_main->findChild<QAction *>(QStringLiteral("topMSGRECEIVED"))->trigger();
        MessagesWindow *received = m_main->findChild<MessagePoll *>()->receivedWindow();
        QVERIFY(received && received->isVisible());
        QTreeWidget *list = child<QTreeWidget>(received, "lstMESSAGES");
        QCOMPARE(list->topLevelItemCount(), 1);
        const QTreeWidgetItem *row = list->topLevelItem(0);
        QCOMPARE(row->text(1), QStringLiteral("AB (Alice Brown)"));
        QCOMPARE(row->text(2), QStringLiteral("Message"));
        QCOMPARE(row->text(3), QStringLiteral("Positive"));
        QCOMPARE(child<QTextBrowser>(received, "rchMSG")->toPlainText(), QStringLiteral("Please check in a.c"));

        // The next message is listed as it arrives, unanswered while its window is open.
        abSends(QStringLiteral("And b.c"));
        tick();
        // The open list is updated in place with the newest message first: the answered one moves
        // to index 1 and the new one is read at index 0.
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("(not answered)"));
        child<QPushButton>(m_main->findChild<RequestDialog *>(), "btnNONE")->click();
        QTRY_COMPARE(list->topLevelItem(0)->text(3), QStringLiteral("None"));
        received->close();
    }

    void hiddenWindowShowsATrayNotificationFirst()
    {
        QVERIFY(start());
        m_main->hide();
        QTextDocument doc;
        // The first paragraph is blank on purpose. The notification text is expected to skip it,
        // drop the markup and stop after the first paragraph with content, giving "Build is
        // broken" without "details".
        doc.setHtml(QStringLiteral("<p>\n</p><p><b>Build</b> is broken</p><p>details</p>"));
        abSends(doc.toHtml());
        QSignalSpy spy(m_main->findChild<MessagePoll *>(), &MessagePoll::trayNotified);
        int notifiedBefore = -1;
        // Records how many notifications had been sent when the message was presented. 1 proves
        // that the notification came first, 0 would mean it came later, and -1 that nothing was
        // presented.
        MessagePoll::setPresenterForTesting([&](QWidget *) { notifiedBefore = int(spy.size()); });
        tick();
        QCOMPARE(notifiedBefore, 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Message from 'AB' (Alice Brown)"));
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("Build is broken"));
        m_main->show();
        abSends(QStringLiteral("seen in the open"));
        tick();
        // With the main window visible the second message is presented without a notification, so
        // the count stays at 1.
        QCOMPARE(spy.size(), 1);
    }

    void responsesAreNoticesShownOnce()
    {
        QVERIFY(start());
        // A reply row takes another path than a text message: it is shown in an information box
        // and removed from the queue in the same tick, so the second tick finds nothing to repeat.
        abSends(QString(), messaging::MsgReplyNegative);
        tick();
        QCOMPARE(m_boxes->texts(Kind::Information).size(), 1);
        QVERIFY(m_boxes->texts().constFirst().contains(QStringLiteral("User 'AB' (Alice Brown) has replied with\na negative response.")));
        QVERIFY(queueOf(QStringLiteral("ADM")).isEmpty());
        tick();
        QCOMPARE(m_boxes->texts().size(), 1);
    }

    void guardBoxOnceThenTheNextTickRecovers()
    {
        QVERIFY(start());
        abSends(QStringLiteral("after the outage"));
        auto admin = m_env->openSession();
        // Renaming the table makes the poll's read fail while keeping its rows, so the message
        // queued beforehand is still there once the name is restored.
        QVERIFY(admin->db().exec(QStringLiteral("ALTER TABLE \"REQUEST\" RENAME TO \"REQUEST_AWAY\"")));
        m_main->reqTimer()->start();
        // Runs at the moment a box is shown. The timer has to be stopped by then, or further ticks
        // could fire while the error box is open and stack up more of them.
        m_boxes->onShow = [this](const BoxScript::Box &) { QVERIFY(!m_main->reqTimer()->isActive()); };
        tick();
        QCOMPARE(m_boxes->texts(Kind::Error), QStringList {messaging::pollFailureText()});
        QVERIFY(m_main->reqTimer()->isActive());
        m_boxes->onShow = {};
        QVERIFY(admin->db().exec(QStringLiteral("ALTER TABLE \"REQUEST_AWAY\" RENAME TO \"REQUEST\"")));
        QString seen;
        MessagePoll::setPresenterForTesting([&](QWidget *w) { seen = child<QTextBrowser>(w, "rchMSG")->toPlainText(); });
        tick();
        QCOMPARE(seen, QStringLiteral("after the outage"));
        // Still the one box from the failed tick: recovery is silent.
        QCOMPARE(m_boxes->texts().size(), 1);
    }

    void remoteLogOffEndsTheCopyAtItsNextTick()
    {
        QVERIFY(start(false));
        // Clearing the flag in ADM's user record from outside is the whole signal; the program
        // notices it when the next tick runs.
        m_env->setUserField(QStringLiteral("ADM"), QStringLiteral("LoggedOn"), false);
        tick();
        QVERIFY(m_main->loggedOff());
        QVERIFY(m_main->remoteLogOff());
        QCOMPARE(m_boxes->texts().last(), app::remoteLogOffText());
    }

    void receivedRichTextFetchesNothingAndSavesAsPlainText()
    {
        QVERIFY(start());
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("pixel.png"));
        QImage pixel(4, 4, QImage::Format_RGB32);
        pixel.fill(Qt::red);
        // The image really exists and is readable, so the null resource checked below means that
        // the browser declined to load it, not that the file was missing.
        QVERIFY(pixel.save(image));
        const QUrl url = QUrl::fromLocalFile(image);
        QTextDocument doc;
        doc.setHtml(QStringLiteral("<p><b>Bold</b> text</p><img src=\"%1\"><a href=\"%1\">link</a>").arg(url.toString()));
        abSends(doc.toHtml());
        const QString saved = dir.filePath(QStringLiteral("message.txt"));
        QFile old(saved);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older, longer file that must be replaced as a whole");
        old.close();
        // Set before the tick, because the save action is triggered from within the presenter and
        // needs its target by then.
        RequestDialog::setSavePathForTesting(saved);
        bool shown = false;
        MessagePoll::setPresenterForTesting([&](QWidget *w) {
            shown = true;
            auto *content = child<QTextBrowser>(w, "rchMSG");
            // The bold weight shows that the formatting was kept for display, while the saved file
            // is later checked to hold no markup.
            QVERIFY(content->toHtml().contains(QStringLiteral("font-weight")));
            QVERIFY(content->document()->resource(QTextDocument::ImageResource, url).value<QImage>().isNull());
            QVERIFY(!content->openLinks() && !content->openExternalLinks());
            w->findChild<QAction *>(QStringLiteral("mniSAVEAS"))->trigger();
        });
        tick();
        QVERIFY(shown);
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.startsWith(QStringLiteral("Bold text")), qPrintable(text));
        QVERIFY(!text.contains(QLatin1Char('<')));
        QVERIFY(!queueOf(QStringLiteral("ADM")).isEmpty()); // closed without an answer: it stays
    }

    void composeWindowAlone()
    {
        QVERIFY(start(false));
        MessageDialog window(m_main->session(), m_main);
        // The dialog is never shown, so isVisible() would be false for every group. isHidden()
        // reports whether a group was itself hidden, which works without showing the window.
        QVERIFY(!child<QGroupBox>(&window, "grpNOTE")->isHidden());
        for (const char *hidden : {"grpDETAILS", "grpPALETTE", "grpCONTENT"})
            QVERIFY2(child<QGroupBox>(&window, hidden)->isHidden(), hidden);
        QVERIFY(!child<QPushButton>(&window, "btnSEND")->isEnabled());
        QCOMPARE(
            child<QPlainTextEdit>(&window, "memNOTE")->toPlainText(),
            QStringLiteral(
                "No other users have been setup. You must use \nSystem/Maintain/Users to add a user before any \nmessages can be sent."));
    }

    void composeWindowSendsWithTheOpeningTime()
    {
        QVERIFY(start());
        MessageDialog window(m_main->session(), m_main);
        auto *users = child<QComboBox>(&window, "cmbUSERS");
        QCOMPARE(users->count(), 1); // neither the sender nor the support account
        QCOMPARE(users->currentText(), QStringLiteral("AB"));
        QCOMPARE(child<QLineEdit>(&window, "dedUSERNAME")->text(), QStringLiteral("Alice Brown"));
        auto *size = child<QLineEdit>(&window, "mskFontSize");
        // setText() does not emit editingFinished, so the signal is emitted by hand to run the
        // validation. Text that is no number falls back to "8".
        size->setText(QStringLiteral("abc"));
        emit size->editingFinished();
        QCOMPARE(size->text(), QStringLiteral("8"));
        child<QTextEdit>(&window, "rchMSG")->setPlainText(QStringLiteral("hello"));
        // The stored time has whole seconds, so the wait must exceed one second to make the two
        // times differ. Opened at 10:00:05.300, the message is sent after 10:00:06.400 but must
        // carry 10:00:05.
        QTest::qWait(1100); // the stamp is the opening time, not the sending time
        child<QPushButton>(&window, "btnSEND")->click();
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(m_boxes->texts(Kind::Information),
                 QStringList {QStringLiteral("Successfully posted message\nto user 'AB'.\n\nMessage will be collected: immediately.")});
        const auto rows = queueOf(QStringLiteral("AB"));
        QCOMPARE(rows.size(), 1);
        // The opening time is rebuilt without its milliseconds, since the row holds none and a
        // direct comparison would nearly always fail.
        QCOMPARE(rows.at(0).ReqTime, QTime(window.made().time().hour(), window.made().time().minute(), window.made().time().second()));
        QTextDocument doc;
        // The notes are stored as rich text, so they are parsed back before being compared with
        // the plain input.
        doc.setHtml(rows.at(0).Notes);
        QCOMPARE(doc.toPlainText(), QStringLiteral("hello"));
    }

    void composeToDisabledUserStaysOpen()
    {
        QVERIFY(start());
        // Changed before the dialog is created, while AB remains a selectable recipient. The
        // refusal comes on sending, and the dialog stays open with its content.
        m_env->setUserField(QStringLiteral("AB"), QStringLiteral("MsgsEnabled"), false);
        MessageDialog window(m_main->session(), m_main);
        // Shown explicitly, because the later isVisible() check proves that the window stayed open
        // only if it was open to begin with.
        window.show();
        child<QPushButton>(&window, "btnSEND")->click();
        QVERIFY(window.isVisible());
        QCOMPARE(m_boxes->texts(Kind::Error), QStringList {messaging::disabledText(QStringLiteral("AB"))});
        QVERIFY(queueOf(QStringLiteral("AB")).isEmpty());
    }

    void messageLastEditorRefusals()
    {
        QVERIFY(start());
        // Missing initials and the user's own are both refused with an error box before a dialog
        // opens; the boxes are compared in call order.
        MessageDialog::messageLastEditor(m_main->session(), m_main, QString());
        MessageDialog::messageLastEditor(m_main->session(), m_main, QStringLiteral("ADM"));
        QCOMPARE(m_boxes->texts(Kind::Error),
                 (QStringList {QStringLiteral("There is no user information available\nfor the file(s) selected."),
                               QStringLiteral("You cannot send messages\nto yourself.")}));

        bool seen = false;
        // The handler is registered before the call because messageLastEditor() blocks in a modal
        // dialog. The handler must close that dialog, or the call would not return.
        whenModal<MessageDialog>([&](MessageDialog *w) {
            seen = true;
            QCOMPARE(child<QComboBox>(w, "cmbUSERS")->currentText(), QStringLiteral("AB"));
            // The recipient is fixed to the last editor, so the selection is disabled although it
            // shows AB.
            QVERIFY(!child<QComboBox>(w, "cmbUSERS")->isEnabled());
            QVERIFY(!child<QLabel>(w, "lblRCPT")->isEnabled());
            QCOMPARE(child<QLineEdit>(w, "dedUSERNAME")->text(), QStringLiteral("Alice Brown"));
            child<QPushButton>(w, "btnCLOSE")->click();
        });
        MessageDialog::messageLastEditor(m_main->session(), m_main, QStringLiteral("AB"));
        QVERIFY(seen);
        QVERIFY(queueOf(QStringLiteral("AB")).isEmpty()); // closed: nothing sent
    }

    void pausedAndEnabledToggles()
    {
        QVERIFY(start());
        m_main->reqTimer()->start();
        QAction *paused = m_main->action(QStringLiteral("mniPAUSED"));
        // The same action toggles both ways: the first trigger stops the timer and marks the tray
        // tip, the second undoes both. The tip is checked only where a tray icon exists.
        paused->trigger();
        QVERIFY(paused->isChecked());
        QVERIFY(!m_main->reqTimer()->isActive());
        if (m_main->trayIcon())
            QCOMPARE(m_main->trayIcon()->toolTip(), app::trayTip() + QStringLiteral(" - Paused"));
        paused->trigger();
        QVERIFY(m_main->reqTimer()->isActive());
        if (m_main->trayIcon())
            QCOMPARE(m_main->trayIcon()->toolTip(), app::trayTip());

        QAction *enabled = m_main->action(QStringLiteral("topMSGENABLED"));
        QVERIFY(enabled->isChecked());
        enabled->trigger();
        // The switch is written to ADM's user record, not just kept in the menu.
        QVERIFY(!m_env->user(QStringLiteral("ADM"))->MsgsEnabled);
        abSends(QStringLiteral("waits"));
        bool shown = false;
        MessagePoll::setPresenterForTesting([&](QWidget *) { shown = true; });
        // A tick while messages are disabled leaves the row in the queue, and the first tick after
        // enabling presents that same message, so nothing is lost in between.
        tick();
        QVERIFY(!shown);
        enabled->trigger();
        QVERIFY(m_env->user(QStringLiteral("ADM"))->MsgsEnabled);
        tick();
        QVERIFY(shown);
    }

    // Without a tray the tray menu cannot be opened: System/Messages offers the same "&Paused".
    void pausedIsReachedWithoutATray()
    {
        // Has to come before start(), which creates the main window and with it the tray icon.
        MainWindow::setTrayAvailableForTesting(false);
        QVERIFY(start(false));
        QVERIFY(!m_main->trayIcon());
        QAction *paused = m_main->action(QStringLiteral("mniPAUSED"));
        QVERIFY(m_main->action(QStringLiteral("topMSGCOMPOSE"))->menu()->actions().contains(paused));
        m_main->reqTimer()->start();
        paused->trigger();
        QVERIFY(paused->isChecked());
        QVERIFY(!m_main->reqTimer()->isActive());
        paused->trigger();
        QVERIFY(m_main->reqTimer()->isActive());
    }

    // A version AB checks in shows in ADM's tree at the remote refresh, which keeps the nodes the
    // user opened and the node chosen.
    void remoteRefreshShowsNewVersionsInTheNavigator()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("o.c"), QStringLiteral("p.c")});
        QVERIFY(f.start());
        f.main()->reqTimer()->stop();
        // Path of node labels from the root down. "2 File(s)" follows from the two files added
        // above, so adding a third would change the label and break the lookup.
        const QStringList group = {QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("2 File(s)")};
        f.navigator()->tree()->expand(f.node(group));
        // p.c is chosen while o.c is the file that changes, so the refresh has to update one node
        // without losing the selection of another.
        f.chooseNode(group + QStringList {QStringLiteral("p.c")}, QStringLiteral("Source"));
        QCOMPARE(f.childTexts(f.node(group + QStringList {QStringLiteral("o.c")})), QStringList());
        {
            // AB's session and workspace live in this block and are gone before ADM's poll runs.
            // The order inside matters: check out, change the private copy, check in, and then
            // broadcast, which queues the refresh that ADM's tick collects.
            auto ab = f.session(QStringLiteral("AB"));
            auto ws = flows::Workspace::load(*ab);
            QVERIFY(ws);
            SilentInteraction quiet;
            QCOMPARE(flows::checkOutFile(*ws, QStringLiteral("o.c"), quiet), flows::FileResult::Done);
            ViewsFixture::write(f.privatePath(QStringLiteral("o.c"), QStringLiteral("AB")), "changed by AB\n");
            QCOMPARE(flows::checkInFile(*ws, QStringLiteral("o.c"), quiet), flows::FileResult::Done);
            QVERIFY(flows::broadcastRefresh(*ab));
        }
        f.main()->findChild<MessagePoll *>()->tmeREQTimer();
        // o.c had no child nodes before the tick and now has its first version. Nodes are looked
        // up again by path, so these checks hold even if the refresh replaced the tree items.
        QCOMPARE(f.childTexts(f.node(group + QStringList {QStringLiteral("o.c")})), QStringList {QStringLiteral("1.00")});
        QVERIFY(f.navigator()->tree()->isExpanded(f.node(group)));
        QCOMPARE(f.navigator()->selectedNode(), f.node(group + QStringList {QStringLiteral("p.c")}));
    }

    void masterListRequestAndRemoteRefresh()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("o.c"), QStringLiteral("p.c")});
        // Both files are set to status 2 with AB as last editor before the program starts. The
        // list shows that status as "Checked Out", and status 1 as "Available".
        for (const QString &name : {QStringLiteral("o.c"), QStringLiteral("p.c")})
            f.setRow(name, {{QStringLiteral("Status"), 2}, {QStringLiteral("LastEdit"), QStringLiteral("AB")}});
        QVERIFY(f.start());
        MainWindow *main = f.main();
        main->reqTimer()->stop();
        ViewsFixture::select(f.master()->list(), {QStringLiteral("o.c"), QStringLiteral("p.c")});
        QAction *request = f.master()->action(QStringLiteral("mniREQUEST"));
        QVERIFY(request->isEnabled());
        f.boxes().clear();
        // The answer is scripted before the action is triggered, because the box asks for it while
        // the action is running.
        f.boxes().answerCheck(true); // "Tell me when released"
        request->trigger();
        QCOMPARE(f.boxes().texts(), QStringList {messaging::postedText(QStringLiteral("AB"), QStringLiteral("next logon"))});
        auto rows = f.table<db::RequestRow>().rows(db::Where().eq(QStringLiteral("DestUserInits"), QStringLiteral("AB")));
        // Two files with the same last editor give a single request row that names both, not one
        // row per file.
        QVERIFY(rows && rows->size() == 1);
        QCOMPARE(rows->at(0).Notes, messaging::fileRequestText(QStringLiteral("Widgets"), {QStringLiteral("o.c"), QStringLiteral("p.c")}));

        // AB gives o.c back and tells the others: ADM's next tick shows it.
        f.setRow(QStringLiteral("o.c"), {{QStringLiteral("Status"), 1}});
        auto ab = f.session(QStringLiteral("AB"));
        QVERIFY(flows::broadcastRefresh(*ab));
        // The list does not follow the database by itself: after the status change and the
        // broadcast it still shows the old text until the tick handles the refresh.
        QVERIFY(ViewsFixture::cell(f.master()->list(), QStringLiteral("o.c"), 4).startsWith(QStringLiteral("Checked Out")));
        main->findChild<MessagePoll *>()->tmeREQTimer();
        QCOMPARE(ViewsFixture::cell(f.master()->list(), QStringLiteral("o.c"), 4), QStringLiteral("Available"));

        // Once p.c is free too, the release notice comes, once.
        f.setRow(QStringLiteral("p.c"), {{QStringLiteral("Status"), 1}});
        QVERIFY(flows::broadcastRefresh(*ab));
        // Cleared so that the count below covers this tick alone.
        f.boxes().clear();
        main->findChild<MessagePoll *>()->tmeREQTimer();
        QCOMPARE(f.boxes().texts().size(), 1);
        QVERIFY2(f.boxes().texts().constFirst().startsWith(QStringLiteral("re: Project 'Widgets'.\nFile(s) released by 'AB' ...")),
                 qPrintable(f.boxes().texts().constFirst()));
        // A further tick adds no box, which shows that the release notice is used up once it has
        // been given.
        main->findChild<MessagePoll *>()->tmeREQTimer();
        QCOMPARE(f.boxes().texts().size(), 1);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class definition, for its slots to be found and run.
ORVANE_GUI_TEST_MAIN(MessagingWindowTest)
#include "MessagingWindowTest.moc"
