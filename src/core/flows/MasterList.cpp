#include "MasterList.h"

#include "archive/FileNames.h"
#include "archive/VersionStamp.h"
#include "db/Schema.h"
#include "db/TableAccess.h"

#include <QHash>

#include <map>
#include <vector>

namespace orv::flows {

namespace {

// The stamp of a private copy, read from its directory entry: a refresh of thousands of files
// does not open each one. A name that is that is no valid file name has none.
qint32 privateStamp(const Workspace &ws, const QString &fileName)
{
    if (!archive::checkFileName(fileName))
        return archive::NoStamp;
    return archive::statVersion(ws.localDir % QLatin1Char('/') % fileName);
}

// A master row without its status.
MasterRow rowFor(const db::FileRow &f, QString version)
{
    MasterRow r;
    r.filename = f.Filename;
    r.filesize = f.Filesize;
    r.version = std::move(version);
    r.lastEdit = f.LastEdit;
    r.size = digitsToInt(f.Filesize);
    r.catCode = f.CatCode;
    return r;
}

void setStatus(MasterRow &r, const FileStatus &st)
{
    r.statusText = st.text;
    r.image = st.image;
    r.status = st.kind;
}

} // namespace

QString noSuchCategoryText(const QString &category, const QString &project)
{
    return QStringLiteral("There is no category '%1' in project '%2'.").arg(category, project);
}

Result<MasterList> buildMasterList(const Workspace &ws, const QString &category, const QString &folder)
{
    MasterList list;
    list.category = category;
    list.caption = masterCaption(ws.project.Description, category, folder);

    auto cats = db::Table<db::CatRow>(ws.db()).rows(db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code));
    if (!cats)
        return fail(cats.error());
    QMap<int, QString> catNames;
    for (const auto &c : *cats)
        catNames.insert(c.CatCode, c.Description);

    // Only the fields the list shows: a refresh of thousands of files stays quick.
    db::Where files
        = db::Where()
              .eq(QStringLiteral("ProjCode"), ws.project.Code)
              .orderBy(QStringLiteral("Category"))
              .fields({QStringLiteral("Filename"), QStringLiteral("Filesize"), QStringLiteral("LastEdit"), QStringLiteral("Status"),
                       QStringLiteral("VersionA"), QStringLiteral("CatCode"), QStringLiteral("VerNo")});
    if (!category.isEmpty()) {
        const auto it = std::find_if(cats->cbegin(), cats->cend(), [&](const db::CatRow &c) { return c.Description == category; });
        if (it == cats->cend())
            return fail(noSuchCategoryText(category, ws.project.Description));
        files.eq(QStringLiteral("CatCode"), it->CatCode);
        if (folder.isEmpty())
            list.marks.insert(category, 0);
    }

    // Rows are taken as they stream in; the private copies' stamps are read on other threads
    // meanwhile, and the statuses set once both are in.
    struct Held
    {
        int state;
        qint32 versionA;
    };
    std::vector<Held> held;
    archive::StampReader stamper(ws.localDir);
    QHash<int, QString> versions;
    auto walked = db::Table<db::FileRow>(ws.db()).walk(files, [&](const db::FileRow &f) {
        if (!archive::isInFolder(f.Filename, folder))
            return true;
        // Only an available file's status rests on its private copy.
        const bool needsStamp = f.Status == StateAvailable && archive::checkFileName(f.Filename);
        stamper.add(needsStamp ? f.Filename : QString());
        held.push_back({f.Status, f.VersionA});
        // Most files share a few version numbers: their texts are made once.
        auto version = versions.constFind(f.VerNo);
        if (version == versions.cend())
            version = versions.insert(f.VerNo, db::formatVerNo(f.VerNo));
        list.rows.append(rowFor(f, *version));
        return true;
    });
    if (!walked)
        return fail(walked.error());
    const QList<qint32> stamps = stamper.stamps();

    std::map<int, bool> changedByCat; // category code: holds a changed or new file
    const QString &user = ws.currentUser();
    db::FileRow f; // the fields the status rests on
    for (qsizetype i = 0; i < list.rows.size(); ++i) {
        MasterRow &row = list.rows[i];
        f.Status = held[size_t(i)].state;
        f.VersionA = held[size_t(i)].versionA;
        f.LastEdit = row.lastEdit;
        setStatus(row, fileStatus(f, stamps.at(i), user));
        bool &changed = changedByCat[row.catCode];
        changed = changed || isChangedOrNew(row.status);
        list.counts.count(row.status);
    }
    for (const auto &[code, changed] : changedByCat)
        if (const QString name = catNames.value(code); !name.isEmpty() && (changed || folder.isEmpty()))
            list.marks.insert(name, changed ? 1 : 0);
    return list;
}

Result<MasterList> refreshMasterList(const Workspace &ws, const QString &category, const QString &folder)
{
    auto list = buildMasterList(ws, category, folder);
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
    return std::optional<MasterRow>(masterRowFor(ws, **f));
}

MasterRow masterRowFor(const Workspace &ws, const db::FileRow &file)
{
    MasterRow row = rowFor(file, db::formatVerNo(file.VerNo));
    setStatus(row, fileStatus(file, privateStamp(ws, file.Filename), ws.currentUser()));
    return row;
}

bool masterRowLess(const MasterRow &a, const MasterRow &b, int column)
{
    switch (column) {
    case 1:
        return a.size < b.size;
    case 2:
        return a.version < b.version;
    case 3:
        return a.lastEdit < b.lastEdit;
    case 4:
        return a.statusText < b.statusText;
    case MasterFolderColumn:
        return archive::folderLess(a.filename, b.filename);
    default:
        return archive::baseNameOf(a.filename) < archive::baseNameOf(b.filename);
    }
}

} // namespace orv::flows
