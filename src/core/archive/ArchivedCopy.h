#pragma once

#include "EventSink.h"
#include "Interaction.h"
#include "db/Database.h"
#include "db/Rows.h"

#include <optional>

namespace orv::archive {

// A plain temporary copy of an archived version for a file window to show: in the master
// directory, named by the version's unique number and the file's extension (00000012.pas). It is
// removed when the object goes, whatever happened meanwhile.
class ArchivedCopy
{
public:
    // Finds the version's row and downloads its archived file. A missing row or a failed download
    // is reported and gives nothing.
    static std::optional<ArchivedCopy> open(db::Database &db, const db::ProjectRow &project, const QString &fileName, int verNo,
                                            Interaction &ui, const EventSink &events);

    ArchivedCopy(ArchivedCopy &&other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    ArchivedCopy &operator=(ArchivedCopy &&) = delete;
    ArchivedCopy(const ArchivedCopy &) = delete;
    ArchivedCopy &operator=(const ArchivedCopy &) = delete;
    ~ArchivedCopy();

    const QString &path() const { return m_path; }

private:
    explicit ArchivedCopy(QString path) : m_path(std::move(path)) {}
    QString m_path;
};

} // namespace orv::archive
