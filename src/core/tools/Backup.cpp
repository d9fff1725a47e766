#include "Backup.h"

#include "archive/AtomicFile.h"
#include "archive/FileNames.h"
#include "db/TableAccess.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace orv::tools {

namespace {

struct File
{
    QString path;
    QString entry;
};

// Every regular file under dir, links left out, in a stable order; never the archive itself.
std::vector<File> filesToPack(const QString &dir, const QString &archivePath)
{
    const QDir root(dir);
    const QString archive = QFileInfo(archivePath).absoluteFilePath();
    std::vector<File> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).absoluteFilePath() == archive)
            continue;
        const QString entry = root.relativeFilePath(path);
        if (entry.startsWith(QLatin1Char('/')) || entry.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            continue;
        files.push_back({path, entry});
    }
    std::sort(files.begin(), files.end(), [](const File &a, const File &b) { return a.entry < b.entry; });
    return files;
}

struct Watching
{
    const BackupWatch *watch;
    const std::vector<File> *files;
    int percent = -1;
    size_t index = SIZE_MAX;
};

void onProgress(zip_t *, double done, void *state)
{
    auto *w = static_cast<Watching *>(state);
    if (!w->watch->progress || w->files->empty())
        return;
    const int percent = static_cast<int>(std::lround(done * 100));
    const size_t index = std::min(w->files->size() - 1, static_cast<size_t>(done * static_cast<double>(w->files->size())));
    if (percent == w->percent && index == w->index)
        return;
    w->percent = percent;
    w->index = index;
    w->watch->progress(percent, (*w->files)[index].entry);
}

int onCancel(zip_t *, void *state)
{
    auto *w = static_cast<Watching *>(state);
    return w->watch->cancelled && w->watch->cancelled() ? 1 : 0;
}

Error zipError(zip_t *za)
{
    const zip_error_t *e = zip_get_error(za);
    return Error {QString::fromLocal8Bit(zip_error_strerror(const_cast<zip_error_t *>(e))), zip_error_code_system(e)};
}

Error systemError(int code)
{
    return Error {QString::fromLocal8Bit(std::strerror(code)), code};
}

// An archive without entries is its end record alone; the zip library writes none.
Status writeEmptyArchive(const QString &path)
{
    auto file = archive::AtomicFile::create(path);
    if (!file)
        return fail(file.error());
    static const char endRecord[22] = {'P', 'K', 5, 6};
    ORV_TRY(file->write(endRecord, sizeof endRecord));
    return file->commit();
}

// The temporary files the zip library makes beside an archive ("Demo.zip.XXXXXX").
QStringList temporaries(const QString &archivePath)
{
    const QFileInfo info(archivePath);
    return QDir(info.path()).entryList({info.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::System);
}

Result<BackupSummary> summary(const QString &path, int files)
{
    return BackupSummary {files, path, QFileInfo(path).size()};
}

} // namespace

bool isBackupLevel(int level)
{
    return level == 0 || level == 1 || level == 3 || level == 6 || level == 9;
}

Result<QString> backupArchivePath(const QString &destination, const QString &projectDescription)
{
    return archive::joinPath(destination.isEmpty() ? QDir::rootPath() : destination, projectDescription + QStringLiteral(".zip"));
}

Result<BackupSummary> writeBackupArchive(const BackupJob &job, const BackupWatch &watch)
{
    if (!QFileInfo(job.privateDir).isDir())
        return fail(systemError(ENOENT));
    const std::vector<File> files = filesToPack(job.privateDir, job.archivePath);
    if (files.empty()) {
        ORV_TRY(writeEmptyArchive(job.archivePath));
        return summary(job.archivePath, 0);
    }

    // The library writes a temporary file beside the archive when closing and renames it over the
    // old one only when every entry is in; until then the old archive is untouched.
    int openError = 0;
    zip_t *za = zip_open(QFile::encodeName(job.archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, openError);
        Error error {QString::fromLocal8Bit(zip_error_strerror(&e)), zip_error_code_system(&e)};
        zip_error_fini(&e);
        return fail(error);
    }
    const zip_int32_t method = job.level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    for (const File &f : files) {
        zip_source_t *source = zip_source_file(za, QFile::encodeName(f.path).constData(), 0, 0);
        zip_int64_t index = source ? zip_file_add(za, f.entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            const Error error = zipError(za);
            if (source)
                zip_source_free(source);
            zip_discard(za);
            return fail(error);
        }
        if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), method, static_cast<zip_uint32_t>(job.level)) < 0) {
            const Error error = zipError(za);
            zip_discard(za);
            return fail(error);
        }
    }
    Watching watching {&watch, &files};
    zip_register_progress_callback_with_state(za, 0.005, onProgress, nullptr, &watching);
    zip_register_cancel_callback_with_state(za, onCancel, nullptr, &watching);
    const QStringList before = temporaries(job.archivePath);
    if (zip_close(za) < 0) {
        const Error error = zipError(za);
        zip_discard(za);
        // A stopped close can leave its temporary file behind; only the one it made goes.
        const QDir dir = QFileInfo(job.archivePath).dir();
        for (const QString &name : temporaries(job.archivePath))
            if (!before.contains(name))
                QFile::remove(dir.filePath(name));
        return fail(error);
    }
    return summary(job.archivePath, static_cast<int>(files.size()));
}

Result<BackupJob> prepareBackup(Session &session, Interaction &ui, const std::optional<QString> &destination, std::optional<int> level)
{
    auto refused = [&](const QString &text) {
        ui.error(text);
        return fail(text);
    };
    auto active = session.activeRow();
    if (!active)
        return refused(active.error().text);
    if (!*active)
        return refused(noActiveProjectText());
    auto project = session.activeProject();
    if (!project)
        return refused(project.error().text);
    if (!*project)
        return refused(noActiveProjectText());
    auto user = db::Table<db::UserRow>(session.db()).first(db::Where().eq(QStringLiteral("UserInits"), session.currentUser()));
    if (!user)
        return refused(user.error().text);
    const QString dest = destination ? *destination : (*user ? (*user)->BackupDest : QString());
    int chosen = level ? *level : (*user ? (*user)->BackupComp : 9);
    if (!isBackupLevel(chosen))
        chosen = 9;
    auto path = backupArchivePath(dest, (*project)->Description);
    if (!path)
        return refused(zipErrorText(path.error().text));
    session.logEvent(QStringLiteral("Backup operation started."), false);
    return BackupJob {(*active)->LocalDir, *path, chosen};
}

void finishBackup(Session &session, Interaction &ui, const Result<BackupSummary> &written)
{
    if (written)
        ui.inform(backupDoneText(*written));
    else
        ui.error(zipErrorText(written.error().text));
    session.logEvent(QStringLiteral("Backup operation completed."), false);
}

QString noActiveProjectText()
{
    return QStringLiteral("You have not specified an\nactive project.");
}

QString zipErrorText(const QString &systemText)
{
    return QStringLiteral("Serious error with ZIP process.\n\n") + systemText + QLatin1Char('.');
}

QString backupDoneText(const BackupSummary &summary)
{
    return QStringLiteral("Successfully zipped up %1 file(s) ...\n\nFilename: '%2' (%3 bytes).")
        .arg(summary.files)
        .arg(summary.archivePath)
        .arg(summary.size);
}

QString backupRunningText()
{
    return QStringLiteral("Unable to close at the moment;\n\nBackup is in progress.");
}

} // namespace orv::tools
