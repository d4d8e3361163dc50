#include "RenderingTestSupport.h"

#include "editor/BackplateDrawing.h"

namespace quellion::test
{
namespace
{
PanelState busyState()
{
    auto s = snapshots::strongHotState();
    s.guideModeOpen = true;
    s.guideOverlayAlpha = 1.0f;
    s.hoveredGuidePoint = 2;
    return s;
}
} // namespace

TEST (BackplatePanel, ReplacesTheWholeFrontPanel)
{
    // Nothing of the front panel shows through: meters, readouts, focus value, guide ring, "G"
    // button and overlay all leave the picture unchanged.
    auto quiet = snapshots::backplateState();
    auto busy = busyState();
    busy.backplateOpen = true;

    for (float scale : { 1.0f, 2.0f })
    {
        const auto a = paintCached (quiet, scale), b = paintCached (busy, scale);
        EXPECT_TRUE (regionsEqual (a, b, a.getBounds())) << scale << "x";
    }

    const auto& art = embeddedArtwork();
    const auto a = paintLiteral (quiet, art), b = paintLiteral (busy, art);
    EXPECT_TRUE (regionsEqual (a, b, a.getBounds())) << "literal";
}

TEST (BackplatePanel, ShowsItsGradientWhereTheMetersWereAndTheLitBackplateButton)
{
    const auto& art = embeddedArtwork();
    const auto front = paintLiteral (snapshots::strongHotState(), art);
    const auto back = paintLiteral (snapshots::backplateState(), art);

    // The input meter's lit bar on the front; the plain panel behind.
    const auto meterPixel = front.getPixelAt (21, 240);
    EXPECT_GT (meterPixel.getRed(), 150) << "red bar on the front";
    const auto backPixel = back.getPixelAt (21, 240);
    EXPECT_LT (std::abs (backPixel.getRed() - backPixel.getBlue()), 8) << "grey panel behind";

    // The backplate button shows its lit layer: the picture differs from the panel alone there.
    const auto panelOnly = drawOn (colourBackdrop, [&art] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawPenpotBackplateInfo (g, bounds, art[Artwork::makerLogo], art[Artwork::productLogo], art[Artwork::brandMark]);
    });
    const auto buttonArea = layoutRect (editorBounds(), panel::backplateButton);
    EXPECT_FALSE (regionsEqual (back, panelOnly, buttonArea));
    EXPECT_TRUE (regionsEqual (back, panelOnly, { 100, 300, 80, 80 })) << "elsewhere only the panel";
}

TEST (BackplatePanel, ShowsTheBrandNameWhenTheBrandMarkIsMissing)
{
    const auto withMark = paintCached (snapshots::backplateState());
    const auto withoutMark = paintCached (snapshots::backplateState(), 1.0f, sharedLoaderWithout ({ Artwork::brandMark }));
    const auto area = designTextRect (editorBounds(), 176, 907, 148, 34);

    int greenText = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = withoutMark.getPixelAt (x, y); c.getGreen() > c.getRed() + 60 && c.getGreen() > 110)
                ++greenText;

    EXPECT_GT (greenText, 20) << "\"ORBEL\" in green";
    EXPECT_FALSE (regionsEqual (withMark, withoutMark, area));
    EXPECT_TRUE (regionsEqual (withMark, withoutMark, { 0, 0, 288, 500 })) << "nothing else changes";
}

