#pragma once

#include "Result.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QPainter>
#include <QRectF>
#include <functional>
#include <memory>

class QPagedPaintDevice;

namespace orv::report {

// One piece of text in a band row, placed in points from the left margin. Text is always drawn as
// plain text; a line break in it starts a new line. A wrapping cell also breaks at its width. A
// row is as tall as its tallest cell.
struct Cell
{
    qreal x = 0;
    qreal width = 0; // 0: to the right margin
    QString text;
    QFont font;
    bool wrap = false;
    Qt::Alignment align = Qt::AlignLeft;
};

// A row of cells; its height is its tallest cell's plus the padding above and below.
struct Row
{
    QList<Cell> cells;
    QColor fill = Qt::transparent; // a bar across the page behind the row
    qreal padding = 0;
};

// A band: rows stacked top to bottom, then a gap.
struct Band
{
    QList<Row> rows;
    qreal gapAfter = 0;
};

// Paper, margins and orientation of a report.
struct PageSetup
{
    QPageSize::PageSizeId paper = QPageSize::A4;
    qreal marginMm = 10;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QPageLayout layout() const;
};

// A font by the family a report names; families missing here fall back to installed
// metric-compatible ones (Arial to Liberation Sans, Tahoma to DejaVu Sans).
QFont reportFont(const QString &family, qreal points, bool bold = false, bool underline = false);

// Lays bands out on the pages of any paged device (printer, PDF, preview): the page header band
// on every page, then the bands in turn, starting a new page where the next band does not fit.
// Bands are painted as they come, so memory does not grow with the number of pages.
class BandedLayout
{
public:
    BandedLayout(QPagedPaintDevice &device, const PageSetup &setup, std::function<Band(int page)> pageHeader);
    ~BandedLayout();

    // Starts the first page; fails when the device cannot be painted on.
    Status begin();
    void add(const Band &band);
    // Ends the last page; returns the number of pages.
    int finish();

    // The usable width in points, between the margins.
    qreal width() const;
    // Test seam: called with the page number and the rectangle (device units) of each band placed.
    std::function<void(int page, const QRectF &rect)> placed;

private:
    qreal rowHeight(const Row &row);
    qreal bandHeight(const Band &band);
    void paint(const Band &band, qreal height);
    void startPage();
    QRectF cellRect(const Cell &cell, qreal top, qreal height) const;
    int flags(const Cell &cell) const;

    QPagedPaintDevice &m_device;
    PageSetup m_setup;
    std::function<Band(int)> m_pageHeader;
    std::unique_ptr<QPainter> m_painter;
    qreal m_scale = 1; // device units per point
    QRectF m_area; // the printable area in device units, origin at the top-left margin
    qreal m_y = 0; // next free place on the page
    int m_page = 0;
    bool m_pageHasBands = false;
};

} // namespace orv::report
