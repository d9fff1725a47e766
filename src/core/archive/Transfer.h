#pragma once

#include "EventSink.h"
#include "FileHandle.h"
#include "Interaction.h"
#include "Result.h"

#include <QString>
#include <functional>
#include <optional>

namespace orv::archive {

// Stored form of master copies and archived versions: the tag, then the payload with byte i of N
// XOR-ed with (N - i) mod 256. Scrambling is its own inverse.
inline constexpr char StoredTag[] = "Q204";
constexpr qint64 StoredTagSize = 4;

// Scrambles (or unscrambles) `count` bytes that sit at offset `pos` of a payload of `total` bytes.
void scrambleChunk(char *data, qint64 count, qint64 pos, qint64 total);

// Receives a file's bytes chunk by chunk; a failure stops the reading.
using ByteSink = std::function<Status(const char *data, qint64 size)>;

// A file opened to be streamed from a given offset to its end.
struct SourceStream
{
    FileHandle file;
    qint64 total; // the bytes from the offset on
    QString path;
};
// Opens a file to stream it from `skip` bytes on; a file shorter than that is no stored file.
Result<SourceStream> openSource(const QString &path, qint64 skip);
// Streams the rest of an opened file to sink in fixed-size chunks, scrambled (or unscrambled) if
// asked; a file that shrinks meanwhile fails.
Status streamSource(SourceStream &in, bool scramble, const ByteSink &sink);

enum class TagMode {
    None, // exact copy
    Write, // write the tag before the payload
    Skip, // drop the source's first four bytes, unchecked
};

// Copies source to destination, scrambling the payload if asked. Streams in fixed-size chunks and
// replaces the destination atomically; a read-only destination is refused. A source too short to
// hold the tag it should skip fails before the destination is touched. Reports nothing. finish, if
// given, is run on the written file before it takes the destination's place.
Status transferFile(const QString &source, const QString &destination, bool scramble, TagMode tag,
                    const std::function<void(const FileHandle &)> &finish = {});

// Private copy -> master copy (stored form). On failure the file error is reported under the
// private copy's name. On success the private copy is made read-only if asked and the event written.
Status uploadFile(const QString &privatePath, const QString &masterPath, bool makeReadOnly, Interaction &ui, const EventSink &events);

// What a fetched private copy is given before it takes its place: the version stamp as its
// last-write time, and read-only or writable ("archive"). The copy never shows up without them.
struct PlainFinish
{
    qint32 stamp;
    bool readOnly;
};

// Master copy or archived version -> plain file. Without finish, neither the stamp nor the
// read-only attribute of the plain file is set here; the callers do that. A stamp that holds no
// date is reported and the copy kept with the time of its writing.
Status downloadFile(const QString &storedPath, const QString &plainPath, Interaction &ui, const EventSink &events,
                    const std::optional<PlainFinish> &finish = std::nullopt);

// Streams plain bytes to a sink; a failure stops it.
using PlainSource = std::function<Status(const ByteSink &sink)>;
// downloadFile from any source of plain bytes: the plain file is replaced atomically, a failure
// reported under name.
Status deliverPlain(const QString &name, const PlainSource &source, const QString &plainPath, Interaction &ui, const EventSink &events,
                    const std::optional<PlainFinish> &finish);

} // namespace orv::archive
