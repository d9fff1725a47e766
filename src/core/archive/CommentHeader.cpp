/*
 * Decides which files get a comment header, builds the header line and puts it in front of a
 * file's contents. prepare() tests the first chunk for binary content and writes line and contents
 * into a temporary file; commit() moves that into place and then sends the event. addComments()
 * runs both in one call. An empty optional inside a successful Result means the file was binary
 * and gets no header.
 */
#include "CommentHeader.h"

#include "AtomicFile.h"
#include "Attributes.h"
#include "BinaryTest.h"
#include "FileHandle.h"

#include <QFileInfo>

#include <memory>

namespace orv::archive {

namespace {

QString lowerAsciiLetters(QString text)
{
    // QString::toLower() would also change letters outside ASCII; here ".PAS" becomes ".pas" while
    // "Ä" stays as it is.
    for (QChar &c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return text;
}

// The first punctuation of a locale's short format: its date or time separator.
QString separatorOf(const QString &format, QChar fallback)
{
    // Letters, spaces and quotes are skipped: "dd.MM.yyyy" gives "." and "HH:mm" gives ":".
    for (const QChar c : format)
        if (!c.isLetter() && !c.isSpace() && c != u'\'')
            return QString(c);
    return QString(fallback);
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

bool qualifiesForComments(const db::ProjectRow &project, const QString &fileName)
{
    if (!project.Comments)
        return false;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "Main.PAS" gives "*.pas". Without a dot the pattern is "*" alone, which matches just a
    // filter of exactly "*".
    const QString pattern = QLatin1Char('*') % lowerAsciiLetters(dot < 0 ? QString() : fileName.mid(dot));
    return pattern == project.Filter1 || pattern == project.Filter2;
}

QByteArray commentLine(const CommentHeader &header, const QString &fileName, const QLocale &locale)
{
    // A verNo of 205 gives 2, the decimal point and "05", so 2.05 where the point is a dot;
    // without the padding it would read 2.5.
    const QString version = QString::number(header.verNo / 100) % locale.decimalPoint() % twoDigits(header.verNo % 100);
    const QString dateSep = separatorOf(locale.dateFormat(QLocale::ShortFormat), u'/');
    const QString timeSep = separatorOf(locale.timeFormat(QLocale::ShortFormat), u':');
    const QDate d = header.when.date();
    const QTime t = header.when.time();
    // The order is fixed as day, month, year; the locale supplies just the separators.
    const QString stamp = twoDigits(d.day()) % dateSep % twoDigits(d.month()) % dateSep % QString::number(d.year()) % QLatin1Char(' ')
        % twoDigits(t.hour()) % timeSep % twoDigits(t.minute());
    const QString text = (header.created ? QStringLiteral("%1 v%2. Created by %3. %4") : QStringLiteral("%1 v%2. Modified by %3. %4"))
                             .arg(fileName, version, header.user, stamp);
    return QString(header.startCom % text % header.endCom).toUtf8() + "\r\n";
}

namespace {

void reportCommentFailure(Interaction &ui)
{
    ui.error(QStringLiteral("Add Comments() failed.\n\n>> unable to open input\n   file/create temp file."));
}

} // namespace

Result<std::optional<CommentedFile>> CommentedFile::prepare(const QString &path, const CommentHeader &header, Interaction &ui,
                                                            const QLocale &locale)
{
    // The user gets one fixed text for each failure, while the precise error goes to the caller.
    const auto failed = [&ui](const Error &error) {
        reportCommentFailure(ui);
        return fail(error);
    };

    auto in = FileHandle::open(path, FileHandle::Access::Read);
    if (!in)
        return failed(in.error());
    const auto buffer = std::make_unique<char[]>(size_t(CopyChunkSize));
    // This first chunk serves twice: as the sample for the binary test and as the start of the
    // copied contents.
    auto got = in->read(buffer.get(), CopyChunkSize);
    if (!got)
        return failed(got.error());
    if (looksBinary(QByteArrayView(buffer.get(), *got))) {
        ui.warn(QStringLiteral("'%1'\nappears to be a binary file.\n\n"
                               "Automatic file comments have been\nsuppressed for this file.")
                    .arg(path));
        return std::optional<CommentedFile>();
    }

    const QByteArray line = commentLine(header, QFileInfo(path).fileName(), locale);
    (void)makeArchive(path); // the new file replaces a read-only one as well
    // create() refuses a target without the owner's write bit and takes over the target's mode, so
    // the mode change has to come first.
    auto out = AtomicFile::create(path);
    if (!out)
        return failed(out.error());
    if (auto put = out->write(line); !put)
        return failed(put.error());
    // Writes the chunk in hand before reading the next; a read of 0 bytes is the end. An empty
    // file skips the loop, and the new file holds just the header line.
    while (*got > 0) {
        if (auto put = out->write(buffer.get(), *got); !put)
            return failed(put.error());
        got = in->read(buffer.get(), CopyChunkSize);
        if (!got)
            return failed(got.error());
    }
    return std::optional<CommentedFile>(CommentedFile(path, std::move(*out), line.size()));
}

Status CommentedFile::commit(Interaction &ui, const EventSink &events)
{
    if (auto done = m_file.commit(); !done) {
        reportCommentFailure(ui);
        return done;
    }
    if (events)
        events(eventText(), false);
    return {};
}

QString CommentedFile::eventText() const
{
    return QStringLiteral("Appended comments to file '%1'.").arg(m_name.isEmpty() ? QFileInfo(m_path).fileName() : m_name);
}

Result<qint64> addComments(const QString &path, const CommentHeader &header, Interaction &ui, const EventSink &events,
                           const QLocale &locale)
{
    auto commented = CommentedFile::prepare(path, header, ui, locale);
    // prepare() has already told the user, so nothing is reported again.
    if (!commented)
        return fail(commented.error());
    if (!*commented)
        return 0;
    ORV_TRY((*commented)->commit(ui, events));
    return (*commented)->added();
}

} // namespace orv::archive
