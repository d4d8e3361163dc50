// The focus guide's recommended range and visibility, and the published meter levels.

#include "EngineTestSupport.h"

using namespace quellion::test;

namespace
{
constexpr int block10ms = 480; // 10 ms at 48 kHz
constexpr float loud = 0.2f;

// Feeds the guide the same need and peak for the given number of seconds in blocks of block10ms;
// the block count is right only for a processor prepared at 48 kHz, because the guide advances its
// clocks by block length over the rate.
void runGuide (QuellionAudioProcessor& p, float need, float peak, float seconds)
{
    // Rounding, not truncating, keeps times such as 0.45 s at 45 blocks even when the float
    // quotient lands just below the whole number.
    const auto blocks = (int) std::lround (seconds / 0.01f);
    for (int i = 0; i < blocks; ++i)
        engine (p).updateFocusGuide (need, peak, block10ms);
}
} // namespace

TEST (FocusGuide, SettledRangeTable)
{
    struct Case
    {
        float centre, low, top;
    };
    // The expected ranges lie on two straight lines in the centre: low = 0.6 - 0.52 * centre and
    // top = 0.8895 - 0.2145 * centre, so a centre of 0.25 gives 0.47 and 0.835875.
    const Case cases[] = { { 0.0f, 0.6f, 0.8895f }, { 0.25f, 0.47f, 0.835875f }, { 0.5f, 0.34f, 0.78225f },
                           { 0.75f, 0.21f, 0.728625f }, { 1.0f, 0.08f, 0.675f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.centre);
        // Each case gets a fresh prepared processor so that no guide state carries over from the
        // previous centre.
        auto p = makePrepared (2, 48000.0);
        state (*p).guideCentre = c.centre;
        engine (*p).updateFocusGuide (c.centre, loud, block10ms); // need equal to the centre: it stays put
        EXPECT_EQ (state (*p).guideCentre, c.centre);
        EXPECT_NEAR (p->guideLow.load(), c.low, 1.0e-6f);
        EXPECT_NEAR (p->guideHigh.load(), c.top, 1.0e-6f);
    }
}

TEST (FocusGuide, SilenceFromTheStartPublishesNothingButTheAmount)
{
    auto p = makePrepared (2, 48000.0);
    runGuide (*p, 0.7f, 0.0f, 3.0f);
    runGuide (*p, 0.7f, 0.0008f, 0.5f); // exactly the threshold is still quiet
    // A NaN peak also counts as quiet, so the guide stays hidden.
    runGuide (*p, 0.7f, std::numeric_limits<float>::quiet_NaN(), 0.5f);
    // The range keeps its construction values although the need is 0.7, because no loud block ever
    // arrived.
    EXPECT_EQ (p->guideLow.load(), 0.15f);
    EXPECT_EQ (p->guideHigh.load(), 0.7f);
    EXPECT_EQ (p->guideAmount.load(), 0.0f);
    EXPECT_EQ (state (*p).guideCentre, 0.0f);
    // The quiet clock starts at 10 s on construction, and 3 + 0.5 + 0.5 s of quiet blocks bring it
    // to 14 s.
    EXPECT_NEAR (state (*p).guideQuietTime, 14.0f, 1.0e-3f);
}

TEST (FocusGuide, CentreRisesWithPointEightSecondsAndFallsWithTwoPointOne)
{
    auto p = makePrepared (2, 48000.0);
    // Starting from a centre of 0 with a need of 1, 0.8 s of blocks reach 1 - e^-1, about 0.632,
    // so the rise has a 0.8 s time constant.
    runGuide (*p, 1.0f, loud, 0.8f);
    EXPECT_NEAR (state (*p).guideCentre, 1.0f - std::exp (-1.0f), 2.0e-4f);

    // With the centre settled at 1, the range matches the last row of the settled table.
    runGuide (*p, 1.0f, loud, 20.0f);
    EXPECT_NEAR (state (*p).guideCentre, 1.0f, 1.0e-5f);
    EXPECT_NEAR (p->guideLow.load(), 0.08f, 1.0e-5f);
    EXPECT_NEAR (p->guideHigh.load(), 0.675f, 1.0e-5f);

    const auto start = state (*p).guideCentre;
    // With a need of 0 the centre falls with a 2.1 s time constant: after 2.1 s it is start *
    // e^-1.
    runGuide (*p, 0.0f, loud, 2.1f);
    EXPECT_NEAR (state (*p).guideCentre, start * std::exp (-1.0f), 2.0e-4f);
    runGuide (*p, 0.0f, loud, 40.0f);
    // Forty seconds at a need of 0 bring the centre back to 0, which is the first row of the
    // settled table.
    EXPECT_NEAR (p->guideLow.load(), 0.6f, 1.0e-4f);
    EXPECT_NEAR (p->guideHigh.load(), 0.8895f, 1.0e-4f);
}

