#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quellion::editor
{
// Everything the editor's paint pass reads, copied out of the editor once per paint. The
// painters draw from this alone, so a picture is a pure function of it.
struct PanelState
{
    // Start values are those of a new instance's parameters.
    float focusValue = 25.0f;     // the dial's current value, 0..100
    int modeId = 2;               // selected id of the mode box: 1 Soft, 2 Balanced, 3 Strong
    bool focusGuideOn = true;
    bool focusFollowOn = true;
    bool autoGainOn = true;
    bool ecoModeOn = false;
    bool deltaListening = false; // the output is only what the processing changes

    float inputMeterLeft = 0.0f, inputMeterRight = 0.0f;
    float outputMeterLeft = 0.0f, outputMeterRight = 0.0f;
    float inputPeakDb = -60.0f, outputPeakDb = -60.0f;

    float guideLow = 0.15f, guideHigh = 0.7f, guideAmount = 0.0f;

    bool backplateOpen = false;
    bool guideModeOpen = false;
    float guideOverlayAlpha = 0.0f;
    int hoveredGuidePoint = -1;

    // Clock of the guide points' pulse, in milliseconds (the editor passes the high-resolution
    // millisecond counter; tests pass a fixed time).
    double pulseClockMs = 0.0;

    // Areas of the fallback panel, from the layout.
    juce::Rectangle<int> inputMeterBounds, outputMeterBounds, focusGuideRowBounds, focusSliderBounds;
};

// 0 Soft, 1 Balanced, 2 Strong; an id of 0 or below lights Soft, one above 3 lights Strong.
inline int modeIndexForId (int modeId) { return modeId <= 0 ? 0 : juce::jmin (modeId, 3) - 1; }

inline bool guideButtonLit (const PanelState& state)
{
    return state.guideModeOpen || state.guideOverlayAlpha > 0.001f;
}
} // namespace quellion::editor
