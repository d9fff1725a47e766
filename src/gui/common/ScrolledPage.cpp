/*
 * Wraps a page in a scroll area, which takes ownership of it; the area itself has no parent yet.
 */
#include "ScrolledPage.h"

#include <QScrollArea>

namespace orv::gui {

QScrollArea *scrolledPage(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("scrPAGE"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

} // namespace orv::gui
