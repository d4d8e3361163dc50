// Registration of the full-panel layers: they cover the 500 x 1070 design canvas at twice its
// resolution, and what is painted on them sits where the editor puts its controls, its vector
// drawing and its text.

#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace
{
using Rect = juce::Rectangle<float>;

// Design units map to image pixels at this factor, so the 500 x 1070 canvas becomes the 1000 x
// 2140 images the coverage test expects.
constexpr float pixelsPerUnit = 2.0f;

// The editor places the dial centre, design point (249.75, 353.75), at +0.5 unit; the ring
// layer is drawn one unit lower than the others, so on its own image the centre is one unit up.
const juce::Point<float> dialCentrePx { 250.25f * pixelsPerUnit, 354.25f * pixelsPerUnit };
// In pixels this centre is (500.5, 706.5) and dialCentrePx is (500.5, 708.5). The symmetry test
// therefore splits columns at pixel 500 and rows at pixel 706, with the centre pixel itself
// excluded.
const juce::Point<float> ringCentrePx { 250.25f * pixelsPerUnit, 353.25f * pixelsPerUnit };

// Decodes each named resource once, converts it to ARGB so alpha reads are uniform, and keeps it
// in a function-static map. References stay usable across calls because std::map never moves its
// nodes on insertion. An unknown identifier leaves a default, invalid image in the map and returns
// that.
const juce::Image& layer (const char* identifier)
{
    static std::map<std::string, juce::Image> cache;
    auto& image = cache[identifier];
    // Only an invalid entry is filled, so a resource that failed to load is looked up again on the
    // next call instead of being remembered as missing.
    if (! image.isValid())
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (identifier, size);
        if (data != nullptr)
            image = quellion::test::decode (data, size).convertedToFormat (juce::Image::ARGB);
    }
    return image;
}

juce::Rectangle<int> toPixels (Rect design)
{
    return (design * pixelsPerUnit).getSmallestIntegerContainer();
}

// Rec. 709 luma weights on 0 to 255 channels, so the result also lies in 0 to 255. Alpha is
// ignored, so callers check opacity separately where it matters.
float luminance (juce::Colour c) { return 0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue(); }

// Accepts a near-opaque pixel whose green and blue are high and whose red trails green by more
// than 60. A pixel of (40, 220, 200, 255) passes, while white fails the red test.
bool isLitCyan (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getGreen() > 170 && c.getBlue() > 150 && c.getRed() + 60 < c.getGreen();
}

// Sample points on a circle around a centre, in pixels.
template <typename Fn>
void forEachOnCircle (juce::Point<float> centre, float radius, int count, Fn&& fn)
{
    // Angle 0 lands straight above the centre (x = centre, y = centre - radius), and angles grow
    // clockwise because image y grows downward. Each point is floored to the pixel that contains
    // it.
    for (int i = 0; i < count; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / (float) count;
        // At the radii used here, 2880 samples are closer together than one pixel; for example, 2π
        // · 336 ≈ 2111 px at radius 168. Consecutive samples therefore touch neighbouring pixels
        // with no gap between them.
        const int x = (int) std::floor (centre.x + radius * std::sin (a));
        const int y = (int) std::floor (centre.y - radius * std::cos (a));
        fn (x, y, a);
    }
}

// Each id here must decode to a full-canvas image; the button ids are the same ones buttonPairs
// pairs up.
const char* const fullPanelLayers[] = {
    "ql_faceplate2_075_png", "ql_ring_dial2_075_png", "ql_dial_interior_075_png", "ql_button_container_075_png",
    "ql_button_backplate_nonac_075_png", "ql_button_backplate_ac_075_png",
    "ql_button_soft_nonac_075_png", "ql_button_soft_ac_075_png", "ql_button_balanced_nonac_075_png",
    "ql_button_balanced_ac_075_png", "ql_button_strong_nonac_075_png", "ql_button_strong_ac_075_png",
    "ql_button_guide_nonac_075_png", "ql_button_guide_ac_075_png", "ql_button_follow_nonac_075_png",
    "ql_button_follow_ac_075_png", "ql_button_autogain_nonac_075_png", "ql_button_autogain_ac_075_png",
    "ql_button_eco_nonac_075_png", "ql_button_eco_ac_075_png",
};

