// Engine state at construction, prepareToPlay, reset, the mode profiles and the gain ramps.

#include "EngineTestSupport.h"

#include <limits>

using namespace quellion::test;

TEST (EngineLifecycle, ConstructionPublishesStartingReadouts)
{
    QuellionAudioProcessor p;
    EXPECT_EQ (p.followedFocusPercent.load(), 25.0f);
    EXPECT_EQ (p.guideLow.load(), 0.15f);
    EXPECT_EQ (p.guideHigh.load(), 0.7f);
    EXPECT_EQ (p.guideAmount.load(), 0.0f);
    EXPECT_EQ (p.inputLevelLeft.load(), 0.0f);
    EXPECT_EQ (p.inputLevelRight.load(), 0.0f);
    EXPECT_EQ (p.outputLevelLeft.load(), 0.0f);
    EXPECT_EQ (p.outputLevelRight.load(), 0.0f);
    EXPECT_EQ (p.readoutSerial.load(), 0);
    EXPECT_EQ (state (p).anchorGuideCentre, 0.5f);
    // The quiet clock starts at 10 s, so before any loud audio the guide is already well past its
    // one-second hold.
    EXPECT_EQ (state (p).guideQuietTime, 10.0f);
    // Before any prepare, the rate is 44100.
    EXPECT_EQ (state (p).currentSampleRate, 44100.0);
}

TEST (EngineLifecycle, PrepareSetsEnvelopeCoefficientsForTheRate)
{
    auto p = makePrepared (2, 48000.0);

    for (size_t b = 0; b < 6; ++b)
    {
        // The fast follower uses 1.5 ms for attack and 35 ms for release: exp(-1 / (0.0015 *
        // 48000)) = exp(-1/72), about 0.98621, and exp(-1 / 1680), about 0.99940.
        EXPECT_NEAR (state (*p).fastEnvelopes()[b].attackCoeff, 0.98621f, 1.0e-5f);
        EXPECT_NEAR (state (*p).fastEnvelopes()[b].releaseCoeff, 0.99940f, 1.0e-5f);
        // Exact equality holds because the engine evaluates this same float expression.
        EXPECT_EQ (state (*p).fastEnvelopes()[b].attackCoeff, std::exp (-1.0f / (0.0015f * 48000.0f)));
        // The slow follower uses 18 ms for attack and 260 ms for release.
        EXPECT_EQ (state (*p).slowEnvelopes()[b].attackCoeff, std::exp (-1.0f / (0.018f * 48000.0f)));
        EXPECT_EQ (state (*p).slowEnvelopes()[b].releaseCoeff, std::exp (-1.0f / (0.26f * 48000.0f)));
    }

    // A second prepare at another rate leaves coefficients for that rate only.
    p->prepareToPlay (96000.0, 0);
    EXPECT_EQ (state (*p).currentSampleRate, 96000.0);
    for (size_t b = 0; b < 6; ++b)
    {
        EXPECT_EQ (state (*p).fastEnvelopes()[b].attackCoeff, std::exp (-1.0f / (0.0015f * 96000.0f)));
        EXPECT_EQ (state (*p).fastEnvelopes()[b].releaseCoeff, std::exp (-1.0f / (0.035f * 96000.0f)));
        // Preparing again also clears the followers' running envelopes.
        EXPECT_EQ (state (*p).fastEnvelopes()[b].envelope, 0.0f);
    }
}

TEST (EngineLifecycle, PrepareStartsInputGainWithoutRampAndAutoGainAtUnity)
{
    QuellionAudioProcessor p;
    setRaw (p, ParamIDs::inputGain, 6.0f);
    setRaw (p, ParamIDs::focus, 0.0f); // flat filters, so the output shows the gain alone
    // A block size of 0 or less is accepted.
    p.prepareToPlay (48000.0, -5); // a block size of 0 or less is as good as any

    // Both gain ramps start at their targets, so the very first block already carries the full +6
    // dB.
    EXPECT_FALSE (state (p).inputGainSmoother.isSmoothing());
    EXPECT_FALSE (state (p).autoGainSmoother.isSmoothing());
    EXPECT_EQ (state (p).autoGainSmoother.getCurrentValue(), 1.0f);
    EXPECT_EQ (state (p).autoGainDb, 0.0f);

    auto buffer = makeBlock (2, 1, [] (int, long long) { return 0.5f; });
    process (p, buffer);
    // One sample of 0.5 raised by 6 dB is about -0.0206 dBFS, which gives a level of (60 - 6.0206
    // + 6) / 60, about 0.99966.
    EXPECT_EQ (p.inputLevelLeft.load(), limit01 ((20.0f * std::log10 (0.5f * std::pow (10.0f, 6.0f * 0.05f)) + 60.0f) / 60.0f));
    EXPECT_NEAR (p.inputLevelLeft.load(), (60.0f - 6.0206f + 6.0f) / 60.0f, 1.0e-5f);
}

