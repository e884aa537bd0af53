/*
 * Paints the program's two pictures with antialiased QPainter strokes on transparent pixmaps of
 * fixed size, 64 by 64 and 16 by 16, and returns each one by value.
 */
#include "ui/Pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

QPixmap ProgramPicture() {
    QPixmap picture(64, 64);
    // A new QPixmap holds undefined pixels, so this fill keeps the corners outside the drawn
    // shapes transparent.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // A sheet of source text...
    painter.setPen(QPen(QColor(40, 60, 110), 2));
    painter.setBrush(QColor(245, 247, 252));
    painter.drawRoundedRect(QRectF(8, 4, 48, 56), 4, 4);
    painter.setPen(QPen(QColor(120, 130, 150), 3, Qt::SolidLine, Qt::RoundCap));
    for (int y : {16, 26, 46}) {
        painter.drawLine(16, y, 48, y);
    }
    // ...whose comment line is struck out.
    painter.setPen(QPen(QColor(0, 128, 0), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(16, 36, 48, 36);
    painter.setPen(QPen(QColor(200, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
    // The red stroke runs from (12, 42) to (52, 30), so it crosses y 36 at x 32, the middle of the
    // green line from 16 to 48.
    painter.drawLine(12, 42, 52, 30);
    return picture;
}

QPixmap ExitPicture() {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // A door with an arrow leaving it.
    painter.setPen(QPen(QColor(90, 60, 30), 1));
    painter.setBrush(QColor(170, 120, 70));
    painter.drawRect(QRectF(2.5, 1.5, 7, 13));
    painter.setPen(QPen(QColor(200, 30, 30), 2, Qt::SolidLine, Qt::RoundCap));
    // The three strokes meet at (14, 8): first the shaft, then the two halves of the arrow head.
    painter.drawLine(QPointF(7, 8), QPointF(14, 8));
    painter.drawLine(QPointF(11, 5), QPointF(14, 8));
    painter.drawLine(QPointF(11, 11), QPointF(14, 8));
    return picture;
}
