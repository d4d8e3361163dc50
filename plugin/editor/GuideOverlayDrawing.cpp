/*
 * Paints the guide mode overlay over the editor: a dimming fill, then a title card, a marker for
 * each guide point and, for the hovered point, a line to its callout card, finishing with the lit
 * G button. guideOverlayAmount turns the caller's alpha into the fade, eased only while opening,
 * and drawGuideOverlay uses it both for the dimming and for one transparency layer that holds
 * everything drawn after it. Positions come from the design-unit anchors and callouts of
 * getGuideOverlayPoints, mapped through designPoint and designRect, and sizes are multiplied by
 * uniformScale of the bounds. The caller passes a millisecond clock, so repeated paints make the
 * markers pulse.
 */
#include "GuideOverlayDrawing.h"

#include "EditorGeometry.h"
#include "TextDrawing.h"
#include "PluginEditor.h"
#include "GuideRingDrawing.h"

#include <cmath>

namespace quellion::editor
{
namespace
{
// Near-black fill shared by the title card and the callout card; each use gives it its own alpha.
const juce::Colour cardFill { 0xFF070909 };

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

void drawCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness)
{
    g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre), thickness);
}

// Rounds x, y, width and height each on their own, so the width is not derived from rounded edges.
juce::Rectangle<int> roundedEach (juce::Rectangle<float> r)
{
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
             juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()) };
}

// Wraps the guide font spec (embedded Montserrat or a fallback face) into a Font for the context.
void setFont (juce::Graphics& g, float height, bool semiBold)
{
    g.setFont (juce::Font (guideOverlayFont (height, semiBold)));
}
} // namespace

// Alpha above 1 is capped; below that it is not limited. While opening, the cubic ease-out rises
// fast and settles slowly: a = 0.5 gives 1 - 0.5^3 = 0.875. While closing, the fade follows a
// linearly.
float guideOverlayAmount (float guideOverlayAlpha, bool guideModeOpen)
{
    const float a = juce::jmin (1.0f, guideOverlayAlpha);
    const float eased = 1.0f - (1.0f - a) * (1.0f - a) * (1.0f - a);
    return guideModeOpen ? eased : a;
}

