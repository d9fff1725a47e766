/*
 * Draws the four status icons in the user's colours, each at 16 and 32 pixels, so that large icons
 * need no enlarging.
 */
#include "StatusIcons.h"

#include "flows/StatusImages.h"

#include <QPainter>
#include <QPixmap>

namespace orv::gui {

namespace {

QPixmap circle(const QColor &colour, int scale)
{
    QPixmap pixmap(16 * scale, 16 * scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.scale(scale, scale);
    p.setPen(colour);
    p.setBrush(colour);
    // Both corners count, so the rectangle measures 12 x 12 units; at scale 2 the painter makes
    // that 24 pixels.
    p.drawEllipse(QRect(QPoint(2, 2), QPoint(13, 13)));
    return pixmap;
}

} // namespace

QList<QIcon> buildStatusImages(const db::UserRow &user)
{
    QList<QIcon> images;
    for (int i = 0; i < 4; ++i) {
        const flows::Rgb c = flows::statusImageColour(user, i);
        const QColor colour(c.red, c.green, c.blue);
        QIcon icon;
        icon.addPixmap(circle(colour, 1));
        icon.addPixmap(circle(colour, 2));
        images << icon;
    }
    return images;
}

} // namespace orv::gui
