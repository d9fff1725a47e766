/*
 * Shows the event log of a chosen project and loads it step by step on the GUI thread. The first
 * show queues load(), and a new project choice calls it again; it fills the model in steps and
 * lets pending events run between them. Because of that, other handlers can run in the middle of a
 * load: m_loading tells them so, and m_cancel is how they ask it to stop. Closing during a load
 * therefore just requests the stop, and the dialog closes on a later request.
 */
#include "EventViewerDialog.h"

#include "EventListModel.h"
#include "Session.h"
#include "app/OrvaneApplication.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "messaging/EventViewerData.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <climits>

namespace orv::gui {

namespace {

const QString kCloseCaption = QStringLiteral("&Close");
const QString kCancelCaption = QStringLiteral("&Cancel");
// Rows of the first step of a load: one screen, shown before anything else is read.
constexpr int kFirstScreen = 100;

} // namespace

EventViewerDialog::EventViewerDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("TfrmORVANEEventViewer"));
    setWindowTitle(QStringLiteral("Event Log Viewer"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    auto *selections = new QGroupBox(QStringLiteral("Selections"), this);
    m_projects = new QComboBox(selections);
    m_projects->setObjectName(QStringLiteral("cmbPROJECTS"));
    auto *form = new QFormLayout(selections);
    form->addRow(QStringLiteral("Project:"), m_projects);

    auto *details = new QGroupBox(QStringLiteral("Details"), this);
    m_events = new QTreeView(details);
    m_events->setObjectName(QStringLiteral("lstEVENTS"));
    m_model = new EventListModel(this);
    m_events->setModel(m_model);
    m_events->setRootIsDecorated(false);
    // Spares the view from asking every row for its height, which would pull the whole log through
    // the model.
    m_events->setUniformRowHeights(true);
    m_events->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_events->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_events->header()->setSectionsClickable(true);
    // resizeEvent() sets the width of the last column itself.
    m_events->header()->setStretchLastSection(false);
    m_events->header()->setSortIndicatorShown(false);
    m_events->header()->setSortIndicator(0, Qt::AscendingOrder);
    (new QVBoxLayout(details))->addWidget(m_events);

    auto *progress = new QGroupBox(QStringLiteral("Progress"), this);
    m_progress = new QProgressBar(progress);
    m_progress->setObjectName(QStringLiteral("prgEVENTS"));
    m_progress->setValue(0);
    (new QVBoxLayout(progress))->addWidget(m_progress);

    auto *buttons = new QDialogButtonBox(this);
    m_close = buttons->addButton(kCloseCaption, QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("btnCLOSE"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(selections);
    layout->addWidget(details, 1);
    layout->addWidget(progress);
    layout->addWidget(buttons);
    resize(620, 440);

    connect(m_close, &QPushButton::clicked, this, &EventViewerDialog::btnCLOSEClick);
    connect(m_events->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (m_loading)
            return;
        BusyCursor busy;
        if (auto sorted = m_model->sortByColumn(column); !sorted)
            OrvaneApplication::reportUnhandled(sorted.error().text);
    });

    // The project list, with the active project chosen.
    auto choices = messaging::eventProjectChoices(m_session.db());
    if (!choices) {
        OrvaneApplication::reportUnhandled(choices.error().text);
        return;
    }
    m_projects->addItems(*choices);
    // Filling the box selects its first entry; this undoes it, so that entry 0 can still be picked
    // as a change.
    m_projects->setCurrentIndex(-1);
    auto project = m_session.activeProject();
    if (project && *project) {
        const int index = m_projects->findText((*project)->Description, Qt::MatchExactly);
        // Entry 0 is not preselected: load() treats it like no selection and passes an empty
        // choice for both.
        if (index > 0)
            m_projects->setCurrentIndex(index);
    }
    // Connected after the box is filled, so the selection made above starts no load; the first one
    // comes from showEvent().
    connect(m_projects, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            load();
    });
}

void EventViewerDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        if (QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        // Queued, so that the show is finished before load() occupies the thread.
        QTimer::singleShot(0, this, &EventViewerDialog::load);
    }
}

// The close button stays enabled, since during a load it is the way to cancel.
void EventViewerDialog::setBusy(bool busy)
{
    m_projects->setEnabled(!busy);
    m_events->setEnabled(!busy);
    m_close->setText(busy ? kCancelCaption : kCloseCaption);
}

