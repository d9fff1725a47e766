/*
 * Lays bands of text out down the pages of a paged device and starts new pages as they fill. begin
 * must succeed before add, because measuring and drawing both need the open painter; finish closes
 * it. Each band is measured first, then painted at m_y, which moves down the page. Bands are
 * described in points and m_scale turns them into device pixels.
 */
#include "BandedLayout.h"

#include <QFontDatabase>
#include <QPagedPaintDevice>

namespace orv::report {

QPageLayout PageSetup::layout() const
{
    return QPageLayout(QPageSize(paper), orientation, QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter);
}

QFont reportFont(const QString &family, qreal points, bool bold, bool underline)
{
    // The static runs this once per process, however many fonts are made.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setUnderline(underline);
    // Plain Latin text needs no shaping: no ligatures, so the PDF's text reads and searches as typed.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

BandedLayout::BandedLayout(QPagedPaintDevice &device, const PageSetup &setup, std::function<Band(int page)> pageHeader)
    : m_device(device)
    , m_setup(setup)
    , m_pageHeader(std::move(pageHeader))
{ }

BandedLayout::~BandedLayout()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

Status BandedLayout::begin()
{
    // Set before the painter opens, since the page layout decides the area measured below.
    m_device.setPageLayout(m_setup.layout());
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(&m_device))
        return fail(QStringLiteral("The report cannot be painted on this device."));
    const int dpi = m_device.logicalDpiY();
    // Pixels per point: 720 dpi gives 10, so a cell at x = 12 starts at pixel 120.
    m_scale = dpi / 72.0;
    // The painter's origin is the top-left corner of the printable area.
    const QRectF paint = m_device.pageLayout().paintRectPixels(m_device.logicalDpiX());
    m_area = QRectF(0, 0, paint.width(), paint.height());
    startPage();
    return {};
}

qreal BandedLayout::width() const
{
    return m_area.width() / m_scale;
}

int BandedLayout::flags(const Cell &cell) const
{
    return int(cell.align) | Qt::AlignTop | (cell.wrap ? Qt::TextWordWrap : 0);
}

// A width of zero or less means up to the right edge, and no cell reaches past it. At scale 10 on
// an area 5000 wide, a cell at x = 400 with width 200 is cut from 2000 to 1000 pixels.
QRectF BandedLayout::cellRect(const Cell &cell, qreal top, qreal height) const
{
    const qreal left = cell.x * m_scale;
    const qreal w = cell.width > 0 ? cell.width * m_scale : m_area.width() - left;
    return QRectF(left, top, qMin(w, m_area.width() - left), height);
}

// The tallest cell sets the height, wrapped lines included, with the padding added above and
// below.
qreal BandedLayout::rowHeight(const Row &row)
{
    qreal h = 0;
    for (const auto &cell : row.cells) {
        m_painter->setFont(cell.font);
        const QRectF room = cellRect(cell, 0, m_area.height());
        // Measuring a space gives an empty cell the height of one line, so a blank row does not
        // collapse.
        const QString text = cell.text.isEmpty() ? QStringLiteral(" ") : cell.text;
        h = qMax(h, m_painter->boundingRect(room, flags(cell), text).height());
    }
    return h + 2 * row.padding * m_scale;
}

qreal BandedLayout::bandHeight(const Band &band)
{
    qreal h = 0;
    for (const auto &row : band.rows)
        h += rowHeight(row);
    return h + band.gapAfter * m_scale;
}

// Expects the height from bandHeight for the same band; it is used only for the area reported to
// placed, with the gap left out.
void BandedLayout::paint(const Band &band, qreal height)
{
    if (placed)
        placed(m_page, QRectF(0, m_y, m_area.width(), height - band.gapAfter * m_scale));
    for (const auto &row : band.rows) {
        const qreal h = rowHeight(row);
        // A fully transparent fill is skipped. Filling comes before the text, which would
        // otherwise be covered.
        if (row.fill.alpha() > 0)
            m_painter->fillRect(QRectF(0, m_y, m_area.width(), h), row.fill);
        const qreal top = m_y + row.padding * m_scale;
        for (const auto &cell : row.cells) {
            m_painter->setFont(cell.font);
            m_painter->drawText(cellRect(cell, top, h - 2 * row.padding * m_scale), flags(cell), cell.text);
        }
        m_y += h;
    }
    m_y += band.gapAfter * m_scale;
}

void BandedLayout::startPage()
{
    ++m_page;
    m_y = 0;
    // The header does not count as a band, so one that is too tall under it is still painted
    // instead of starting pages without end.
    m_pageHasBands = false;
    const Band header = m_pageHeader(m_page);
    paint(header, bandHeight(header));
}

void BandedLayout::add(const Band &band)
{
    // The gap after a band need not fit. On a page 1000 high with m_y at 900, a band of 100 plus a
    // gap of 20 stays, and m_y becomes 1020, which sends the next one over.
    const qreal h = bandHeight(band);
    // A band that does not fit goes to a new page, unless it is the first on its page (taller
    // than a page: it is cut at the bottom rather than moved on for ever).
    if (m_y + h - band.gapAfter * m_scale > m_area.height() && m_pageHasBands) {
        m_device.newPage();
        startPage();
    }
    paint(band, h);
    m_pageHasBands = true;
}

// Ending the painter completes the output. A second call only returns the last page number again,
// and the destructor ends the painter if this was never called.
int BandedLayout::finish()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    return m_page;
}

} // namespace orv::report