// 1000 x 2140 is the 500 x 1070 design canvas times pixelsPerUnit. The ASSERT stops the whole test
// at the first layer that fails to load.
TEST (ArtworkLayers, EveryFullPanelLayerCoversTheCanvasAtTwiceItsResolution)
{
    for (const char* id : fullPanelLayers)
    {
        const auto& image = layer (id);
        ASSERT_TRUE (image.isValid()) << id;
        EXPECT_EQ (image.getWidth(), 1000) << id;
        EXPECT_EQ (image.getHeight(), 2140) << id;
    }
}

// The faceplate is the first layer stack() draws, so any pixel below full alpha would let the
// cleared panel show through.
TEST (ArtworkLayers, FaceplateIsOpaqueEverywhere)
{
    const auto& face = layer ("ql_faceplate2_075_png");
    const juce::Image::BitmapData data (face, juce::Image::BitmapData::readOnly);
    int translucent = 0;
    for (int y = 0; y < face.getHeight(); ++y)
        for (int x = 0; x < face.getWidth(); ++x)
            translucent += data.getPixelColour (x, y).getAlpha() != 255 ? 1 : 0;
    EXPECT_EQ (translucent, 0);
}

// ---- Focus dial ---------------------------------------------------------------------------

TEST (DialRegistration, RingLayerLeavesTheGuideRingBandClear)
{
    // The guide ring is drawn at radius 168 with a glow 8 wide: 164 to 172.
    const auto& ring = layer ("ql_ring_dial2_075_png");
    // Radii 164 to 172 span the guide band; 150 and 160 check the inside of the ring too. Every
    // sample must be fully transparent.
    for (float radius : { 150.0f, 160.0f, 164.0f, 168.0f, 172.0f })
    {
        int covered = 0;
        forEachOnCircle (ringCentrePx, radius * pixelsPerUnit, 2880, [&] (int x, int y, float)
        {
            covered += ring.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
        });
        EXPECT_EQ (covered, 0) << "radius " << radius;
    }
    // ...and is transparent around the dial's middle and far outside the ring.
    EXPECT_EQ (ring.getPixelAt ((int) ringCentrePx.x, (int) ringCentrePx.y).getAlpha(), 0);
    // These are raw pixel coordinates on the vertical through the centre, far above and far below
    // the ring.
    EXPECT_EQ (ring.getPixelAt (500, 100).getAlpha(), 0);
    EXPECT_EQ (ring.getPixelAt (500, 1800).getAlpha(), 0);
}

// Radius 179 units (358 px) lies just beyond the band's outer edge at 172. Every one of the 2880
// samples must be fully opaque.
TEST (DialRegistration, RingIsSolidAllRoundOutsideTheGuideBand)
{
    const auto& ring = layer ("ql_ring_dial2_075_png");
    int solid = 0, samples = 0;
    forEachOnCircle (ringCentrePx, 179.0f * pixelsPerUnit, 2880, [&] (int x, int y, float)
    {
        ++samples;
        solid += ring.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;
    });
    EXPECT_EQ (solid, samples);
}

TEST (DialRegistration, RingIsCentredOnTheDialCentre)
{
    // The ring's opaque band, measured across its centre along both axes, is symmetric about
    // the pivot the editor turns it on.
    const auto& ring = layer ("ql_ring_dial2_075_png");
    // Scans one pixel row (horizontal) or one pixel column through the ring centre over [from,
    // to). It returns the first and last index whose alpha exceeds 128, or -1 for both if none
    // does.
    auto span = [&] (bool horizontal, int from, int to)
    {
        int first = -1, last = -1;
        for (int i = from; i < to; ++i)
        {
            const auto c = horizontal ? ring.getPixelAt (i, (int) ringCentrePx.y) : ring.getPixelAt ((int) ringCentrePx.x, i);
            if (c.getAlpha() > 128)
            {
                if (first < 0) first = i;
                last = i;
            }
        }
        return std::pair<int, int> (first, last);
    };
    // Each scan covers one half, on either side of centre pixel 500 or 706, so each half reports
    // its own edges of the band.
    const auto left = span (true, 0, 500), right = span (true, 501, 1000);
    const auto top = span (false, 0, 706), bottom = span (false, 707, 2140);
    // A -1 from an empty half would distort the midpoints below, so the test stops instead.
    ASSERT_GE (left.first, 0);
    ASSERT_GE (right.first, 0);
    ASSERT_GE (top.first, 0);
    ASSERT_GE (bottom.first, 0);
    // Pixel i covers i..i+1: the band [a, b] is mirrored by [c, d] about x when a + d + 1 = 2x.
    EXPECT_NEAR ((float) (left.first + right.second + 1) * 0.5f, ringCentrePx.x, 0.5f);
    // Outer edges pair with outer edges and inner with inner. For example, a left band starting at
    // column 142 must end on the right at 858, since (142 + 858 + 1) / 2 = 500.5.
    EXPECT_NEAR ((float) (left.second + right.first + 1) * 0.5f, ringCentrePx.x, 0.5f);
    EXPECT_NEAR ((float) (top.first + bottom.second + 1) * 0.5f, ringCentrePx.y, 0.5f);
    EXPECT_NEAR ((float) (top.second + bottom.first + 1) * 0.5f, ringCentrePx.y, 0.5f);
}

