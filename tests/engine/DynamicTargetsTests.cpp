// The block-rate control law: band gains, centre frequencies, mix density and focus need.

#include "EngineTestSupport.h"

using namespace quellion::test;

namespace
{
constexpr int blockSize = 512;
constexpr std::array<float, 5> bases { 320.0f, 2600.0f, 4200.0f, 520.0f, 920.0f };

struct SilenceCase
{
    float rawMode;
    float presenceBoostDb, brightnessDrive, focusNeed;
};

void setMap (QuellionAudioProcessor& p, std::array<float, 6> level, std::array<float, 6> transient, std::array<float, 6> buildup)
{
    for (size_t b = 0; b < 6; ++b)
        state (p).focusMap[b] = { level[b], transient[b], buildup[b] };
}
} // namespace

TEST (DynamicTargets, SilenceInEachMode)
{
    // In silence only the 2600 Hz boost has a target; Soft's brightness drive is 0.95, so its
    // boost tops out at 0.5225 dB rather than its full depth.
    const SilenceCase cases[] = { { 0.0f, 0.55f, 0.95f, 0.0999f }, { 1.0f, 1.1f, 1.0f, 0.1369f }, { 2.0f, 1.65f, 1.0f, 0.1685f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rawMode);
        auto p = makePrepared (2, 48000.0);
        setRaw (*p, ParamIDs::mode, c.rawMode);
        const auto profile = p->getModeConfig();

        const auto need = engine (*p).updateDynamicTargets (profile, 1.0f, 1.0f, blockSize);
        EXPECT_NEAR (need, c.focusNeed, 1.0e-4f);
        EXPECT_EQ (state (*p).mixDensity, 0.0f);
        EXPECT_FLOAT_EQ (state (*p).dynamicGainsDb[1], c.presenceBoostDb * c.brightnessDrive * 0.14f);
        for (size_t k : { 0u, 2u, 3u, 4u })
            EXPECT_EQ (state (*p).dynamicGainsDb[k], 0.0f) << k;
        EXPECT_EQ (state (*p).dynamicFrequencies, bases);

        for (int i = 0; i < 300; ++i)
            engine (*p).updateDynamicTargets (profile, 1.0f, 1.0f, blockSize);
        EXPECT_NEAR (state (*p).dynamicGainsDb[1], c.presenceBoostDb * c.brightnessDrive, 1.0e-5f);
    }

    // The same through the whole block path: silence at Focus 100 in Soft.
    auto p = makePrepared (2, 48000.0);
    setRaw (*p, ParamIDs::mode, 0.0f);
    setRaw (*p, ParamIDs::focus, 100.0f);
    p->reset();
    run (*p, 2, blockSize, 300, silence());
    EXPECT_NEAR (state (*p).dynamicGainsDb[1], 0.5225f, 1.0e-5f);
    EXPECT_EQ (state (*p).dynamicGainsDb[0], 0.0f);
}

