// The 30 Hz timer, driven tick by tick against readouts the tests publish by hand: freshness,
// meter smoothing, held peak readouts, guide smoothing and the dial following focus.

#include "EditorTestSupport.h"

#include <cmath>

using namespace quellion::test;

namespace
{
class EditorTimer : public EditorFixture
{
public:
    void setInputLevels (float left, float right)
    {
        processor->inputLevelLeft = left;
        processor->inputLevelRight = right;
    }

    void setOutputLevels (float left, float right)
    {
        processor->outputLevelLeft = left;
        processor->outputLevelRight = right;
    }

protected:
    float meterInL() { return Access::inputMeterLeft (*editor); }
};
} // namespace

TEST_F (EditorTimer, RunsAtThirtyHertzFromConstruction)
{
    editor.reset();
    QuellionAudioProcessorEditor running (*processor);
    EXPECT_TRUE (Access::timer (running).isTimerRunning());
    EXPECT_EQ (Access::timer (running).getTimerInterval(), 1000 / 30);
}

TEST_F (EditorTimer, ReadoutsAreFreshOnTheTickThatSeesTheCounterMoveAndTheTwoAfter)
{
    setInputLevels (0.5f, 0.5f);

    // Nothing published yet: the editor starts as if the counter had just moved, so its first
    // two ticks count as fresh and the third does not.
    float expected = 0.0f;
    for (const bool fresh : { true, true, false })
    {
        expected = fresh ? expected + (0.5f - expected) * 0.45f : expected * 0.9f;
        tick();
        EXPECT_FLOAT_EQ (meterInL(), expected);
    }

    publishBlock();
    for (int t = 0; t < 6; ++t)
    {
        SCOPED_TRACE (t);
        const bool fresh = t < 3;
        expected = fresh ? expected + (0.5f - expected) * 0.45f : expected * 0.9f;
        tick();
        EXPECT_FLOAT_EQ (meterInL(), expected);
        EXPECT_EQ (Access::ticksSinceReadout (*editor), t);
    }

    // A new counter value makes the next tick fresh again, whatever it is.
    processor->readoutSerial = -7;
    tick();
    EXPECT_FLOAT_EQ (meterInL(), expected + (0.5f - expected) * 0.45f);
    EXPECT_EQ (Access::lastReadoutSerial (*editor), -7);
    EXPECT_EQ (Access::ticksSinceReadout (*editor), 0);
}

TEST_F (EditorTimer, MetersRiseByFortyFivePercentAndFallByTenPercent)
{
    struct Step
    {
        float published;
        bool publish;
    };
    // Each meter of the four follows its own published level.
    const Step steps[] = { { 0.8f, true }, { 0.8f, true }, { 0.8f, true }, { 0.2f, true }, { 0.2f, true },
                           { 0.9f, false }, { 0.9f, false }, { 0.9f, false }, { 0.9f, true }, { 0.0005f, true },
                           { 0.0006f, true }, { 1.7f, true }, { 1.7f, true }, { 1.7f, true }, { 1.7f, true },
                           { 1.7f, true }, { 1.7f, true }, { 1.7f, true }, { 1.7f, true }, { 1.7f, true } };

    float expected[4] {};
    const float scale[4] { 1.0f, 0.5f, 0.25f, 0.75f };
    int ticksSincePublish = 100;

    for (size_t s = 0; s < std::size (steps); ++s)
    {
        SCOPED_TRACE (s);
        const auto& step = steps[s];
        float levels[4];
        for (int m = 0; m < 4; ++m)
            levels[m] = m == 0 ? step.published : step.published * scale[m];

        setInputLevels (levels[0], levels[1]);
        setOutputLevels (levels[2], levels[3]);
        if (step.publish)
        {
            publishBlock();
            ticksSincePublish = 0;
        }
        else
        {
            ++ticksSincePublish;
        }

        const bool fresh = ticksSincePublish <= 2;
        for (int m = 0; m < 4; ++m)
        {
            auto& v = expected[m];
            v = (fresh && levels[m] > 0.0005f && v < levels[m]) ? v + (levels[m] - v) * 0.45f : v * 0.9f;
            v = juce::jlimit (0.0f, 1.0f, v);
        }

        tick();
        EXPECT_FLOAT_EQ (Access::inputMeterLeft (*editor), expected[0]);
        EXPECT_FLOAT_EQ (Access::inputMeterRight (*editor), expected[1]);
        EXPECT_FLOAT_EQ (Access::outputMeterLeft (*editor), expected[2]);
        EXPECT_FLOAT_EQ (Access::outputMeterRight (*editor), expected[3]);
        EXPECT_LE (Access::inputMeterLeft (*editor), 1.0f);
    }
}

