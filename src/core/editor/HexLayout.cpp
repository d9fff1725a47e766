/*
 * Works out the grid of a hex dump and keeps two line positions inside it. hexMetrics derives the
 * grid from font, window and data size; HexScroll needs it through setMetrics before any movement,
 * as the default grid has no lines. Keys and clicks go through setCurrentLine, which calls
 * setTopLine when the current line would leave the view.
 */
#include "HexLayout.h"

#include <algorithm>

namespace orv::editor {

namespace {
constexpr int MaxBytesPerLine = 16;

int addressDigits(qint64 dataSize)
{
    int digits = 8;
    // Counts the hex digits above the low 32 bits of the last offset: 4 GiB of data still fits 8
    // digits, one byte more needs 9.
    for (quint64 last = dataSize > 0 ? quint64(dataSize - 1) >> 32 : 0; last; last >>= 4)
        ++digits;
    return digits;
}
} // namespace

HexMetrics hexMetrics(int textHeight, int textWidth, int clientWidth, int clientHeight, bool showAddress, bool showCharacters,
                      qint64 dataSize)
{
    HexMetrics m;
    m.itemHeight = textHeight - 2;
    m.itemWidth = textWidth + 1;
    // Keeps the divisions below from a zero divisor; the defaults returned have no lines.
    if (m.itemHeight < 1 || m.itemWidth < 1)
        return m;
    m.visibleLines = clientHeight / m.itemHeight + 1;
    m.addressCells = showAddress ? addressDigits(dataSize) + 2 : 0;
    const int cells = clientWidth / m.itemWidth - m.addressCells;
    // A byte takes 3 cells, or 4 with its character: 40 free cells then give 10 bytes. The lower
    // bound of 1 keeps the next division valid in a narrow window.
    m.bytesPerLine = std::clamp(cells / (showCharacters ? 4 : 3), 1, MaxBytesPerLine);
    m.lineCount = dataSize / m.bytesPerLine + (dataSize % m.bytesPerLine ? 1 : 0);
    return m;
}

QString hexAddressText(qint64 offset, qint64 dataSize)
{
    return QStringLiteral("%1:").arg(offset, addressDigits(dataSize), 16, QLatin1Char('0')).toUpper();
}

QString hexByteText(uchar byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

QChar hexCharacter(uchar byte)
{
    return byte < 0x20 || (byte >= 0x7F && byte < 0xA0) ? QChar(u'.') : QChar(char16_t(byte));
}

void HexScroll::setMetrics(const HexMetrics &m)
{
    m_metrics = m;
    m_top = clamp(m_top);
    m_current = clamp(m_current);
}

qint64 HexScroll::clamp(qint64 line) const
{
    // With no lines the inner result is -1, which the outer bound lifts to 0.
    return std::max<qint64>(0, std::min(line, m_metrics.lineCount - 1));
}

HexScroll::Move HexScroll::setTopLine(qint64 line)
{
    if (line == m_top)
        return Move::None;
    line = clamp(line);
    const qint64 step = line - m_top;
    m_top = line;
    return step == 0 ? Move::None : (step == 1 || step == -1) ? Move::OneLine : Move::Jump;
}

HexScroll::Move HexScroll::setCurrentLine(qint64 line)
{
    if (line == m_current)
        return Move::None;
    m_current = clamp(line);
    if (m_current < m_top)
        return setTopLine(m_current);
    if (m_current >= m_top + m_metrics.visibleLines - 1)
        return setTopLine(m_current - m_metrics.visibleLines + 2);
    return Move::None;
}

HexScroll::Move HexScroll::key(Key k)
{
    switch (k) {
    case Key::PageUp:
        return setCurrentLine(m_current - m_metrics.visibleLines);
    case Key::PageDown:
        return setCurrentLine(m_current + m_metrics.visibleLines);
    case Key::End:
        return setCurrentLine(m_metrics.lineCount - 1);
    case Key::Home:
        return setCurrentLine(0);
    case Key::Up:
        return setCurrentLine(m_current - 1);
    case Key::Down:
        return setCurrentLine(m_current + 1);
    }
    return Move::None;
}

HexScroll::Move HexScroll::click(int y)
{
    return m_metrics.itemHeight > 0 ? setCurrentLine(y / m_metrics.itemHeight + m_top) : Move::None;
}

} // namespace orv::editor
