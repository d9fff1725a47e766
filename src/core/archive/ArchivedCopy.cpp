#include "ArchivedCopy.h"

#include "Attributes.h"
#include "RevertToVersion.h"
#include "Transfer.h"
#include "VersionHistory.h"

#include <QDir>
#include <QFile>

namespace orv::archive {

std::optional<ArchivedCopy> ArchivedCopy::open(db::Database &db, const db::ProjectRow &project, const QString &fileName, int verNo,
                                               Interaction &ui, const EventSink &events)
{
    auto version = findVersion(db, project.Code, fileName, verNo);
    if (!version || !*version) {
        ui.error(version ? archivedEntryMissingText() : version.error().text);
        return std::nullopt;
    }
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString name = QStringLiteral("%1").arg((*version)->Unique, 8, 10, QLatin1Char('0')) % (dot < 0 ? QString() : fileName.mid(dot));
    ArchivedCopy copy(QDir(project.MasterDir).filePath(name));
    if (!downloadFile(archivedPath(project, (*version)->Unique), copy.m_path, ui, events)) {
        copy.m_path.clear(); // reported; nothing was written
        return std::nullopt;
    }
    return copy;
}

ArchivedCopy::~ArchivedCopy()
{
    if (m_path.isEmpty())
        return;
    (void)makeArchive(m_path);
    QFile::remove(m_path);
}

} // namespace orv::archive
