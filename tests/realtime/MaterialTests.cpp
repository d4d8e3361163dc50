// Real material, through real files: the two demo pieces are written as WAV files, read back with
// the framework's reader, processed the way a host would, written and read back again. The output
// must be finite, auto gain must keep it near the input level, and the dynamic bands must answer
// the material: a low-mid heavy mix gets its 320 Hz cut, a sparse bright one does not.

#include "DemoMaterial.h"
#include "DemoRender.h"
#include "WavFile.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
using namespace quellion::demo;

constexpr double sampleRate = 48000.0;
constexpr double seconds = 8.0;

class ScratchFolder
{
public:
    ScratchFolder() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quellion-material", {}))
    {
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, int bitsPerSample)
{
    return quellion::demo::writeWavFile (file, buffer, sampleRate, bitsPerSample);
}

juce::AudioBuffer<float> readWav (const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    rate = reader->sampleRate;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

//==============================================================================
enum class Material
{
    DenseLowMid,
    SparseBright,
    LoudBright
};

/** Loud, bright and continuous: tilted noise and steady tones at 3 and 5 kHz near full scale.
    Its upper bands carry more than the brightness target, so there is nothing to boost at 2600 Hz. */
juce::AudioBuffer<float> makeLoudBright (double rate, double length)
{
    const auto frames = (int) (length * rate);
    juce::AudioBuffer<float> buffer (2, frames);
    Noise noise (77u);
    float previous[2] = {};
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const auto white = noise.next();
            const auto tilted = white - previous[c];
            previous[c] = white;
            const auto t = i / rate;
            buffer.setSample (c, i, 0.35f * tilted + 0.3f * (float) std::sin (twoPi * 3000.0 * t) + 0.25f * (float) std::sin (twoPi * 5200.0 * t + c));
        }
    normalisePeak (buffer, 0.95f);
    return buffer;
}

juce::AudioBuffer<float> makeMaterial (Material m, double length)
{
    switch (m)
    {
        case Material::DenseLowMid:  return makeDenseMix (sampleRate, length);
        case Material::SparseBright: return makeSparseBright (sampleRate, length);
        case Material::LoudBright:   break;
    }
    return makeLoudBright (sampleRate, length);
}

struct MaterialCase
{
    const char* name;
    Material material;
    RenderSettings settings;
    std::function<void (const RenderResult&)> expectBands;
};

class RealMaterial : public testing::TestWithParam<MaterialCase>
{
};

TEST_P (RealMaterial, ThroughWavFiles)
{
    const auto& testCase = GetParam();
    const ScratchFolder scratch;

    // Write the material to disk and read it back: the processor hears what a host would load.
    const auto synthesised = makeMaterial (testCase.material, seconds);
    const auto inputFile = scratch.file ("input.wav");
    ASSERT_TRUE (writeWav (inputFile, synthesised, 24));

    double rate = 0.0;
    const auto input = readWav (inputFile, rate);
    ASSERT_EQ (rate, sampleRate);
    ASSERT_EQ (input.getNumChannels(), 2);
    ASSERT_EQ (input.getNumSamples(), synthesised.getNumSamples());

    const auto result = render (input, sampleRate, testCase.settings, 1.0);

    const auto outputFile = scratch.file ("output.wav");
    ASSERT_TRUE (writeWav (outputFile, result.output, 32));
    const auto output = readWav (outputFile, rate);
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (c, i))) << "channel " << c << ", frame " << i;

    // After the first second of settling, auto gain holds the level near the input's.
    const auto from = (int) sampleRate, length = output.getNumSamples() - from;
    const auto inRms = rmsDb (input, from, length), outRms = rmsDb (output, from, length);
    EXPECT_NEAR (outRms, inRms, 1.5) << "input " << inRms << " dBFS RMS, output " << outRms;
    EXPECT_LT (peakDb (output), peakDb (input) + 3.0);
    EXPECT_GT (outRms, inRms - 1.5);

    // The processing is audible but moderate: the output is not the input, nor far from it.
    juce::AudioBuffer<float> difference;
    difference.makeCopyOf (output);
    for (int c = 0; c < 2; ++c)
        difference.addFrom (c, 0, input, c, 0, input.getNumSamples(), -1.0f);
    const auto differenceDb = rmsDb (difference, from, length) - inRms;
    EXPECT_LT (differenceDb, -6.0) << "the processing changes the material beyond a correction";
    EXPECT_GT (differenceDb, -80.0) << "the material came out unchanged";

    testCase.expectBands (result);
}