TEST (FocusGuide, VisibilityFadesInHoldsThenFadesOut)
{
    auto p = makePrepared (2, 48000.0);
    // Visibility rises toward 1 with a 0.45 s time constant, so it reaches 1 - e^-1 after 0.45 s.
    runGuide (*p, 0.3f, loud, 0.45f);
    EXPECT_NEAR (p->guideAmount.load(), 1.0f - std::exp (-1.0f), 2.0e-4f);

    runGuide (*p, 0.3f, loud, 10.0f);
    const auto full = p->guideAmount.load();
    EXPECT_NEAR (full, 1.0f, 1.0e-5f);
    const auto low = p->guideLow.load(), high = p->guideHigh.load();

    // Audio stops: one second of hold, then a 0.65 s fade; the range stays where it was.
    // (Whether the hundredth 10 ms block already fades depends on float rounding of the quiet
    // time, so the fade is checked to within one block.)
    runGuide (*p, 0.9f, 0.0f, 0.99f);
    // During the first second of quiet the amount is held exactly.
    EXPECT_EQ (p->guideAmount.load(), full);
    runGuide (*p, 0.9f, 0.0f, 0.66f);
    // After the hold, the amount fades with a 0.65 s time constant; the tolerance covers the fade
    // starting one block early or late.
    EXPECT_NEAR (p->guideAmount.load(), full * std::exp (-1.0f), 7.0e-3f);
    // The range stays put although the need is 0.9, because quiet blocks do not move it.
    EXPECT_EQ (p->guideLow.load(), low);
    EXPECT_EQ (p->guideHigh.load(), high);

    // The block's duration is its length over the rate.
    const auto before = state (*p).guideQuietTime;
    // 512 samples at 48 kHz add 512 / 48000 = 0.0106667 s to the quiet clock.
    engine (*p).updateFocusGuide (0.0f, 0.0f, 512);
    EXPECT_NEAR (state (*p).guideQuietTime - before, 0.0106667f, 1.0e-6f);
}

TEST (FocusGuide, SwitchedOffFadesOutWithAudioAndAtOnceInQuiet)
{
    auto p = makePrepared (2, 48000.0);
    runGuide (*p, 0.3f, loud, 10.0f);
    // A raw value of 0 switches the guide off; with audio still loud, the amount decays from about
    // 1 to e^-1 over 0.65 s.
    setRaw (*p, ParamIDs::focusGuide, 0.0f);
    runGuide (*p, 0.3f, loud, 0.65f);
    EXPECT_NEAR (p->guideAmount.load(), std::exp (-1.0f), 2.0e-3f);

    // Quiet and off: no one-second hold.
    auto q = makePrepared (2, 48000.0);
    runGuide (*q, 0.3f, loud, 10.0f);
    setRaw (*q, ParamIDs::focusGuide, 0.0f);
    const auto before = q->guideAmount.load();
    // When the guide is off and the audio is quiet, the fade starts in the very first block: one
    // 10 ms block scales the amount by exp(-0.01 / 0.65).
    engine (*q).updateFocusGuide (0.3f, 0.0f, block10ms);
    EXPECT_NEAR (q->guideAmount.load(), before * std::exp (-0.01f / 0.65f), 1.0e-6f);

    // Switched back on with audio: fades in with 0.45 s.
    setRaw (*q, ParamIDs::focusGuide, 1.0f);
    const auto from = q->guideAmount.load();
    // Switching the guide back on moves the amount a fraction 1 - exp(-0.01 / 0.45) of the way
    // from its current value toward 1.
    engine (*q).updateFocusGuide (0.3f, loud, block10ms);
    EXPECT_NEAR (q->guideAmount.load(), from + (1.0f - from) * (1.0f - std::exp (-0.01f / 0.45f)), 1.0e-6f);
}

