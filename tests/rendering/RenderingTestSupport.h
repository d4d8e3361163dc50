#pragma once

#include "PanelSnapshots.h"
#include "editor/EditorGeometry.h"
#include "editor/PanelPainter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quellion::test
{
using namespace quellion::editor;
using snapshots::editorBounds;

// An opaque image of the editor's size at 1x, filled with `background`, with `draw` run on it.
template <typename Draw>
juce::Image drawOn (juce::Colour background, Draw&& draw, juce::Rectangle<int> bounds = editorBounds())
{
    juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    draw (g, bounds);
    return image;
}

// The full-size artwork, decoded once for the whole test program.
inline const PanelArtwork& embeddedArtwork()
{
    static const PanelArtwork artwork = PanelArtwork::load();
    return artwork;
}

// Hands the painters the images decoded once above (the pixels are shared, not copied), so that
// every test does not decode the artwork again.
inline juce::Image sharedEmbeddedArtwork (Artwork a) { return embeddedArtwork()[a]; }

inline PanelPainter::Loader sharedLoaderWithout (std::vector<Artwork> missing)
{
    return [missing] (Artwork a)
    {
        for (auto m : missing)
            if (m == a)
                return juce::Image();

        return sharedEmbeddedArtwork (a);
    };
}

inline juce::Image paintCached (const PanelState& state, float scale = 1.0f,
                                PanelPainter::Loader loader = sharedEmbeddedArtwork)
{
    PanelPainter painter (std::move (loader));
    return snapshots::renderScaled (scale, [&] (juce::Graphics& g, juce::Rectangle<int> b) { painter.paint (g, b, state); });
}

inline juce::Image paintLiteral (const PanelState& state, const PanelArtwork& artwork, float scale = 1.0f)
{
    return snapshots::renderScaled (scale, [&] (juce::Graphics& g, juce::Rectangle<int> b) { paintPanelLiteral (g, b, state, artwork); });
}

// Drawing order and opacity as the renderer composes them, in 8 bits.
inline juce::Colour over (juce::Colour below, juce::Colour above) { return below.overlaidWith (above); }

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    if (channelDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not within " << tolerance
                                         << " of " << expected.toDisplayString (true);
}

inline float luminance (juce::Colour c) { return 0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue(); }

struct Difference
{
    double meanPerChannel = 0.0; // mean absolute difference over all pixels and the RGB channels
    int maxPerChannel = 0;       // largest absolute difference of any channel
    double worstTileMean = 0.0;  // mean over the worst 16 x 16 tile
    bool sameSize = false;
};

inline Difference compareImages (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    d.sameSize = a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight();

    if (! d.sameSize)
        return d;

    const int w = a.getWidth(), h = a.getHeight(), tile = 16;
    const int tilesX = (w + tile - 1) / tile, tilesY = (h + tile - 1) / tile;
    std::vector<double> tileSums ((size_t) (tilesX * tilesY), 0.0);
    std::vector<int> tileCounts ((size_t) (tilesX * tilesY), 0);
    double sum = 0.0;

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto ca = a.getPixelAt (x, y), cb = b.getPixelAt (x, y);
            const int dr = std::abs (ca.getRed() - cb.getRed());
            const int dg = std::abs (ca.getGreen() - cb.getGreen());
            const int db = std::abs (ca.getBlue() - cb.getBlue());
            sum += dr + dg + db;
            d.maxPerChannel = juce::jmax (d.maxPerChannel, dr, dg, db);
            const auto t = (size_t) ((y / tile) * tilesX + x / tile);
            tileSums[t] += (dr + dg + db) / 3.0;
            ++tileCounts[t];
        }
    }

    d.meanPerChannel = sum / (3.0 * w * h);

    for (size_t t = 0; t < tileSums.size(); ++t)
        d.worstTileMean = juce::jmax (d.worstTileMean, tileSums[t] / juce::jmax (1, tileCounts[t]));

    return d;
}

inline bool regionsEqual (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// A point at `radius` from `centre` in the direction `angle` (radians clockwise from 12 o'clock).
inline juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

inline juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt (juce::roundToInt (p.x - 0.5f), juce::roundToInt (p.y - 0.5f));
}

// A loader that hands out a plain opaque faceplate and only the listed real layers.
inline PanelPainter::Loader loaderWithOnly (std::vector<Artwork> kept, juce::Colour faceplateColour = juce::Colour (0xFF202020))
{
    return [kept, faceplateColour] (Artwork a)
    {
        if (a == Artwork::faceplate)
        {
            juce::Image plain (juce::Image::ARGB, 1000, 2140, false, juce::SoftwareImageType());
            plain.clear (plain.getBounds(), faceplateColour);
            return plain;
        }

        for (auto k : kept)
            if (k == a)
                return sharedEmbeddedArtwork (a);

        return juce::Image();
    };
}

inline PanelArtwork artworkFrom (const PanelPainter::Loader& loader) { return PanelArtwork::load (loader); }
} // namespace quellion::test
