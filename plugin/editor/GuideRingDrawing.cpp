/*
 * Draws the focus guide's three-coloured arcs and the guide mode button. shapeGuideRange limits
 * the recommended range that guideSegments splits into yellow (below), green (inside) and red
 * (above), as fractions of the dial's sweep. The main panel's ring uses the panel geometry and
 * scale around the dial centre, while the fallback panel's ring is fitted to the slider's bounds;
 * each arc is stroked twice, wide and faint for a glow and then narrow and strong. The legend
 * draws the same three colours at fixed boundaries, and the G button is painted lit or unlit.
 */
#include "GuideRingDrawing.h"

#include "EditorGeometry.h"
#include "TextDrawing.h"
#include "PluginEditor.h"

namespace quellion::editor
{
namespace
{
// Rounded caps so each segment ends in a half-circle.
juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Angles are in radians, clockwise from 12 o'clock, as addCentredArc takes them; the arc starts a
// new sub-path.
juce::Path arc (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path path;
    path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return path;
}

// One coloured stretch of the ring, with from and to as fractions of the sweep (0 to 1).
struct Segment
{
    float from, to;
    juce::Colour colour;
};

std::array<Segment, 3> guideSegments (float low, float high)
{
    const auto range = shapeGuideRange (low, high);
    return { { { 0.0f, range.lowEdge, colourYellow },
               { range.lowEdge, range.highEdge, colourGreen },
               { range.highEdge, 1.0f, colourRed } } };
}
} // namespace

// Keeps the low edge in 0.02..0.95 and the high edge at least 0.03 above it and at most 0.98. For
// example low 0, high 0.01 gives 0.02 and 0.05; low 0.97, high 0.96 gives 0.95 and 0.98, leaving
// yellow 0 to 0.95 and red 0.98 to 1.
GuideRange shapeGuideRange (float low, float high)
{
    const float lowEdge = low < 0.02f ? 0.02f : juce::jmin (0.95f, low);
    const float highEdge = high < lowEdge + 0.03f ? lowEdge + 0.03f : juce::jmin (0.98f, high);
    return { lowEdge, highEdge };
}

void drawPenpotFocusGuideRing (juce::Graphics& g, juce::Rectangle<int> bounds, float low, float high, float amount)
{
    const float s = uniformScale (bounds);
    const auto centre = dialCentre (bounds);
    const float radius = panel::guideRingRadius * s;

    juce::Graphics::ScopedSaveState state (g);

    for (const auto& segment : guideSegments (low, high))
    {
        // A segment can be empty only if the range gives equal edges; it is skipped rather than
        // drawn as a zero-length arc.
        if (segment.from >= segment.to)
            continue;

        // Each end is pulled inward by the inset, which leaves a gap between neighbouring colours;
        // a segment shorter than two insets is skipped below.
        const float a0 = panel::guideArcStart + segment.from * panel::guideArcSweep + panel::guideSegmentInset;
        const float a1 = panel::guideArcStart + segment.to * panel::guideArcSweep - panel::guideSegmentInset;

        if (a0 >= a1)
            continue;

        // Faint wide glow first, then the narrow ring over it, both scaled by the caller's amount.
        g.setColour (segment.colour.withAlpha (amount * 0.13f));
        g.strokePath (arc (centre, radius, a0, a1), roundStroke (panel::guideRingGlowWidth * s));
        g.setColour (segment.colour.withAlpha (amount * 0.92f));
        g.strokePath (arc (centre, radius, a0, a1), roundStroke (panel::guideRingWidth * s));
    }
}

void drawFallbackFocusGuideRing (juce::Graphics& g, juce::Rectangle<int> sliderBounds, float low, float high, float amount)
{
    // Fits a square into the slider's bounds grown by 4 pixels, centred on the shorter side, so
    // the ring stays round for a non-square slider.
    const auto area = sliderBounds.expanded (4).toFloat();
    const float m = juce::jmin (area.getWidth(), area.getHeight());
    const juce::Rectangle<float> square (area.getX() + (area.getWidth() - m) * 0.5f,
                                         area.getY() + (area.getHeight() - m) * 0.5f, m, m);
    const auto centre = square.getCentre();

    for (const auto& segment : guideSegments (low, high))
    {
        // Unlike the main ring, no inset: the fallback segments meet end to end.
        const float a0 = panel::fallbackDialStart + segment.from * panel::fallbackDialSweep;
        const float a1 = panel::fallbackDialStart + segment.to * panel::fallbackDialSweep;

        g.setColour (segment.colour.withAlpha (amount * 0.14f));
        // The glow sits at 0.56 of the square's side and the ring at 0.51, both outside a circle
        // inscribed in the square; stroke widths are fixed pixels, not scaled.
        g.strokePath (arc (centre, 0.56f * m, a0, a1), roundStroke (7.0f));
        g.setColour (segment.colour.withAlpha (amount * 0.88f));
        g.strokePath (arc (centre, 0.51f * m, a0, a1), roundStroke (3.5f));
    }
}

void drawFocusGuideLegend (juce::Graphics& g, juce::Rectangle<int> area)
{
    const float d = (float) area.getHeight();
    const auto centre = area.toFloat().getCentre();
    // Radius is 0.36 of the area's height, with the height counted as at most 34: a 40-pixel area
    // gives 34 * 0.36 = 12.24.
    const float radius = juce::jmin (34.0f, d) * 0.36f;

    // Fixed boundaries from the panel constants, not the current recommendation, since the legend
    // only explains what the colours mean.
    const Segment segments[] = { { 0.0f, panel::guideLegendLow, colourYellow },
                                 { panel::guideLegendLow, panel::guideLegendHigh, colourGreen },
                                 { panel::guideLegendHigh, 1.0f, colourRed } };

    for (const auto& segment : segments)
    {
        g.setColour (segment.colour);
        g.strokePath (arc (centre, radius, panel::fallbackDialStart + segment.from * panel::fallbackDialSweep,
                           panel::fallbackDialStart + segment.to * panel::fallbackDialSweep),
                      roundStroke (2.2f));
    }

    // A white ring inset 10 pixels and a 5-pixel centre dot stand for the dial inside the coloured
    // arcs.
    g.setColour (juce::Colours::white.withAlpha (0.74f));
    g.drawEllipse (area.reduced (10).toFloat(), 1.2f);
    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (centre));
}

