#pragma once

#include "Interaction.h"

#include <QByteArrayView>
#include <QString>

namespace orv::archive {

// How many leading bytes decide whether a file is binary.
constexpr qsizetype BinaryProbeSize = 128;

// True when one of the first BinaryProbeSize bytes is not LF, CR or printable ASCII (32..126);
// a tab counts as binary.
bool looksBinary(QByteArrayView head);

// looksBinary() of the file's start. A file that cannot be opened is reported and counts as text.
bool isFileBinary(const QString &path, Interaction &ui);

} // namespace orv::archive
