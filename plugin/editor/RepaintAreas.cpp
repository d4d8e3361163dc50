/*
 * Compares the frame last asked for with the new one and returns what to draw again. Without a
 * previous frame, on the fallback panel, while the guide overlay shows, or when any still field
 * differs, the answer is the whole of `bounds`. Otherwise each moving area whose values changed is
 * added to the list.
 */
#include "RepaintAreas.h"

#include "../ExactlyEqual.h"
#include "PanelPainter.h"

namespace quellion::editor
{
namespace
{
// Compares every field except the meter levels, the peaks, the focus value, the guide values and
// the pulse clock. `guideOverlayAlpha` is compared exactly, so each step of a fade counts as a
// still change.
bool sameStillPicture (const PanelState& a, const PanelState& b)
{
    return a.modeId == b.modeId && a.focusGuideOn == b.focusGuideOn && a.focusFollowOn == b.focusFollowOn
        && a.autoGainOn == b.autoGainOn && a.ecoModeOn == b.ecoModeOn && a.deltaListening == b.deltaListening
        && a.backplateOpen == b.backplateOpen
        && a.guideModeOpen == b.guideModeOpen && exactlyEqual (a.guideOverlayAlpha, b.guideOverlayAlpha)
        && a.hoveredGuidePoint == b.hoveredGuidePoint && a.inputMeterBounds == b.inputMeterBounds
        && a.outputMeterBounds == b.outputMeterBounds && a.focusGuideRowBounds == b.focusGuideRowBounds
        && a.focusSliderBounds == b.focusSliderBounds;
}

// True as soon as one pair differs under exact comparison, so even the smallest change of a level
// marks its area. An empty list gives false.
bool anyChanged (std::initializer_list<std::pair<float, float>> values)
{
    for (auto [a, b] : values)
        if (! exactlyEqual (a, b))
            return true;

    return false;
}
} // namespace

juce::RectangleList<int> areasToRepaint (const std::optional<PanelState>& last, const PanelState& now,
                                         juce::Rectangle<int> bounds, bool fallbackPanel)
{
    // This check comes before the backplate test, so opening or closing the backplate repaints
    // everything.
    if (! last.has_value() || fallbackPanel || now.guideOverlayAlpha > 0.001f || ! sameStillPicture (*last, now))
        return juce::RectangleList<int> (bounds);

    // An empty list draws nothing. While the backplate stays open, changes to the moving values
    // are hidden behind it.
    juce::RectangleList<int> areas;

    // The backplate covers every moving part.
    if (now.backplateOpen)
        return areas;

    const auto moving = movingAreas (bounds);

    if (anyChanged ({ { now.inputMeterLeft, last->inputMeterLeft }, { now.inputMeterRight, last->inputMeterRight },
                      { now.inputPeakDb, last->inputPeakDb } }))
        areas.add (moving.inputMeter);

    if (anyChanged ({ { now.outputMeterLeft, last->outputMeterLeft }, { now.outputMeterRight, last->outputMeterRight },
                      { now.outputPeakDb, last->outputPeakDb } }))
        areas.add (moving.outputMeter);

    // The dial area also holds the guide ring. A change of `guideAmount` alone, say from 0 to 0.2,
    // adds just the dial.
    if (anyChanged ({ { now.focusValue, last->focusValue }, { now.guideLow, last->guideLow },
                      { now.guideHigh, last->guideHigh }, { now.guideAmount, last->guideAmount } }))
        areas.add (moving.dial);

    return areas;
}
} // namespace quellion::editor
