/*
 * Tests for the two meter painters: each test paints onto a flat background with drawOn, reads
 * single pixels, and compares them with colours composed through over or overlaidWith, within a
 * small tolerance or exactly where nothing may be drawn. The stereo tests check fixed pixel rows
 * and columns of both groups in one image. The fallback tests draw one meter into a chosen
 * rectangle and probe the middle of each segment or the columns beside the bars.
 */
#include "RenderingTestSupport.h"

#include "editor/MeterDrawing.h"

namespace quellion::test
{
namespace
{
const juce::Colour background { 0xFF405060 };
const juce::Colour teal { 0xFF0EB0C0 };
const juce::Colour meterGreen { 0xFF3EDD58 };

// At 288 x 615: groups 13 pixels wide at x 20 and 256, columns of 4 with a gap of 5; bars from
// y 168, 93 high: a 6-row cap, 3 untouched rows and an 84-row track.
constexpr int barTop = 168, capRows = 6, gapRows = 3, trackRows = 84;
// 168 + 6 + 3 = 177, so the track covers rows 177 to 260 and row 261 is the first row below the
// bar.
constexpr int trackTop = barTop + capRows + gapRows;

// One level with the bar it should produce. For example 0.5 gives 42 of the 84 track rows (0.5 ×
// 84), 0.98 gives 82 (≈ 82.3) and 0.985 gives 83 (≈ 82.7); the cap turns red only at 0.985, not at
// 0.98.
struct BarCase
{
    float level;
    int litRows;
    juce::Colour band;
    bool capRed;
};

const BarCase barCases[] = {
    { 0.0f, 0, teal, false },
    { 0.5f, 42, meterGreen, false },
    { 0.98f, 82, colourRed, false },
    { 0.985f, 83, colourRed, true },
};

// Both calls get the same level on both channels, so all four columns of both groups can be
// checked against one BarCase.
juce::Image drawMeters (float level)
{
    return drawOn (background, [level] (juce::Graphics& g, juce::Rectangle<int> bounds)
    {
        drawPenpotStereoMeter (g, bounds, level, level, false);
        drawPenpotStereoMeter (g, bounds, level, level, true);
    });
}

// Builds each expected colour by layering onto the background, then walks the bar from the top:
// cap rows, gap rows, track rows, and the row below.
void checkColumn (const juce::Image& image, int x, const BarCase& c)
{
    // At level 0 the tint has alpha 0, so the track is only the background darkened by black at
    // 0.84.
    const auto tint = c.band.withAlpha (c.level > 0.02f ? 0.11f : 0.0f);
    const auto track = over (over (background, juce::Colours::black.withAlpha (0.84f)), tint);
    const auto lit = over (track, c.band.withAlpha (0.92f));
    const auto cap = over (background, c.capRed ? colourRed.withAlpha (0.95f) : juce::Colours::white.withAlpha (0.1f));

    for (int y = barTop; y < barTop + capRows; ++y)
        ASSERT_TRUE (colourNear (image.getPixelAt (x, y), cap, 2)) << "cap row " << y;

    // Exact equality: the gap rows must stay untouched.
    for (int y = barTop + capRows; y < trackTop; ++y)
        ASSERT_EQ (image.getPixelAt (x, y), background) << "gap row " << y;

    for (int y = trackTop; y < trackTop + trackRows; ++y)
    {
        // Lit rows count up from the bottom: with 42 lit rows, rows 219 to 260 are lit and rows
        // 177 to 218 show the plain track.
        const bool isLit = y >= trackTop + trackRows - c.litRows;
        ASSERT_TRUE (colourNear (image.getPixelAt (x, y), isLit ? lit : track, 2)) << "track row " << y << (isLit ? " (lit)" : "");
    }

    ASSERT_EQ (image.getPixelAt (x, trackTop + trackRows), background) << "below the bar";
}
} // namespace

TEST (StereoMeter, BarsLightFromTheBottomInTheBandOfTheirLevel)
{
    for (const auto& c : barCases)
    {
        SCOPED_TRACE (juce::String ("level ") + juce::String (c.level, 3));
        const auto image = drawMeters (c.level);

        for (int groupLeft : { 20, 256 })
        {
            SCOPED_TRACE (juce::String ("group at x ") + juce::String (groupLeft));

            // The outer edges of the two 4-pixel columns, groupLeft to +3 and +9 to +12.
            for (int x : { groupLeft, groupLeft + 3, groupLeft + 9, groupLeft + 12 })
                checkColumn (image, x, c);

            // The gap between the columns and the sides of the group stay untouched.
            for (int x : { groupLeft - 1, groupLeft + 4, groupLeft + 8, groupLeft + 13 })
                for (int y = barTop; y < barTop + capRows + gapRows + trackRows; ++y)
                    ASSERT_EQ (image.getPixelAt (x, y), background) << "x " << x << " y " << y;
        }
    }
}

TEST (StereoMeter, CaptionsSitAboveEachColumn)
{
    const auto image = drawMeters (0.5f);

    // True when any pixel in the area differs from the background.
    auto inked = [&image] (juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) != background)
                    return true;
        return false;
    };

    for (int groupLeft : { 20, 256 })
    {
        // The caption boxes cover rows 160 to 166, just above the cap that starts at row 168.
        EXPECT_TRUE (inked ({ groupLeft, 160, 4, 7 })) << "L over x " << groupLeft;
        EXPECT_TRUE (inked ({ groupLeft + 9, 160, 4, 7 })) << "R over x " << groupLeft + 9;
        EXPECT_FALSE (inked ({ groupLeft - 6, 150, 5, 18 })) << "nothing left of the group";
        EXPECT_FALSE (inked ({ groupLeft, 150, 13, 9 })) << "nothing above the caption row";
    }
}

