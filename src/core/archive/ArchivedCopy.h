#pragma once

#include "EventSink.h"
#include "Interaction.h"
#include "db/Database.h"
#include "db/Rows.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace orv::archive {

// The refusal when a version has no row.
QString archivedEntryMissingText();

// A plain temporary copy of an archived version for a file window to show: in a directory of the
// user's own under the temporary location (never the shared master directory), named by the
// version's unique number and the file's extension (00000012.pas). The copy and its directory are
// removed when the object goes, whatever happened meanwhile.
class ArchivedCopy
{
public:
    // Finds the version's row and downloads its archived file. A missing row or a failed download
    // is reported and gives nothing.
    static std::optional<ArchivedCopy> open(db::Database &db, const db::ProjectRow &project, const QString &fileName, int verNo,
                                            Interaction &ui, const EventSink &events);

    ArchivedCopy(ArchivedCopy &&other) noexcept = default;
    ArchivedCopy &operator=(ArchivedCopy &&) = delete;
    ArchivedCopy(const ArchivedCopy &) = delete;
    ArchivedCopy &operator=(const ArchivedCopy &) = delete;
    ~ArchivedCopy() = default;

    const QString &path() const { return m_path; }

private:
    ArchivedCopy(std::unique_ptr<QTemporaryDir> dir, QString path)
        : m_dir(std::move(dir))
        , m_path(std::move(path))
    { }
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

} // namespace orv::archive
