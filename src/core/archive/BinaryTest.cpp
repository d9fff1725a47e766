/*
 * Judges from a file's leading bytes whether it is text or binary, reading no more than the probe
 * needs.
 */
#include "BinaryTest.h"

#include "FileHandle.h"

namespace orv::archive {

bool looksBinary(QByteArrayView head)
{
    // qMin keeps first() within a shorter buffer; an empty one has no offending byte and counts as
    // text.
    for (const char c : head.first(qMin(head.size(), BinaryProbeSize))) {
        // Unsigned, so that bytes from 128 up compare as above 126 and not as negative numbers.
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\n' && byte != '\r' && (byte < 32 || byte > 126))
            return true;
    }
    return false;
}

bool isFileBinary(const QString &path, Interaction &ui)
{
    auto file = FileHandle::open(path, FileHandle::Access::Read);
    char head[BinaryProbeSize];
    const auto got = file ? file->read(head, BinaryProbeSize) : Result<qint64>(fail(file.error()));
    if (!got) {
        ui.error(QStringLiteral("IsFileBinary() failed.\n\n>> unable to open input file."));
        return false;
    }
    return looksBinary(QByteArrayView(head, *got));
}

} // namespace orv::archive