// Visits every pixel of the ring layer. Every cyan-lit pixel must lie in the top sector, and the
// green-weighted mean x of all lit pixels must fall within a quarter pixel of the centre's
// vertical.
TEST (DialRegistration, RingPointerSitsAtTwelveOnTheVerticalThroughTheCentre)
{
    const auto& ring = layer ("ql_ring_dial2_075_png");
    double weight = 0, sumX = 0;
    int lit = 0, litBelowTop = 0;
    for (int y = 0; y < ring.getHeight(); ++y)
        for (int x = 0; x < ring.getWidth(); ++x)
        {
            const auto c = ring.getPixelAt (x, y);
            if (! isLitCyan (c))
                continue;
            ++lit;
            // Only at 12 o'clock, outside the guide band.
            const float dx = (float) x + 0.5f - ringCentrePx.x, dy = (float) y + 0.5f - ringCentrePx.y;
            // Pixel centres are used. A lit pixel counts as misplaced unless it is at least 344 px
            // (172 units) above the centre and within 16 px (8 units) of its vertical.
            if (dy > -172.0f * pixelsPerUnit || std::abs (dx) > 8.0f * pixelsPerUnit)
                ++litBelowTop;
            weight += c.getGreen();
            sumX += c.getGreen() * ((double) x + 0.5);
        }
    // Requiring more than 20 lit pixels keeps the centroid from resting on a few strays. It also
    // makes weight non-zero, since every lit pixel has green above 170.
    ASSERT_GT (lit, 20) << "no lit pointer on the ring";
    EXPECT_EQ (litBelowTop, 0);
    EXPECT_NEAR (sumX / weight, ringCentrePx.x, 0.25);
}

// The interior is drawn unshifted in stack(), so it is measured about dialCentrePx rather than
// ringCentrePx. It must be fully transparent from the band outward and fully opaque inside radius
// 158.
TEST (DialRegistration, InteriorStaysInsideTheGuideBandAndIsSolidWithin)
{
    const auto& interior = layer ("ql_dial_interior_075_png");
    for (float radius : { 164.0f, 168.0f, 172.0f, 200.0f })
    {
        int covered = 0;
        forEachOnCircle (dialCentrePx, radius * pixelsPerUnit, 2880, [&] (int x, int y, float)
        {
            covered += interior.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
        });
        EXPECT_EQ (covered, 0) << "radius " << radius;
    }
    for (float radius : { 20.0f, 100.0f, 130.0f, 158.0f })
    {
        int solid = 0;
        forEachOnCircle (dialCentrePx, radius * pixelsPerUnit, 720, [&] (int x, int y, float)
        {
            solid += interior.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;
        });
        // 720 equals the sample count, so every sample must be opaque.
        EXPECT_EQ (solid, 720) << "radius " << radius;
    }
}

