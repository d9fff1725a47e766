#pragma once

#include <QString>

class QWidget;

namespace orv::gui {

// The user guide that ships with the program: the installed copy beside the program's prefix,
// else (a build that is not installed) the one in the source tree; empty when neither exists.
QString userGuidePath();

// Help/Contents: the guide in a window of its own (one at a time), or a box naming where it was
// looked for.
void showUserGuide(QWidget *parent);

QString userGuideMissingText(const QString &installedPath);

} // namespace orv::gui