TEST (EngineLifecycle, ResetClearsBlockRateStateAndRepublishes)
{
    auto p = makePrepared();
    // Forty 512-sample blocks of noise move the readouts, the guide and the envelopes off their
    // starting values before reset.
    run (*p, 2, 512, 40, noise (0.5f));
    ASSERT_GT (p->readoutSerial.load(), 0);
    const auto serial = p->readoutSerial.load();

    // Reset reads the current focus parameter, so setting it to 0 first makes the followed and
    // anchor focus values come back as 0.
    setRaw (*p, ParamIDs::focus, 0.0f);
    const auto envelopeBefore = state (*p).slowEnvelopes()[2].envelope;
    p->reset();

    EXPECT_EQ (p->followedFocusPercent.load(), 0.0f);
    EXPECT_EQ (state (*p).followedFocus, 0.0f);
    EXPECT_EQ (state (*p).lastFocusValue, 0.0f);
    EXPECT_EQ (state (*p).anchorFocus, 0.0f);
    // With focus at 0, the guide anchor after reset is 0.425, not the 0.5 it has at construction.
    EXPECT_EQ (state (*p).anchorGuideCentre, 0.425f);
    EXPECT_EQ (state (*p).mixDensity, 0.0f);
    EXPECT_EQ (state (*p).guideCentre, 0.0f);
    EXPECT_EQ (state (*p).guideQuietTime, 10.0f);
    EXPECT_EQ (p->guideLow.load(), 0.15f);
    EXPECT_EQ (p->guideHigh.load(), 0.7f);
    EXPECT_EQ (p->guideAmount.load(), 0.0f);
    EXPECT_EQ (p->inputLevelLeft.load(), 0.0f);
    EXPECT_EQ (p->outputLevelRight.load(), 0.0f);
    EXPECT_EQ (state (*p).autoGainDb, 0.0f);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ (state (*p).dynamicGainsDb[k], 0.0f);
    // The dynamic band frequencies return to their starting set.
    EXPECT_EQ (state (*p).dynamicFrequencies, (std::array<float, 5> { 320.0f, 2600.0f, 4200.0f, 520.0f, 920.0f }));
    for (const auto& band : state (*p).focusMap)
    {
        EXPECT_EQ (band.level, 0.0f);
        EXPECT_EQ (band.transient, 0.0f);
        EXPECT_EQ (band.buildup, 0.0f);
    }

    // Left alone: the counter, the envelopes and the rate.
    EXPECT_EQ (p->readoutSerial.load(), serial);
    // Reset leaves the envelope followers running; only prepareToPlay clears them.
    EXPECT_EQ (state (*p).slowEnvelopes()[2].envelope, envelopeBefore);
    EXPECT_EQ (state (*p).currentSampleRate, 48000.0);
}

TEST (EngineLifecycle, ReleaseResourcesChangesNothing)
{
    auto p = makePrepared();
    run (*p, 2, 256, 10, noise (0.3f));
    const auto gains = state (*p).dynamicGainsDb;
    const auto serial = p->readoutSerial.load();
    // releaseResources touches neither the dynamic gains nor the readout counter.
    p->releaseResources();
    EXPECT_EQ (state (*p).dynamicGainsDb, gains);
    EXPECT_EQ (p->readoutSerial.load(), serial);
}

//==============================================================================
struct ModeCase
{
    float rawMode;
    ModeConfig expected;
};

