/*
 * Draws the navigation icons as vector strokes. A name is looked up in a static map, the painter
 * is moved and scaled so that a 24-unit grid fills the largest square centred in the target box,
 * and the glyph function found draws in grid units. PaintNavGlyph sets the pen and an empty brush
 * before that call and restores the painter after it, so a glyph may change both freely. Only Logo
 * and Dot use the colour argument; the others draw with the pen they are given.
 */
#include "app/navicons.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

// Each glyph draws on a 24 x 24 grid; the painter is already scaled and has the pen set.
using GlyphFn = std::function<void(QPainter&, const QColor&)>;

// One continuous path: from the top of the spine round the left page, round the right page back to
// the top, and last down the spine itself. Logo draws this glyph too, at a smaller scale.
void Book(QPainter& p, const QColor&)
{
    QPainterPath path;
    path.moveTo(12, 6.5);
    path.cubicTo(9.5, 4.8, 6, 4.5, 3, 5.2);
    path.lineTo(3, 18.5);
    path.cubicTo(6, 17.8, 9.5, 18.1, 12, 19.8);
    path.cubicTo(14.5, 18.1, 18, 17.8, 21, 18.5);
    path.lineTo(21, 5.2);
    path.cubicTo(18, 4.5, 14.5, 4.8, 12, 6.5);
    path.lineTo(12, 19.8);
    p.drawPath(path);
}

// top is the upper edge of the head, and all lengths grow with scale. User passes 3.5 and 1.05, so
// the head is centred at y = 7.28 and the shoulders end at y = 20.3, inside the grid.
void Person(QPainter& p, qreal cx, qreal top, qreal scale)
{
    p.drawEllipse(QPointF(cx, top + 3.6 * scale), 3.6 * scale, 3.6 * scale);
    QPainterPath body;
    body.moveTo(cx - 7 * scale, top + 16 * scale);
    body.cubicTo(cx - 6.5 * scale, top + 10 * scale, cx + 6.5 * scale, top + 10 * scale, cx + 7 * scale,
                 top + 16 * scale);
    p.drawPath(body);
}

void User(QPainter& p, const QColor&) { Person(p, 12, 3.5, 1.05); }

void Member(QPainter& p, const QColor&)
{
    Person(p, 9.5, 4.5, 0.95);
    QPainterPath second;
    second.moveTo(15.2, 5.2);
    // arcTo first joins the current point to the start of the arc, near (13.9, 6.5). The negative
    // sweep then runs clockwise from 150 to -100 degrees, which leaves the side facing the first
    // head open.
    second.arcTo(QRectF(13.5, 4.8, 6.6, 6.6), 150, -250);
    p.drawPath(second);
    QPainterPath shoulder;
    shoulder.moveTo(17.5, 13.5);
    shoulder.cubicTo(19.5, 14.2, 21, 16.2, 21.3, 19.2);
    p.drawPath(shoulder);
}

void School(QPainter& p, const QColor&)
{
    QPolygonF cap{{12, 4.5}, {22, 9}, {12, 13.5}, {2, 9}};
    p.drawPolygon(cap);
    QPainterPath gown;
    gown.moveTo(6, 11);
    gown.lineTo(6, 16);
    gown.cubicTo(9, 19, 15, 19, 18, 16);
    gown.lineTo(18, 11);
    p.drawPath(gown);
    p.drawLine(QPointF(22, 9), QPointF(22, 15));
}

void Enrol(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(5, 4.5, 14, 16.5), 1.8, 1.8);
    p.drawRoundedRect(QRectF(9, 2.8, 6, 3.4), 1, 1);
    p.drawLine(QPointF(8.5, 10.5), QPointF(15.5, 10.5));
    p.drawLine(QPointF(8.5, 14), QPointF(15.5, 14));
    p.drawLine(QPointF(8.5, 17.5), QPointF(12.5, 17.5));
}

void Query(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
    p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
}

void Base(QPainter& p, const QColor&)
{
    for (qreal y : {7.0, 12.0, 17.0})
        p.drawLine(QPointF(4, y), QPointF(20, y));
    const QColor fill = p.pen().color();
    // Filled discs cover the line beneath them; with the empty brush it would show through each
    // ring.
    p.setBrush(fill);
    p.drawEllipse(QPointF(15, 7), 2, 2);
    p.drawEllipse(QPointF(8, 12), 2, 2);
    p.drawEllipse(QPointF(13, 17), 2, 2);
    p.setBrush(Qt::NoBrush);
}

