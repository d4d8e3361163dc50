/*
 * Tests for how the dial, focus readout, guide ring, legend and guide-mode button are painted.
 * Panel states are painted through both the cached and the literal paths, or single elements are
 * drawn onto black images with drawOn. The tests then sample pixels at points on circles about the
 * dial centre and compare colours, luminance or whole regions. The helpers in the anonymous
 * namespaces turn design-space geometry into image pixels using the render scale. Pure functions
 * such as ringAngle, focusValueText, shapeGuideRange and guideButtonLit are checked directly
 * against tables of cases.
 */
#include "RenderingTestSupport.h"

#include "editor/GuideRingDrawing.h"

namespace quellion::test
{
namespace
{
// Radians per degree: divide a radian angle by it to get degrees, or multiply a degree value by it
// to get radians.
constexpr float degrees = juce::MathConstants<float>::pi / 180.0f;

// Angle, clockwise from 12 o'clock about the dial centre, of the centroid of the ring's cyan
// pointer mark.
float pointerAngle (const juce::Image& image, float scale)
{
    // The image is painted at the given scale, so the design-space centre is scaled into pixel
    // coordinates.
    const auto centre = dialCentre (editorBounds()) * scale;
    double sx = 0, sy = 0;
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const float dx = (float) x + 0.5f - centre.x, dy = (float) y + 0.5f - centre.y;
            // Dividing by scale keeps the 80 to 120 band in design units at any scale; at 2x, a
            // pixel 200 px from the centre counts as 100.
            const float r = std::sqrt (dx * dx + dy * dy) / scale;

            if (r < 80.0f || r > 120.0f)
                continue;

            const auto c = image.getPixelAt (x, y);

            // A loose cyan test: strong green and blue with weaker red.
            if (c.getGreen() > 150 && c.getBlue() > 130 && c.getRed() < 150)
            {
                sx += dx;
                sy += dy;
                ++n;
            }
        }
    }

    // NaN makes every EXPECT_NEAR against it fail, so a missing pointer cannot pass.
    if (n == 0)
        return std::nanf ("");

    // Image y grows downward, so -sy points up; passing sx first measures clockwise from 12
    // o'clock. A centroid straight to the right (sy = 0, sx > 0) gives +90 degrees.
    return std::atan2 ((float) sx, (float) -sy);
}
} // namespace

TEST (RingDial, TurnsWithTheFocusValue)
{
    struct Case
    {
        float focus, expectedDegrees;
    };

    const auto loader = loaderWithOnly ({ Artwork::ringDial });
    const auto artwork = artworkFrom (loader);

    // Both scales are run so that the pixel-to-design conversion in pointerAngle is exercised.
    for (float scale : { 1.0f, 2.0f })
    {
        // Focus 0..100 maps linearly onto -134..134 degrees, with 50 at 0 and 25 at -67; -10 and
        // 130 clamp to the ends.
        for (const auto& c : { Case { 0.0f, -134.0f }, Case { 50.0f, 0.0f }, Case { 100.0f, 134.0f }, Case { 25.0f, -67.0f },
                               Case { -10.0f, -134.0f }, Case { 130.0f, 134.0f } })
        {
            SCOPED_TRACE (juce::String ("focus ") + juce::String (c.focus) + " at " + juce::String (scale) + "x");
            PanelState state = snapshots::defaultState();
            state.focusValue = c.focus;

            // ringAngle is checked tightly, while the painted pointer gets 1.5 degrees because its
            // angle comes from a pixel centroid.
            EXPECT_NEAR (ringAngle (c.focus) / degrees, c.expectedDegrees, 0.01f);
            // The cached and literal paint paths must both put the pointer at the same angle.
            EXPECT_NEAR (pointerAngle (paintCached (state, scale, loader), scale) / degrees, c.expectedDegrees, 1.5f) << "cached";
            EXPECT_NEAR (pointerAngle (paintLiteral (state, artwork, scale), scale) / degrees, c.expectedDegrees, 1.5f) << "literal";
        }
    }
}

