#pragma once

#include "messaging/EventListing.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QLocale>
#include <optional>

namespace orv::gui {

// The event viewer's list: the rows of an event listing, read as whole rows only in blocks around
// the places shown, with a few blocks kept. Memory stays small for any size of log.
class EventListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit EventListModel(QObject *parent = nullptr);

    // Starts over on a listing (empty when none).
    void setListing(std::optional<messaging::EventListing> listing);
    messaging::EventListing *listing() { return m_listing ? &*m_listing : nullptr; }
    // Reads up to n more rows of the listing and shows them; returns how many were read.
    Result<int> readMore(int n);
    // Orders the rows by the display text of a column.
    Status sortByColumn(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static constexpr int kBlock = 128; // rows read at once for display
    static constexpr int kKeptBlocks = 32;

private:
    const QList<QStringList> &block(qint64 number) const;

    std::optional<messaging::EventListing> m_listing;
    int m_rows = 0;
    QLocale m_locale;
    mutable QHash<qint64, QList<QStringList>> m_blocks;
    mutable QList<qint64> m_recent; // block numbers, least recently used first
};

} // namespace orv::gui
