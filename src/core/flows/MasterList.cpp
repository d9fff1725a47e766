#include "MasterList.h"

#include "archive/FileNames.h"
#include "archive/VersionStamp.h"
#include "db/Schema.h"
#include "db/TableAccess.h"

namespace orv::flows {

namespace {

// The stamp of a private copy, read from its directory entry: a refresh of thousands of files
// does not open each one. A name that is no bare file name has none.
qint32 privateStamp(const Workspace &ws, const QString &fileName)
{
    if (!archive::checkBareName(fileName))
        return archive::NoStamp;
    return archive::statVersion(ws.localDir % QLatin1Char('/') % fileName);
}

MasterRow rowFor(const Workspace &ws, const db::FileRow &f, qint32 stamp)
{
    const FileStatus st = fileStatus(f, stamp, ws.currentUser());
    MasterRow r;
    r.filename = f.Filename;
    r.filesize = f.Filesize;
    r.version = db::formatVerNo(f.VerNo);
    r.lastEdit = f.LastEdit;
    r.statusText = st.text;
    r.image = st.image;
    r.size = digitsToInt(f.Filesize);
    r.status = st.kind;
    r.catCode = f.CatCode;
    return r;
}

} // namespace

QString noSuchCategoryText(const QString &category, const QString &project)
{
    return QStringLiteral("There is no category '%1' in project '%2'.").arg(category, project);
}

Result<MasterList> buildMasterList(const Workspace &ws, const QString &category)
{
    MasterList list;
    list.category = category;
    list.caption = masterCaption(ws.project.Description, category);

    auto cats = db::Table<db::CatRow>(ws.db()).rows(db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code));
    if (!cats)
        return fail(cats.error());
    QMap<int, QString> names;
    for (const auto &c : *cats)
        names.insert(c.CatCode, c.Description);

    // Only the fields the list shows: a refresh of thousands of files stays quick.
    db::Where files = db::Where()
                          .eq(QStringLiteral("ProjCode"), ws.project.Code)
                          .orderBy(QStringLiteral("Category"))
                          .fields({QStringLiteral("Filename"), QStringLiteral("Filesize"), QStringLiteral("LastEdit"), QStringLiteral("Status"),
                                   QStringLiteral("VersionA"), QStringLiteral("CatCode"), QStringLiteral("VerNo")});
    if (!category.isEmpty()) {
        const auto it = std::find_if(cats->cbegin(), cats->cend(), [&](const db::CatRow &c) { return c.Description == category; });
        if (it == cats->cend())
            return fail(noSuchCategoryText(category, ws.project.Description));
        files.eq(QStringLiteral("CatCode"), it->CatCode);
        list.marks.insert(category, 0);
    }

    auto walked = db::Table<db::FileRow>(ws.db()).walk(files, [&](const db::FileRow &f) {
        MasterRow row = rowFor(ws, f, privateStamp(ws, f.Filename));
        const QString catName = names.value(f.CatCode);
        if (!catName.isEmpty() && isChangedOrNew(row.status))
            list.marks[catName] = 1;
        else if (!catName.isEmpty() && !list.marks.contains(catName))
            list.marks.insert(catName, 0);
        list.counts.count(row.status);
        list.rows.append(std::move(row));
        return true;
    });
    if (!walked)
        return fail(walked.error());
    return list;
}

Result<MasterList> refreshMasterList(const Workspace &ws, const QString &category)
{
    auto list = buildMasterList(ws, category);
    if (list)
        ws.log(QStringLiteral("Refreshed master list."), false);
    return list;
}

Result<std::optional<MasterRow>> masterRowOf(const Workspace &ws, const QString &fileName)
{
    auto f = ws.findFile(fileName);
    if (!f)
        return fail(f.error());
    if (!*f)
        return std::optional<MasterRow>();
    return std::optional<MasterRow>(rowFor(ws, **f, privateStamp(ws, (*f)->Filename)));
}

bool masterRowLess(const MasterRow &a, const MasterRow &b, int column)
{
    switch (column) {
    case 1: return a.size < b.size;
    case 2: return a.version < b.version;
    case 3: return a.lastEdit < b.lastEdit;
    case 4: return a.statusText < b.statusText;
    default: return a.filename < b.filename;
    }
}

} // namespace orv::flows