TEST_F (EditorTimer, SilenceOrStaleReadoutsOnlyLetTheMetersFall)
{
    setInputLevels (0.6f, 0.6f);
    publishBlock();
    tick();
    const float start = meterInL();
    ASSERT_GT (start, 0.2f);

    // Exactly 0.0005 counts as silence, even on fresh ticks.
    setInputLevels (0.0005f, 0.0005f);
    publishBlock();
    tick();
    EXPECT_FLOAT_EQ (meterInL(), start * 0.9f);

    // After the processor stops, the meters are below 5 % after a second.
    setInputLevels (0.6f, 0.6f);
    tick (2); // still fresh: they rise once more on each
    const float peak = meterInL();
    tick (30);
    EXPECT_LT (meterInL(), 0.05f * peak);
}

TEST_F (EditorTimer, PeakReadoutsJumpHoldForFifteenTicksThenGlide)
{
    struct Side
    {
        const char* name;
        void (EditorTimer::*setLevels) (float, float);
        float& (*peak) (Editor&);
        int& (*hold) (Editor&);
    };
    const Side sides[] = {
        { "input", &EditorTimer::setInputLevels, [] (Editor& e) -> float& { return Access::inputPeakDb (e); },
          [] (Editor& e) -> int& { return Access::inputPeakHoldTicks (e); } },
        { "output", &EditorTimer::setOutputLevels, [] (Editor& e) -> float& { return Access::outputPeakDb (e); },
          [] (Editor& e) -> int& { return Access::outputPeakHoldTicks (e); } },
    };

    for (const auto& side : sides)
    {
        SCOPED_TRACE (side.name);
        open();
        const auto setLevels = [&] (float l, float r) { (this->*side.setLevels) (l, r); };
        auto& peak = side.peak (*editor);
        auto& hold = side.hold (*editor);
        EXPECT_EQ (peak, -60.0f);
        EXPECT_EQ (hold, 0);

        // The larger channel counts; 0.5 is -30 dB. No block needs to be published: the
        // readouts take the levels on every tick.
        setLevels (0.2f, 0.5f);
        tick();
        EXPECT_FLOAT_EQ (peak, 0.5f * 60.0f - 60.0f);
        EXPECT_EQ (hold, 15);

        // A rise of less than 0.35 dB waits out the hold, then glides.
        const float smallRise = 0.5f + 0.3f / 60.0f;
        const float smallRiseDb = smallRise * 60.0f - 60.0f;
        setLevels (smallRise, 0.0f);
        for (int t = 1; t <= 15; ++t)
        {
            tick();
            EXPECT_FLOAT_EQ (peak, -30.0f) << "tick " << t;
            EXPECT_EQ (hold, 15 - t);
        }
        tick();
        EXPECT_FLOAT_EQ (peak, -30.0f + (smallRiseDb - -30.0f) * 0.1f);

        // A rise of more than 0.35 dB shows at once and restarts the hold.
        const float bigRise = peak + 0.36f;
        setLevels ((bigRise + 60.0f) / 60.0f, 0.0f);
        tick();
        EXPECT_NEAR (peak, bigRise, 1.0e-4f);
        EXPECT_EQ (hold, 15);

        // Falls glide 10 % of the way per tick once the hold is over; levels above 1 count as
        // 0 dB and negative ones as -60 dB.
        setLevels (-0.5f, -0.1f);
        tick (15);
        const float held = peak;
        tick();
        EXPECT_FLOAT_EQ (peak, held + (-60.0f - held) * 0.1f);

        setLevels (3.0f, 0.0f);
        tick();
        EXPECT_FLOAT_EQ (peak, 0.0f);
    }
}

