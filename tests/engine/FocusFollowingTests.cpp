// Focus following: the effective focus, its anchor and the glide toward the guide's centre.

#include "EngineTestSupport.h"

using namespace quellion::test;

namespace
{
constexpr int blockSize = 512;
constexpr float loud = 0.1f, quiet = 0.0008f;

float fraction (float seconds)
{
    return 1.0f - std::exp (-(float) blockSize / 48000.0f / seconds);
}

class FocusFollowing : public testing::Test
{
protected:
    void SetUp() override
    {
        p = makePrepared (2, 48000.0); // focus 25, following on, guide centre 0.425
    }

    void setGuideCentre (float centre)
    {
        p->guideLow.store (centre - 0.2f);
        p->guideHigh.store (centre + 0.2f);
    }

    std::unique_ptr<QuellionAudioProcessor> p;
};
} // namespace

TEST_F (FocusFollowing, OffGlidesTowardTheDial)
{
    setRaw (*p, ParamIDs::focusFollowing, 0.0f);
    setRaw (*p, ParamIDs::focus, 75.0f);
    const auto r = engine (*p).updateFocusFollowing (blockSize, loud);
    EXPECT_NEAR (fraction (0.18f), 0.0575f, 1.0e-4f);
    EXPECT_FLOAT_EQ (state (*p).followedFocus, 0.25f + (0.75f - 0.25f) * fraction (0.18f));
    EXPECT_FLOAT_EQ (p->followedFocusPercent.load(), 100.0f * state (*p).followedFocus);
    EXPECT_EQ (r.following, 0.0f);
    // The anchor is refreshed every block while following is off.
    EXPECT_EQ (state (*p).anchorFocus, 0.75f);
}

TEST_F (FocusFollowing, OnJumpsToAMovedDial)
{
    setRaw (*p, ParamIDs::focus, 75.0f);
    const auto r = engine (*p).updateFocusFollowing (blockSize, loud);
    EXPECT_EQ (state (*p).followedFocus, 0.75f);
    EXPECT_EQ (p->followedFocusPercent.load(), 75.0f);
    EXPECT_EQ (state (*p).anchorFocus, 0.75f);
    EXPECT_EQ (r.following, 1.0f);
    EXPECT_FLOAT_EQ (r.shapedFocus, std::pow (0.75f, 0.62f));
}

TEST_F (FocusFollowing, OnGlidesWithTheGuideCentreAndBackInQuiet)
{
    setGuideCentre (0.525f);
    engine (*p).updateFocusFollowing (blockSize, loud);
    const auto target = 0.25f + (0.525f - 0.425f);
    EXPECT_NEAR (state (*p).followedFocus, 0.25f + (target - 0.25f) * fraction (0.55f), 1.0e-6f);

    for (int i = 0; i < 400; ++i)
        engine (*p).updateFocusFollowing (blockSize, loud);
    EXPECT_NEAR (state (*p).followedFocus, 0.35f, 1.0e-4f);
    EXPECT_EQ (state (*p).anchorFocus, 0.25f); // the dial never moved

    // Input at the threshold counts as quiet: back to the anchor.
    const auto before = state (*p).followedFocus;
    engine (*p).updateFocusFollowing (blockSize, quiet);
    EXPECT_NEAR (state (*p).followedFocus, before + (0.25f - before) * fraction (0.55f), 1.0e-6f);
    for (int i = 0; i < 400; ++i)
        engine (*p).updateFocusFollowing (blockSize, 0.0f);
    EXPECT_NEAR (state (*p).followedFocus, 0.25f, 1.0e-4f);
}