//==============================================================================
TEST (LevelMeters, PeakToLevelTable)
{
    struct Case
    {
        const char* name;
        float peak, level;
    };
    // The level is (20 log10 peak + 60) / 60, held to [0, 1]. Half scale is -6.0206 dBFS, which
    // gives 53.979 / 60 = 0.89966; -36 dBFS gives 24 / 60 = 0.4. Non-finite peaks end at 0, except
    // positive infinity, which ends at 1.
    const Case cases[] = {
        { "full scale", 1.0f, 1.0f },
        { "above full scale", 4.0f, 1.0f },
        { "half scale", 0.5f, 0.89966f },
        { "-60 dBFS", 0.001f, 0.0f },
        { "-36 dBFS", 0.0158489f, 0.4f },
        { "silence", 0.0f, 0.0f },
        { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { "negative infinity", -std::numeric_limits<float>::infinity(), 0.0f },
        { "positive infinity", std::numeric_limits<float>::infinity(), 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor starts every meter at 0, so the first peak is taken at once instead of
        // competing with a falling value.
        QuellionAudioProcessor p;
        engine (p).updateMeters (c.peak, c.peak, c.peak, c.peak);
        for (auto* level : { &p.inputLevelLeft, &p.inputLevelRight, &p.outputLevelLeft, &p.outputLevelRight })
            EXPECT_NEAR (level->load(), c.level, 1.0e-5f);
    }
}

TEST (LevelMeters, FallByPointNineTwoPerBlockAndRiseAtOnce)
{
    QuellionAudioProcessor p;
    // A full-scale peak followed by silent blocks shows the fall: each block multiplies the level
    // by 0.92, giving 0.92, 0.8464 and 0.778688.
    engine (p).updateMeters (1.0f, 0.0f, 0.0f, 0.0f);
    const float expected[] = { 0.92f, 0.8464f, 0.778688f };
    for (auto e : expected)
    {
        engine (p).updateMeters (0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_NEAR (p.inputLevelLeft.load(), e, 1.0e-6f);
    }

    // peakAt inverts the level mapping, so a position of 0.4 is a peak of -36 dBFS.
    const auto peakAt = [] (float position) { return std::pow (10.0f, (position * 60.0f - 60.0f) / 20.0f); };
    p.inputLevelLeft.store (0.5f);
    // From a level of 0.5, the decayed value 0.46 is higher than the incoming 0.4, so it wins; the
    // incoming 0.6 in the next step beats 0.5 and is taken directly.
    engine (p).updateMeters (peakAt (0.4f), 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR (p.inputLevelLeft.load(), 0.46f, 1.0e-6f);
    p.inputLevelLeft.store (0.5f);
    engine (p).updateMeters (peakAt (0.6f), 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR (p.inputLevelLeft.load(), 0.6f, 1.0e-5f);

    // Each argument feeds its own level.
    QuellionAudioProcessor q;
    // The arguments go, in order, to the input left, input right, output left and output right
    // levels.
    engine (q).updateMeters (1.0f, 0.5f, 0.001f, 0.0158489f);
    EXPECT_NEAR (q.inputLevelLeft.load(), 1.0f, 1.0e-5f);
    EXPECT_NEAR (q.inputLevelRight.load(), 0.89966f, 1.0e-5f);
    EXPECT_NEAR (q.outputLevelLeft.load(), 0.0f, 1.0e-5f);
    EXPECT_NEAR (q.outputLevelRight.load(), 0.4f, 1.0e-5f);
}