TEST_F (EditorTimer, GuideFollowsThePublishedRangeWhileFreshAndFadesWhenStale)
{
    processor->guideLow = 0.4f;
    processor->guideHigh = 0.9f;
    processor->guideAmount = 1.0f;

    float low = 0.15f, high = 0.7f, amount = 0.0f;
    publishBlock();
    for (int t = 0; t < 3; ++t)
    {
        tick();
        low += (0.4f - low) * 0.3f;
        high += (0.9f - high) * 0.3f;
        amount += (1.0f - amount) * 0.3f;
        EXPECT_FLOAT_EQ (Access::displayedGuideLow (*editor), low);
        EXPECT_FLOAT_EQ (Access::displayedGuideHigh (*editor), high);
        EXPECT_FLOAT_EQ (Access::displayedGuideAmount (*editor), amount);
    }

    // Stale: the range stays where it was, the visibility falls toward 0.
    processor->guideLow = 0.0f;
    processor->guideHigh = 0.1f;
    for (int t = 0; t < 10; ++t)
    {
        tick();
        amount += (0.0f - amount) * 0.3f;
        EXPECT_FLOAT_EQ (Access::displayedGuideLow (*editor), low);
        EXPECT_FLOAT_EQ (Access::displayedGuideHigh (*editor), high);
        EXPECT_FLOAT_EQ (Access::displayedGuideAmount (*editor), amount);
    }
    EXPECT_LT (Access::displayedGuideAmount (*editor), 0.02f);
}

TEST_F (EditorTimer, DialShowsTheFollowedFocusWithoutWritingTheParameter)
{
    auto& dial = Access::focusSlider (*editor);
    ASSERT_EQ (raw (*processor, ParamIDs::focusFollowing), 1.0f) << "FOLLOW is on by default";
    ASSERT_TRUE (Access::focusFollowToggle (*editor).getToggleState());

    processor->followedFocusPercent = 70.0f;
    publishBlock();
    tick();
    EXPECT_NEAR (dial.getValue(), 70.0, 0.005);
    EXPECT_EQ (raw (*processor, ParamIDs::focus), 25.0f) << "the parameter keeps the user's value";

    // Each fresh tick takes the newest followed value.
    processor->followedFocusPercent = 64.5f;
    tick();
    EXPECT_NEAR (dial.getValue(), 64.5, 0.005);

    // Stale ticks leave the dial alone.
    tick (2);
    processor->followedFocusPercent = 10.0f;
    tick (3);
    EXPECT_NEAR (dial.getValue(), 64.5, 0.005);

    // FOLLOW off: the next fresh tick puts the dial back on the parameter.
    setRaw (*processor, ParamIDs::focusFollowing, 0.0f);
    EXPECT_FALSE (Access::focusFollowToggle (*editor).getToggleState());
    tick();
    EXPECT_NEAR (dial.getValue(), 64.5, 0.005) << "not before a fresh tick";
    publishBlock();
    tick();
    EXPECT_EQ (dial.getValue(), 25.0);

    // With FOLLOW off the followed value is ignored, and host changes of focus show.
    setRaw (*processor, ParamIDs::focus, 80.0f);
    processor->followedFocusPercent = 5.0f;
    publishBlock();
    tick();
    EXPECT_EQ (dial.getValue(), 80.0);
    EXPECT_EQ (raw (*processor, ParamIDs::focus), 80.0f);
}