TEST (DialRegistration, InteriorIsCalmWhereTheFocusValueIsPrinted)
{
    // The value is drawn in (170, 310, 160, 80): no marks there, just an even dark face.
    const auto& interior = layer ("ql_dial_interior_075_png");
    // Becomes pixel rectangle (340, 620, 320, 160), which reaches from 88.5 px above to 71.5 px
    // below the dial centre at y 708.5.
    const auto area = toPixels ({ 170, 310, 160, 80 });
    // Starting lo at 255 and hi at 0 lets the first pixel set both. worstStep only compares each
    // pixel with its left neighbour, so it measures horizontal steps.
    float lo = 255, hi = 0, worstStep = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = interior.getPixelAt (x, y);
            // Luminance ignores alpha, so opacity is asserted first; the test stops at the first
            // translucent pixel.
            ASSERT_EQ (c.getAlpha(), 255) << x << ", " << y;
            const float l = luminance (c);
            lo = juce::jmin (lo, l);
            hi = juce::jmax (hi, l);
            // The first column is skipped because its left neighbour lies outside the area.
            if (x > area.getX())
                worstStep = juce::jmax (worstStep, std::abs (l - luminance (interior.getPixelAt (x - 1, y))));
        }
    EXPECT_LT (hi, 45.0f) << "too bright behind white text";
    EXPECT_LT (hi - lo, 16.0f);
    EXPECT_LT (worstStep, 8.0f);
}

TEST (DialRegistration, ScaleMarksMatchThePointerTravel)
{
    // The pointer turns from -134 to +134 degrees; the long ticks mark both ends and the top,
    // mirrored about the vertical through the centre.
    const auto& interior = layer ("ql_dial_interior_075_png");
    // Samples a patch along the given angle, using the same convention as forEachOnCircle (0 at
    // the top, clockwise): radius 142.5 to 156.5 units in half steps, and ±4 units across in
    // quarter steps. It returns the luminance-weighted mean x of the pixels brighter than 120.
    // Pixels hit by several samples weigh more.
    auto tickCentroidX = [&] (float degrees)
    {
        const float a = juce::degreesToRadians (degrees);
        double sum = 0, weight = 0;
        for (float r = 142.5f; r <= 156.5f; r += 0.5f)
            for (float across = -4.0f; across <= 4.0f; across += 0.25f)
            {
                // The across term offsets sideways, perpendicular to the radius. At 0 degrees it
                // moves only in x, by 2 px per unit.
                const float px = dialCentrePx.x + (r * std::sin (a) + across * std::cos (a)) * pixelsPerUnit;
                const float py = dialCentrePx.y + (-r * std::cos (a) + across * std::sin (a)) * pixelsPerUnit;
                const float l = luminance (interior.getPixelAt ((int) std::floor (px), (int) std::floor (py)));
                if (l > 120.0f)
                {
                    sum += l * (std::floor (px) + 0.5);
                    weight += l;
                }
            }
        // -1 marks "no bright pixel found"; the ASSERTs below reject it, because every real x here
        // is positive.
        return weight > 0 ? sum / weight : -1.0;
    };
    const double top = tickCentroidX (0.0f), start = tickCentroidX (-134.0f), end = tickCentroidX (134.0f);
    ASSERT_GT (top, 0.0);
    ASSERT_GT (start, 0.0);
    ASSERT_GT (end, 0.0);
    EXPECT_NEAR (top, dialCentrePx.x, 0.5);
    // Ticks mirrored at ±134 degrees have their mean x on the centre vertical.
    EXPECT_NEAR ((start + end) * 0.5, dialCentrePx.x, 0.5);
    // The -134 degree tick must sit more than 50 units left of the centre, which pins the
    // direction of travel as well as the symmetry.
    EXPECT_LT (start, dialCentrePx.x - 100.0);
}

// ---- Buttons ------------------------------------------------------------------------------

struct ButtonPair
{
    // Resource id of the unlit look.
    const char* off;
    // Resource id of the lit look.
    const char* on;
    Rect slice; // design units
};

// Each row runs from x 54 to 446 units and is 50 units tall.
const Rect modeRow { 54, 668, 392, 50 }, guideRow { 54, 789, 392, 50 }, utilityRow { 54, 914, 392, 50 };

// Splits a row into count equal slices with a 0-based index. For example, part (modeRow, 2, 3)
// starts at 315.333 and ends at 446.
Rect part (Rect row, int index, int count)
{
    const float w = row.getWidth() / (float) count;
    return { row.getX() + w * (float) index, row.getY(), w, row.getHeight() };
}

