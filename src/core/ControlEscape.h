#pragma once

#include <QString>
#include <QStringView>

namespace orv {

// Text from other users and from the disk (names, messages, event texts, comments) shown in a
// terminal with its control characters written out, so that it can neither drive the terminal nor
// start a line of its own: \a \b \t \n \v \f \r by their letters, the other C0 controls and DEL
// in octal (ESC is \033), the C1 controls as \u0080 to \u009f. Backslashes stay as they are.
// keepLayout leaves line breaks and tabs, for texts whose lines are meant as lines.
QString escapeControls(QStringView text, bool keepLayout = false);
// The same, appended to out; text without a control character is appended as it is.
void appendEscaped(QString &out, QStringView text, bool keepLayout = false);

bool isControlCharacter(QChar c);
bool hasControlCharacter(QStringView text);

} // namespace orv
