#include "PrivateList.h"

#include "FileStatus.h"
#include "archive/DirectoryListing.h"
#include "archive/FileNames.h"
#include "db/TableAccess.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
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

Result<QStringList> privateFilesUnder(const Workspace &ws, const QString &folder)
{
    const auto top = folder.isEmpty() ? Result<QString>(ws.localDir) : archive::joinFilePath(ws.localDir, folder);
    if (!top)
        return fail(top.error());
    if (!QFileInfo(*top).isDir() || QFileInfo(*top).isSymLink())
        return fail(QStringLiteral("'%1' is not a folder of the private directory '%2'.").arg(folder, ws.localDir), ENOTDIR);
    QList<QRegularExpression> wildcards;
    for (const QString &pattern : projectPatterns(ws.project))
        wildcards << QRegularExpression::fromWildcard(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern, Qt::CaseInsensitive);
    QSet<QString> controlled;
    auto walked
        = db::Table<db::FileRow>(ws.db()).walk(db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code), [&](const db::FileRow &f) {
              controlled.insert(f.Filename);
              return true;
          });
    if (!walked)
        return fail(walked.error());
    const QDir localDir(ws.localDir);
    QStringList out;
    // Hidden files and folders are left out, as the private list leaves them out; links are not followed.
    QDirIterator it(*top, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isDir() || info.isSymLink())
            continue;
        const QString name = localDir.relativeFilePath(info.filePath());
        if (controlled.contains(name) || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String("/.")))
            continue;
        if (std::any_of(wildcards.cbegin(), wildcards.cend(), [&](const QRegularExpression &w) { return w.match(info.fileName()).hasMatch(); }))
            out << name;
    }
    out.sort();
    return out;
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
