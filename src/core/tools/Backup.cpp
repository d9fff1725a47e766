#include "Backup.h"

#include "archive/AtomicFile.h"
#include "archive/DirectoryListing.h"
#include "archive/FileHandle.h"
#include "archive/FileNames.h"
#include "db/TableAccess.h"
#include "tools/DeflatePipeline.h"
#include "tools/ProgramSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::tools {

namespace {

Error systemError(int code)
{
    return Error {QString::fromLocal8Bit(std::strerror(code)), code};
}

struct File
{
    QByteArray path;  // as the system holds it
    QByteArray entry; // the same relative to the private directory: the entry's name, byte for byte
    QString shown;    // the entry as text, escaped where it is not UTF-8
    qint64 size = 0;
    time_t mtime = 0;
    mode_t mode = 0;
};

struct Packing
{
    std::vector<File> files;
    QStringList skipped; // neither files nor folders: links, pipes, sockets, devices
};

// The temporary names of an archive "Demo.zip": this program's ".Demo.zip.XXXXXX.tmp" beside it,
// the zip library's file made from that ("….tmp.XXXXXX"), and the library's own "Demo.zip.XXXXXX"
// of older runs, which wrote the archive straight.
enum class Temporary { None, Ours, Library, Legacy };

Temporary temporaryKind(const QByteArray &archiveName, const QByteArray &name)
{
    static const QRegularExpression ours(QStringLiteral(R"(^\.(.*)\.[a-z0-9]{6}\.tmp(\.[A-Za-z0-9]{6})?$)"));
    static const QRegularExpression legacy(QStringLiteral(R"(^(.*)\.[A-Za-z0-9]{6}$)"));
    const QString text = QString::fromLatin1(name); // byte for byte: compared with the archive's name as bytes
    const QString archive = QString::fromLatin1(archiveName);
    if (const auto m = ours.match(text); m.hasMatch() && m.captured(1) == archive)
        return m.capturedLength(2) > 0 ? Temporary::Library : Temporary::Ours;
    if (const auto m = legacy.match(text); m.hasMatch() && m.captured(1) == archive)
        return Temporary::Legacy;
    return Temporary::None;
}

// Where the archive lives, known by device and inode so that a link or a second path to the same
// folder does not hide it: the archive and its temporaries are never packed into themselves.
struct ArchivePlace
{
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;
    QByteArray name;

