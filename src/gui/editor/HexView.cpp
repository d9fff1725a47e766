/*
 * Paints the visible part of a byte source as hex lines and keeps the scroll bar in step with a
 * HexScroll, which holds the scroll position. Keys, clicks, the bar and the line setters all go
 * through that object, and the Move it returns tells repaintAfter how much to repaint. Changes of
 * font, size, columns or data go through recomputeMetrics, which works out the layout anew. The
 * reader is called only while painting.
 */
#include "HexView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace orv::gui {

using editor::HexScroll;

HexView::HexView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("THexDump"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Window));
    viewport()->setPalette(p);
    viewport()->setAutoFillBackground(true);
    resize(300, 200);
    recomputeMetrics();
}

void HexView::setData(Reader reader, qint64 size)
{
    m_reader = std::move(reader);
    // Tested on the member because the argument has just been moved from. Without a reader, or
    // with a negative size, the view counts as zero bytes long.
    m_size = m_reader ? std::max<qint64>(0, size) : 0;
    recomputeMetrics();
    viewport()->update();
}

void HexView::setShowAddress(bool on)
{
    m_showAddress = on;
    recomputeMetrics();
    viewport()->update();
}

void HexView::setShowCharacters(bool on)
{
    m_showCharacters = on;
    recomputeMetrics();
    viewport()->update();
}

void HexView::setColor(int index, const QColor &color)
{
    // The index must be 0 to 2, the bounds of m_colors. Setting the same colour again costs no
    // repaint.
    if (m_colors[index] == color)
        return;
    m_colors[index] = color;
    viewport()->update();
}

void HexView::recomputeMetrics()
{
    const QFontMetrics fm(font());
    // The width of one letter serves as the cell for all characters, so text fills its cells
    // exactly only in a fixed-width font.
    m_scroll.setMetrics(editor::hexMetrics(fm.height(), fm.horizontalAdvance(QStringLiteral("D")), viewport()->width(),
                                           viewport()->height(), m_showAddress, m_showCharacters, m_size));
    const auto &m = m_scroll.metrics();
    // Changing the range or value can make the bar call scrollContentsBy. The flag keeps that call
    // from feeding the bar's value back into m_scroll halfway through the update.
    m_syncing = true;
    // The bar counts lines, not pixels: 100 lines give 0 to 99, and an empty view gives 0 to 0.
    // The clamp is needed because the bar works in int while line counts are 64-bit.
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(m.lineCount - 1, 0, INT_MAX)));
    verticalScrollBar()->setSingleStep(1);
    // One line of the old page stays in sight: 20 visible lines give a step of 19.
    verticalScrollBar()->setPageStep(std::max(1, m.visibleLines - 1));
    verticalScrollBar()->setValue(int(m_scroll.topLine()));
    m_syncing = false;
}

void HexView::setTopLine(qint64 line)
{
    const qint64 old = m_scroll.topLine();
    repaintAfter(m_scroll.setTopLine(line), old);
}

void HexView::setCurrentLine(qint64 line)
{
    const qint64 old = m_scroll.topLine();
    repaintAfter(m_scroll.setCurrentLine(line), old);
}

// A move of one line shifts the picture and paints the uncovered line; any other repaints all.
void HexView::repaintAfter(HexScroll::Move move, qint64 oldTop)
{
    if (move == HexScroll::Move::None)
        return;
    m_syncing = true;
    verticalScrollBar()->setValue(int(m_scroll.topLine()));
    m_syncing = false;
    if (move == HexScroll::Move::OneLine)
        viewport()->scroll(0, int(oldTop - m_scroll.topLine()) * m_scroll.metrics().itemHeight);
    else
        viewport()->update();
}

void HexView::scrollContentsBy(int, int)
{
    // Moves of the bar by the user arrive here. The deltas are ignored since the bar's value is
    // itself the new top line.
    if (!m_syncing)
        setTopLine(verticalScrollBar()->value());
}

void HexView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    recomputeMetrics();
}

void HexView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        recomputeMetrics();
        viewport()->update();
    }
}

void HexView::keyPressEvent(QKeyEvent *event)
{
    static const QHash<int, HexScroll::Key> keys = {
        {Qt::Key_PageUp, HexScroll::Key::PageUp}, {Qt::Key_PageDown, HexScroll::Key::PageDown},
        {Qt::Key_End, HexScroll::Key::End},       {Qt::Key_Home, HexScroll::Key::Home},
        {Qt::Key_Up, HexScroll::Key::Up},         {Qt::Key_Down, HexScroll::Key::Down},
    };
    const auto it = keys.find(event->key());
    if (it == keys.end()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // The six scroll keys are accepted even without data, so they do not go on to the parent
    // widget.
    if (dataPresent()) {
        const qint64 old = m_scroll.topLine();
        repaintAfter(m_scroll.key(*it), old);
    }
    event->accept();
}

void HexView::mousePressEvent(QMouseEvent *event)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton && dataPresent()) {
        const qint64 old = m_scroll.topLine();
        repaintAfter(m_scroll.click(int(event->position().y())), old);
    }
}

void HexView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const auto &m = m_scroll.metrics();
    if (!dataPresent() || m.itemHeight < 1)
        return;
    const QFontMetrics fm(font());
    const int baseline = fm.ascent() - 1;
    const qint64 top = m_scroll.topLine();
    const qint64 first = top * m.bytesPerLine;
    // One read covers all visible lines; it may come back shorter, and the loop below goes by what
    // arrived.
    const QByteArray bytes = m_reader(first, qint64(m.visibleLines) * m.bytesPerLine);
    // A byte takes three cells in hex and one as a character. With 10 address cells, 16 bytes a
    // line and cells 8 wide, hex starts at 81 and the characters at 81 + 384 = 465.
    const int hexStart = 1 + m.addressCells * m.itemWidth;
    const int charStart = hexStart + 3 * m.bytesPerLine * m.itemWidth;
    for (int i = 0; i < m.visibleLines; ++i) {
        const qint64 line = top + i;
        const qint64 at = qint64(i) * m.bytesPerLine;
        if (line >= m.lineCount || at >= bytes.size())
            break; // the rest stays background, as does a line past a file that shrank
        const int y = i * m.itemHeight + baseline;
        if (m_showAddress) {
            painter.setPen(m_colors[0]);
            painter.drawText(1, y, editor::hexAddressText(first + at, m_size));
        }
        // The last line may be short: 20 bytes at 16 a line give 16, then 4.
        const qsizetype count = std::min<qsizetype>(m.bytesPerLine, bytes.size() - at);
        for (qsizetype b = 0; b < count; ++b) {
            const uchar byte = uchar(bytes[at + b]);
            painter.setPen(m_colors[1]);
            painter.drawText(hexStart + int(3 * b) * m.itemWidth, y, editor::hexByteText(byte));
            if (m_showCharacters) {
                painter.setPen(m_colors[2]);
                painter.drawText(charStart + int(b) * m.itemWidth, y, QString(editor::hexCharacter(byte)));
            }
        }
    }
}

} // namespace orv::gui
