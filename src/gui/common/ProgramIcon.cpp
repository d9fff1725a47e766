/*
 * Draws the icon in code, a white ring on a rounded blue square, and renders it separately for
 * each size instead of scaling one picture.
 */
#include "ProgramIcon.h"

#include <QPainter>

namespace orv::gui {

QImage programIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below are in 32-unit coordinates: at size 64 the factor is 2 and the 30-unit
    // square covers 60 pixels.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x5f, 0x9f));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(QPen(Qt::white, 3.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(16, 16), 8.5, 8.5);
    return image;
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(programIconImage(size)));
    return icon;
}

} // namespace orv::gui
