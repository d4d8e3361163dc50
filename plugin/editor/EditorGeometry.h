#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette and the mapping from the 500 x 1070 design canvas (the coordinate space
// of the full-panel artwork) to pixels. The layout and the painting both go through these, so
// hit areas and artwork cannot drift apart.
namespace quellion::editor
{
//==============================================================================
// Palette
inline const juce::Colour colourCyan { 0xFF68F6DA };
inline const juce::Colour colourGreen { 0xFF44D652 };
inline const juce::Colour colourYellow { 0xFFF5CA1A };
inline const juce::Colour colourRed { 0xFFEE4330 };
inline const juce::Colour panelDark { 0xFF0D0F10 };

//==============================================================================
// Design canvas
constexpr float designWidth = 500.0f;
constexpr float designHeight = 1070.0f;

inline float designScaleX (juce::Rectangle<int> bounds) { return (float) bounds.getWidth() / designWidth; }
inline float designScaleY (juce::Rectangle<int> bounds) { return (float) bounds.getHeight() / designHeight; }

// For line widths, radii and font heights that must not be stretched.
inline float uniformScale (juce::Rectangle<int> bounds)
{
    return juce::jmin (designScaleX (bounds), designScaleY (bounds));
}

inline juce::Rectangle<float> designRect (juce::Rectangle<int> bounds, float x, float y, float w, float h)
{
    const float sx = designScaleX (bounds), sy = designScaleY (bounds);
    return { (float) bounds.getX() + x * sx, (float) bounds.getY() + y * sy, w * sx, h * sy };
}

inline juce::Rectangle<int> designTextRect (juce::Rectangle<int> bounds, float x, float y, float w, float h)
{
    const auto r = designRect (bounds, x, y, w, h);
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
             juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) };
}

// Design points sit half a design unit right of and below the plain product.
inline juce::Point<float> designPoint (juce::Rectangle<int> bounds, float x, float y)
{
    const float sx = designScaleX (bounds), sy = designScaleY (bounds);
    return { (float) bounds.getX() + x * sx + 0.5f * sx, (float) bounds.getY() + y * sy + 0.5f * sy };
}

// The pivot of the ring layer and the centre of the guide ring.
inline juce::Point<float> dialCentre (juce::Rectangle<int> bounds)
{
    return designPoint (bounds, 249.75f, 353.75f);
}

// Component placement: each value rounded on its own, so widths scale with sx and heights with sy.
inline juce::Rectangle<int> designToPixels (juce::Rectangle<int> bounds, float x, float y, float w, float h)
{
    const float sx = designScaleX (bounds), sy = designScaleY (bounds);
    return { juce::roundToInt ((float) bounds.getX() + x * sx), juce::roundToInt ((float) bounds.getY() + y * sy),
             juce::roundToInt (w * sx), juce::roundToInt (h * sy) };
}
} // namespace quellion::editor