RenderSettings settings (int mode, float focus)
{
    RenderSettings s;
    s.mode = mode;
    s.focus = focus;
    return s;
}

INSTANTIATE_TEST_SUITE_P (
    DemoPieces, RealMaterial,
    testing::Values (
        MaterialCase { "DenseDefault", Material::DenseLowMid, RenderSettings {},
                       [] (const RenderResult& r) {
                           EXPECT_LT (r.bands[0].gainMean(), -1.5f) << "no 320 Hz cut on a low-mid heavy mix";
                           EXPECT_LE (r.bands[0].gainMax, 0.0f);
                           EXPECT_LE (r.bands[3].gainMax, 0.0f);
                           EXPECT_LE (r.bands[4].gainMax, 0.0f);
                       } },
        MaterialCase { "DenseStrongFocus75", Material::DenseLowMid, settings (2, 75.0f),
                       [] (const RenderResult& r) {
                           EXPECT_LT (r.bands[0].gainMean(), -4.0f) << "Strong at high focus cuts 320 Hz harder";
                           EXPECT_LT (r.bands[0].gainMin, -5.0f);
                       } },
        MaterialCase { "SparseDefault", Material::SparseBright, RenderSettings {},
                       [] (const RenderResult& r) {
                           EXPECT_GT (r.bands[1].gainMean(), 0.2f) << "quiet upper bands call for the 2600 Hz boost";
                       } },
        MaterialCase { "SparseStrongFocus75", Material::SparseBright, settings (2, 75.0f),
                       [] (const RenderResult& r) {
                           EXPECT_GE (r.bands[1].gainMin, 0.0f) << "the 2600 Hz band only ever boosts";
                           EXPECT_GE (r.bands[2].gainMin, 0.0f) << "the 4200 Hz band only ever boosts";
                       } },
        MaterialCase { "LoudBrightStrongFocus75", Material::LoudBright, settings (2, 75.0f),
                       [] (const RenderResult& r) {
                           EXPECT_LT (r.bands[1].gainMax, 0.05f) << "loud upper bands need no 2600 Hz boost";
                       } }),
    [] (const testing::TestParamInfo<MaterialCase>& paramInfo) { return std::string (paramInfo.param.name); });

// The 520 Hz cut answers steady buildup around 260 Hz: the pad-heavy mix gets more of it than the
// sparse piece, while the sparse piece, with its quiet upper bands, gets at least as much 2600 Hz boost.
TEST (RealMaterialContrast, DenseMixGetsDeeperLowMidCutsThanSparsePiece)
{
    const auto dense = render (makeDenseMix (sampleRate, 6.0), sampleRate, settings (1, 75.0f), 1.0);
    const auto sparse = render (makeSparseBright (sampleRate, 6.0), sampleRate, settings (1, 75.0f), 1.0);
    EXPECT_LT (dense.bands[3].gainMean(), sparse.bands[3].gainMean() - 0.3f);
    EXPECT_LT (dense.bands[0].gainMean(), -3.0f);
    EXPECT_GT (sparse.bands[1].gainMean(), 0.3f);
}

// The cut on the dense mix grows with the mode: Soft, Balanced, Strong at the same focus.
TEST (RealMaterialModes, LowMidCutDeepensFromSoftToStrong)
{
    const auto input = makeDenseMix (sampleRate, 6.0);
    float previous = 1.0f;
    for (int mode = 0; mode < 3; ++mode)
    {
        const auto result = render (input, sampleRate, settings (mode, 60.0f), 1.0);
        const auto cut = result.bands[0].gainMean();
        EXPECT_LT (cut, previous) << "mode " << mode;
        previous = cut;
    }
}
} // namespace
