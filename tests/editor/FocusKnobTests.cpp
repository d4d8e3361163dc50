// The fallback focus dial, rendered through its look-and-feel into an image and read back by pixel.

#include "EditorTestSupport.h"

#include <BinaryData.h>

#include <cmath>

using namespace quellion::test;

namespace
{
constexpr float startAngle = juce::MathConstants<float>::pi * 1.18f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.82f;

/** The dial drawn at a slider position and value into an image of the given size. */
juce::Image renderDial (FocusKnobLookAndFeel& lookAndFeel, double value, float position, int width = 200, int height = 200)
{
    juce::Slider slider;
    slider.setRange (0.0, 100.0);
    slider.setValue (value, juce::dontSendNotification);

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    lookAndFeel.drawRotarySlider (g, 0, 0, width, height, position, startAngle, endAngle, slider);
    return image;
}

bool isCyan (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getGreen() > 200 && c.getBlue() > 170 && c.getRed() < 150;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

struct CyanPixels
{
    int count = 0;
    juce::Point<float> centroid;
    float minRadius = 1.0e9f, maxRadius = 0.0f;
};

CyanPixels findCyan (const juce::Image& image, juce::Point<float> centre)
{
    CyanPixels result;
    juce::Point<float> sum;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isCyan (image.getPixelAt (x, y)))
            {
                const juce::Point<float> p ((float) x + 0.5f, (float) y + 0.5f);
                sum += p;
                ++result.count;
                result.minRadius = std::min (result.minRadius, p.getDistanceFrom (centre));
                result.maxRadius = std::max (result.maxRadius, p.getDistanceFrom (centre));
            }
    if (result.count > 0)
        result.centroid = sum / (float) result.count;
    return result;
}

/** Angle of a point around a centre, clockwise from 12 o'clock, in 0..2pi. */
float dialAngle (juce::Point<float> centre, juce::Point<float> p)
{
    const float a = std::atan2 (p.x - centre.x, centre.y - p.y);
    return a < 0.0f ? a + juce::MathConstants<float>::twoPi : a;
}

float angleDifference (float a, float b)
{
    float d = std::fmod (std::abs (a - b), juce::MathConstants<float>::twoPi);
    return std::min (d, juce::MathConstants<float>::twoPi - d);
}

juce::Image knobPicture()
{
    return juce::ImageCache::getFromMemory (BinaryData::quellion_knob_png, BinaryData::quellion_knob_pngSize);
}
} // namespace

TEST (FocusKnob, ValueTextRoundsHalvesAwayFromZero)
{
    FocusKnobLookAndFeel lookAndFeel ({});

    // Only the value text depends on the slider's value: a value draws exactly what the
    // integer it rounds to draws, and differs from its neighbour.
    struct Case
    {
        double value, sameAs, differsFrom;
    };
    const Case cases[] = { { 25.0, 25.4, 24.0 }, { 99.5, 100.0, 99.0 }, { 0.4, 0.0, 1.0 }, { 12.5, 13.0, 12.0 }, { 12.49, 12.0, 13.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const auto image = renderDial (lookAndFeel, c.value, 0.5f);
        EXPECT_TRUE (sameImage (image, renderDial (lookAndFeel, c.sameAs, 0.5f)));
        EXPECT_FALSE (sameImage (image, renderDial (lookAndFeel, c.differsFrom, 0.5f)));
    }

    // "100" is wider than "25": the text grows about the centre of its band.
    const auto textExtent = [] (const juce::Image& image)
    {
        int minX = image.getWidth(), maxX = 0;
        for (int y = 80; y < 122; ++y) // inside the value band, below the "0.5" label
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200)
                {
                    minX = std::min (minX, x);
                    maxX = std::max (maxX, x);
                }
            }
        return juce::Range<int> (minX, maxX);
    };
    const auto twentyFive = textExtent (renderDial (lookAndFeel, 25.0, 0.5f));
    const auto hundred = textExtent (renderDial (lookAndFeel, 99.5, 0.5f));
    EXPECT_GT (hundred.getLength(), twentyFive.getLength());
    EXPECT_NEAR ((hundred.getStart() + hundred.getEnd()) / 2.0, 100.0, 3.0);
    EXPECT_NEAR ((twentyFive.getStart() + twentyFive.getEnd()) / 2.0, 100.0, 3.0);
}

