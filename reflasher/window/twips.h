// Control geometry is stated in twips, 15 to the pixel of a standard
// 96-dots-per-inch screen. Qt lays widgets out in device-independent pixels
// and multiplies them by the screen's device-pixel ratio when it draws, so
// a control placed at twips / 15 here covers twips / 15 x ratio device pixels.
#pragma once

#include <QRect>
#include <QWidget>

#include <cmath>

inline constexpr double twipsPerPixel = 15.0;

inline int twipsToPixels(int twips) { return static_cast<int>(std::lround(twips / twipsPerPixel)); }

inline QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

inline void placeInTwips(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsRect(left, top, width, height));
}
