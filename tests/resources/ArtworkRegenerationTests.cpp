// The committed artwork is exactly what the generator renders: anyone can change the look in
// code, regenerate, and get the files the build embeds.

#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

namespace
{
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

TEST_F (Regeneration, ReproducesTheCommittedImagesByteForByte)
{
    juce::String log;
    ASSERT_TRUE (runGenerator ({}, log)) << log;

    for (const auto& folder : { juce::String(), juce::String ("preview") })
    {
        const auto committedDir = folder.isEmpty() ? resourcetests::resourceDir() : resourcetests::resourceDir().getChildFile (folder);
        const auto generatedDir = folder.isEmpty() ? output : output.getChildFile (folder);
        const auto committed = namesIn (committedDir), generated = namesIn (generatedDir);
        EXPECT_EQ (committed, generated) << "in '" << folder << "'";
        for (const auto& name : generated)
        {
            juce::MemoryBlock a, b;
            ASSERT_TRUE (generatedDir.getChildFile (name).loadFileAsData (a));
            ASSERT_TRUE (committedDir.getChildFile (name).loadFileAsData (b)) << name << " is not committed";
            EXPECT_TRUE (a == b) << name << " differs from the committed file: regenerate resources/";
        }
    }
    EXPECT_EQ (namesIn (output).size(), 25);
    EXPECT_EQ (namesIn (output.getChildFile ("preview")), juce::StringArray ({ "quellion_panel_288x615.png", "quellion_panel_576x1230.png" }));
}

TEST_F (Regeneration, EmbeddedImagesAreTheCommittedFiles)
{
    for (const auto& r : resourcetests::expectedResources)
    {
        if (r.width == 0)
            continue;
        juce::MemoryBlock committed;
        ASSERT_TRUE (resourcetests::resourceDir().getChildFile (r.originalFile).loadFileAsData (committed)) << r.originalFile;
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