TEST_F (FocusFollowing, ReanchoringThreshold)
{
    struct Case
    {
        float newDial;
        bool reanchors;
    };

    // A quarter of one focus unit is the threshold; moves at or below it keep the anchor.
    const Case cases[] = { { 25.2f, false }, { 25.24f, false }, { 25.3f, true }, { 24.7f, true }, { 24.8f, false }, { 90.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.newDial);
        SetUp();
        setGuideCentre (0.625f); // the anchor's guide centre is still 0.425
        setRaw (*p, ParamIDs::focus, c.newDial);
        engine (*p).updateFocusFollowing (blockSize, loud);
        EXPECT_EQ (state (*p).lastFocusValue, raw (*p, ParamIDs::focus) / 100.0f);
        if (c.reanchors)
        {
            EXPECT_EQ (state (*p).anchorFocus, state (*p).lastFocusValue);
            EXPECT_FLOAT_EQ (state (*p).anchorGuideCentre, 0.625f);
            EXPECT_EQ (state (*p).followedFocus, state (*p).lastFocusValue);
        }
        else
        {
            EXPECT_EQ (state (*p).anchorFocus, 0.25f);
            EXPECT_EQ (state (*p).anchorGuideCentre, 0.425f);
            EXPECT_NEAR (state (*p).followedFocus, 0.25f + 0.2f * fraction (0.55f), 1.0e-6f);
        }
    }
}

TEST_F (FocusFollowing, TargetsAreClippedAndShaped)
{
    // Anchor 0.95 with the guide centre 0.3 above the anchor's: target 1.25 is clipped to 1
    // before the glide, so one block moves by (1 - 0.95) times the fraction.
    setRaw (*p, ParamIDs::focus, 95.0f);
    engine (*p).updateFocusFollowing (blockSize, loud);
    ASSERT_EQ (state (*p).followedFocus, 0.95f);
    setGuideCentre (0.725f);
    engine (*p).updateFocusFollowing (blockSize, loud);
    EXPECT_NEAR (state (*p).followedFocus, 0.95f + 0.05f * fraction (0.55f), 1.0e-6f);
    for (int i = 0; i < 600; ++i)
        engine (*p).updateFocusFollowing (blockSize, loud);
    EXPECT_NEAR (state (*p).followedFocus, 1.0f, 1.0e-5f);
    EXPECT_LE (p->followedFocusPercent.load(), 100.0f);

    // Anchor 0.1 with the centre 0.3 below: clipped to 0.
    setRaw (*p, ParamIDs::focus, 10.0f);
    setGuideCentre (0.425f);
    engine (*p).updateFocusFollowing (blockSize, loud);
    ASSERT_EQ (state (*p).followedFocus, 0.1f);
    setGuideCentre (0.125f);
    engine (*p).updateFocusFollowing (blockSize, loud);
    EXPECT_NEAR (state (*p).followedFocus, 0.1f - 0.1f * fraction (0.55f), 1.0e-6f);
    for (int i = 0; i < 600; ++i)
        engine (*p).updateFocusFollowing (blockSize, loud);
    EXPECT_NEAR (state (*p).followedFocus, 0.0f, 1.0e-5f);
    EXPECT_GE (state (*p).followedFocus, 0.0f);

    struct ShapeCase
    {
        float dial, shaped;
    };
    for (const auto& c : { ShapeCase { 0.0f, 0.0f }, ShapeCase { 100.0f, 1.0f }, ShapeCase { 25.0f, 0.4234f } })
    {
        setRaw (*p, ParamIDs::focus, c.dial);
        const auto r = engine (*p).updateFocusFollowing (blockSize, 0.0f);
        EXPECT_NEAR (r.shapedFocus, c.shaped, 1.0e-4f) << c.dial;
    }
}

TEST_F (FocusFollowing, SwitchingOnStartsFromTheDialAndThatBlocksCentre)
{
    setRaw (*p, ParamIDs::focusFollowing, 0.0f);
    setGuideCentre (0.6f);
    engine (*p).updateFocusFollowing (blockSize, loud);
    EXPECT_FLOAT_EQ (state (*p).anchorGuideCentre, 0.6f);

    setRaw (*p, ParamIDs::focusFollowing, 1.0f);
    const auto before = state (*p).followedFocus;
    engine (*p).updateFocusFollowing (blockSize, loud);
    // No offset between the anchor's centre and the current one: the target is the dial.
    EXPECT_FLOAT_EQ (state (*p).followedFocus, before + (0.25f - before) * fraction (0.55f));
}