// Only one group is drawn, with the left channel at full level and the right at zero. x 21 lies in
// the left column (20 to 23) and x 30 in the right column (29 to 32).
TEST (StereoMeter, LeftAndRightTakeTheirOwnLevels)
{
    const auto image = drawOn (background, [] (juce::Graphics& g, juce::Rectangle<int> bounds)
                               { drawPenpotStereoMeter (g, bounds, 1.0f, 0.0f, false); });
    const auto redLit = over (over (over (background, juce::Colours::black.withAlpha (0.84f)), colourRed.withAlpha (0.11f)),
                              colourRed.withAlpha (0.92f));
    EXPECT_TRUE (colourNear (image.getPixelAt (21, trackTop), redLit, 2));
    EXPECT_TRUE (colourNear (image.getPixelAt (21, barTop), over (background, colourRed.withAlpha (0.95f)), 2));
    // The right column's bottom track row is only darkened: level 0 adds no tint and lights no
    // rows.
    EXPECT_TRUE (colourNear (image.getPixelAt (30, trackTop + trackRows - 1), over (background, juce::Colours::black.withAlpha (0.84f)), 2));
}

//==============================================================================
namespace
{
// The fallback meter at its bar area of the layout, but wider than the layout's 24 pixels so
// the segments have a body: 80 x 161 at x 20.
const juce::Rectangle<int> wideMeter { 20, 129, 80, 161 };

// Segment i of the left bar: bars start at x 29, the left one is 28 wide; q = (161 - 52) / 14 = 7,
// so segments are 7 high every 11 rows. Probed at the middle of the segment.
juce::Point<int> segmentProbe (int i) { return { 29 + 14, 129 + i * 11 + 4 }; }
} // namespace