TEST (ModeProfiles, RawValueSelectsTheTable)
{
    // The fields are, in order, low-mid cut, presence boost, high boost, mid cut, buildup
    // threshold and brightness target, as compared below.
    const ModeConfig soft { 2.3f, 0.55f, 0.65f, 1.25f, 0.22f, 0.25f };
    const ModeConfig balanced { 4.5f, 1.1f, 1.55f, 2.15f, 0.17f, 0.3f };
    const ModeConfig strong { 7.2f, 1.65f, 2.45f, 3.35f, 0.13f, 0.34f };

    // 1.9 selects balanced and 0.7 selects soft, so the fraction is dropped, not rounded. Whole
    // values outside 0 to 2, such as 3 and -1, fall back to balanced.
    const ModeCase cases[] = { { 0.0f, soft }, { 1.0f, balanced }, { 2.0f, strong },
                               { 3.0f, balanced }, { -1.0f, balanced }, { 1.9f, balanced }, { 0.7f, soft }, { 2.5f, strong } };

    for (const auto& c : cases)
    {
        QuellionAudioProcessor p;
        // Bypass the parameter's own range to reach the values a host could never set.
        p.parameters.getRawParameterValue (ParamIDs::mode)->store (c.rawMode);
        const auto m = p.getModeConfig();
        SCOPED_TRACE (c.rawMode);
        EXPECT_EQ (m.lowMidCutDb, c.expected.lowMidCutDb);
        EXPECT_EQ (m.presenceBoostDb, c.expected.presenceBoostDb);
        EXPECT_EQ (m.highBoostDb, c.expected.highBoostDb);
        EXPECT_EQ (m.midCutDb, c.expected.midCutDb);
        EXPECT_EQ (m.buildupThreshold, c.expected.buildupThreshold);
        EXPECT_EQ (m.brightnessTarget, c.expected.brightnessTarget);
    }
}

//==============================================================================
// The gain ramps: the same target within one float epsilon leaves a running ramp alone.
TEST (SmootherSemantics, TargetComparisonTable)
{
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    struct Case
    {
        const char* name;
        float start, firstTarget, secondTarget;
        bool restarts;
    };

    const auto eps = std::numeric_limits<float>::epsilon();
    // Equality is judged relative to the size of the values: 2 + 2 eps is one step of float
    // spacing above 2 and keeps the ramp, while 2 + 4 eps is two steps and restarts it. A
    // difference as small as the smallest normal float near 0 is also treated as equal.
    const Case cases[] = {
        { "identical", 1.0f, 2.0f, 2.0f, false },
        { "one epsilon above", 1.0f, 2.0f, 2.0f + 2.0f * eps, false },
        { "two epsilons above", 1.0f, 2.0f, 2.0f * (1.0f + 2.0f * eps), true },
        { "tiny absolute difference at zero", 1.0f, 0.0f, std::numeric_limits<float>::min(), false },
        { "clearly different", 1.0f, 2.0f, 2.5f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Smoother s;
        // The ramp is 100 steps long, so 40 steps leave it in the middle.
        s.reset (100);
        s.setCurrentAndTargetValue (c.start);
        quellion::engine::setSmootherTarget (s, c.firstTarget);
        for (int i = 0; i < 40; ++i)
            s.getNextValue();
        const auto midRamp = s.getCurrentValue();
        quellion::engine::setSmootherTarget (s, c.secondTarget);

        // A restarted ramp needs another 100 steps from here; the original one ends after 60.
        for (int i = 0; i < 60; ++i)
            s.getNextValue();
        // A kept ramp finishes exactly at step 100; a restarted one is still running after these
        // 60 steps.
        EXPECT_EQ (s.isSmoothing(), c.restarts);
        // Either way the value has moved on from the middle of the ramp.
        EXPECT_NE (s.getCurrentValue(), midRamp);
    }
}

TEST (SmootherSemantics, RampLengthsAndEndPoints)
{
    auto p = makePrepared (2, 44100.0);
    // floor(0.02 * 44100) = 882 and floor(0.08 * 44100) = 3528 steps.
    auto& s = state (*p).inputGainSmoother;
    s.setCurrentAndTargetValue (0.0f);
    quellion::engine::setSmootherTarget (s, 1.0f);
    float last = 0.0f;
    // 881 steps stay below the target, and the 882nd step lands on it exactly.
    for (int i = 0; i < 881; ++i)
        last = s.getNextValue();
    EXPECT_LT (last, 1.0f);
    EXPECT_TRUE (s.isSmoothing());
    EXPECT_EQ (s.getNextValue(), 1.0f); // the target itself on the last step
    EXPECT_FALSE (s.isSmoothing());
    EXPECT_EQ (s.getNextValue(), 1.0f);

    auto& a = state (*p).autoGainSmoother;
    // The auto gain ramp starts from 1 after prepare and runs 3528 steps to reach 2.
    quellion::engine::setSmootherTarget (a, 2.0f);
    for (int i = 0; i < 3527; ++i)
        a.getNextValue();
    EXPECT_TRUE (a.isSmoothing());
    EXPECT_EQ (a.getNextValue(), 2.0f);

    // With a ramp length of 0 a new target is taken at once.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> instant;
    // reset(0) sets a ramp length of 0, so setSmootherTarget jumps straight to the new value.
    instant.reset (0);
    quellion::engine::setSmootherTarget (instant, 0.3f);
    EXPECT_EQ (instant.getCurrentValue(), 0.3f);
    EXPECT_FALSE (instant.isSmoothing());
}
