#pragma once

#include "PanelArtwork.h"
#include "PanelState.h"

#include <memory>

namespace quellion::editor
{
// The turn of the ring layer for a focus value, in radians clockwise: -134 degrees at 0, 0 at 50,
// +134 at 100 (the artwork has its pointer at 12 o'clock).
float ringAngle (float focusValue);

// The focus value as the panel prints it: the nearest integer, halves away from zero.
juce::String focusValueText (float focusValue);

// The fallback panel's section heading: two rules either side of a centred title.
void drawSectionTitle (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title);

// Where the main panel's parts that move with the audio are drawn, in the editor's coordinates:
// each meter with its peak readout, and the dial with its turning ring, its value and the guide
// ring. A frame in which only these change needs only these areas drawn again.
struct MovingAreas
{
    juce::Rectangle<int> inputMeter, outputMeter, dial;
};

MovingAreas movingAreas (juce::Rectangle<int> bounds);

// The whole editor picture, drawn literally from the full-size artwork: every layer is resampled
// on every call. The reference the cached painter is checked against; too slow for 30 Hz.
void paintPanelLiteral (juce::Graphics&, juce::Rectangle<int> bounds, const PanelState&, const PanelArtwork&);

// The same picture for the editor's 30 Hz repaint. What does not move is rendered once at the
// size it is shown in device pixels and then only copied:
//  - the faceplate, over the base fill;
//  - the ring layer, cropped to its pixels, turned on every paint;
//  - the upper stack (dial interior, backplate button, button wells and the seven button
//    layers), composed once per combination of button states;
//  - the whole backplate panel, and the still parts of the fallback panel.
// The meters, the guide ring, the readouts, the focus value, the "G" button and the guide overlay
// are drawn on every paint. The full-size images are decoded only while a cache is built and
// dropped afterwards; a change of display scale rebuilds from the embedded data.
class PanelPainter
{
public:
    using Loader = std::function<juce::Image (Artwork)>;

    explicit PanelPainter (Loader loader = decodeEmbeddedArtwork);
    ~PanelPainter();
    PanelPainter (PanelPainter&&) noexcept;
    PanelPainter& operator= (PanelPainter&&) noexcept;

    // Where full-size pictures come from from now on: a painter handed on to a new owner keeps
    // its caches and asks the new owner for what it still needs.
    void setLoader (Loader);

    void paint (juce::Graphics&, juce::Rectangle<int> bounds, const PanelState&);

    // Whether the faceplate artwork is present, which selects the fallback panel. Decodes the
    // faceplate the first time and keeps it for the first cache build.
    bool hasFaceplate();

    // True once the main or the fallback panel has been drawn from the caches: from then on the
    // painter needs no full-size image for them until the display scale changes.
    bool hasBuiltPanel() const;

    struct Statistics
    {
        int artworkDecodes = 0;      // full-size images decoded so far
        int layerCacheBuilds = 0;    // main-panel layer sets built (one per display size)
        int upperStackBuilds = 0;    // upper stacks composed (one per button-state change)
        int backplateBuilds = 0;
        int fallbackBuilds = 0;
        size_t cachedBytes = 0;      // pixels held by the caches now
        bool holdsFullSizeArtwork = false;
        float cachedScale = 0.0f;    // display scale the caches were built for
    };

    Statistics getStatistics() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (PanelPainter)
};
} // namespace quellion::editor
