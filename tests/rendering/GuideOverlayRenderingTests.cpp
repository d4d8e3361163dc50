#include "RenderingTestSupport.h"

#include "editor/GuideOverlayDrawing.h"
#include "PluginEditor.h"

namespace quellion::test
{
namespace
{
juce::Image overlayOn (juce::Colour background, float alpha, bool open, int hovered, double clockMs = 0.0)
{
    return drawOn (background, [=] (juce::Graphics& g, juce::Rectangle<int> bounds)
                   { drawGuideOverlay (g, bounds, alpha, open, hovered, clockMs); });
}

// First row, going down column x, where the overlay on black shows something cyan.
int firstCyanRow (const juce::Image& image, int x, int fromY = 0)
{
    for (int y = fromY; y < image.getHeight(); ++y)
    {
        const auto c = image.getPixelAt (x, y);
        if (c.getGreen() > 12 && c.getGreen() > c.getRed() + 6)
            return y;
    }

    return -1;
}

// A spot far from every card and point, in the middle of the lower panel.
const juce::Point<int> quietSpot { 270, 560 };
} // namespace

TEST (GuideOverlay, EasesInWhileOpeningAndFadesLinearlyWhileClosing)
{
    EXPECT_NEAR (guideOverlayAmount (0.24f, true), 1.0f - std::pow (0.76f, 3.0f), 1e-5f);
    EXPECT_NEAR (guideOverlayAmount (0.76f, false), 0.76f, 1e-6f);
    EXPECT_FLOAT_EQ (guideOverlayAmount (1.0f, true), 1.0f);
    EXPECT_FLOAT_EQ (guideOverlayAmount (1.4f, false), 1.0f);
}

TEST (GuideOverlay, DimsThePanel)
{
    struct Case
    {
        float alpha;
        bool open;
        float dimming;
    };

    for (const auto& c : { Case { 0.24f, true, 0.56f * (1.0f - std::pow (0.76f, 3.0f)) }, Case { 0.76f, false, 0.56f * 0.76f },
                           Case { 1.0f, true, 0.56f } })
    {
        SCOPED_TRACE (juce::String (c.alpha) + (c.open ? " opening" : " closing"));
        const auto image = overlayOn (juce::Colours::white, c.alpha, c.open, -1);
        const auto expected = juce::Colours::white.overlaidWith (juce::Colours::black.withAlpha (c.dimming));
        EXPECT_TRUE (colourNear (image.getPixelAt (quietSpot.x, quietSpot.y), expected, 2));
    }

    // One tick after opening the dimming is black at about 0.314.
    const auto tick = overlayOn (juce::Colours::white, 0.24f, true, -1).getPixelAt (quietSpot.x, quietSpot.y);
    EXPECT_NEAR (1.0f - (float) tick.getRed() / 255.0f, 0.314f, 0.006f);
}

TEST (GuideOverlay, GrowsOutOfTheGButtonWhileOpening)
{
    const auto bounds = editorBounds();
    const auto card = designRect (bounds, 38, 60, 424, 114);
    const auto pivot = designPoint (bounds, 42, 1032);
    const int column = juce::roundToInt (card.getCentreX());

    // Fully open, and while closing, the title card sits at full size.
    EXPECT_NEAR (firstCyanRow (overlayOn (juce::Colours::black, 1.0f, true, -1), column), card.getY(), 1.0f);
    EXPECT_NEAR (firstCyanRow (overlayOn (juce::Colours::black, 0.76f, false, -1), column), card.getY(), 1.0f);

    // One tick after opening it is scaled by about 0.956 about the "G" button.
    const float eased = 1.0f - std::pow (0.76f, 3.0f);
    const float zoom = 0.9f + 0.1f * eased;
    EXPECT_NEAR (zoom, 0.956f, 0.001f);
    const float zoomedTop = pivot.y + (card.getY() - pivot.y) * zoom;
    EXPECT_NEAR (firstCyanRow (overlayOn (juce::Colours::black, 0.24f, true, -1), column), zoomedTop, 1.5f);
}

TEST (GuideOverlay, HoveredPointShowsItsCalloutCardAndLine)
{
    const auto bounds = editorBounds();
    const auto points = getGuideOverlayPoints();
    const float s = uniformScale (bounds);

    for (int index : { 5, 1, 0 })
    {
        SCOPED_TRACE (juce::String ("point ") + juce::String (index));
        const auto& point = points[(size_t) index];
        const auto card = designRect (bounds, point.callout.getX(), point.callout.getY(), point.callout.getWidth(), point.callout.getHeight());
        const auto anchor = designPoint (bounds, point.anchor.x, point.anchor.y);

        const auto hovered = overlayOn (juce::Colours::black, 1.0f, true, index);
        const auto plain = overlayOn (juce::Colours::black, 1.0f, true, -1);

        // The card's outline in cyan on its left edge, and text inside the card.
        // The outline is 1.2 s wide and straddles up to two pixel columns: take the stronger.
        const int edgeY = juce::roundToInt (card.getCentreY());
        const int edgeX = (int) std::floor (card.getX() - 0.5f);
        auto cyanness = [] (juce::Colour c) { return c.getGreen() - c.getRed(); };
        EXPECT_GT (juce::jmax (cyanness (hovered.getPixelAt (edgeX, edgeY)), cyanness (hovered.getPixelAt (edgeX + 1, edgeY))), 20)
            << "outline";
        EXPECT_LT (plain.getPixelAt (edgeX, edgeY).getGreen(), 10);
        EXPECT_LT (plain.getPixelAt (edgeX + 1, edgeY).getGreen(), 10);

        float brightestText = 0.0f;
        const auto inner = card.reduced (15.0f * s, 12.0f * s).toNearestInt();
        for (int y = inner.getY(); y < inner.getBottom(); ++y)
            for (int x = inner.getX(); x < inner.getRight(); ++x)
                brightestText = juce::jmax (brightestText, luminance (hovered.getPixelAt (x, y)));
        EXPECT_GT (brightestText, 150.0f) << "title and text";

        // The line from the point toward the card's centre, outside the card: cyan, and absent
        // when nothing is hovered.
        const juce::Line<float> line (anchor, card.getCentre());
        juce::Point<float> outside;
        bool found = false;

        for (float t = 0.05f; t < 0.9f && ! found; t += 0.005f)
        {
            const auto p = line.getPointAlongLineProportionally (t);
            const float fromAnchor = p.getDistanceFrom (anchor);
            if (! card.expanded (1.0f).contains (p) && fromAnchor > 22.0f * s)
            {
                outside = p;
                found = true;
            }
        }

        ASSERT_TRUE (found);
        {
            float best = 0.0f, bestPlain = 255.0f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int x = juce::roundToInt (outside.x - 0.5f) + dx, y = juce::roundToInt (outside.y - 0.5f) + dy;
                    best = juce::jmax (best, (float) hovered.getPixelAt (x, y).getGreen());
                    bestPlain = juce::jmin (bestPlain, (float) plain.getPixelAt (x, y).getGreen());
                }

            EXPECT_GT (best, 40.0f) << "line near " << outside.toString();
            EXPECT_LT (bestPlain, 12.0f);
        }

        // The hovered point's dot: cyan at 0.96, over the line.
        EXPECT_TRUE (colourNear (pixelAt (hovered, anchor), juce::Colours::black.overlaidWith (colourCyan.withAlpha (0.96f)), 12));
    }
}