TEST (FocusValue, PrintsTheNearestIntegerWithHalvesAwayFromZero)
{
    struct Case
    {
        float value;
        const char* text;
    };

    // Halves go away from zero: 12.5 gives 13, 99.5 gives 100 and 0.5 gives 1, while 12.49 gives
    // 12.
    for (const auto& c : { Case { 12.5f, "13" }, Case { 12.49f, "12" }, Case { 25.0f, "25" }, Case { 99.5f, "100" },
                           Case { 0.4f, "0" }, Case { 100.0f, "100" }, Case { 0.5f, "1" } })
        EXPECT_EQ (focusValueText (c.value), juce::String (c.text)) << c.value;
}

TEST (FocusValue, ThePanelShowsTheRoundedValue)
{
    // Without the ring layer, only the printed value changes with focus.
    const auto loader = loaderWithOnly ({ Artwork::dialInterior });
    // Only this text box is compared, so differences elsewhere in the panel do not matter.
    const auto textArea = designTextRect (editorBounds(), panel::focusValueBox);

    auto render = [&loader] (float focus)
    {
        auto state = snapshots::defaultState();
        state.focusValue = focus;
        return paintCached (state, 1.0f, loader);
    };

    // 12.5 must paint exactly like 13 and 12.49 exactly like 12, which shows the rounding reaches
    // the painted text.
    const auto at12_5 = render (12.5f), at13 = render (13.0f), at12_49 = render (12.49f), at12 = render (12.0f);
    EXPECT_TRUE (regionsEqual (at12_5, at13, textArea)) << "12.5 prints 13";
    EXPECT_TRUE (regionsEqual (at12_49, at12, textArea)) << "12.49 prints 12";
    // A negative control, so the equal comparisons above cannot pass just because the region never
    // changes.
    EXPECT_FALSE (regionsEqual (at12_5, at12, textArea)) << "13 and 12 look different";
}

//==============================================================================
TEST (GuideRing, RangeShaping)
{
    struct Case
    {
        float low, high, lowEdge, highEdge;
    };

    // The cases expect both edges inside 0.02..0.98 with at least 0.03 between them. A range that
    // would run past 0.98 is pushed down, so low 0.97 gives 0.95..0.98, and a high at or below low
    // becomes low + 0.03.
    for (const auto& c : { Case { 0.0f, 1.0f, 0.02f, 0.98f }, Case { 0.97f, 0.2f, 0.95f, 0.98f }, Case { 0.97f, 1.0f, 0.95f, 0.98f },
                           Case { 0.5f, 0.5f, 0.5f, 0.53f }, Case { 0.3f, 0.2f, 0.3f, 0.33f }, Case { 0.4f, 0.7f, 0.4f, 0.7f } })
    {
        const auto r = shapeGuideRange (c.low, c.high);
        EXPECT_FLOAT_EQ (r.lowEdge, c.lowEdge) << c.low << ", " << c.high;
        EXPECT_FLOAT_EQ (r.highEdge, c.highEdge) << c.low << ", " << c.high;
    }
}

namespace
{
// Fraction v of the main ring lies at mainStart + v * mainSweep radians, in the angle convention
// onCircle uses.
constexpr float mainStart = 3.944444179534912f, mainSweep = 4.6774821281433105f;

// Draws the guide ring alone on black, over the bounds that drawOn supplies.
juce::Image guideRing (float low, float high, float amount)
{
    return drawOn (juce::Colours::black, [=] (juce::Graphics& g, juce::Rectangle<int> bounds)
                   { drawPenpotFocusGuideRing (g, bounds, low, high, amount); });
}

// The ring's centre line at 288 x 615: radius 168 x s, about 96.6 pixels.
juce::Colour ringPixelAtFraction (const juce::Image& image, float v)
{
    const auto bounds = editorBounds();
    // The radius is 168 design units times the uniform scale.
    return pixelAt (image, onCircle (dialCentre (bounds), 168.0f * uniformScale (bounds), mainStart + v * mainSweep));
}
} // namespace

TEST (GuideRing, ThreeSegmentsInYellowGreenAndRed)
{
    const auto image = guideRing (0.3f, 0.7f, 1.0f);

    // For a range of 0.3..0.7, the fractions 0.15, 0.5 and 0.85 fall in the middle of each of the
    // three segments.
    const auto yellow = ringPixelAtFraction (image, 0.15f);
    const auto green = ringPixelAtFraction (image, 0.5f);
    const auto red = ringPixelAtFraction (image, 0.85f);

    EXPECT_TRUE (colourNear (yellow, colourYellow, 40)) << "below the range";
    EXPECT_TRUE (colourNear (green, colourGreen, 40)) << "inside the range";
    EXPECT_TRUE (colourNear (red, colourRed, 40)) << "above the range";
}

