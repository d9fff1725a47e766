#include "PrivateList.h"

#include "FileStatus.h"
#include "archive/DirectoryListing.h"
#include "db/TableAccess.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

namespace orv::flows {

QStringList projectPatterns(const db::ProjectRow &project)
{
    QStringList out;
    for (const QString &f : {project.Filter1, project.Filter2, project.Filter3, project.Filter4, project.Filter5})
        if (!f.isEmpty())
            out << f;
    return out;
}

Result<PrivateList> buildPrivateList(const Workspace &ws, bool anyFile)
{
    PrivateList list;
    list.caption = QStringLiteral("Path: %1").arg(ws.localDir);

    QSet<QString> controlled; // then also every file listed so far
    auto walked
        = db::Table<db::FileRow>(ws.db()).walk(db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code), [&](const db::FileRow &f) {
              controlled.insert(f.Filename);
              return true;
          });
    if (!walked)
        return fail(walked.error());

    // "*.*" names every file, with or without a dot, as it does on the desktop the filters come from.
    const QStringList patterns = anyFile ? QStringList {QStringLiteral("*")} : projectPatterns(ws.project);
    const QDir dir(ws.localDir);
    // Qt's listing leaves out names that are not UTF-8 text: they are found by their bytes.
    std::vector<archive::DirEntry> undecodable;
    if (auto found = archive::listDirectory(ws.localDir, true))
        for (archive::DirEntry &e : *found)
            if (!e.native.startsWith('.') && S_ISREG(e.st.st_mode))
                undecodable.push_back(std::move(e));
    for (const QString &pattern : patterns) {
        const QString glob = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
        const QFileInfoList found = dir.entryInfoList({glob}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &info : found) {
            if (controlled.contains(info.fileName()))
                continue;
            controlled.insert(info.fileName()); // a file matching several filters is listed once
            list.rows.append({info.fileName(), formatFileSize(info.size()), info.size(), {}});
        }
        const QRegularExpression wildcard = QRegularExpression::fromWildcard(glob, Qt::CaseInsensitive);
        for (const archive::DirEntry &e : undecodable) {
            if (controlled.contains(e.name) || !wildcard.match(e.name).hasMatch())
                continue;
            controlled.insert(e.name);
            list.rows.append({e.name, formatFileSize(e.st.st_size), qint64(e.st.st_size), archive::notUtf8Reason()});
        }
    }
    list.hint = QStringLiteral("%1 File(s).").arg(list.rows.size());
    return list;
}

bool privateRowLess(const PrivateRow &a, const PrivateRow &b, int column)
{
    return column == 1 ? a.size < b.size : a.name < b.name;
}

Result<PrivateList> refreshPrivateList(const Workspace &ws, bool anyFile)
{
    auto list = buildPrivateList(ws, anyFile);
    if (list)
        ws.log(QStringLiteral("Refreshed private directory."), false);
    return list;
}

} // namespace orv::flows
