#pragma once

// Binary to text: the text form of an object stream.

#include <QByteArrayView>
#include <QString>

namespace orv::editor::form {

// The text of the root object of stream (which starts with the signature), CRLF line ends.
// Throws ConvertError where decoding stops.
QString streamToText(QByteArrayView stream);

} // namespace orv::editor::form