// The backplate's slice is a fixed square, not a share of a row.
const ButtonPair buttonPairs[] = {
    { "ql_button_backplate_nonac_075_png", "ql_button_backplate_ac_075_png", { 16, 11, 46, 46 } },
    { "ql_button_soft_nonac_075_png", "ql_button_soft_ac_075_png", part (modeRow, 0, 3) },
    { "ql_button_balanced_nonac_075_png", "ql_button_balanced_ac_075_png", part (modeRow, 1, 3) },
    { "ql_button_strong_nonac_075_png", "ql_button_strong_ac_075_png", part (modeRow, 2, 3) },
    { "ql_button_guide_nonac_075_png", "ql_button_guide_ac_075_png", part (guideRow, 0, 2) },
    { "ql_button_follow_nonac_075_png", "ql_button_follow_ac_075_png", part (guideRow, 1, 2) },
    { "ql_button_autogain_nonac_075_png", "ql_button_autogain_ac_075_png", part (utilityRow, 0, 2) },
    { "ql_button_eco_nonac_075_png", "ql_button_eco_ac_075_png", part (utilityRow, 1, 2) },
};

class EachButton : public ::testing::TestWithParam<ButtonPair> {};

// Drops the first ten characters, "ql_button_", from the lit id, so tests get names such as
// soft_ac_075_png.
std::string buttonName (const ::testing::TestParamInfo<ButtonPair>& info) { return std::string (info.param.on).substr (10); }

// Every pixel with any alpha, in either look, must lie inside the slice, and more than a third of
// the slice's pixel area must be drawn.
TEST_P (EachButton, BothLooksStayInsideTheButtonsSlice)
{
    const auto& b = GetParam();
    // Slices of a 392-unit row split in three fall between pixels; a pixel straddling the edge
    // counts as inside.
    const auto slice = toPixels (b.slice);
    for (const char* id : { b.off, b.on })
    {
        const auto& image = layer (id);
        int outside = 0, inside = 0;
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (data.getPixelColour (x, y).getAlpha() != 0)
                    (slice.contains (x, y) ? inside : outside)++;
        EXPECT_EQ (outside, 0) << id;
        // For the soft button the slice is 262 x 100 px, so more than 8733 pixels must be drawn;
        // integer division rounds the threshold down.
        EXPECT_GT (inside, slice.getWidth() * slice.getHeight() / 3) << id;
    }
}

