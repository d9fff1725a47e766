#pragma once

// Binary to text: the text form of an object stream.

#include "editor/FormFile.h"

namespace orv::editor::form {

// The text of the root object of stream (which starts with the signature), CRLF line ends, handed
// to out in pieces. Throws ConvertError where decoding stops, past out's limit or on a cancel.
void streamToText(QByteArrayView stream, const FormTextOutput &out);

} // namespace orv::editor::form