// Once m_loading is set there must be no early return: the end of the method gives back the
// controls and clears the flag, without which the dialog could not be closed.
void EventViewerDialog::load()
{
    if (m_loading)
        return;
    m_loading = true;
    m_cancel = false;
    // Held by pointer so that it can end early, before the message box for an empty log.
    auto busyCursor = std::make_unique<BusyCursor>();
    setBusy(true);
    m_progress->setValue(0);
    m_model->setListing(std::nullopt);
    // For failures before any row is shown; a later failure keeps the rows already loaded.
    auto failed = [&](const Error &e) {
        m_model->setListing(std::nullopt);
        OrvaneApplication::reportUnhandled(e.text);
    };
    GuiInteraction ui(this);
    const QString choice = m_projects->currentIndex() > 0 ? m_projects->currentText() : QString();
    auto project = messaging::eventProjectOf(m_session.db(), choice, ui);
    auto listing = project ? messaging::EventListing::open(m_session.db(), {*project, {}, {}})
                           : Result<messaging::EventListing>(fail(project.error()));
    if (!listing) {
        failed(listing.error());
    } else {
        m_model->setListing(std::move(*listing));
        // The first screen at once; then the count for the progress bar, and the rest in blocks
        // with pending input (the "&Cancel" button) heard between them.
        auto read = m_model->readMore(kFirstScreen);
        if (!read) {
            failed(read.error());
        } else if (*read == 0) {
            busyCursor.reset();
            MessageBoxes::error(this, messaging::noEventsText());
        } else {
            // Lets the first screen be painted before total() is asked for, which may take a
            // while.
            QCoreApplication::processEvents();
            auto total = m_model->listing()->total();
            // The bar counts in int, hence the cap. If the count fails, the range 0 to 0 makes Qt
            // show a busy bar without a percentage, and loading goes on.
            m_progress->setRange(0, total ? int(std::min<qint64>(*total, INT_MAX)) : 0);
            m_progress->setValue(int(m_model->rowCount()));
            // With 12000 events and full reads the row count goes 100, 5100, 10100, 12000. A
            // cancel takes effect after the step in progress, and the rows read so far stay.
            while (read && !m_cancel && !m_model->listing()->atEnd()) {
                read = m_model->readMore(kLoadBlock);
                // QProgressBar ignores a value above its maximum, so the row count is capped to
                // it.
                m_progress->setValue(std::min(m_progress->maximum(), m_model->rowCount()));
                QCoreApplication::processEvents();
            }
            if (!read)
                OrvaneApplication::reportUnhandled(read.error().text);
        }
    }
    // The lists stay usable after a load that found nothing, so that another project can be chosen.
    setBusy(false);
    // Also ends the busy display that a range of 0 to 0 leaves behind.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_loading = false;
}

// The first click during a load stops it, the next one closes. It calls the base class's reject()
// because the override leads back here and would recurse without end.
void EventViewerDialog::btnCLOSEClick()
{
    m_cancel = true;
    if (!m_loading)
        QDialog::reject();
}

// Escape arrives here, so it cancels a running load just as the button does.
void EventViewerDialog::reject()
{
    btnCLOSEClick();
}

// When no load runs, the base class goes on to reject(), and so to done().
void EventViewerDialog::closeEvent(QCloseEvent *event)
{
    if (m_loading) {
        m_cancel = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Releases the listing as the dialog closes instead of keeping it for the life of the object.
void EventViewerDialog::done(int result)
{
    m_projects->setEnabled(false);
    m_events->setEnabled(false);
    m_progress->hide();
    m_model->setListing(std::nullopt);
    QDialog::done(result);
}

void EventViewerDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Date, time and user as wide as their longest texts in this locale's formats; the
    // description takes the rest.
    const QFontMetrics metrics(m_events->font());
    const int padding = 3 * metrics.averageCharWidth();
    // A sample with two digits in day, month, hour, minute and second, so that formats without
    // leading zeros are measured at full length.
    const QStringList widest = messaging::displayDateTime(QDate(2026, 12, 28), QTime(23, 58, 58), QLocale());
    const int widths[] = {metrics.horizontalAdvance(widest.at(0)) + padding, metrics.horizontalAdvance(widest.at(1)) + padding,
                          metrics.horizontalAdvance(QStringLiteral("WWWW")) + padding};
    int used = 0;
    for (int c = 0; c < 3; ++c) {
        // The caption may need more room than the texts below it.
        const int w = std::max(widths[c], m_events->header()->sectionSizeHint(c));
        m_events->setColumnWidth(c, w);
        used += w;
    }
    // With a viewport of 580 and 250 used, the description gets 330; with 560 used it gets the
    // minimum of 40 and the list scrolls sideways.
    m_events->setColumnWidth(3, qMax(40, m_events->viewport()->width() - used));
}

} // namespace orv::gui
