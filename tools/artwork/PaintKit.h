#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>

// Small painting toolkit for the artwork generator: a canvas drawn in design units, soft
// shadows and glows at full pixel resolution, and seeded surface finishes. Everything here is
// deterministic: no clocks, no system randomness, no system fonts.
namespace quellion::artwork
{
// An ARGB image drawn in design units: one unit is `scale` pixels.
struct Canvas
{
    Canvas (int width, int height, float scaleToUse);

    juce::Rectangle<int> pixelBounds() const { return image.getBounds(); }
    juce::AffineTransform toPixels() const { return juce::AffineTransform::scale (scale); }

    juce::Image image;
    float scale;
};

// A Graphics context on the canvas that takes design units.
class Painter
{
public:
    explicit Painter (Canvas& canvas);
    juce::Graphics& operator*() { return g; }
    juce::Graphics* operator->() { return &g; }

private:
    juce::Graphics g;
};

// Blur `sigma` is in design units; offsets too. `clip` (design units) limits where the result
// lands; an empty path means no clip.
void dropShadow (Canvas&, const juce::Path& shape, juce::Colour, float sigma, juce::Point<float> offset,
                 const juce::Path& clip = {});
void glow (Canvas&, const juce::Path& shape, juce::Colour, float sigma, const juce::Path& clip = {});
// Shadow cast inside `shape` by its own edge, as in a recess lit from above.
void innerShadow (Canvas&, const juce::Path& shape, juce::Colour, float sigma, juce::Point<float> offset);

// Seeded integer hash in 0..1.
float hash01 (std::uint32_t x, std::uint32_t y, std::uint32_t seed);

// Bead-blasted grain on every non-transparent pixel inside `area` (design units): fine
// per-pixel grain plus soft mottling over cells of `cellUnits`. Amounts are in 8-bit levels.
void addGrain (Canvas&, juce::Rectangle<float> area, std::uint32_t seed, float fineAmount, float mottleAmount,
               float cellUnits);

// Spun (turned) finish around `centre` between two radii: concentric fine rings plus two
// broad reflections, the way a turned metal face catches a light from above.
void addSpunFinish (Canvas&, juce::Point<float> centre, float innerRadius, float outerRadius, std::uint32_t seed,
                    float ringAmount, float sheenAmount);

// Adds fn(radius, angle) levels between two radii around `centre` (design units; angles in
// radians clockwise from 12 o'clock), faded over a pixel at both edges.
void shadePolar (Canvas&, juce::Point<float> centre, float innerRadius, float outerRadius,
                 const std::function<float (float radius, float angle)>& fn);

// Text with extra letter spacing (a multiple of the height).
juce::Font makeFont (juce::Typeface::Ptr, float height, float tracking = 0.0f);
void drawLabel (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, const juce::Font&,
                juce::Colour, juce::Justification = juce::Justification::centred);
juce::Path textPath (const juce::String& text, juce::Rectangle<float> area, const juce::Font&,
                     juce::Justification = juce::Justification::centred);

// Embedded faces (loaded once).
juce::Typeface::Ptr montserratRegular();
juce::Typeface::Ptr montserratSemiBold();
juce::Typeface::Ptr spartanBlack();

bool writePng (const juce::Image&, const juce::File&);
} // namespace quellion::artwork