    bool holds(const struct stat &folder, const QByteArray &entry) const
    {
        return known && folder.st_dev == dev && folder.st_ino == ino
            && (entry == name || temporaryKind(name, entry) == Temporary::Ours || temporaryKind(name, entry) == Temporary::Library);
    }
};

ArchivePlace placeOf(const QString &archivePath)
{
    const QFileInfo info(archivePath);
    ArchivePlace place;
    place.name = QFile::encodeName(info.fileName());
    struct stat st;
    if (::stat(QFile::encodeName(info.path()).constData(), &st) == 0) {
        place.dev = st.st_dev;
        place.ino = st.st_ino;
        place.known = true;
    }
    return place;
}

// Every regular file under dir at the byte level, whatever its name; folders are walked, links
// never followed, and anything else is listed as skipped. A folder that cannot be read fails.
Status walk(const QByteArray &dir, const struct stat &dirStat, const QByteArray &prefix, const ArchivePlace &archive, Packing &out)
{
    auto entries = archive::listDirectory(dir);
    if (!entries)
        return fail(entries.error());
    for (const archive::DirEntry &e : *entries) {
        const QByteArray path = dir + '/' + e.native;
        const QByteArray entry = prefix.isEmpty() ? e.native : prefix + '/' + e.native;
        if (S_ISDIR(e.st.st_mode)) {
            ORV_TRY(walk(path, e.st, entry, archive, out));
        } else if (S_ISREG(e.st.st_mode)) {
            if (!archive.holds(dirStat, e.native))
                out.files.push_back({path, entry, archive::escapedName(entry), qint64(e.st.st_size), e.st.st_mtime, e.st.st_mode});
        } else if (e.st.st_mode != 0) { // 0: gone while listed
            out.skipped << archive::escapedName(entry);
        }
    }
    return {};
}

Result<Packing> filesToPack(const QString &dir, const QString &archivePath)
{
    const QByteArray root = QFile::encodeName(dir);
    struct stat st;
    if (::stat(root.constData(), &st) != 0)
        return fail(systemError(errno));
    Packing packing;
    ORV_TRY(walk(root, st, {}, placeOf(archivePath), packing));
    std::sort(packing.files.begin(), packing.files.end(), [](const File &a, const File &b) { return a.entry < b.entry; });
    packing.skipped.sort();
    return packing;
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
    w->watch->progress(w->percent, (*w->files)[index].shown);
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

// Whether a file ends in a zip end record: a temporary that a killed run left half-written does not.
bool isWholeArchive(const QByteArray &path)
{
    auto file = archive::FileHandle::open(path, archive::FileHandle::Access::ReadUnlocked);
    if (!file)
        return true; // unreadable: left alone
    const qint64 size = file->sizeAtOpen();
    const qint64 tail = std::min<qint64>(size, 22 + 0xFFFF); // the record and the longest comment
    QByteArray bytes(tail, Qt::Uninitialized);
    if (!file->seek(size - tail))
        return true;
    const auto got = file->read(bytes.data(), tail);
    return !got || bytes.left(*got).contains(QByteArrayView("PK\x05\x06", 4));
}

// Whether no running backup holds a temporary of ours (each holds its own locked while it writes).
bool unheld(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Removes what earlier runs that were killed left beside the archive: temporaries no running
// backup holds, and half-written ones of the zip library's older runs.
void removeLeftovers(const QString &archivePath)
{
    const QFileInfo info(archivePath);
    const QByteArray dir = QFile::encodeName(info.path());
    const QByteArray name = QFile::encodeName(info.fileName());
    const auto entries = archive::listDirectory(dir);
    if (!entries)
        return; // the archive's own creation reports the folder
    for (const archive::DirEntry &e : *entries) {
        if (!S_ISREG(e.st.st_mode))
            continue;
        const QByteArray path = dir + '/' + e.native;
        bool leftover = false;
        switch (temporaryKind(name, e.native)) {
        case Temporary::None:
            break;
        case Temporary::Ours:
            leftover = unheld(path);
            break;
        case Temporary::Library: // made from ours: a leftover when ours is
            leftover = unheld(path.left(path.size() - 7));
            break;
        case Temporary::Legacy:
            leftover = !isWholeArchive(path);
            break;
        }
        if (leftover)
            ::unlink(path.constData());
    }
}

// The archive's temporary file beside it: private to the user whatever the umask or the old
// archive's mode, and held while this run writes it.
Result<archive::AtomicFile> createTemporary(const QString &archivePath)
{
    auto file = archive::AtomicFile::create(archivePath);
    if (!file)
        return fail(file.error());
    if (::fchmod(file->file().fd(), 0600) != 0)
        return fail(systemError(errno));
    (void)::flock(file->file().fd(), LOCK_EX | LOCK_NB); // a new file: nobody else holds it
    return file;
}

// The zip library writes "temp.XXXXXX" beside the file it writes and renames it over that file.
void removeLibraryTemporaries(const QString &tempPath)
{
    const QFileInfo info(tempPath);
    const QByteArray dir = QFile::encodeName(info.path());
    const QByteArray prefix = QFile::encodeName(info.fileName()) + '.';
    if (const auto entries = archive::listDirectory(dir))
        for (const archive::DirEntry &e : *entries)
            if (e.native.startsWith(prefix) && e.native.size() == prefix.size() + 6)
                ::unlink(QByteArray(dir + '/' + e.native).constData());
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
    removeLeftovers(job.archivePath);
    // Everything is written under the temporary name, which takes the archive's place only once
    // complete: until then the old archive is untouched.
    auto out = createTemporary(job.archivePath);
    if (!out)
        return fail(out.error());
    auto packing = filesToPack(job.privateDir, job.archivePath);
    if (!packing)
        return fail(packing.error());
    const std::vector<File> &files = packing->files;
    const auto done = [&]() -> Result<BackupSummary> {
        ORV_TRY(out->commit());
        return BackupSummary {static_cast<int>(files.size()), job.archivePath, QFileInfo(job.archivePath).size(), packing->skipped};
    };
    if (files.empty()) {
        // An archive without entries is its end record alone; the zip library writes none.
        static const char endRecord[22] = {'P', 'K', 5, 6};
        ORV_TRY(out->write(endRecord, sizeof endRecord));
        return done();
    }

    const QString tempPath = out->tempPath();
    int openError = 0;
    zip_t *za = zip_open(QFile::encodeName(tempPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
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
            source = zip_source_file(za, f.path.constData(), 0, 0); // opened when packed, not now
        }
        // A name that is not UTF-8 is stored as its bytes, without the UTF-8 mark.
        const zip_flags_t encoding = archive::isUtf8Name(f.entry) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
        zip_int64_t index = source ? zip_file_add(za, f.entry.constData(), source, encoding) : -1;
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
    if (zip_close(za) < 0) {
        // A file the pipeline could not read is named in its own words.
        const auto failed = std::find_if(deflated.begin(), deflated.end(), [](const DeflatedEntry &e) { return e.failure.has_value(); });
        const Error error = failed != deflated.end() ? *failed->failure : zipError(za);
        zip_discard(za);
        removeLibraryTemporaries(tempPath); // a stopped close can leave its file behind
        return fail(error);
    }
    return done();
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
    QString text = QStringLiteral("Successfully zipped up %1 file(s) ...\n\nFilename: '%2' (%3 bytes).")
                       .arg(summary.files)
                       .arg(summary.archivePath)
                       .arg(summary.size);
    if (!summary.skipped.isEmpty())
        text += QStringLiteral("\n\nNot packed (neither a file nor a folder):\n") + summary.skipped.join(QLatin1Char('\n'));
    return text;
}

QString backupRunningText()
{
    return QStringLiteral("Unable to close at the moment;\n\nBackup is in progress.");
}

} // namespace orv::tools
