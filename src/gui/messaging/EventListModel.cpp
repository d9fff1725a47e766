/*
 * Feeds the event table from a listing that may be far longer than what is on screen. Rows count
 * as present once readMore() has taken them from the listing; their texts are fetched later, when
 * data() asks block() for them. The row count and the kept blocks belong to one listing in one
 * order, so a new listing clears both and a sort clears the blocks.
 */
#include "EventListModel.h"

#include "messaging/EventViewerData.h"

namespace orv::gui {

EventListModel::EventListModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void EventListModel::setListing(std::optional<messaging::EventListing> listing)
{
    beginResetModel();
    m_listing = std::move(listing);
    m_rows = 0;
    m_blocks.clear();
    m_recent.clear();
    endResetModel();
}

Result<int> EventListModel::readMore(int n)
{
    if (!m_listing)
        return 0;
    auto read = m_listing->readMore(n);
    // beginInsertRows() needs at least one new row, so an empty or failed read returns before it.
    if (!read || *read == 0)
        return read;
    // The last block shown may have been short: read it again with its new rows.
    const qint64 lastBlock = m_rows > 0 ? (m_rows - 1) / kBlock : -1;
    // With 100 rows shown, block 0 may hold 100 texts; after 5000 more it has to hold 128.
    m_blocks.remove(lastBlock);
    m_recent.removeAll(lastBlock);
    beginInsertRows({}, m_rows, m_rows + *read - 1);
    m_rows += *read;
    endInsertRows();
    return read;
}

Status EventListModel::sortByColumn(int column)
{
    if (!m_listing || column < 0 || column >= columnCount())
        return {};
    // The row count stays, but the kept texts belong to the old order. A failure is returned after
    // endResetModel(), so the views are not left in mid-reset.
    beginResetModel();
    auto sorted = m_listing->sortBy(messaging::EventListing::Column(column), m_locale);
    m_blocks.clear();
    m_recent.clear();
    endResetModel();
    return sorted;
}

int EventListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int EventListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

// Needs a listing, which data() checks first. Use the reference at once: the next call may insert
// or evict a block.
const QList<QStringList> &EventListModel::block(qint64 number) const
{
    auto it = m_blocks.find(number);
    if (it != m_blocks.end()) {
        m_recent.removeOne(number);
        m_recent.append(number);
        return *it;
    }
    QList<QStringList> texts;
    if (auto rows = m_listing->rowsAt(number * kBlock, kBlock)) {
        texts.reserve(rows->size());
        for (const auto &e : *rows)
            texts.append(messaging::eventDisplayTexts(e, m_locale));
    }
    // Evicting before adding keeps at most 32 blocks, or 4096 rows of text.
    if (m_recent.size() >= kKeptBlocks)
        m_blocks.remove(m_recent.takeFirst());
    m_recent.append(number);
    return *m_blocks.insert(number, texts);
}

QVariant EventListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || !m_listing || index.row() >= m_rows)
        return {};
    // Row 300 is place 44 of block 2.
    const auto &texts = block(index.row() / kBlock);
    const int at = index.row() % kBlock;
    return at < texts.size() ? texts.at(at).value(index.column()) : QString();
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList captions
        = {QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("User"), QStringLiteral("Description")};
    return captions.value(section);
}

} // namespace orv::gui
