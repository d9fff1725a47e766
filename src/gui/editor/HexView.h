#pragma once

#include "editor/HexLayout.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <functional>

namespace orv::gui {

// A read-only view of bytes as lines of hex values, with the offset of each line before them and
// the bytes as characters after them. The bytes are asked for as the lines are painted, so the
// view holds none of its own.
class HexView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Up to `length` bytes from `offset`; fewer when the data ends sooner.
    using Reader = std::function<QByteArray(qint64 offset, qint64 length)>;

    explicit HexView(QWidget *parent = nullptr);

    void setData(Reader reader, qint64 size);
    bool dataPresent() const { return bool(m_reader); }
    qint64 dataSize() const { return m_size; }

    bool showAddress() const { return m_showAddress; }
    void setShowAddress(bool on);
    bool showCharacters() const { return m_showCharacters; }
    void setShowCharacters(bool on);
    // 0 address, 1 hex data, 2 characters.
    QColor color(int index) const { return m_colors[index]; }
    void setColor(int index, const QColor &color);

    const editor::HexScroll &scroll() const { return m_scroll; }
    void setTopLine(qint64 line);
    void setCurrentLine(qint64 line);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void recomputeMetrics();
    void repaintAfter(editor::HexScroll::Move move, qint64 oldTop);

    Reader m_reader;
    qint64 m_size = 0;
    bool m_showAddress = true;
    bool m_showCharacters = true;
    QColor m_colors[3] = {Qt::black, Qt::black, Qt::black};
    editor::HexScroll m_scroll;
    bool m_syncing = false;
};

} // namespace orv::gui