// Compares the two looks pixel by pixel using the unlit image's size. The coverage test already
// requires both looks to be 1000 x 2140.
TEST_P (EachButton, LitLookDiffersOnlyInsideItsSliceAndGlowsCyan)
{
    const auto& b = GetParam();
    const auto slice = toPixels (b.slice);
    const auto& off = layer (b.off);
    const auto& on = layer (b.on);
    const juce::Image::BitmapData offData (off, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData onData (on, juce::Image::BitmapData::readOnly);
    int differentOutside = 0, differentInside = 0, cyanOn = 0, cyanOff = 0;
    for (int y = 0; y < off.getHeight(); ++y)
        for (int x = 0; x < off.getWidth(); ++x)
        {
            const auto a = offData.getPixelColour (x, y), c = onData.getPixelColour (x, y);
            if (a.getARGB() != c.getARGB())
                (slice.contains (x, y) ? differentInside : differentOutside)++;
            cyanOn += isLitCyan (c) ? 1 : 0;
            cyanOff += isLitCyan (a) ? 1 : 0;
        }
    EXPECT_EQ (differentOutside, 0);
    EXPECT_GT (differentInside, 0);
    EXPECT_GT (cyanOn, 40) << "the lit look shows no cyan light";
    EXPECT_EQ (cyanOff, 0) << "the unlit look already glows";
}

// ValuesIn creates one instance of each EachButton test per entry of buttonPairs.
INSTANTIATE_TEST_SUITE_P (AllButtons, EachButton, ::testing::ValuesIn (buttonPairs), buttonName);

// Three points inside each row's pixel rectangle, the centre and 6 px in from two corners, must be
// opaque. Points 4 px above and below the row must be clear, and so must the dial centre.
TEST (ButtonRegistration, ContainerHoldsTheThreeRowWellsAndNothingElse)
{
    const auto& container = layer ("ql_button_container_075_png");
    for (const auto& row : { modeRow, guideRow, utilityRow })
    {
        const auto r = toPixels (row);
        EXPECT_EQ (container.getPixelAt (r.getCentreX(), r.getCentreY()).getAlpha(), 255);
        EXPECT_EQ (container.getPixelAt (r.getX() + 6, r.getY() + 6).getAlpha(), 255);
        EXPECT_EQ (container.getPixelAt (r.getRight() - 6, r.getBottom() - 6).getAlpha(), 255);
        // Just beyond the row, the faceplate shows.
        EXPECT_EQ (container.getPixelAt (r.getCentreX(), r.getY() - 4).getAlpha(), 0);
        EXPECT_EQ (container.getPixelAt (r.getCentreX(), r.getBottom() + 4).getAlpha(), 0);
    }
    EXPECT_EQ (container.getPixelAt ((int) dialCentrePx.x, (int) dialCentrePx.y).getAlpha(), 0);
}

// ---- The stacked panel --------------------------------------------------------------------

// The main panel's image layers stacked in the editor's order, the ring at rest (focus 50),
// with the chosen mode lit.
juce::Image stack (const char* litMode)
{
    // Starts from a cleared, fully transparent image; each layer drawn afterwards composites over
    // the earlier ones, so the order below is the stacking order.
    juce::Image panel (juce::Image::ARGB, 1000, 2140, true, juce::SoftwareImageType());
    juce::Graphics g (panel);
    auto draw = [&] (const char* id, Rect area)
    {
        // Resetting opacity before every draw keeps one layer's setting from carrying into the
        // next.
        g.setOpacity (1.0f);
        g.drawImage (layer (id), area);
    };
    const Rect full { 0, 0, 1000, 2140 };
    draw ("ql_faceplate2_075_png", full);
    // Shifting the ring 2 px (one unit) down moves its own centre, 706.5, onto dialCentrePx at
    // 708.5.
    draw ("ql_ring_dial2_075_png", full.translated (0, pixelsPerUnit));
    draw ("ql_dial_interior_075_png", full);
    draw ("ql_button_backplate_nonac_075_png", full);
    draw ("ql_button_container_075_png", full);
    for (const char* mode : { "soft", "balanced", "strong" })
        draw (("ql_button_" + juce::String (mode) + (juce::String (mode) == litMode ? "_ac" : "_nonac") + "_075_png").toRawUTF8(), full);
    for (const char* button : { "guide", "follow", "autogain", "eco" })
        draw (("ql_button_" + juce::String (button) + "_nonac_075_png").toRawUTF8(), full);
    return panel;
}

// Between a soft-lit and a strong-lit panel, every differing pixel must lie in one of those two
// slices, and each slice must show some difference.
TEST (StackedPanel, SwitchingTheLitModeChangesOnlyTheTwoSlicesConcerned)
{
    const auto soft = stack ("soft"), strong = stack ("strong");
    const auto softSlice = toPixels (part (modeRow, 0, 3)), strongSlice = toPixels (part (modeRow, 2, 3));
    int outside = 0, inSoft = 0, inStrong = 0;
    for (int y = 0; y < 2140; ++y)
        for (int x = 0; x < 1000; ++x)
            if (soft.getPixelAt (x, y) != strong.getPixelAt (x, y))
            {
                if (softSlice.contains (x, y)) ++inSoft;
                else if (strongSlice.contains (x, y)) ++inStrong;
                else ++outside;
            }
    EXPECT_EQ (outside, 0);
    EXPECT_GT (inSoft, 0);
    EXPECT_GT (inStrong, 0);
}

TEST (StackedPanel, PointerLightsTheTopOfTheDialAtRest)
{
    const auto panel = stack ("balanced");
    // The ring drawn one unit low puts its pointer on the dial centre's vertical, outside the
    // guide band: between radius 174 and 185 above the centre.
    int cyan = 0;
    // Rows 338 to 359 and columns 496 to 505 make a 22 x 10 box on the dial's vertical. More than
    // 20 of its 220 pixels must be lit cyan.
    for (int y = (int) (dialCentrePx.y - 185 * pixelsPerUnit); y < (int) (dialCentrePx.y - 174 * pixelsPerUnit); ++y)
        for (int x = 496; x <= 505; ++x)
            cyan += isLitCyan (panel.getPixelAt (x, y)) ? 1 : 0;
    EXPECT_GT (cyan, 20);
}

TEST (StackedPanel, PlacesTheEditorDrawsOnStayDarkAndPlain)
{
    const auto panel = stack ("balanced");
    // area is in design units; the stacked panel's brightest pixel there must stay below
    // maxLuminance, and its brightest minus darkest below maxRange.
    struct Place { const char* what; Rect area; float maxLuminance; float maxRange; };
    const Place places[] = {
        // Cyan readouts on dark windows.
        { "input readout", { 12, 222, 66, 20 }, 30.0f, 20.0f },
        { "output readout", { 416, 222, 66, 20 }, 30.0f, 20.0f },
        // The meter bars and their L / R captions sit in dark wells.
        { "input bars", { 34, 278, 22, 176 }, 30.0f, 25.0f },
        { "output bars", { 444, 278, 22, 176 }, 30.0f, 25.0f },
        // The "G" button's circle is drawn in vectors over plain metal.
        { "G button", { 20, 1010, 44, 44 }, 90.0f, 30.0f },
    };
    for (const auto& place : places)
    {
        // For the input readout this is pixel rectangle (24, 444, 132, 40).
        const auto area = toPixels (place.area);
        float lo = 255, hi = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const float l = luminance (panel.getPixelAt (x, y));
                lo = juce::jmin (lo, l);
                hi = juce::jmax (hi, l);
            }
        EXPECT_LT (hi, place.maxLuminance) << place.what;
        EXPECT_LT (hi - lo, place.maxRange) << place.what;
    }
}

