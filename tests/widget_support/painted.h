#pragma once
// What a widget shows on the screen, measured on its painted pixels.

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace painted {

// The contrast of two colours (1 to 21) as the accessibility guidelines reckon it.
inline double Contrast(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast against the background of any pixel from column `fromX` on: for a
// caption, how well its text stands out.
inline double StrongestContrast(const QImage& image, const QColor& background, int fromX = 0)
{
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < image.width(); ++x)
            strongest = std::max(strongest, Contrast(image.pixelColor(x, y), background));
    return strongest;
}

} // namespace painted
