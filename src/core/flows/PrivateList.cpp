#include "PrivateList.h"

#include "FileStatus.h"
#include "archive/DirectoryListing.h"
#include "archive/FileNames.h"
#include "db/TableAccess.h"

#include <QFile>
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

namespace {

// The files under a folder of the private directory (its bytes; prefix is its file name), its
// subfolders included, as rows named by their file names. Hidden files and folders are left out and
// links are not followed. A name that is not UTF-8 text, or lies in a folder whose name is not, is
// listed under its escaped path, with the reason it cannot be added. A subfolder that cannot be
// read is passed over; the folder itself failing to be read fails.
Status walkPrivateFiles(const QByteArray &dir, const QString &prefix, bool decodable, QList<PrivateRow> &out)
{
    auto entries = archive::listDirectory(dir);
    if (!entries)
        return fail(entries.error());
    for (const archive::DirEntry &e : *entries) {
        if (e.native.startsWith('.'))
            continue;
        const QString name = prefix.isEmpty() ? e.name : prefix + QLatin1Char('/') + e.name;
        const bool named = decodable && e.decodable;
        if (S_ISDIR(e.st.st_mode)) {
            (void)walkPrivateFiles(dir + '/' + e.native, name, named, out); // unreadable: passed over
        } else if (S_ISREG(e.st.st_mode)) {
            const auto size = qint64(e.st.st_size);
            out.append({name, formatFileSize(size), size, named ? QString() : archive::notUtf8Reason()});
        }
    }
    return {};
}

Result<QSet<QString>> controlledNames(const Workspace &ws)
{
    QSet<QString> controlled;
    auto walked
        = db::Table<db::FileRow>(ws.db()).walk(db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code), [&](const db::FileRow &f) {
              controlled.insert(f.Filename);
              return true;
          });
    if (!walked)
        return fail(walked.error());
    return controlled;
}

// The private files under a folder (empty: the whole directory) that are not under version control.
Result<QList<PrivateRow>> uncontrolledFilesUnder(const Workspace &ws, const QString &folder)
{
    const auto top = folder.isEmpty() ? Result<QString>(ws.localDir) : archive::joinFilePath(ws.localDir, folder);
    if (!top)
        return fail(top.error());
    if (!QFileInfo(*top).isDir() || QFileInfo(*top).isSymLink())
        return fail(QStringLiteral("'%1' is not a folder of the private directory '%2'.").arg(folder, ws.localDir), ENOTDIR);
    auto controlled = controlledNames(ws);
    if (!controlled)
        return fail(controlled.error());
    QList<PrivateRow> rows;
    if (auto walked = walkPrivateFiles(QFile::encodeName(*top), folder, true, rows); !walked)
        return fail(walked.error());
    rows.removeIf([&](const PrivateRow &r) { return controlled->contains(r.name); });
    return rows;
}

QRegularExpression filterWildcard(const QString &pattern)
{
    // "*.*" names every file, with or without a dot, as it does on the desktop the filters come from.
    return QRegularExpression::fromWildcard(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern, Qt::CaseInsensitive);
}

bool matchesFilter(const QRegularExpression &wildcard, const PrivateRow &row)
{
    return wildcard.match(archive::baseNameOf(row.name)).hasMatch();
}

} // namespace

Result<PrivateList> buildPrivateList(const Workspace &ws, bool anyFile)
{
    PrivateList list;
    list.caption = QStringLiteral("Path: %1").arg(ws.localDir);
    if (!QFileInfo(ws.localDir).isDir()) // a private directory not made yet holds nothing
        return list.hint = QStringLiteral("0 File(s)."), list;
    auto files = uncontrolledFilesUnder(ws, {});
    if (!files)
        return fail(files.error());
    // By name without regard to case; names that are not text after the others, as found.
    std::stable_sort(files->begin(), files->end(), [](const PrivateRow &a, const PrivateRow &b) {
        if (a.refusal.isEmpty() != b.refusal.isEmpty())
            return a.refusal.isEmpty();
        return a.refusal.isEmpty() && a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    const QStringList patterns = anyFile ? QStringList {QStringLiteral("*")} : projectPatterns(ws.project);
    QList<bool> listed(files->size(), false); // a file matching several filters is listed once
    for (const QString &pattern : patterns) {
        const QRegularExpression wildcard = filterWildcard(pattern);
        for (qsizetype i = 0; i < files->size(); ++i) {
            if (listed.at(i) || !matchesFilter(wildcard, files->at(i)))
                continue;
            listed[i] = true;
            list.rows.append(files->at(i));
        }
    }
    list.hint = QStringLiteral("%1 File(s).").arg(list.rows.size());
    return list;
}

Result<QStringList> privateFilesUnder(const Workspace &ws, const QString &folder, bool subfolders)
{
    auto files = uncontrolledFilesUnder(ws, folder);
    if (!files)
        return fail(files.error());
    QList<QRegularExpression> wildcards;
    for (const QString &pattern : projectPatterns(ws.project))
        wildcards << filterWildcard(pattern);
    QStringList out;
    for (const PrivateRow &r : *files)
        if (r.refusal.isEmpty() && (subfolders || archive::folderOf(r.name) == folder)
            && std::any_of(wildcards.cbegin(), wildcards.cend(), [&](const QRegularExpression &w) { return matchesFilter(w, r); }))
            out << r.name;
    out.sort();
    return out;
}

QString notPrivateFolderText(const QString &dir, const QString &privateDir)
{
    return QStringLiteral("'%1' is not a folder of the private directory '%2'.").arg(dir, privateDir);
}

bool privateRowLess(const PrivateRow &a, const PrivateRow &b, int column)
{
    switch (column) {
    case 1:
        return a.size < b.size;
    case PrivateFolderColumn:
        return archive::folderLess(a.name, b.name);
    default:
        return archive::baseNameOf(a.name) < archive::baseNameOf(b.name);
    }
}

Result<PrivateList> refreshPrivateList(const Workspace &ws, bool anyFile)
{
    auto list = buildPrivateList(ws, anyFile);
    if (list)
        ws.log(QStringLiteral("Refreshed private directory."), false);
    return list;
}

} // namespace orv::flows
