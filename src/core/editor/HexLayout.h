#pragma once

#include <QChar>
#include <QString>

namespace orv::editor {

// The geometry of a hex dump: how many bytes a line holds and how many lines there are, from the
// size of a character cell and of the client area.
struct HexMetrics
{
    int itemHeight = 0; // line height in pixels
    int itemWidth = 0; // character cell width in pixels
    int visibleLines = 0; // counting a partly visible last line
    int bytesPerLine = 1;
    int addressCells = 0; // 0 when addresses are hidden
    qint64 lineCount = 0;
};

// textHeight and textWidth: the height of "A" and the width of "D" in the font.
HexMetrics hexMetrics(int textHeight, int textWidth, int clientWidth, int clientHeight, bool showAddress, bool showCharacters,
                      qint64 dataSize);

// Address column text of the line starting at offset: at least 8 upper-case hex digits and a colon.
QString hexAddressText(qint64 offset, qint64 dataSize);
QString hexByteText(uchar byte);
// The character shown for a byte; control characters show as '.'.
QChar hexCharacter(uchar byte);

// The lines shown and the line the keys move, kept within the data.
class HexScroll
{
public:
    enum class Move { None, OneLine, Jump };
    enum class Key { PageUp, PageDown, End, Home, Up, Down };

    void setMetrics(const HexMetrics &m);
    const HexMetrics &metrics() const { return m_metrics; }
    qint64 topLine() const { return m_top; }
    qint64 currentLine() const { return m_current; }

    // How the picture has to change.
    Move setTopLine(qint64 line);
    Move setCurrentLine(qint64 line);
    Move key(Key k);
    // A click at y pixels from the top.
    Move click(int y);

private:
    qint64 clamp(qint64 line) const;

    HexMetrics m_metrics;
    qint64 m_top = 0;
    qint64 m_current = 0;
};

} // namespace orv::editor