TEST (StackedPanel, GuidePointsSitOnTheControlsTheyExplain)
{
    struct Anchor { const char* what; juce::Point<float> at; const char* layerId; };
    const Anchor anchors[] = {
        { "Backplate", { 39, 34 }, "ql_button_backplate_nonac_075_png" },
        { "Ring Dial", { 250, 354 }, "ql_dial_interior_075_png" },
        { "Modes", { 250, 693 }, "ql_button_balanced_nonac_075_png" },
        { "Focus Guide", { 146, 814 }, "ql_button_guide_nonac_075_png" },
        { "Focus Follow", { 354, 814 }, "ql_button_follow_nonac_075_png" },
        { "Auto Gain", { 150, 940 }, "ql_button_autogain_nonac_075_png" },
        { "Eco Mode", { 350, 940 }, "ql_button_eco_nonac_075_png" },
    };
    for (const auto& a : anchors)
    {
        // Adding 0.5 before scaling lands on the centre of the design unit. For example, Backplate
        // (39, 34) becomes pixel (79, 69), which lies inside its slice of 32 to 124 by 22 to 114
        // px.
        const auto p = (a.at + juce::Point<float> (0.5f, 0.5f)) * pixelsPerUnit;
        EXPECT_EQ (layer (a.layerId).getPixelAt ((int) p.x, (int) p.y).getAlpha(), 255) << a.what;
    }
    // The meters' point lands on the input meter's well, beside its bars.
    const auto& face = layer ("ql_faceplate2_075_png");
    // Becomes pixel (117, 637), read from the faceplate alone.
    const auto meterPoint = juce::Point<float> (58.5f, 318.5f) * pixelsPerUnit;
    EXPECT_LT (luminance (face.getPixelAt ((int) meterPoint.x, (int) meterPoint.y)), 30.0f);
}

// Both opposite corners must be clear, and more than a twentieth of a 3-pixel sampling grid must
// be over half opaque.
TEST (SmallImages, LogosAndKnobAreDrawnOnTransparency)
{
    for (const char* id : { "quellion_logo_png", "kestrune_logo_png", "orbel_logo_png", "quellion_knob_png" })
    {
        const auto& image = layer (id);
        ASSERT_TRUE (image.isValid()) << id;
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << id;
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1).getAlpha(), 0) << id;
        int drawn = 0;
        for (int y = 0; y < image.getHeight(); y += 3)
            for (int x = 0; x < image.getWidth(); x += 3)
                drawn += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        // For example, a 300 x 150 image needs more than 100 × 50 / 20 = 250 drawn samples.
        EXPECT_GT (drawn, (image.getWidth() / 3) * (image.getHeight() / 3) / 20) << id;
    }
    // The background is a full, opaque plate.
    const auto& background = layer ("quellion_background_png");
    // A single pixel is checked, so this only requires that pixel (440, 940) exists and is opaque.
    EXPECT_EQ (background.getPixelAt (440, 940).getAlpha(), 255);
}
} // namespace