void drawGuideOverlay (juce::Graphics& g, juce::Rectangle<int> bounds, float guideOverlayAlpha, bool guideModeOpen,
                       int hoveredGuidePoint, double pulseClockMs)
{
    // The same eased value is recomputed here because the opening zoom below needs it even when
    // guideOverlayAmount returns the linear value.
    const float a = juce::jmin (1.0f, guideOverlayAlpha);
    const float eased = 1.0f - (1.0f - a) * (1.0f - a) * (1.0f - a);
    const float overlayAmount = guideOverlayAmount (guideOverlayAlpha, guideModeOpen);
    const float s = uniformScale (bounds);

    // The dimming stays outside the transparency layer, so it fades by its own alpha: at most 0.56
    // black when fully shown.
    g.setColour (juce::Colours::black.withAlpha (0.56f * overlayAmount));
    g.fillRect (bounds);

    // Everything above the dimming fades as one layer; fully faded in, the layer is skipped.
    juce::Graphics::ScopedSaveState state (g);
    const bool fading = overlayAmount < 1.0f;

    if (fading)
        g.beginTransparencyLayer (overlayAmount);

    // While opening, the content grows from 0.9 to 1.0 of its size around a pivot near the lower
    // left (the design point 42, 1032); closing fades it without any zoom.
    if (guideModeOpen)
    {
        const auto pivot = designPoint (bounds, 42.0f, 1032.0f);
        g.addTransform (juce::AffineTransform::translation (-pivot.x, -pivot.y)
                            .scaled (0.9f + 0.1f * eased)
                            .translated (pivot.x, pivot.y));
    }

    // Title card at a fixed design rectangle, filled and then outlined with the same corner radius
    // so the outline sits on the fill's edge.
    const auto titleCard = designRect (bounds, 38, 60, 424, 114);
    g.setColour (cardFill.withAlpha (0.94f));
    g.fillRoundedRectangle (titleCard, 7.0f * s);
    g.setColour (colourCyan.withAlpha (0.48f));
    g.drawRoundedRectangle (titleCard, 7.0f * s, 1.2f * s);

    // Both title lines are placed inside this integer box: the heading 16 design units below its
    // top and 45 high, the hint from 62 down to the bottom.
    const auto titleText = roundedEach (titleCard);
    g.setColour (juce::Colours::white.withAlpha (0.92f));
    setFont (g, 34.0f * s, true);
    drawTextLine (g, "Guide Mode",
                  titleText.withTrimmedTop (juce::roundToInt (16.0f * s)).withHeight (juce::roundToInt (45.0f * s)),
                  juce::Justification::centred);
    g.setColour (juce::Colours::white.withAlpha (0.68f));
    setFont (g, 19.0f * s, false);
    drawTextLine (g, "Hover a point for details. Click G to close.",
                  titleText.withTrimmedTop (juce::roundToInt (62.0f * s)), juce::Justification::centred);

    const auto points = getGuideOverlayPoints();
    // The pulse runs from 0 to 1 and back once every 2 pi / 0.0065, about 967 ms of the clock.
    const float pulse = 0.5f + 0.5f * (float) std::sin (0.0065 * pulseClockMs);

    // Non-hovered markers only; the hovered one is drawn later, above its line and card.
    for (int i = 0; i < (int) points.size(); ++i)
    {
        if (i == hoveredGuidePoint)
            continue;

        const auto p = designPoint (bounds, points[(size_t) i].anchor.x, points[(size_t) i].anchor.y);
        // The halo widens from 12 to 22 design units as the pulse rises while its alpha falls from
        // 0.14 to 0, so it seems to spread and vanish.
        g.setColour (colourCyan.withAlpha (0.14f * (1.0f - pulse)));
        fillCircle (g, p, 12.0f * s + 10.0f * s * pulse);
        g.setColour (colourCyan.withAlpha (0.74f));
        drawCircle (g, p, 10.0f * s, 1.35f * s);
        fillCircle (g, p, 4.4f * s);
    }

    // Also rejects -1 or any index past the eight points, in which case no callout is drawn.
    if (juce::isPositiveAndBelow (hoveredGuidePoint, (int) points.size()))
    {
        const auto& point = points[(size_t) hoveredGuidePoint];
        const auto p = designPoint (bounds, point.anchor.x, point.anchor.y);
        const auto card = designRect (bounds, point.callout.getX(), point.callout.getY(),
                                      point.callout.getWidth(), point.callout.getHeight());

        // The line runs from the marker to the card's centre and is drawn before the card, so the
        // card covers its inner end.
        g.setColour (colourCyan.withAlpha (0.52f));
        g.drawLine ({ p, card.getCentre() }, 1.2f * s);

        g.setColour (cardFill.withAlpha (0.91f));
        g.fillRoundedRectangle (card, 7.0f * s);
        g.setColour (colourCyan.withAlpha (0.56f));
        g.drawRoundedRectangle (card, 7.0f * s, 1.2f * s);

        // Text is inset 15 by 12 design units; the clamp below keeps the integer box from a
        // negative size on very small scales.
        const auto innerF = card.reduced (15.0f * s, 12.0f * s);
        auto inner = roundedEach (innerF);
        inner.setSize (juce::jmax (0, inner.getWidth()), juce::jmax (0, inner.getHeight()));

        // The heading takes up to 47 design units of the top, and the body text gets the rest, up
        // to five lines.
        const auto titleArea = inner.removeFromTop (juce::jmin (inner.getHeight(), juce::roundToInt (47.0f * s)));
        g.setColour (juce::Colours::white.withAlpha (0.94f));
        setFont (g, 34.0f * s, true);
        drawTextBlock (g, point.title, titleArea, juce::Justification::centredLeft, 1);

        g.setColour (juce::Colours::white.withAlpha (0.76f));
        setFont (g, 30.0f * s, false);
        drawTextBlock (g, point.text, inner, juce::Justification::topLeft, 5);

        // The hovered marker repeats the pulse with a brighter halo (0.22), larger radius (15 to
        // 25), thicker ring and larger dot.
        g.setColour (colourCyan.withAlpha (0.22f * (1.0f - pulse)));
        fillCircle (g, p, 15.0f * s + 10.0f * s * pulse);
        g.setColour (colourCyan.withAlpha (0.96f));
        drawCircle (g, p, 10.0f * s, 2.0f * s);
        fillCircle (g, p, 5.6f * s);
    }

    // The button is drawn lit and inside the layer, so it fades and zooms with the rest of the
    // overlay.
    drawGuideModeButton (g, bounds, true);

    // Only closes the layer opened above; when fully faded in no layer was begun.
    if (fading)
        g.endTransparencyLayer();
}
} // namespace quellion::editor