void Gear(QPainter& p, const QColor&)
{
    QPainterPath path;
    const int teeth = 8;
    // Sixteen steps of 22.5 degrees alternate between tooth (radius 9.2) and gap (7.0). Step 0
    // spans -11.25 to 11.25 degrees. A step ends at the angle where the next begins, so the line
    // between them is a radial tooth flank.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a0 = (i - 0.5) * M_PI / teeth;
        const qreal a1 = (i + 0.5) * M_PI / teeth;
        const qreal r = (i % 2 == 0) ? 9.2 : 7.0;
        const QPointF q0(12 + r * std::cos(a0), 12 + r * std::sin(a0));
        const QPointF q1(12 + r * std::cos(a1), 12 + r * std::sin(a1));
        if (i == 0)
            path.moveTo(q0);
        else
            path.lineTo(q0);
        path.lineTo(q1);
    }
    // Draws the last flank, from the final gap back to the first tooth.
    path.closeSubpath();
    p.drawPath(path);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void Cart(QPainter& p, const QColor&)
{
    QPainterPath path;
    path.moveTo(2.5, 4);
    path.lineTo(5.5, 4);
    path.lineTo(8, 15.5);
    path.lineTo(18.5, 15.5);
    path.lineTo(21, 7.5);
    path.lineTo(6.3, 7.5);
    p.drawPath(path);
    p.drawEllipse(QPointF(9.5, 19.5), 1.6, 1.6);
    p.drawEllipse(QPointF(17, 19.5), 1.6, 1.6);
}

void Sidebar(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2, 2);
    p.drawLine(QPointF(9, 4.5), QPointF(9, 19.5));
    p.drawLine(QPointF(5, 8.5), QPointF(7, 8.5));
    p.drawLine(QPointF(5, 11.5), QPointF(7, 11.5));
    p.drawLine(QPointF(5, 14.5), QPointF(7, 14.5));
}

void Key(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(8, 15.5), 4.2, 4.2);
    p.drawLine(QPointF(11, 12.5), QPointF(20, 3.5));
    p.drawLine(QPointF(17, 6.5), QPointF(19.5, 9));
    p.drawLine(QPointF(14.5, 9), QPointF(16.5, 11));
}

void Lock(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
    QPainterPath shackle;
    shackle.moveTo(8, 10.5);
    shackle.lineTo(8, 7.5);
    // The arc starts at (8, 7.5), where the left leg ends, and goes clockwise over the top to (16,
    // 7.5).
    shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
    shackle.lineTo(16, 10.5);
    p.drawPath(shackle);
    p.drawLine(QPointF(12, 14.2), QPointF(12, 16.8));
}

void About(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
    // The round cap of the pen turns this point into a visible dot.
    p.drawPoint(QPointF(12, 7.6));
}

void Exit(QPainter& p, const QColor&)
{
    QPainterPath ring;
    // Open at the top, where the stroke goes in.
    ring.arcMoveTo(QRectF(3.5, 4.5, 17, 17), 120);
    // From 120 degrees the sweep ends at 420, which is 60, so the 60-degree gap is centred on the
    // top.
    ring.arcTo(QRectF(3.5, 4.5, 17, 17), 120, 300);
    p.drawPath(ring);
    p.drawLine(QPointF(12, 2.5), QPointF(12, 11));
}

void Logo(QPainter& p, const QColor& color)
{
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 12), 11, 11);
    p.setBrush(Qt::NoBrush);
    QPen inner = p.pen();
    // The book needs a colour of its own, since the pen's would not show on a disc of the same
    // colour.
    inner.setColor(QColor(0x2B, 0x62, 0xA6));
    p.setPen(inner);
    p.save();
    // Shrinks the book about the grid centre and lowers it by 0.3: (12, 12) lands on (12, 12.3).
    // The pen width shrinks with it.
    p.translate(12, 12.3);
    p.scale(0.62, 0.62);
    p.translate(-12, -12);
    Book(p, color);
    p.restore();
}

void Dot(QPainter& p, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 12), 4.2, 4.2);
}

const std::map<QString, GlyphFn>& Glyphs()
{
    // Built on the first call. Two names may share a glyph, as settings and system do.
    static const std::map<QString, GlyphFn> glyphs{
        {QStringLiteral("about"), About},     {QStringLiteral("base"), Base},
        {QStringLiteral("book"), Book},       {QStringLiteral("cart"), Cart},
        {QStringLiteral("dot"), Dot},         {QStringLiteral("enrol"), Enrol},
        {QStringLiteral("exit"), Exit},       {QStringLiteral("expand"), Sidebar},
        {QStringLiteral("key"), Key},         {QStringLiteral("lock"), Lock},
        {QStringLiteral("logo"), Logo},       {QStringLiteral("member"), Member},
        {QStringLiteral("query"), Query},     {QStringLiteral("school"), School},
        {QStringLiteral("settings"), Gear},   {QStringLiteral("system"), Gear},
        {QStringLiteral("user"), User},
    };
    return glyphs;
}

} // namespace

bool IsNavGlyph(const QString& name) { return Glyphs().count(name) != 0; }

void PaintNavGlyph(QPainter& painter, const QString& name, const QRectF& box, const QColor& color)
{
    const auto it = Glyphs().find(name);
    if (it == Glyphs().end())
        return;
    const qreal side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A 40 x 20 box at the origin gives side 20, an offset of (10, 0) and a scale of 20/24.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    // The width is in grid units, so strokes thicken with the icon: about 1.8 pixels in a 26-pixel
    // square.
    QPen pen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    it->second(painter, color);
    painter.restore();
}
