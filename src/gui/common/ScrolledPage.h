#pragma once

class QScrollArea;
class QWidget;

namespace orv::gui {

// A page's content in a frameless scroll area: squeezed below the content's own minimum (a tiled
// window), the page scrolls instead of crushing its controls.
QScrollArea *scrolledPage(QWidget *content);

} // namespace orv::gui
