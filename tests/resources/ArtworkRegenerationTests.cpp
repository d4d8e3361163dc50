// The committed artwork is what the generator renders: anyone can change the look in code,
// regenerate, and get the files the build embeds. Images are compared by their decoded pixels
// within a small tolerance, not by their bytes: the PNG encoder (zlib), the maths library and the
// framework's rasteriser differ between builds by a few levels on anti-aliased edges, while any
// change to the artwork itself moves whole areas.

#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>
#include <ostream>

namespace
{
/** How far two images of the same size are apart, per channel (alpha, red, green, blue), in 8-bit
    levels of premultiplied colour: a nearly transparent pixel's colour counts as little as it shows. */
struct PixelDifference
{
    double meanAbsolute[4] {};
    int maximum[4] {};               // the largest difference of any one pixel
    double maximumOfBlocks[4] {};    // the largest difference of any block's average (8 x 8 unless told)
};

PixelDifference compare (const juce::Image& a, const juce::Image& b, int blockSize = 8)
{
    const auto n = blockSize;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    const auto blocksAcross = (a.getWidth() + n - 1) / n;
    const auto blocksDown = (a.getHeight() + n - 1) / n;

    PixelDifference d;
    double sums[4] {};
    std::vector<double> blockSums ((size_t) (4 * blocksAcross * blocksDown), 0.0);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y).getPixelARGB(), cb = pb.getPixelColour (x, y).getPixelARGB();
            const int signedDifferences[4] = { ca.getAlpha() - cb.getAlpha(), ca.getRed() - cb.getRed(),
                                               ca.getGreen() - cb.getGreen(), ca.getBlue() - cb.getBlue() };
            const auto block = (size_t) (4 * ((y / n) * blocksAcross + x / n));

            for (size_t c = 0; c < 4; ++c)
            {
                sums[c] += std::abs (signedDifferences[c]);
                d.maximum[c] = std::max (d.maximum[c], std::abs (signedDifferences[c]));
                blockSums[block + c] += signedDifferences[c];
            }
        }

    const auto pixels = (double) a.getWidth() * (double) a.getHeight();

    for (size_t c = 0; c < 4; ++c)
    {
        d.meanAbsolute[c] = sums[c] / pixels;

        for (size_t block = 0; block < blockSums.size(); block += 4)
            d.maximumOfBlocks[c] = std::max (d.maximumOfBlocks[c], std::abs (blockSums[block + c]) / (n * n));
    }

    return d;
}

std::ostream& operator<< (std::ostream& os, const PixelDifference& d)
{
    const char* names[4] = { "A", "R", "G", "B" };
    for (size_t c = 0; c < 4; ++c)
        os << names[c] << ": mean " << d.meanAbsolute[c] << ", max " << d.maximum[c] << ", max of blocks " << d.maximumOfBlocks[c] << "; ";
    return os;
}

// Rasterisers differ pixel by pixel on anti-aliased edges: text shaped by JUCE 8 sits up to half
// a pixel from where JUCE 7 puts it, so single pixels differ by up to half the range. Averaged
// over 8 x 8 blocks such shifts stay well under 32 levels, and over the whole image under one
// level (measured between the JUCE 7.0.5 and 8.0.12 builds: blocks up to 23.2, means up to 0.57),
// while moving an element by two pixels, shading it or adding a mark breaks one bound or the other.
testing::AssertionResult closeEnough (const PixelDifference& d)
{
    for (size_t c = 0; c < 4; ++c)
        if (d.meanAbsolute[c] > 1.0 || d.maximumOfBlocks[c] > 32.0)
            return testing::AssertionFailure() << d;

    return testing::AssertionSuccess() << d;
}

