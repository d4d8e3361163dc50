#pragma once

#include "editor/EditorGeometry.h"
#include "editor/PanelPainter.h"

#include <vector>

// Named editor states for the snapshot tool, the rendering tests and the paint benchmark, and
// rendering at a display scale the way a host's window would: into an image of the scaled size
// through a scale transform.
namespace quellion::snapshots
{
using editor::PanelState;

inline juce::Rectangle<int> editorBounds() { return { 0, 0, editor::panel::editorWidth, editor::panel::editorHeight }; }

// The areas the layout gives the fallback panel.
inline PanelState withLayout (PanelState state, juce::Rectangle<int> bounds = editorBounds())
{
    state.inputMeterBounds = editor::layoutRect (bounds, editor::panel::inputMeterArea);
    state.outputMeterBounds = editor::layoutRect (bounds, editor::panel::outputMeterArea);
    state.focusGuideRowBounds = editor::layoutRect (bounds, editor::panel::focusGuideRow);
    state.focusSliderBounds = editor::layoutRect (bounds, editor::panel::focusSlider);
    return state;
}

struct NamedState
{
    const char* name;
    PanelState state;
    bool withoutFaceplate = false;
};

inline PanelState defaultState() { return withLayout ({}); }

inline PanelState strongHotState()
{
    auto s = defaultState();
    s.modeId = 3;
    s.focusValue = 72.0f;
    s.inputMeterLeft = 0.93f;
    s.inputMeterRight = 0.99f;
    s.outputMeterLeft = 0.86f;
    s.outputMeterRight = 0.7f;
    s.inputPeakDb = -0.4f;
    s.outputPeakDb = -3.9f;
    s.guideLow = 0.42f;
    s.guideHigh = 0.74f;
    s.guideAmount = 1.0f;
    s.ecoModeOn = true;
    return s;
}

inline PanelState guideModeState()
{
    auto s = defaultState();
    s.inputMeterLeft = s.inputMeterRight = 0.55f;
    s.outputMeterLeft = s.outputMeterRight = 0.5f;
    s.guideAmount = 0.8f;
    s.guideModeOpen = true;
    s.guideOverlayAlpha = 1.0f;
    s.hoveredGuidePoint = 5;
    s.pulseClockMs = 120.0;
    return s;
}

inline PanelState backplateState()
{
    auto s = defaultState();
    s.backplateOpen = true;
    return s;
}

inline PanelState fallbackState()
{
    auto s = defaultState();
    s.inputMeterLeft = 0.6f;
    s.inputMeterRight = 0.5f;
    s.outputMeterLeft = 0.55f;
    s.outputMeterRight = 0.45f;
    s.guideLow = 0.3f;
    s.guideHigh = 0.65f;
    s.guideAmount = 0.9f;
    return s;
}

// Listening to the difference only, with the panel's sign for it.
inline PanelState deltaState()
{
    auto s = strongHotState();
    s.deltaListening = true;
    return s;
}

inline std::vector<NamedState> namedStates()
{
    return { { "default", defaultState() },
             { "strong-hot", strongHotState() },
             { "delta", deltaState() },
             { "guide-hover", guideModeState() },
             { "backplate", backplateState() },
             { "fallback", fallbackState(), true } };
}

// Renders at `scale` times the editor's size, with the scale as a transform on the context.
template <typename Paint>
juce::Image renderScaled (float scale, Paint&& paint, juce::Rectangle<int> bounds = editorBounds())
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) bounds.getWidth() * scale),
                       juce::roundToInt ((float) bounds.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g, bounds);
    return image;
}

inline editor::PanelPainter::Loader loaderWithout (std::vector<editor::Artwork> missing)
{
    return [missing] (editor::Artwork a)
    {
        for (auto m : missing)
            if (m == a)
                return juce::Image();

        return editor::decodeEmbeddedArtwork (a);
    };
}
} // namespace quellion::snapshots