TEST (GuideRing, SegmentEndsArePulledInByOneDegree)
{
    const auto image = guideRing (0.3f, 0.7f, 1.0f);
    const auto bounds = editorBounds();
    const auto centre = dialCentre (bounds);
    const float radius = 168.0f * uniformScale (bounds);

    // Luminance on the ring's centre line at an angle given in degrees.
    auto strength = [&] (float angleDegrees) { return luminance (pixelAt (image, onCircle (centre, radius, angleDegrees * degrees))); };

    // Between segments only the glow's round ends meet: much dimmer than inside a segment.
    const float boundary = (mainStart + 0.3f * mainSweep) / degrees - 360.0f;
    // Each side is sampled 6 degrees from the boundary at fraction 0.3, well inside its segment.
    EXPECT_LT (strength (boundary), 0.45f * strength (boundary - 6.0f));
    EXPECT_LT (strength (boundary), 0.45f * strength (boundary + 6.0f));

    // The ends lie at -133 and +133 degrees.
    EXPECT_GT (strength (-131.5f), 60.0f);
    EXPECT_GT (strength (131.5f), 40.0f);
    // Past the ends nothing is drawn, so the black background reads as exactly zero.
    EXPECT_EQ (strength (-137.0f), 0.0f);
    EXPECT_EQ (strength (137.0f), 0.0f);
}

TEST (GuideRing, AmountScalesTheAlpha)
{
    const auto full = ringPixelAtFraction (guideRing (0.3f, 0.7f, 1.0f), 0.5f);
    const auto half = ringPixelAtFraction (guideRing (0.3f, 0.7f, 0.5f), 0.5f);

    // Glow at amount x 0.13 under the core at amount x 0.92.
    auto composed = [] (float amount) { return amount * 0.92f + amount * 0.13f * (1.0f - amount * 0.92f); };
    EXPECT_NEAR ((float) half.getGreen() / (float) full.getGreen(), composed (0.5f) / composed (1.0f), 0.03f);
}

TEST (GuideRing, DrawnOnlyAboveOneHundredthOfVisibility)
{
    const auto loader = loaderWithOnly ({});
    auto render = [&loader] (float amount)
    {
        auto state = snapshots::defaultState();
        state.guideLow = 0.3f;
        state.guideHigh = 0.7f;
        state.guideAmount = amount;
        return paintCached (state, 1.0f, loader);
    };

    const auto none = render (0.0f);
    // The threshold is strict: 0.01 matches amount 0 across the whole image, and 0.0101 does not.
    EXPECT_TRUE (regionsEqual (render (0.01f), none, none.getBounds())) << "exactly 0.01 draws nothing";
    EXPECT_FALSE (regionsEqual (render (0.0101f), none, none.getBounds())) << "0.0101 draws the ring";
}

TEST (GuideRing, FallbackRingSitsAroundTheSliderAndTheLegendShowsThreeColours)
{
    const juce::Rectangle<int> slider (50, 104, 188, 187);
    const auto image = drawOn (juce::Colours::black, [&slider] (juce::Graphics& g, juce::Rectangle<int>)
    {
        drawFallbackFocusGuideRing (g, slider, 0.3f, 0.7f, 1.0f);
        drawFocusGuideLegend (g, { 100, 400, 34, 60 });
    });

    // Square of side 195 around the slider grown by 4; the core runs at 0.51 x 195.
    const juce::Point<float> centre (46.0f + 98.0f, 100.0f + 97.5f);
    constexpr float fallbackStart = 3.7070791721343994f, fallbackSweep = 5.152212142944336f;
    // The core radius is 0.51 * 195, about 99.45 px.
    auto core = [&] (float v) { return pixelAt (image, onCircle (centre, 0.51f * 195.0f, fallbackStart + v * fallbackSweep)); };

    EXPECT_TRUE (colourNear (core (0.15f), colourYellow, 50));
    EXPECT_TRUE (colourNear (core (0.5f), colourGreen, 50));
    EXPECT_TRUE (colourNear (core (0.85f), colourRed, 50));

    // Legend: radius min(34, 60) x 0.36 about the area's centre, with a white dot in the middle.
    const juce::Point<float> legendCentre (117.0f, 430.0f);
    auto legend = [&] (float v) { return pixelAt (image, onCircle (legendCentre, 34.0f * 0.36f, fallbackStart + v * fallbackSweep)); };
    EXPECT_TRUE (colourNear (legend (0.14f), colourYellow, 60));
    EXPECT_TRUE (colourNear (legend (0.5f), colourGreen, 60));
    EXPECT_TRUE (colourNear (legend (0.86f), colourRed, 60));
    // At the centre, white at alpha 0.74 over black is expected, within a tolerance of 12.
    EXPECT_TRUE (colourNear (pixelAt (image, legendCentre), juce::Colours::black.overlaidWith (juce::Colours::white.withAlpha (0.74f)), 12));
}

