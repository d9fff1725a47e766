/*
 * Passes each request of the core on to a message box, the status sink or the progress bar. The
 * sink and the bar are optional: without them, status and progress do nothing.
 */
#include "GuiInteraction.h"

#include "MessageBoxes.h"

#include <QApplication>

namespace orv::gui {

void GuiInteraction::setProgressBar(QProgressBar *bar, bool hideWhenIdle)
{
    m_bar = bar;
    m_hideWhenIdle = hideWhenIdle;
}

void GuiInteraction::inform(const QString &text)
{
    MessageBoxes::information(m_parent, text);
}

void GuiInteraction::warn(const QString &text)
{
    MessageBoxes::warning(m_parent, text);
}

void GuiInteraction::error(const QString &text)
{
    MessageBoxes::error(m_parent, text);
}

bool GuiInteraction::confirm(const QString &text)
{
    return MessageBoxes::confirm(m_parent, text);
}

bool GuiInteraction::retry(const QString &text)
{
    // Another answer than Retry can come only from a BoxScript.
    return MessageBoxes::show(m_parent, MessageBoxes::Kind::Warning, text, QMessageBox::Retry) == QMessageBox::Retry;
}

void GuiInteraction::status(const QString &text)
{
    if (m_status)
        m_status(text);
}

void GuiInteraction::progress(qint64 position, qint64 maximum)
{
    if (!m_bar)
        return;
    // A maximum of zero or less means idle: the bar goes back to its start.
    if (maximum <= 0) {
        m_bar->setValue(m_bar->minimum());
        if (m_hideWhenIdle)
            m_bar->hide();
        return;
    }
    // QProgressBar counts in int; large counts are scaled into its range.
    const int max = static_cast<int>(qMin<qint64>(maximum, 1'000'000));
    // With maximum 4,000,000 and position 1,000,000, max is 1,000,000 and pos becomes 250,000.
    const int pos = static_cast<int>(maximum > max ? position * max / maximum : position);
    m_bar->setRange(0, max);
    // QProgressBar ignores a value outside its range, so a position past the end is bounded to
    // show a full bar.
    m_bar->setValue(qBound(0, pos, max));
    if (m_hideWhenIdle)
        m_bar->show();
}

void GuiInteraction::pumpEvents()
{
    // User input is handled here too, so a slot may run in the middle of the caller's work.
    QCoreApplication::processEvents();
}

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace orv::gui