TEST (FallbackMeter, LightsTheLowestSegmentsForTheLevel)
{
    struct Case
    {
        float level;
        int litSegments;
    };

    for (const auto& c : { Case { 0.5f, 7 }, Case { 0.97f, 14 }, Case { 0.03f, 0 }, Case { 0.0f, 0 }, Case { 1.0f, 14 } })
    {
        SCOPED_TRACE (juce::String ("level ") + juce::String (c.level, 2));
        const auto image = drawOn (juce::Colours::black, [&c] (juce::Graphics& g, juce::Rectangle<int> bounds)
                                   { drawMeter (g, wideMeter, c.level, c.level, "IN", "0.0", bounds.getWidth()); });

        for (int i = 0; i < 14; ++i)
        {
            // Segments are numbered from the top, so with 7 lit the lowest ones, 7 to 13, are
            // bright on the black background.
            const bool lit = i >= 14 - c.litSegments;
            const auto p = segmentProbe (i);
            EXPECT_EQ (luminance (image.getPixelAt (p.x, p.y)) > 60.0f, lit) << "segment " << i;
        }
    }
}

TEST (FallbackMeter, SegmentColoursRunFromTealThroughGreenAndYellowToRed)
{
    const auto image = drawOn (juce::Colours::black, [] (juce::Graphics& g, juce::Rectangle<int> bounds)
                               { drawMeter (g, wideMeter, 1.0f, 1.0f, "IN", "0.0", bounds.getWidth()); });

    auto probe = [&image] (int i) { const auto p = segmentProbe (i); return image.getPixelAt (p.x, p.y); };

    // Segment 0 is the top of the bar, so the colours are checked from top to bottom: red, yellow,
    // green, teal.
    EXPECT_TRUE (colourNear (probe (0), juce::Colours::black.overlaidWith (colourRed.withAlpha (0.92f)), 3));
    EXPECT_TRUE (colourNear (probe (9), juce::Colours::black.overlaidWith (colourGreen.withAlpha (0.92f)), 3));
    EXPECT_TRUE (colourNear (probe (4), juce::Colours::black.overlaidWith (colourYellow.withAlpha (0.92f)), 3));
    EXPECT_TRUE (colourNear (probe (12), juce::Colours::black.overlaidWith (teal.withAlpha (0.92f)), 3));
}

TEST (FallbackMeter, ScaleGoesOnTheOuterSide)
{
    // Draws an empty meter at the given rectangle and returns the span of columns outside the bars
    // where rows y + 80 to y + 119 show bright ink.
    auto inkedColumns = [] (juce::Rectangle<int> meter)
    {
        const auto image = drawOn (juce::Colours::black, [&meter] (juce::Graphics& g, juce::Rectangle<int> bounds)
                                   { drawMeter (g, meter, 0.0f, 0.0f, "IN", "0.0", bounds.getWidth()); });
        juce::Range<int> inked;
        bool any = false;

        // Rows of the "-24" caption, beside the bars.
        for (int y = meter.getY() + 80; y < meter.getY() + 120; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! meter.getHorizontalRange().contains (x) && luminance (image.getPixelAt (x, y)) > 40.0f)
                {
                    // The first hit sets a one-pixel range; folding into the default range, which
                    // starts at 0, would stretch the span to column 0.
                    inked = any ? inked.getUnionWith (x) : juce::Range<int> (x, x + 1);
                    any = true;
                }

        return inked;
    };

    // An input meter at x 40: its scale must end before the bars and begin no more than 33 pixels
    // to their left.
    const auto left = inkedColumns ({ 40, 129, 24, 161 });
    EXPECT_LT (left.getEnd(), 40) << "an input meter prints its scale on its left";
    EXPECT_GE (left.getStart(), 40 - 33);

    // An output meter at x 230 and 24 wide: its scale must start at or after 254 and end by 290.
    const auto right = inkedColumns ({ 230, 129, 24, 161 });
    EXPECT_GE (right.getStart(), 230 + 24) << "an output meter prints its scale on its right";
    EXPECT_LE (right.getEnd(), 230 + 24 + 6 + 30);
}
} // namespace quellion::test
