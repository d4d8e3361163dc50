// The per-band level, transient and buildup picture of one block.

#include "EngineTestSupport.h"

using namespace quellion::test;

namespace
{
using Sums = std::array<float, 6>;

struct MapCase
{
    const char* name;
    Sums levelSums, transientSums;
    int numSamples;
    std::array<float, 6> level, transient, buildup;
};
} // namespace

TEST (FocusMap, ExampleTable)
{
    const Sums zero { 0, 0, 0, 0, 0, 0 };
    const std::array<float, 6> zeros { 0, 0, 0, 0, 0, 0 };
    const std::array<float, 6> ones { 1, 1, 1, 1, 1, 1 };

    const MapCase cases[] = {
        { "silence", zero, zero, 512, zeros, zeros, zeros },
        { "equal levels everywhere", { 10, 10, 10, 10, 10, 10 }, zero, 100, { 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f }, zeros, ones },
        { "all level in band 2", { 0, 0, 50, 0, 0, 0 }, zero, 100, { 0, 0, 0.5f, 0, 0, 0 }, zeros, zeros },
        { "split between bands 2 and 3", { 0, 0, 50, 50, 0, 0 }, zero, 100, { 0, 0, 0.5f, 0.5f, 0, 0 }, zeros, zeros },
        { "level of band 0 from a 512 sum", { 256, 0, 0, 0, 0, 0 }, zero, 512, { 0.5f, 0, 0, 0, 0, 0 }, zeros, zeros },
        { "transient ratios", zero, { 51.2f, 512.0f / 7.5f, 20.0f, 0, 600.0f, 512.0f }, 512, zeros, { 0.75f, 1, 20.0f / 512.0f * 7.5f, 0, 1, 1 }, zeros },
        { "one sample divides by one", { 0.5f, 0, 0, 0, 0, 0 }, { 0.1f, 0, 0, 0, 0, 0 }, 1, { 0.5f, 0, 0, 0, 0, 0 }, { 0.75f, 0, 0, 0, 0, 0 }, zeros },
        { "zero samples divide by one", { 0.5f, 0, 0, 0, 0, 0 }, zero, 0, { 0.5f, 0, 0, 0, 0, 0 }, zeros, zeros },
    };

    QuellionAudioProcessor p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine (p).updateFocusMapFromBlock (c.levelSums, c.transientSums, c.numSamples);
        for (size_t b = 0; b < 6; ++b)
        {
            EXPECT_FLOAT_EQ (state (p).focusMap[b].level, c.level[b]) << "band " << b;
            EXPECT_NEAR (state (p).focusMap[b].transient, c.transient[b], 1.0e-6f) << "band " << b;
            EXPECT_NEAR (state (p).focusMap[b].buildup, c.buildup[b], 1.0e-6f) << "band " << b;
        }
    }
}

TEST (FocusMap, BuildupFollowsTheNeighbourShares)
{
    // Band 1 holds as much as its neighbours' mean: (s + m) (1 - 8 |s - m|) 6 with s = m.
    QuellionAudioProcessor p;
    engine (p).updateFocusMapFromBlock ({ 1, 1, 1, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 }, 1);
    const auto total = 0.000001f + 1.0f + 1.0f + 1.0f;
    const auto s = 1.0f / total;
    EXPECT_FLOAT_EQ (state (p).focusMap[1].buildup, limit01 ((s + s) * (1.0f - 0.0f) * 6.0f));
    // Band 2: s = 1/3, m = (1/3 + 0) / 2 = 1/6; |s - m| = 1/6 > 1/8, so the product is negative.
    EXPECT_EQ (state (p).focusMap[2].buildup, 0.0f);
    // Band 0 compares with band 1 alone, band 5 with band 4 alone.
    EXPECT_FLOAT_EQ (state (p).focusMap[0].buildup, 1.0f);
    EXPECT_EQ (state (p).focusMap[5].buildup, 0.0f);

    // Partial buildup: band 1 with share 0.1 against a neighbour mean of 0.2 gives
    // (0.3)(1 - 0.8)(6) = 0.36; band 2 with 0.2 against 0.15 gives (0.35)(0.6)(6) = 1.26, limited to 1.
    engine (p).updateFocusMapFromBlock ({ 0.2f, 0.1f, 0.2f, 0.2f, 0.1f, 0.2f }, { 0, 0, 0, 0, 0, 0 }, 1);
    EXPECT_NEAR (state (p).focusMap[1].buildup, 0.36f, 1.0e-4f);
    EXPECT_EQ (state (p).focusMap[2].buildup, 1.0f);

    engine (p).resetFocusMap();
    for (const auto& band : state (p).focusMap)
        EXPECT_EQ (band.level + band.transient + band.buildup, 0.0f);
}
