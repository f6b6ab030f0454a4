#pragma once
// Reading drawn pixels: how well the text of a box stands out from its background.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace pixels {

// Relative luminance (sRGB), 0 black to 1 white.
inline double luminance(QRgb c) {
    const auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

struct Ink {
    QRgb background = 0;  // the box's most common colour
    QRgb text = 0;        // the colour farthest from it in luminance
    double contrast = 1;  // their contrast ratio, 1 (none) to 21
};

// The background and text colours within the box of an image.
inline Ink ink(const QImage &image, const QRect &box) {
    const QRect r = box & image.rect();
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    Ink out;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            out.background = it.key();
        }
    const double lb = luminance(out.background);
    double far = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double d = std::abs(luminance(it.key()) - lb);
        if (d > far) {
            far = d;
            out.text = it.key();
        }
    }
    const double lt = luminance(out.text);
    out.contrast = (std::max(lb, lt) + 0.05) / (std::min(lb, lt) + 0.05);
    return out;
}

}  // namespace pixels
