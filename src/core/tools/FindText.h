#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

namespace orv::tools {

// The find and replace texts are bytes. What the user types is text, searched as its UTF-8
// bytes; a byte put in by its code ("Insert Byte", or \xNN on the command line) stays that one
// byte, so bytes 128-255 can be searched for. In a text box such a byte is held as a character
// of a private-use range that nothing types.

// The character a text box holds for a byte put in by its code: bytes below 128 as themselves.
QChar byteChar(quint8 byte);

// The bytes a find or replace text stands for.
QByteArray findTextBytes(QStringView text);

// A text from the command line with escapes: \xNN (two hexadecimal digits) is that byte, \\ a
// backslash; the rest is taken as typed. Any other backslash is an error naming it.
Result<QByteArray> escapedTextBytes(QStringView text);

} // namespace orv::tools
