#pragma once

// The mapping from the 500 x 1070 design canvas (the coordinate space of the full-panel artwork)
// to the editor's pixels. Layout and drawing both use it with the design facts of PanelLayout.h,
// so the transparent controls, the hover zones and the painted artwork cannot drift apart.

#include "PanelLayout.h"

namespace quellion::editor
{
/** Horizontal and vertical pixels per design unit for the given editor bounds. */
inline float scaleX (juce::Rectangle<int> bounds) { return (float) bounds.getWidth() / designWidth; }
inline float scaleY (juce::Rectangle<int> bounds) { return (float) bounds.getHeight() / designHeight; }

/** The smaller of the two scales: for line widths, corners, radii and font heights that must
    not be stretched. */
inline float uniformScale (juce::Rectangle<int> bounds) { return juce::jmin (scaleX (bounds), scaleY (bounds)); }

/** origin + value * scale in single precision, with the product rounded before the sum. Kept as
    two statements so that no compiler fuses them into one multiply-add, which could move a
    rounded pixel edge. */
inline float mapCoordinate (float origin, float value, float scale)
{
    const float product = value * scale;
    return origin + product;
}

/** The pixel rectangle of the design rectangle (X, Y, W, H) as the layout places components:
    each edge and size rounded to the nearest integer on its own. */
inline juce::Rectangle<int> layoutRect (juce::Rectangle<int> bounds, float x, float y, float w, float h)
{
    const float sx = scaleX (bounds);
    const float sy = scaleY (bounds);
    return { juce::roundToInt (mapCoordinate ((float) bounds.getX(), x, sx)),
             juce::roundToInt (mapCoordinate ((float) bounds.getY(), y, sy)),
             juce::roundToInt (w * sx),
             juce::roundToInt (h * sy) };
}

/** The design rectangle (X, Y, W, H) in pixels, unrounded, for drawing. */
inline juce::Rectangle<float> designRect (juce::Rectangle<int> bounds, float x, float y, float w, float h)
{
    const float sx = scaleX (bounds);
    const float sy = scaleY (bounds);
    return { mapCoordinate ((float) bounds.getX(), x, sx),
             mapCoordinate ((float) bounds.getY(), y, sy),
             w * sx,
             h * sy };
}

/** designRect with each of its four values rounded to the nearest integer, for text boxes. */
inline juce::Rectangle<int> designTextRect (juce::Rectangle<int> bounds, float x, float y, float w, float h)
{
    const auto r = designRect (bounds, x, y, w, h);
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) };
}

/** A design point in pixels. Points sit half a design unit right of and below the plain
    product, at the centre of the unit they name. */
inline juce::Point<float> designPoint (juce::Rectangle<int> bounds, float x, float y)
{
    const float sx = scaleX (bounds);
    const float sy = scaleY (bounds);
    const float halfX = 0.5f * sx;
    const float halfY = 0.5f * sy;
    return { mapCoordinate ((float) bounds.getX(), x, sx) + halfX,
             mapCoordinate ((float) bounds.getY(), y, sy) + halfY };
}

inline juce::Rectangle<int> layoutRect (juce::Rectangle<int> bounds, juce::Rectangle<float> design)
{
    return layoutRect (bounds, design.getX(), design.getY(), design.getWidth(), design.getHeight());
}

inline juce::Rectangle<float> designRect (juce::Rectangle<int> bounds, juce::Rectangle<float> design)
{
    return designRect (bounds, design.getX(), design.getY(), design.getWidth(), design.getHeight());
}

inline juce::Rectangle<int> designTextRect (juce::Rectangle<int> bounds, juce::Rectangle<float> design)
{
    return designTextRect (bounds, design.getX(), design.getY(), design.getWidth(), design.getHeight());
}

inline juce::Point<float> designPoint (juce::Rectangle<int> bounds, juce::Point<float> design)
{
    return designPoint (bounds, design.x, design.y);
}

/** The centre of the focus dial: the pivot of the ring layer and the centre of the guide ring. */
inline juce::Point<float> dialCentre (juce::Rectangle<int> bounds)
{
    return designPoint (bounds, panel::dialCentre);
}
} // namespace quellion::editor
