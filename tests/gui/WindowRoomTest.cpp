/*
 * Measures real windows to see that texts and controls are not cut off. The tests share one
 * running program, which f() starts on first use and cleanupTestCase() ends. Each test changes a
 * view or a text, lets the layouts come to rest with settle(), and then compares the sizes with
 * font metrics or size hints. As the main window is shared, changes made by one test are still
 * there in the next.
 */
#include "flows/ViewsFixture.h"

#include "messaging/EventViewerDialog.h"
#include "messaging/MessagePoll.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;

// Texts and controls have the room they need at the sizes the program gives its windows: the
// default main window, tiled views, a maximised viewer.
class WindowRoomTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewsFixture> m_fixture;

    // Starts the program on first use. A failure ends the whole run through qFatal, because
    // QVERIFY returns without a value and cannot be used in a function that returns a reference.
    // The short and the long file name are there for the large-icon test.
    ViewsFixture &f()
    {
        if (!m_fixture) {
            m_fixture = std::make_unique<ViewsFixture>();
            m_fixture->addFiles({QStringLiteral("a.c"), QStringLiteral("a_rather_long_name_of_a_unit_file.c")});
            if (!m_fixture->start())
                qFatal("the program did not start");
            m_fixture->main()->resize(844, 611); // the default size
        }
        return *m_fixture;
    }
    // One layout pass can ask for another, for example when a child's new size changes its parent,
    // so the requests are delivered in three rounds.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

private slots:
    // Ends the program here, while the application object its widgets depend on still exists.
    void cleanupTestCase() { m_fixture.reset(); }

    void theStatusBarShowsTheWholeDate()
    {
        MainWindow *main = f().main();
        QLabel *clock = main->statusPanel(2);
        clock->setText(clockText(QDateTime(QDate(2026, 9, 28), QTime(23, 58)))); // a long month
        settle();
        // The text fits if the label's inner width is at least the width of the drawn text: 120
        // pixels of text in 119 pixels of room fail.
        QVERIFY2(clock->contentsRect().width() >= clock->fontMetrics().horizontalAdvance(clock->text()),
                 qPrintable(QStringLiteral("%1 px for %2").arg(clock->contentsRect().width()).arg(clock->text())));
    }

    // Tiled, the Find/Replace and Clean-up pages keep their controls whole and scroll instead.
    void tiledPagesScrollInsteadOfCollapsing()
    {
        MainWindow *main = f().main();
        main->action(QStringLiteral("topFINDREPLACE"))->trigger();
        f().privateView()->findChild<QTabWidget *>(QStringLiteral("pgePRIVATE"))->setCurrentIndex(1);
        main->action(QStringLiteral("topTILEHORIZ"))->trigger();
        settle();
        for (const char *name : {"tabFIND", "chkB"}) { // a control of each page
            QWidget *control = main->findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY2(control && control->isVisible(), name);
            QScrollArea *area = nullptr;
            // The scroll area may lie around the control or inside it, so the parents are searched
            // first and the children after that.
            for (QWidget *w = control; w && !area; w = w->parentWidget())
                if (w->objectName() == QLatin1String("scrPAGE"))
                    area = qobject_cast<QScrollArea *>(w);
            if (!area)
                area = control->findChild<QScrollArea *>(QStringLiteral("scrPAGE"));
            QVERIFY2(area, name);
            QWidget *content = area->widget();
            // If the page needs 300 pixels and 200 are visible, the content must still be 300 high
            // and the scroll bar must show.
            QVERIFY2(content->height() >= content->minimumSizeHint().height(), name);
            if (area->viewport()->height() < content->minimumSizeHint().height())
                QVERIFY2(area->verticalScrollBar()->isVisible(), name);
        }
        auto *results = main->findChild<QWidget *>(QStringLiteral("lstSEARCH"));
        // The list's own minimum is checked as well; with a minimum of 0 the first half would hold
        // for a collapsed list.
        QVERIFY(results->height() >= results->minimumHeight() && results->minimumHeight() > 60);
    }

    void theEventViewersDateColumnShowsWholeDates()
    {
        auto s = f().session(QStringLiteral("ADM"));
        EventViewerDialog viewer(*s);
        viewer.showMaximized();
        auto *list = viewer.findChild<QTreeView *>(QStringLiteral("lstEVENTS"));
        // Without a row the texts below would be empty and fit in any column, so the test waits
        // for the first event.
        QTRY_VERIFY(list->model()->rowCount() > 0);
        settle();
        const QFontMetrics metrics(list->font());
        for (int c = 0; c < 3; ++c) {
            const QString text = list->model()->index(0, c).data().toString();
            // The column must be wider than the bare text, since a cell also has margins.
            QVERIFY2(list->columnWidth(c) > metrics.horizontalAdvance(text), qPrintable(text));
        }
        viewer.reject();
    }

    // Large icons: a long name gets the lines it needs instead of the first name's height.
    void largeIconNamesAreWhole()
    {
        MainWindow *main = f().main();
        main->action(QStringLiteral("topLARGE"))->trigger();
        QListView *icons = f().master()->findChild<FileListView *>(QStringLiteral("lstMASTER"))->icons();
        settle();
        const QStringList names = ViewsFixture::names(f().master()->findChild<FileListView *>(QStringLiteral("lstMASTER")));
        // Finds the icon by its position in the list of names, which has to follow the order of
        // the model's rows.
        const auto rect = [&](const QString &name) { return icons->visualRect(icons->model()->index(int(names.indexOf(name)), 0)); };
        QVERIFY(rect(QStringLiteral("a_rather_long_name_of_a_unit_file.c")).height() > rect(QStringLiteral("a.c")).height());
        // Goes back to the details view, as the main window is shared with the other tests.
        main->action(QStringLiteral("topDETAILS"))->trigger();
    }
};

ORVANE_GUI_TEST_MAIN(WindowRoomTest)
#include "WindowRoomTest.moc"