TEST (DynamicTargets, FocusZeroDecaysEveryGainByItsFactor)
{
    auto p = makePrepared (2, 48000.0);
    setMap (*p, { 0.3f, 0.4f, 0.2f, 0.05f, 0.02f, 0.01f }, { 0.1f, 0.2f, 0.3f, 0.6f, 0.4f, 0.2f }, { 0, 0.9f, 0.8f, 0.3f, 0.1f, 0.1f });
    state (*p).dynamicGainsDb = { -1.0f, 1.0f, 1.0f, -1.0f, -1.0f };

    engine (*p).updateDynamicTargets (p->getModeConfig(), 0.0f, 1.0f, blockSize);
    const std::array<float, 5> decayed { -0.82f, 0.86f, 0.8f, -0.92f, -0.92f };
    for (size_t k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ (state (*p).dynamicGainsDb[k], decayed[k]) << k;

    // The frequencies still follow the centroids while following is on.
    EXPECT_NE (state (*p).dynamicFrequencies[0], 320.0f);
    EXPECT_NE (state (*p).dynamicFrequencies[1], 2600.0f);
}

TEST (DynamicTargets, FrequenciesReturnToTheirBasesWhenNotFollowing)
{
    auto p = makePrepared (2, 48000.0);
    setMap (*p, { 0.3f, 0.4f, 0.2f, 0.05f, 0.02f, 0.01f }, { 0.1f, 0.2f, 0.3f, 0.6f, 0.4f, 0.2f }, { 0, 0.9f, 0.8f, 0.3f, 0.1f, 0.1f });
    const std::array<float, 5> start { 400.0f, 3000.0f, 5000.0f, 600.0f, 1100.0f };
    state (*p).dynamicFrequencies = start;
    engine (*p).updateDynamicTargets (p->getModeConfig(), 1.0f, 0.0f, blockSize);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ (state (*p).dynamicFrequencies[k], start[k] + (bases[k] - start[k]) * 0.055f) << k;
}

TEST (DynamicTargets, CentroidsFollowTheMapAndFallBackToBases)
{
    auto p = makePrepared (2, 48000.0);
    // Only buildup at 260 Hz: w1 = 0.7 and every other weight 0.
    setMap (*p, { 0, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 }, { 0, 1.0f, 0, 0, 0, 0 });
    engine (*p).updateDynamicTargets (p->getModeConfig(), 0.5f, 1.0f, blockSize);

    EXPECT_FLOAT_EQ (state (*p).dynamicFrequencies[0], 320.0f + (300.0f - 320.0f) * 0.055f);
    EXPECT_FLOAT_EQ (state (*p).dynamicFrequencies[3], 520.0f + (470.0f - 520.0f) * 0.055f);
    EXPECT_EQ (state (*p).dynamicFrequencies[1], 2600.0f); // all weights 0: the base
    EXPECT_EQ (state (*p).dynamicFrequencies[2], 4200.0f);
    EXPECT_EQ (state (*p).dynamicFrequencies[4], 920.0f);

    // The designs handed to the filters are this block's gains and frequencies.
    const auto expected = juce::IIRCoefficients::makePeakFilter (48000.0, (double) state (*p).dynamicFrequencies[0], 0.65,
                                                                 juce::Decibels::decibelsToGain (state (*p).dynamicGainsDb[0]));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (state (*p).dynamicFilters()[0].getCoefficients().coefficients[i], expected.coefficients[i]);
}

TEST (DynamicTargets, LowMidCutThresholds)
{
    struct Case
    {
        float rawMode, buildup, depthFraction;
    };

    // G equals the buildup when bands 1 to 3 share it; full cut from threshold + 1/3.25 up.
    const Case cases[] = {
        { 1.0f, 0.16f, 0.0f }, { 1.0f, 0.17f + 1.0f / 3.25f + 0.01f, 1.0f }, { 1.0f, 0.17f + 0.5f / 3.25f, 0.5f },
        { 0.0f, 0.21f, 0.0f }, { 0.0f, 0.9f, 1.0f }, { 2.0f, 0.12f, 0.0f }, { 2.0f, 0.13f + 0.25f / 3.25f, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.rawMode << " buildup " << c.buildup);
        auto p = makePrepared (2, 48000.0);
        setRaw (*p, ParamIDs::mode, c.rawMode);
        setMap (*p, { 0, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 }, { 0, c.buildup, c.buildup, c.buildup, 0, 0 });
        const auto profile = p->getModeConfig();
        engine (*p).updateDynamicTargets (profile, 0.8f, 1.0f, blockSize);
        EXPECT_NEAR (state (*p).dynamicGainsDb[0], -profile.lowMidCutDb * 0.8f * c.depthFraction * 0.18f, 1.0e-5f);
    }
}

TEST (DynamicTargets, PresenceBoostNeedsDullUpperBands)
{
    struct Case
    {
        float upperLevel, drive;
    };
    // Balanced: brightness target 0.3.
    const Case cases[] = { { 0.3f, 0.0f }, { 0.5f, 0.0f }, { 0.2f, 0.38f }, { 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.upperLevel);
        auto p = makePrepared (2, 48000.0);
        setMap (*p, { 0, 0, 0, c.upperLevel, c.upperLevel, 0 }, { 0, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 });
        engine (*p).updateDynamicTargets (p->getModeConfig(), 1.0f, 1.0f, blockSize);
        // H = 0.2 L4 here and K = 0.55 H, so P = 1 - 0.16 K.
        const auto H = 0.2f * c.upperLevel;
        const auto P = std::max (0.84f, 1.0f - 0.16f * 0.55f * H);
        EXPECT_NEAR (state (*p).dynamicGainsDb[1], 1.1f * c.drive * P * 0.14f, 1.0e-5f);
    }
}

TEST (DynamicTargets, HighBoostFromUpperTransientsAndDensity)
{
    auto p = makePrepared (2, 48000.0);
    // Transients at 2600 Hz only: A = 0.45, Q = 0.45 with H = K = 0.
    setMap (*p, { 0, 0, 0, 0, 0, 0 }, { 0, 0, 0, 1.0f, 0, 0 }, { 0, 0, 0, 0, 0, 0 });
    engine (*p).updateDynamicTargets (p->getModeConfig(), 1.0f, 1.0f, blockSize);
    EXPECT_NEAR (state (*p).dynamicGainsDb[2], 1.55f * 0.45f * 0.2f, 1.0e-6f);

    // Every level at 1: the density input is 0.62865 and moves in with a 1.5 s time constant.
    auto q = makePrepared (2, 48000.0);
    setMap (*q, { 1, 1, 1, 1, 1, 1 }, { 0, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 });
    engine (*q).updateDynamicTargets (q->getModeConfig(), 1.0f, 1.0f, blockSize);
    EXPECT_NEAR (state (*q).mixDensity, 0.62865f * (1.0f - std::exp (-512.0f / 48000.0f / 1.5f)), 1.0e-6f);
}