//==============================================================================
TEST (GuideModeButton, LitAndUnlit)
{
    const auto bounds = editorBounds();
    const auto button = designRect (bounds, panel::guideModeButton);
    const float s = uniformScale (bounds);

    for (bool lit : { false, true })
    {
        SCOPED_TRACE (lit ? "lit" : "unlit");
        const auto image = drawOn (juce::Colours::black, [lit] (juce::Graphics& g, juce::Rectangle<int> b) { drawGuideModeButton (g, b, lit); });

        // Inner ring, at 5 x s inside the edge, on the left where the letter does not reach.
        const auto ring = pixelAt (image, { button.getX() + 5.0f * s + 0.3f, button.getCentreY() });
        // ringExpected is only printed when the lit check fails.
        const auto ringExpected = lit ? colourCyan.withAlpha (0.92f) : juce::Colours::white.withAlpha (0.54f);
        EXPECT_GT (ring.getGreen(), 60);

        // Lit means green well above red, as in cyan; unlit means green and red nearly equal, as
        // in grey or white.
        if (lit)
            EXPECT_GT (ring.getGreen() - ring.getRed(), 40) << ringExpected.toDisplayString (true);
        else
            EXPECT_LT (std::abs (ring.getGreen() - ring.getRed()), 12);

        // Face between ring and letter: the gradient's colour.
        const auto face = pixelAt (image, { button.getCentreX(), button.getBottom() - 7.0f * s });
        if (lit)
            EXPECT_GT (face.getGreen(), face.getRed() + 10);
        else
            EXPECT_LT (face.getGreen() - face.getRed(), 6);

        // The letter: the brightest pixels inside the inner ring.
        juce::Colour brightest;
        // The scan skips a 5 px margin so the outer rim is not taken for the letter.
        for (int y = (int) button.getY() + 5; y < (int) button.getBottom() - 5; ++y)
            for (int x = (int) button.getX() + 5; x < (int) button.getRight() - 5; ++x)
                if (luminance (image.getPixelAt (x, y)) > luminance (brightest))
                    brightest = image.getPixelAt (x, y);

        if (lit)
            EXPECT_GT (brightest.getGreen() - brightest.getRed(), 80) << "cyan G";
        else
            EXPECT_LT (std::abs (brightest.getGreen() - brightest.getRed()), 10) << "white G";

        EXPECT_GT (luminance (brightest), 150.0f);
    }
}

TEST (GuideModeButton, LitWhileGuideModeIsOnOrItsOverlayStillShows)
{
    struct Case
    {
        bool open;
        float alpha;
        bool lit;
    };

    // The button is lit when guide mode is open or the overlay alpha is strictly above 0.001;
    // 0.001 stays unlit and 0.0011 lights it.
    for (const auto& c : { Case { false, 0.0f, false }, Case { true, 0.0f, true }, Case { false, 0.001f, false },
                           Case { false, 0.0011f, true }, Case { false, 0.5f, true } })
    {
        PanelState state;
        state.guideModeOpen = c.open;
        state.guideOverlayAlpha = c.alpha;
        EXPECT_EQ (guideButtonLit (state), c.lit) << c.open << " " << c.alpha;
    }
}
} // namespace quellion::test
