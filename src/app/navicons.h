#pragma once
// Line icons of the navigation skin, drawn instead of shipped pictures so that they stay
// sharp at every size. A skin names one with icon="...".

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// True for a name that PaintNavGlyph draws.
bool IsNavGlyph(const QString& name);
// Draws the glyph centred in box (a square is used); unknown names draw nothing.
void PaintNavGlyph(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);