// The comparison itself: an image against itself is identical, against a slightly moved or
// recoloured copy it is not.
TEST (PixelComparison, SeesSmallChangesToTheArtwork)
{
    const auto original = juce::ImageFileFormat::loadFrom (quellion::test::resourceDir().getChildFile ("ql_button_soft_ac_075.png"));
    ASSERT_TRUE (original.isValid());

    const auto same = compare (original, original);
    EXPECT_TRUE (closeEnough (same));
    EXPECT_EQ (same.maximum[0] + same.maximum[1] + same.maximum[2] + same.maximum[3], 0);

    struct Change
    {
        const char* name;
        std::function<void (juce::Graphics&)> paint;
    };

    const Change changes[] = {
        { "moved by two pixels", [&] (juce::Graphics& g) { g.drawImageAt (original, 2, 0); } },
        { "a little darker", [&] (juce::Graphics& g) { g.drawImageAt (original, 0, 0); g.fillAll (juce::Colours::black.withAlpha (0.03f)); } },
        { "one small mark", [&] (juce::Graphics& g) { g.drawImageAt (original, 0, 0); g.setColour (juce::Colours::red); g.fillEllipse (460.0f, 1030.0f, 80.0f, 80.0f); } },
    };

    for (const auto& change : changes)
    {
        juce::Image changed (juce::Image::ARGB, original.getWidth(), original.getHeight(), true);
        {
            juce::Graphics g (changed);
            change.paint (g);
        }
        EXPECT_FALSE (closeEnough (compare (changed, original))) << change.name;
    }
}

#ifdef QUELLION_ARTWORK_TOOL
class Regeneration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        output = juce::File::createTempFile ("quellion-artwork");
        ASSERT_TRUE (output.createDirectory());
    }

    void TearDown() override { output.deleteRecursively(); }

    bool runGenerator (juce::StringArray extraArgs, juce::String& log)
    {
        juce::StringArray args { QUELLION_ARTWORK_TOOL, "--output", output.getFullPathName() };
        args.addArray (extraArgs);
        juce::ChildProcess process;
        if (! process.start (args))
            return false;
        log = process.readAllProcessOutput();
        return process.waitForProcessToFinish (180000) && process.getExitCode() == 0;
    }

    static juce::StringArray namesIn (const juce::File& dir)
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, "*.png"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    juce::File output;
};

TEST_F (Regeneration, ReproducesTheCommittedImagesPixelForPixel)
{
    juce::String log;
    ASSERT_TRUE (runGenerator ({}, log)) << log;

    for (const auto& folder : { juce::String(), juce::String ("preview") })
    {
        const auto committedDir = folder.isEmpty() ? quellion::test::resourceDir() : quellion::test::resourceDir().getChildFile (folder);
        const auto generatedDir = folder.isEmpty() ? output : output.getChildFile (folder);
        const auto committed = namesIn (committedDir), generated = namesIn (generatedDir);
        EXPECT_EQ (committed, generated) << "in '" << folder << "'";
        for (const auto& name : generated)
        {
            const auto a = juce::ImageFileFormat::loadFrom (generatedDir.getChildFile (name));
            const auto b = juce::ImageFileFormat::loadFrom (committedDir.getChildFile (name));
            ASSERT_TRUE (a.isValid()) << name << " was not written as an image";
            ASSERT_TRUE (b.isValid()) << name << " is not committed";
            ASSERT_EQ (a.getBounds(), b.getBounds()) << name;
            // The previews show the panel at the editor's size and at twice it: a block there
            // covers the same 8 x 8 pixels of the editor at either size.
            const int blockSize = folder.isEmpty() ? 8 : 8 * juce::jmax (1, a.getWidth() / 288);
            EXPECT_TRUE (closeEnough (compare (a, b, blockSize))) << name << " differs from the committed file: regenerate resources/";
        }
    }
    EXPECT_EQ (namesIn (output).size(), 25);
    EXPECT_EQ (namesIn (output.getChildFile ("preview")), juce::StringArray ({ "quellion_panel_288x615.png", "quellion_panel_576x1230.png" }));
}

TEST_F (Regeneration, EmbeddedImagesAreTheCommittedFiles)
{
    for (const auto& r : quellion::test::expectedResources)
    {
        if (r.width == 0)
            continue;
        juce::MemoryBlock committed;
        ASSERT_TRUE (quellion::test::resourceDir().getChildFile (r.originalFile).loadFileAsData (committed)) << r.originalFile;
        EXPECT_TRUE (committed == juce::MemoryBlock (r.data, (size_t) r.size)) << r.identifier << " is stale: rebuild";
    }
}

TEST_F (Regeneration, RejectsAMissingOutputFolder)
{
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { QUELLION_ARTWORK_TOOL }));
    process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (30000));
    EXPECT_EQ (process.getExitCode(), 2u);
    EXPECT_EQ (namesIn (output).size(), 0);
}
#else
TEST (Regeneration, NeedsTheArtworkGenerator)
{
    GTEST_SKIP() << "built without the developer tools (QUELLION_BUILD_TOOLS=OFF)";
}
#endif
} // namespace