TEST (FocusKnob, PointerFollowsThePositionAcrossTheSweep)
{
    // 200 x 200: the dial square is 194 wide from (3, 3), centred at (100, 100), R = 0.41 x 194.
    const juce::Point<float> centre (100.0f, 100.0f);
    const float radius = 0.41f * 194.0f;

    for (const bool withPicture : { false, true })
    {
        FocusKnobLookAndFeel lookAndFeel (withPicture ? knobPicture() : juce::Image());

        for (const float position : { 0.0f, 0.5f, 1.0f, 0.25f })
        {
            SCOPED_TRACE (juce::String (withPicture ? "knob picture, " : "gradient face, ") + juce::String (position));
            const auto cyan = findCyan (renderDial (lookAndFeel, 50.0, position), centre);
            const float expected = startAngle + position * (endAngle - startAngle);

            ASSERT_GT (cyan.count, 20);
            EXPECT_LT (angleDifference (dialAngle (centre, cyan.centroid), std::fmod (expected, juce::MathConstants<float>::twoPi)), 0.05f);
            EXPECT_NEAR (cyan.centroid.getDistanceFrom (centre), 0.67f * radius, 2.0f);
            EXPECT_GT (cyan.minRadius, 0.55f * radius - 2.5f);
            EXPECT_LT (cyan.maxRadius, 0.79f * radius + 2.5f);
        }
    }

    // Lower left at 0, straight up at 0.5, lower right at 1.
    FocusKnobLookAndFeel lookAndFeel ({});
    const auto atZero = findCyan (renderDial (lookAndFeel, 0.0, 0.0f), centre).centroid;
    const auto atHalf = findCyan (renderDial (lookAndFeel, 50.0, 0.5f), centre).centroid;
    const auto atOne = findCyan (renderDial (lookAndFeel, 100.0, 1.0f), centre).centroid;
    EXPECT_LT (atZero.x, centre.x - 20.0f);
    EXPECT_GT (atZero.y, centre.y + 20.0f);
    EXPECT_NEAR (atHalf.x, centre.x, 1.0f);
    EXPECT_LT (atHalf.y, centre.y - 40.0f);
    EXPECT_GT (atOne.x, centre.x + 20.0f);
    EXPECT_GT (atOne.y, centre.y + 20.0f);
}

TEST (FocusKnob, MajorTicksSitAtTheEndsAndTheTop)
{
    // The pointer stands between two ticks at a quarter of the sweep.
    FocusKnobLookAndFeel lookAndFeel ({});
    const auto image = renderDial (lookAndFeel, 50.0, 0.25f);
    const juce::Point<float> centre (100.0f, 100.0f);
    const float radius = 0.41f * 194.0f;

    const auto brightAt = [&] (float angle, float r)
    {
        const auto p = centre.getPointOnCircumference (r, angle);
        const auto c = image.getPixelAt (juce::roundToInt (p.x - 0.5f), juce::roundToInt (p.y - 0.5f));
        return c.getRed() > 70 && c.getGreen() > 70 && c.getBlue() > 70; // the face is darker than 30
    };

    for (int i = 0; i <= 14; ++i)
    {
        SCOPED_TRACE (i);
        const float angle = startAngle + (float) i / 14.0f * (endAngle - startAngle);
        // Every tick reaches from 0.79 R to 0.92 R; the major ones start further in.
        EXPECT_TRUE (brightAt (angle, 0.86f * radius));
        EXPECT_EQ (brightAt (angle, 0.72f * radius), i % 7 == 0);
    }
}

TEST (FocusKnob, GradientFaceWithoutAKnobPicture)
{
    FocusKnobLookAndFeel plain ({});
    const auto image = renderDial (plain, 50.0, 0.5f);

    // Below the value band, between the "0" and "1" labels, the face shows its vertical gradient
    // from RGB 24, 26, 27 at the top of the dial square to 6, 7, 8 at its bottom.
    for (const float fraction : { 0.70f, 0.80f })
    {
        const int y = (int) (3.0f + fraction * 194.0f);
        const auto c = image.getPixelAt (100, y);
        EXPECT_NEAR (c.getRed(), 24.0f + (6.0f - 24.0f) * fraction, 2.0f) << fraction;
        EXPECT_NEAR (c.getGreen(), 26.0f + (7.0f - 26.0f) * fraction, 2.0f) << fraction;
        EXPECT_EQ (c.getAlpha(), 255);
    }

    // Outside the circle nothing is drawn.
    EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (195, 195).getAlpha(), 0);

    // With the picture the face is the picture.
    FocusKnobLookAndFeel pictured (knobPicture());
    const auto withPicture = renderDial (pictured, 50.0, 0.5f);
    double difference = 0.0;
    for (int y = 40; y < 160; ++y)
        for (int x = 40; x < 160; ++x)
        {
            const auto a = withPicture.getPixelAt (x, y);
            const auto b = image.getPixelAt (x, y);
            difference += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
        }
    EXPECT_GT (difference / (120.0 * 120.0), 2.0);
}

TEST (FocusKnob, NonSquareBoundsGiveACentredSquareDial)
{
    FocusKnobLookAndFeel lookAndFeel ({});

    // 260 x 200: the square is 194 wide again, centred at (130, 100).
    const auto wide = renderDial (lookAndFeel, 50.0, 0.5f, 260, 200);
    const auto square = renderDial (lookAndFeel, 50.0, 0.5f, 200, 200);
    for (int y = 0; y < 200; y += 2)
        for (int x = 0; x < 200; x += 2)
            ASSERT_EQ (wide.getPixelAt (x + 30, y), square.getPixelAt (x, y)) << x << ", " << y;

    EXPECT_EQ (wide.getPixelAt (20, 100).getAlpha(), 0);
    EXPECT_EQ (wide.getPixelAt (240, 100).getAlpha(), 0);
}