void drawGuideModeButton (juce::Graphics& g, juce::Rectangle<int> bounds, bool lit)
{
    const float s = uniformScale (bounds);
    const auto button = designRect (bounds, panel::guideModeButton);

    // Vertical gradient from the top to the bottom colour, greenish when lit and near-black when
    // not.
    const juce::Colour top (lit ? 0xFF225744 : 0xFF141717);
    const juce::Colour bottom (lit ? 0xFF0A1F1B : 0xFF050707);
    g.setGradientFill (juce::ColourGradient (top, button.getCentreX(), button.getY(),
                                             bottom, button.getCentreX(), button.getBottom(), false));
    g.fillEllipse (button);

    // Dark rim just inside the edge, then a lighter inner ring 5 design units in whose colour
    // shows the lit state.
    g.setColour (juce::Colours::black.withAlpha (0.36f));
    g.drawEllipse (button.reduced (s), 2.0f * s);

    g.setColour (lit ? colourCyan.withAlpha (0.92f) : juce::Colours::white.withAlpha (0.54f));
    g.drawEllipse (button.reduced (5.0f * s), 1.7f * s);

    g.setColour (lit ? colourCyan.withAlpha (0.96f) : juce::Colours::white.withAlpha (0.82f));
    g.setFont (juce::Font (guideOverlayFont (24.0f * s, true)));
    // The letter's box is raised by 2 design units so the glyph looks centred in the circle.
    const juce::Rectangle<int> letterArea (juce::roundToInt (button.getX()),
                                           juce::roundToInt (button.getY()) - juce::roundToInt (2.0f * s),
                                           juce::roundToInt (button.getWidth()),
                                           juce::roundToInt (button.getHeight()));
    drawTextLine (g, "G", letterArea, juce::Justification::centred);
}
} // namespace quellion::editor
