#pragma once

// Text to binary: parses a text form and writes its binary form.

#include <QByteArray>
#include <QStringView>

namespace orv::editor::form {

// The binary form, with the resource header, of a text form. Throws ConvertError naming the line.
QByteArray textToBinary(QStringView text);

} // namespace orv::editor::form
