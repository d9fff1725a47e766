#include "Backup.h"

#include "archive/AtomicFile.h"
#include "archive/FileNames.h"
#include "db/TableAccess.h"
#include "tools/DeflatePipeline.h"
#include "tools/ProgramSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include <sys/stat.h>

namespace orv::tools {

namespace {

struct File
{
    QString path;
    QString entry;
    qint64 size = 0;
    time_t mtime = 0;
    mode_t mode = 0;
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
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            files.push_back({path, entry, qint64(st.st_size), st.st_mtime, st.st_mode});
        else
            files.push_back({path, entry}); // gone already: its read fails with the system's text
    }
    std::sort(files.begin(), files.end(), [](const File &a, const File &b) { return a.entry < b.entry; });
    return files;
}

// Files this large go to the zip library's own deflate: an entry's zip64 form is fixed before its
// data, from the library's bound for one deflate stream, which chunked streams can exceed by a
// few bytes per chunk.
constexpr qint64 kLargestDeflatedAhead = (qint64(4) << 30) - (qint64(32) << 20);

bool deflatedAhead(const File &f, int level)
{
    return level > 0 && f.size > 0 && f.size <= kLargestDeflatedAhead;
}

// An entry whose data the pipeline deflated, handed to the zip library to copy as it stands
// (a source that states its data is deflated is neither decompressed nor compressed again).
struct DeflatedEntry
{
    DeflatePipeline *pipeline = nullptr;
    size_t index = 0; // in the pipeline
    const File *file = nullptr;
    int level = 6;
    QByteArray piece;
    qsizetype at = 0;
    bool done = false;
    quint32 crc = 0;
    quint64 deflatedSize = 0;
    qint64 plainDone = 0; // the bytes of the file handed over so far
    std::optional<Error> failure;
    zip_error_t error {};
};

// Bits 1 and 2 of an entry's flags: how hard deflate tried, as the library marks its own.
zip_uint16_t deflateFlags(int level)
{
    return level < 3 ? 4 : level > 7 ? 2 : 0;
}

zip_int64_t deflatedSource(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *e = static_cast<DeflatedEntry *>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_READ: {
        auto *out = static_cast<char *>(data);
        zip_uint64_t put = 0;
        while (put < len) {
            if (e->at == e->piece.size()) {
                e->piece.clear(); // a piece is dropped as soon as it is copied: memory stays flat
                e->at = 0;
                if (e->done)
                    break;
                auto piece = e->pipeline->take(e->index);
                if (!piece) {
                    e->failure = piece.error();
                    zip_error_set(&e->error, ZIP_ER_READ, piece.error().code);
                    return -1;
                }
                e->piece = std::move(piece->deflated);
                e->crc = piece->crc;
                e->done = piece->last;
                e->plainDone = piece->plainEnd;
                e->deflatedSize += quint64(e->piece.size());
                continue;
            }
            const auto n = std::min<zip_uint64_t>(len - put, zip_uint64_t(e->piece.size() - e->at));
            std::memcpy(out + put, e->piece.constData() + e->at, n);
            e->at += qsizetype(n);
            put += n;
        }
        return zip_int64_t(put);
    }
    case ZIP_SOURCE_STAT: {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &e->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
        st->size = zip_uint64_t(e->file->size);
        st->comp_method = ZIP_CM_DEFLATE;
        st->mtime = e->file->mtime;
        // The CRC is known once every piece is read; the library asks again then.
        if (e->done && e->piece.isEmpty()) {
            st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
            st->crc = e->crc;
            st->comp_size = e->deflatedSize;
        }
        return sizeof(*st);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        auto *a = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, len, &e->error);
        if (!a)
            return -1;
        a->valid |= ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES
            | ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        a->host_system = ZIP_OPSYS_UNIX;
        a->external_file_attributes = zip_uint32_t(e->file->mode) << 16;
        a->general_purpose_bit_flags = deflateFlags(e->level);
        a->general_purpose_bit_mask = 6;
        return 0;
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&e->error, data, len);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                                              ZIP_SOURCE_FREE, ZIP_SOURCE_GET_FILE_ATTRIBUTES, ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&e->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Progress by bytes. The library reports each entry as an equal share of the whole, the part done
// within an entry as the bytes it copied of the entry's size; that is turned into bytes of the
// files packed so far. An entry deflated ahead counts the plain bytes the pipeline handed over
// (what the library copies of it is the deflated data).
struct Watching
{
    const BackupWatch *watch;
    const std::vector<File> *files;
    std::vector<const DeflatedEntry *> ahead; // per file; null for the library's own sources
    std::vector<qint64> before; // per file: the bytes of the files before it
    qint64 total = 0;
    int percent = -1;
    size_t index = SIZE_MAX;
};

void onProgress(zip_t *, double done, void *state)
{
    auto *w = static_cast<Watching *>(state);
    if (!w->watch->progress || w->files->empty())
        return;
    const double share = done * static_cast<double>(w->files->size());
    const size_t index = std::min(w->files->size() - 1, static_cast<size_t>(share));
    const qint64 size = (*w->files)[index].size;
    const qint64 within = w->ahead[index] ? w->ahead[index]->plainDone
                                          : static_cast<qint64>(std::clamp(share - double(index), 0.0, 1.0) * double(size));
    const qint64 bytes = w->before[index] + std::min(within, size);
    const int percent = w->total > 0 ? static_cast<int>(bytes * 100 / w->total) : static_cast<int>(std::lround(done * 100));
    if (percent <= w->percent && index == w->index)
        return;
    w->percent = std::max(percent, w->percent); // never backwards
    w->index = index;
    w->watch->progress(w->percent, (*w->files)[index].entry);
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
    return archive::joinPath(backupDirectory(destination), projectDescription + QStringLiteral(".zip"));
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
    // Files are deflated on every core ahead of the library, which copies the data as it stands;
    // stored, empty and huge files go through the library's own file source.
    std::vector<DeflatePipeline::File> ahead;
    std::vector<DeflatedEntry> deflated;
    for (const File &f : files)
        if (deflatedAhead(f, job.level))
            ahead.push_back({f.path, f.size});
    deflated.reserve(ahead.size()); // the library keeps pointers to these
    DeflatePipeline pipeline(std::move(ahead), std::max(job.level, 1));

    const zip_int32_t method = job.level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    for (const File &f : files) {
        const bool isAhead = deflatedAhead(f, job.level);
        zip_source_t *source = nullptr;
        if (isAhead) {
            DeflatedEntry &e = deflated.emplace_back();
            e.pipeline = &pipeline;
            e.index = deflated.size() - 1;
            e.file = &f;
            e.level = job.level;
            zip_error_init(&e.error);
            source = zip_source_function(za, deflatedSource, &e);
        } else {
            source = zip_source_file(za, QFile::encodeName(f.path).constData(), 0, 0);
        }
        zip_int64_t index = source ? zip_file_add(za, f.entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            const Error error = zipError(za);
            if (source)
                zip_source_free(source);
            zip_discard(za);
            return fail(error);
        }
        // A deflated entry keeps the library's default method, which takes its data as it stands.
        if (!isAhead && zip_set_file_compression(za, static_cast<zip_uint64_t>(index), method, static_cast<zip_uint32_t>(job.level)) < 0) {
            const Error error = zipError(za);
            zip_discard(za);
            return fail(error);
        }
    }
    Watching watching {&watch, &files, {}, {}};
    watching.ahead.assign(files.size(), nullptr);
    for (const DeflatedEntry &e : deflated)
        watching.ahead[size_t(e.file - files.data())] = &e;
    for (const File &f : files) {
        watching.before.push_back(watching.total);
        watching.total += f.size;
    }
    // Every step the library makes is looked at: within one large entry of many its share moves
    // by less than any fixed step.
    zip_register_progress_callback_with_state(za, 0.0, onProgress, nullptr, &watching);
    zip_register_cancel_callback_with_state(za, onCancel, nullptr, &watching);
    const QStringList before = temporaries(job.archivePath);
    if (zip_close(za) < 0) {
        // A file the pipeline could not read is named in its own words.
        const auto failed = std::find_if(deflated.begin(), deflated.end(), [](const DeflatedEntry &e) { return e.failure.has_value(); });
        const Error error = failed != deflated.end() ? *failed->failure : zipError(za);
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
