/*
 * Checks that PanelPainter's cached drawing matches the literal painter within set tolerances, and
 * that its caches are built, reused and rebuilt only when they should be, as read from the
 * counters in getStatistics. The comparison tests paint every state both ways, through paintCached
 * and paintLiteral, and bound the differences that compareImages reports. The counter tests keep
 * one painter across several paints so its counts add up. Each new PanelPainter starts its own
 * counts, and paintCached builds a painter of its own each time.
 */
#include "RenderingTestSupport.h"

namespace quellion::test
{
namespace
{
// The cached painter scales each layer once, through halving steps and one bilinear step; the
// literal painter stretches the full-size layers in one bilinear step on every paint, which
// aliases. The two pictures differ by that resampling only.
constexpr double meanTolerance = 2.5;     // mean absolute difference per channel, of 255
// compareImages averages each 16 x 16 tile, so a small area that differs badly fails here even
// when the whole-image mean stays low.
constexpr double tileTolerance = 12.0;    // worst 16 x 16 tile mean
constexpr int maxTolerance = 160;         // single pixels on thin bright edges and logo outlines

// Copies the embedded artwork with an empty faceplate, for the literal painter in states that are
// painted without one.
PanelArtwork artworkWithoutFaceplate()
{
    // auto drops the reference, so this is a copy and the shared static artwork keeps its
    // faceplate.
    auto art = embeddedArtwork();
    art[Artwork::faceplate] = {};
    return art;
}
} // namespace

TEST (PanelCache, CachedPictureMatchesTheLiteralOne)
{
    const auto noFaceplate = artworkWithoutFaceplate();

    for (const auto& named : snapshots::namedStates())
    {
        for (float scale : { 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (juce::String (named.name) + " at " + juce::String (scale) + "x");
            // The loader and the literal artwork must both lack the faceplate, or both keep it;
            // otherwise the two pictures would not show the same panel.
            const auto loader = named.withoutFaceplate ? sharedLoaderWithout ({ Artwork::faceplate })
                                                       : PanelPainter::Loader (sharedEmbeddedArtwork);
            const auto cached = paintCached (named.state, scale, loader);
            const auto literal = paintLiteral (named.state, named.withoutFaceplate ? noFaceplate : embeddedArtwork(), scale);
            const auto d = compareImages (cached, literal);

            // A failed ASSERT returns from the whole test body, so the remaining states are not
            // checked; for images of different sizes compareImages leaves every measure at zero.
            ASSERT_TRUE (d.sameSize);
            EXPECT_LE (d.meanPerChannel, meanTolerance);
            EXPECT_LE (d.worstTileMean, tileTolerance);
            EXPECT_LE (d.maxPerChannel, maxTolerance);
            // Prints the measured values even when the checks pass.
            std::cout << "[ cache    ] " << named.name << " @" << scale << "x: mean " << juce::String (d.meanPerChannel, 2)
                      << ", worst tile " << juce::String (d.worstTileMean, 2) << ", max " << d.maxPerChannel << "\n";
        }
    }
}

TEST (PanelCache, ButtonStatesAndFocusMatchTheLiteralPicture)
{
    struct Case
    {
        int modeId;
        bool guide, follow, autoGain, eco;
        float focus;
    };

    // Covers every mode id, several switch combinations and focus values at both ends, in between
    // and fractional.
    for (const auto& c : { Case { 1, false, false, false, false, 0.0f }, Case { 2, true, false, true, false, 37.0f },
                           Case { 3, true, true, true, true, 100.0f }, Case { 3, false, true, false, true, 63.2f } })
    {
        auto state = snapshots::defaultState();
        state.modeId = c.modeId;
        state.focusGuideOn = c.guide;
        state.focusFollowOn = c.follow;
        state.autoGainOn = c.autoGain;
        state.ecoModeOn = c.eco;
        state.focusValue = c.focus;
        SCOPED_TRACE (juce::String ("mode ") + juce::String (c.modeId) + " focus " + juce::String (c.focus));

        const auto d = compareImages (paintCached (state), paintLiteral (state, embeddedArtwork()));
        EXPECT_LE (d.meanPerChannel, meanTolerance);
        EXPECT_LE (d.worstTileMean, tileTolerance);
    }
}

TEST (PanelCache, BuildsOnceAndComposesOneStackPerButtonState)
{
    PanelPainter painter (sharedEmbeddedArtwork);
    auto state = snapshots::defaultState();
    // The lambda keeps the same painter and captures state by reference, so every later change to
    // state reaches the next paint.
    auto paint = [&] (float scale) { return snapshots::renderScaled (scale, [&] (juce::Graphics& g, juce::Rectangle<int> b) { painter.paint (g, b, state); }); };

    paint (1.0f);
    auto stats = painter.getStatistics();
    EXPECT_EQ (stats.layerCacheBuilds, 1);
    EXPECT_EQ (stats.upperStackBuilds, 1);
    EXPECT_EQ (stats.artworkDecodes, 19) << "faceplate, ring and the 17 layers above the guide ring";
    EXPECT_FALSE (stats.holdsFullSizeArtwork);

    // Moving parts alone never rebuild anything.
    for (int i = 0; i < 5; ++i)
    {
        state.focusValue = 10.0f * (float) i;
        state.inputMeterLeft = 0.2f * (float) i;
        state.guideAmount = 0.2f * (float) i;
        paint (1.0f);
    }

    stats = painter.getStatistics();
    EXPECT_EQ (stats.layerCacheBuilds, 1);
    EXPECT_EQ (stats.upperStackBuilds, 1);
    EXPECT_EQ (stats.artworkDecodes, 19);

    // A button state change composes the stack again, from the scaled layers.
    state.ecoModeOn = true;
    // The eco switch costs one stack build, and repainting the same state costs none. The mode
    // change costs one more: 1 + 1 + 0 + 1 = 3 stack builds, with still one layer cache and 19
    // decodes.
    paint (1.0f);
    paint (1.0f);
    state.modeId = 3;
    paint (1.0f);
    stats = painter.getStatistics();
    EXPECT_EQ (stats.upperStackBuilds, 3);
    EXPECT_EQ (stats.layerCacheBuilds, 1);
    EXPECT_EQ (stats.artworkDecodes, 19);

    // The backplate is built once, on first showing.
    state.backplateOpen = true;
    // The first paint with the backplate open builds it, and the second reuses it.
    paint (1.0f);
    paint (1.0f);
    EXPECT_EQ (painter.getStatistics().backplateBuilds, 1);
    EXPECT_FALSE (painter.getStatistics().holdsFullSizeArtwork);
}

TEST (PanelCache, AChangeOfDisplayScaleRebuildsAndNeverShowsAStaleCache)
{
    PanelPainter painter (sharedEmbeddedArtwork);
    const auto state = snapshots::strongHotState();
    auto paint = [&] (float scale) { return snapshots::renderScaled (scale, [&] (juce::Graphics& g, juce::Rectangle<int> b) { painter.paint (g, b, state); }); };

    const auto first = paint (1.0f);
    const auto twice = paint (2.0f);
    EXPECT_EQ (painter.getStatistics().cachedScale, 2.0f);
    // 1x builds, 2x rebuilds and the return to 1x builds again: 3 layer cache builds, so the 1x
    // cache was not kept across the change of scale.
    const auto again = paint (1.0f);

    EXPECT_EQ (painter.getStatistics().layerCacheBuilds, 3);
    // The exact match shows that nothing from the 2x cache leaks into the 1x picture.
    EXPECT_TRUE (regionsEqual (first, again, first.getBounds()));

    const auto fresh2x = paintCached (state, 2.0f);
    // A painter that started at 1x and moved to 2x draws exactly what a fresh 2x painter draws.
    EXPECT_TRUE (regionsEqual (twice, fresh2x, twice.getBounds()));
}

TEST (PanelCache, HoldsOnlyDrawnSizeImages)
{
    PanelPainter painter (sharedEmbeddedArtwork);
    auto state = snapshots::defaultState();
    snapshots::renderScaled (2.0f, [&] (juce::Graphics& g, juce::Rectangle<int> b) { painter.paint (g, b, state); });
    state.backplateOpen = true;
    snapshots::renderScaled (2.0f, [&] (juce::Graphics& g, juce::Rectangle<int> b) { painter.paint (g, b, state); });

    const auto stats = painter.getStatistics();
    const size_t oneLayerFullSize = 1000u * 2140u * 4u;
    const size_t oneScreen2x = 576u * 1230u * 4u;
    EXPECT_FALSE (stats.holdsFullSizeArtwork);
    // Bounds the cache both by screens at 2x and by full-size layers, so holding even two
    // full-size layers would fail.
    EXPECT_LT (stats.cachedBytes, 6u * oneScreen2x) << stats.cachedBytes;
    EXPECT_LT (stats.cachedBytes, 2u * oneLayerFullSize);
}

TEST (PanelCache, FaceplateIsDecodedOnceWhenAskedBeforePainting)
{
    PanelPainter painter (sharedEmbeddedArtwork);
    // Asking before any paint decodes the faceplate at full size, hence the true flag just below.
    EXPECT_TRUE (painter.hasFaceplate());
    EXPECT_TRUE (painter.getStatistics().holdsFullSizeArtwork);
    // This painter is separate, so its decodes do not count toward the statistics checked below.
    paintCached (snapshots::defaultState());
    snapshots::renderScaled (1.0f, [&] (juce::Graphics& g, juce::Rectangle<int> b) { painter.paint (g, b, snapshots::defaultState()); });
    // Still 19 decodes: the faceplate decoded by hasFaceplate is reused, and the full-size images
    // are released once painting has scaled them.
    EXPECT_EQ (painter.getStatistics().artworkDecodes, 19);
    EXPECT_FALSE (painter.getStatistics().holdsFullSizeArtwork);

    PanelPainter withoutFaceplate (sharedLoaderWithout ({ Artwork::faceplate }));
    EXPECT_FALSE (withoutFaceplate.hasFaceplate());
}
} // namespace quellion::test