//==============================================================================
TEST (FallbackPanel, DrawnWhenTheFaceplateIsMissingWithItsMetersRingAndLegend)
{
    const auto loader = sharedLoaderWithout ({ Artwork::faceplate });
    auto state = snapshots::fallbackState();
    state.inputMeterLeft = state.inputMeterRight = 1.0f;
    state.backplateOpen = true; // the fallback panel wins over the backplate

    for (const bool cached : { true, false })
    {
        SCOPED_TRACE (cached ? "cached" : "literal");
        const auto artwork = artworkFrom (loader);
        const auto image = cached ? paintCached (state, 1.0f, loader) : paintLiteral (state, artwork);

        // Segments collapse to 3-pixel slivers at the 24-pixel meter area: the lowest of the
        // input meter, teal, starts at x 34 (area x 25 + 9) on row 129 + 13 x 11.
        const auto sliver = image.getPixelAt (35, 129 + 13 * 11 + 1);
        EXPECT_GT (sliver.getBlue(), sliver.getRed() + 40) << "lit teal sliver " << sliver.toDisplayString (true);

        // The ring around the slider: green in the middle of the range.
        constexpr float fallbackStart = 3.7070791721343994f, fallbackSweep = 5.152212142944336f;
        const juce::Point<float> centre (144.0f, 197.5f);
        const auto green = pixelAt (image, onCircle (centre, 0.51f * 195.0f, fallbackStart + 0.47f * fallbackSweep));
        EXPECT_GT (green.getGreen(), green.getRed() + 60) << green.toDisplayString (true);

        // The legend: the row is 29 high, so the ring is flat; its 5 x 5 dot sits at (63, 467.5).
        const auto dot = image.getPixelAt (63, 467);
        EXPECT_GT (luminance (dot), 150.0f);

        // Captions: "IN" above the input meter.
        float brightest = 0.0f;
        for (int y = 63; y < 87; ++y)
            for (int x = 25; x < 49; ++x)
                brightest = juce::jmax (brightest, luminance (image.getPixelAt (x, y)));
        EXPECT_GT (brightest, 150.0f);
    }
}

TEST (FallbackPanel, HasNoReadoutsNoFocusValueAndNoGuideButton)
{
    const auto loader = sharedLoaderWithout ({ Artwork::faceplate });
    auto quiet = snapshots::fallbackState();
    auto busy = quiet;
    busy.focusValue = 88.0f;
    busy.inputPeakDb = -1.0f;
    busy.outputPeakDb = -2.0f;
    busy.modeId = 1;
    busy.ecoModeOn = true;
    busy.guideModeOpen = true;
    busy.guideOverlayAlpha = 1.0f;
    busy.hoveredGuidePoint = 3;

    const auto a = paintCached (quiet, 1.0f, loader), b = paintCached (busy, 1.0f, loader);
    EXPECT_TRUE (regionsEqual (a, b, a.getBounds()));
}

//==============================================================================
TEST (MainPanel, ExactlyOneModeButtonIsLit)
{
    // Each lit mode layer changes its own third of the mode row only.
    const auto row = layoutRect (editorBounds(), panel::modeRow);
    const int third = row.getWidth() / 3;
    const juce::Rectangle<int> slices[] = { row.withWidth (third), row.withTrimmedLeft (third).withWidth (third),
                                            row.withTrimmedLeft (2 * third) };

    auto render = [] (int modeId)
    {
        auto s = snapshots::defaultState();
        s.modeId = modeId;
        return paintCached (s);
    };

    const auto soft = render (1), balanced = render (2), strong = render (3);
    EXPECT_TRUE (regionsEqual (render (0), soft, soft.getBounds())) << "id 0 lights Soft";
    EXPECT_TRUE (regionsEqual (render (7), strong, strong.getBounds())) << "an id above 3 lights Strong";

    EXPECT_FALSE (regionsEqual (soft, balanced, slices[0]));
    EXPECT_FALSE (regionsEqual (soft, balanced, slices[1]));
    EXPECT_TRUE (regionsEqual (soft, balanced, slices[2].reduced (4)));
    EXPECT_TRUE (regionsEqual (soft, strong, slices[1].reduced (4)));
}

TEST (MainPanel, ImageLayersAreOpaqueWhateverColourWasLeftBeforeThem)
{
    // The dial interior lies above the guide ring, whose last colour is red at amount x 0.92.
    // The interior must look the same at every amount.
    const auto loader = loaderWithOnly ({ Artwork::dialInterior, Artwork::ringDial });
    const auto artwork = artworkFrom (loader);
    auto state = snapshots::defaultState();
    state.guideLow = 0.3f;
    state.guideHigh = 0.7f;

    const auto face = layoutRect (editorBounds(), 200, 300, 100, 20);

    state.guideAmount = 1.0f;
    const auto strong = paintLiteral (state, artwork);
    state.guideAmount = 0.3f;
    const auto faint = paintLiteral (state, artwork);
    EXPECT_TRUE (regionsEqual (strong, faint, face));
}
} // namespace quellion::test
