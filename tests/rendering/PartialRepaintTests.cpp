// The editor redraws only the areas whose parts moved. That is only right if nothing those parts
// draw ever lies outside their areas: every pixel that differs between two frames that differ
// only in one part's values must lie inside that part's area, at any display scale.

#include "RenderingTestSupport.h"
#include "editor/RepaintAreas.h"

#include <functional>

namespace quellion::test
{
namespace
{
// The first pixel of `a` and `b` that differs outside `area` (logical coordinates), if any.
std::optional<juce::Point<int>> differenceOutside (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area,
                                                   float scale)
{
    // Turns the logical area into device pixels and rounds outward, so partly covered edge pixels
    // count as inside. At 1.5x, (5, 5, 3, 3) becomes (7.5, 7.5, 4.5, 4.5) and then (7, 7, 5, 5).
    const auto device = (area.toFloat() * scale).getSmallestIntegerContainer();
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    // Scans row by row and returns the first difference found, in device coordinates.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! device.contains (x, y) && da.getPixelColour (x, y) != db.getPixelColour (x, y))
                return juce::Point<int> { x, y };

    return std::nullopt;
}

// The areas as text, for comparing and for the failure message.
std::string describe (const juce::RectangleList<int>& areas)
{
    juce::StringArray parts;
    for (const auto& r : areas)
        parts.add (r.toString());
    // An empty list reads "nothing". Otherwise the rectangles are joined in list order, so two
    // lists match only if they hold the same rectangles in the same order.
    return parts.isEmpty() ? "nothing" : parts.joinIntoString (" + ").toStdString();
}

struct Change
{
    const char* part;
    // A pointer to member that picks this part's rectangle out of whatever MovingAreas value the
    // test holds.
    juce::Rectangle<int> MovingAreas::*area;
    // Changes only the fields that this part draws, using the shared random source.
    std::function<void (PanelState&, juce::Random&)> apply;
};

const Change changes[] = {
    { "input meter", &MovingAreas::inputMeter, [] (PanelState& s, juce::Random& r)
      {
          s.inputMeterLeft = r.nextFloat();
          // Half the time the right meter is pinned at full scale, so the top of the bar is
          // covered as well.
          s.inputMeterRight = r.nextBool() ? 1.0f : r.nextFloat();
          // Spans -60 + 66 x [0, 1), that is from -60 dB up to just under +6 dB.
          s.inputPeakDb = -60.0f + 66.0f * r.nextFloat();
      } },
    { "output meter", &MovingAreas::outputMeter, [] (PanelState& s, juce::Random& r)
      {
          s.outputMeterLeft = r.nextBool() ? 1.0f : r.nextFloat();
          s.outputMeterRight = r.nextFloat();
          s.outputPeakDb = -60.0f + 66.0f * r.nextFloat();
      } },
    { "dial and guide ring", &MovingAreas::dial, [] (PanelState& s, juce::Random& r)
      {
          // nextInt (2) gives 0 or 1, so half the time the focus sits exactly at 0 or at 100, and
          // otherwise it falls anywhere in between.
          s.focusValue = r.nextBool() ? 100.0f * (float) r.nextInt (2) : 100.0f * r.nextFloat();
          s.guideLow = 0.5f * r.nextFloat();
          // Keeps high at or above low: with low 0.2 and a draw of 0.5, high is 0.2 + 0.8 x 0.5 =
          // 0.6.
          s.guideHigh = s.guideLow + (1.0f - s.guideLow) * r.nextFloat();
          s.guideAmount = r.nextFloat();
      } },
};
} // namespace

TEST (PartialRepaint, WhatAMovingPartDrawsStaysInsideItsArea)
{
    const auto areas = movingAreas (editorBounds());
    // A fixed seed makes every run draw the same sequence of states.
    juce::Random random (29);

    for (float scale : { 1.0f, 1.5f, 2.0f })
    {
        PanelPainter painter (sharedEmbeddedArtwork);
        const auto paint = [&] (const PanelState& state)
        {
            return snapshots::renderScaled (scale, [&] (juce::Graphics& g, juce::Rectangle<int> b) { painter.paint (g, b, state); });
        };

        for (const auto& change : changes)
        {
            for (int round = 0; round < 4; ++round)
            {
                SCOPED_TRACE (juce::String (change.part) + " at " + juce::String (scale) + "x, round " + juce::String (round));
                // Each round starts from another frame, with the other parts somewhere else too.
                auto before = snapshots::strongHotState();
                // Randomises every part, the tested one included, so that the frame before differs
                // from the default state everywhere.
                for (const auto& other : changes)
                    other.apply (before, random);

                auto after = before;
                change.apply (after, random);

                const auto first = paint (before);
                const auto second = paint (after);
                // The changed part's own area, chosen through its pointer to member, is the only
                // place where a difference is allowed.
                const auto outside = differenceOutside (first, second, areas.*change.area, scale);
                EXPECT_FALSE (outside.has_value()) << "changed at device pixel " << outside->toString();
            }
        }
    }
}

TEST (PartialRepaint, EachChangeRedrawsItsAreaOrEverything)
{
    const auto bounds = editorBounds();
    const auto areas = movingAreas (bounds);
    const auto frame = snapshots::strongHotState();
    // everything is a single rectangle covering the whole editor, and nothing is an empty list.
    const juce::RectangleList<int> everything (bounds), nothing;
    const auto only = [] (std::initializer_list<juce::Rectangle<int>> list)
    {
        juce::RectangleList<int> result;
        for (auto r : list)
            result.add (r);
        return result;
    };

    struct Case
    {
        const char* what;
        std::function<void (PanelState&)> change;
        juce::RectangleList<int> expected;
        // Passed on to areasToRepaint as its last argument. With it set, even a meter change
        // redraws the whole editor.
        bool fallback = false;
    };
    const Case cases[] = {
        { "nothing", [] (PanelState&) {}, nothing },
        { "an input meter", [] (PanelState& s) { s.inputMeterRight *= 0.5f; }, only ({ areas.inputMeter }) },
        { "the input readout", [] (PanelState& s) { s.inputPeakDb -= 1.0f; }, only ({ areas.inputMeter }) },
        { "an output meter", [] (PanelState& s) { s.outputMeterLeft *= 0.5f; }, only ({ areas.outputMeter }) },
        { "the focus", [] (PanelState& s) { s.focusValue += 0.5f; }, only ({ areas.dial }) },
        { "the guide range", [] (PanelState& s) { s.guideHigh -= 0.01f; }, only ({ areas.dial }) },
        { "the guide fading", [] (PanelState& s) { s.guideAmount *= 0.7f; }, only ({ areas.dial }) },
        { "both meters", [] (PanelState& s) { s.inputMeterLeft *= 0.5f; s.outputPeakDb -= 2.0f; },
          only ({ areas.inputMeter, areas.outputMeter }) },
        { "the clock alone", [] (PanelState& s) { s.pulseClockMs += 33.0; }, nothing },
        { "a switch", [] (PanelState& s) { s.autoGainOn = ! s.autoGainOn; }, everything },
        { "the mode", [] (PanelState& s) { s.modeId = 1; }, everything },
        { "the backplate", [] (PanelState& s) { s.backplateOpen = true; }, everything },
        { "guide mode", [] (PanelState& s) { s.guideModeOpen = true; }, everything },
        { "the overlay fading", [] (PanelState& s) { s.guideOverlayAlpha = 0.5f; }, everything },
        { "the fallback panel's meter", [] (PanelState& s) { s.inputMeterLeft *= 0.5f; }, everything, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto next = frame;
        c.change (next);
        // Compares the text forms, so a failure prints both lists of areas.
        EXPECT_EQ (describe (areasToRepaint (frame, next, bounds, c.fallback)), describe (c.expected));
    }

    // With no previous frame, the whole editor is drawn.
    EXPECT_EQ (describe (areasToRepaint (std::nullopt, frame, bounds, false)), describe (everything)) << "the first frame";

    // While the overlay is up its points pulse: every frame is drawn whole.
    auto overlay = frame;
    overlay.guideOverlayAlpha = 1.0f;
    // The same frame passed twice still redraws everything while the overlay is fully shown.
    EXPECT_EQ (describe (areasToRepaint (overlay, overlay, bounds, false)), describe (everything));

    // Behind the backplate the meters and the dial are hidden: their changes draw nothing.
    auto backplate = frame;
    backplate.backplateOpen = true;
    auto moved = backplate;
    moved.inputMeterLeft *= 0.5f;
    moved.focusValue += 1.0f;
    // The backplate is open in both frames, so changes to the meter and the focus need no redraw.
    EXPECT_EQ (describe (areasToRepaint (backplate, moved, bounds, false)), describe (nothing));
}
} // namespace quellion::test
