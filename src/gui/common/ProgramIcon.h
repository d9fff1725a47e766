#pragma once

#include <QIcon>
#include <QImage>

namespace orv::gui {

// The program's icon drawn at `size` pixels square; data/icons/orvane.svg is the same drawing on a
// 32-unit grid, and the installed PNGs are rendered from this function.
QImage programIconImage(int size);
// The window and tray icon, at the sizes the desktop asks for.
QIcon programIcon();

} // namespace orv::gui