TEST (GuideOverlay, PointsPulse)
{
    const auto bounds = editorBounds();
    const auto points = getGuideOverlayPoints();
    const float s = uniformScale (bounds);
    const auto p = designPoint (bounds, points[2].anchor.x, points[2].anchor.y);
    const juce::Point<float> haloSpot (p.x + 16.0f * s, p.y);

    // pulse = 0.5 + 0.5 sin (0.0065 t): at 0 ms it is 0.5; at the trough the halo is smallest and
    // strongest, at the crest largest and transparent.
    const double trough = 3.0 * juce::MathConstants<double>::pi / 2.0 / 0.0065;
    const double crest = juce::MathConstants<double>::pi / 2.0 / 0.0065;

    const auto atTrough = pixelAt (overlayOn (juce::Colours::black, 1.0f, true, -1, trough), haloSpot);
    const auto atCrest = pixelAt (overlayOn (juce::Colours::black, 1.0f, true, -1, crest), haloSpot);
    const auto atMiddle = pixelAt (overlayOn (juce::Colours::black, 1.0f, true, -1, 0.0), haloSpot);

    EXPECT_LT (atTrough.getGreen(), 3) << "radius 12 s: the halo ends before 16 s";
    EXPECT_LT (atCrest.getGreen(), 3) << "transparent at the crest";
    EXPECT_GT (atMiddle.getGreen(), 8) << "radius 17 s at alpha 0.07";
}
} // namespace quellion::test
