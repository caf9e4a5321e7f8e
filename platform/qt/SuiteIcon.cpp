/*
 * Paints the suite's icon with QPainter into a transparent square image: a dark rounded window
 * with a lighter title bar, three round lights and a frame, then a green prompt chevron and a
 * light cursor bar. All coordinates lie in a 256-unit square that DrawSuiteIcon scales to the
 * requested pixel size. SuiteIcon then gathers one image per common size into a QIcon.
 */
#include "platform/qt/SuiteIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kelvara::platform {
namespace {

// The drawing is laid out on a 256-unit square and scaled to the size.
constexpr qreal kUnits = 256.0;
const QRectF kWindow(16, 28, 224, 200);
constexpr qreal kCorner = 24;
constexpr qreal kTitleHeight = 38;
constexpr qreal kFrameWidth = 6;

void DrawWindow(QPainter& painter) {
    QPainterPath window;
    window.addRoundedRect(kWindow, kCorner, kCorner);
    painter.fillPath(window, QColor(0x1E, 0x27, 0x2E));
    // The title bar: the window's top, cut off under the bar.
    QPainterPath bar;
    bar.addRect(QRectF(kWindow.left(), kWindow.top(), kWindow.width(), kTitleHeight));
    // Intersecting with the rounded window keeps the bar's top corners rounded while its lower
    // edge stays straight.
    painter.fillPath(window.intersected(bar), QColor(0x4F, 0x65, 0x73));
    const QColor lights[] = {QColor(0xEF, 0x53, 0x50), QColor(0xFF, 0xCA, 0x28), QColor(0x66, 0xBB, 0x6A)};
    // The lights sit at x 44, 68 and 92 units with radius 7, centred on the bar's middle at y 47.
    qreal x = kWindow.left() + 28;
    for (const QColor& light : lights) {
        painter.setBrush(light);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(x, kWindow.top() + kTitleHeight / 2), 7, 7);
        x += 24;
    }
    painter.setBrush(Qt::NoBrush);
    // The frame is stroked after both fills so it covers their edges.
    painter.setPen(QPen(QColor(0x10, 0x16, 0x1A), kFrameWidth));
    painter.drawPath(window);
}

void DrawPromptAndCursor(QPainter& painter) {
    QPen prompt(QColor(0x5C, 0xD6, 0x5F), 18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(prompt);
    const QPointF chevron[] = {QPointF(56, 102), QPointF(100, 136), QPointF(56, 170)};
    painter.drawPolyline(chevron, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE8, 0xEC, 0xEE));
    painter.drawRect(QRectF(118, 158, 68, 16));
}

}  // namespace

QImage DrawSuiteIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 32 the factor is 0.125, so the 6-unit frame becomes 0.75 pixels.
    painter.scale(size / kUnits, size / kUnits);
    DrawWindow(painter);
    DrawPromptAndCursor(painter);
    return image;
}

QIcon SuiteIcon() {
    QIcon icon;
    // Each size is painted afresh rather than scaled from one bitmap.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(DrawSuiteIcon(size)));
    return icon;
}

}  // namespace kelvara::platform
