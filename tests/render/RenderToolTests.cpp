// The built quellion-render, run as a user runs it: its output against the processor's own,
// formats and depths, every way a run can go wrong, interruptions, saved states, the report,
// parallel jobs, the demo material and the terminal progress display.

#include "NumberText.h"
#include "RenderTestSupport.h"
#include "TraceCsv.h"
#include "Vst3StateTrailer.h"

#include <poll.h>
#include <sys/resource.h>
#include <sstream>
#include <stdlib.h>

namespace
{
using namespace quellion::test;
using quellion::render::parseNumber;

/** No temporary file or folder left anywhere below root. */
void expectNothingHalfWritten (const fs::path& root)
{
    // The walk is recursive, so report folders and other subfolders are checked too. A temporary
    // marker anywhere in a name counts, not just at the end.
    for (const auto& entry : fs::recursive_directory_iterator (root))
    {
        // Only the final name component is tested, so a temporary-looking folder higher up the
        // path is caught once, at its own entry.
        const auto name = entry.path().filename().string();
        EXPECT_FALSE (contains (name, ".part")) << entry.path();
        EXPECT_FALSE (contains (name, ".quellion-report")) << entry.path();
    }
}

//==============================================================================
struct ExactCase
{
    // The case name also becomes the gtest test name through the lambda at the instantiation, so
    // it must be a valid identifier.
    const char* name;
    int channels;
    int sampleRate;
    // The same block size goes to the tool as --block and to processByHand, so both cut the
    // material at the same frames.
    int blockSize;
    bool giveOptions; // false: leave every setting at its default, say nothing
    // These settings always drive the by-hand processor, even when giveOptions is false. A case
    // that gives no options must therefore hold Settings{}, and it relies on Settings{} equalling
    // the tool's defaults.
    Settings settings;
};

// An empty fixture; each instance gets its ExactCase through GetParam().
class MatchesProcessor : public testing::TestWithParam<ExactCase>
{
};

// The renderer adds nothing and loses nothing: in 32-bit float its output is the processor's
// own output for the same settings and block size, bit for bit.
TEST_P (MatchesProcessor, BitForBitInFloat)
{
    const auto& c = GetParam();
    const ScratchFolder scratch;
    // The third argument is a length in seconds; 2.3 s at 48 kHz is 110400 frames per channel.
    const auto input = makeMaterial (c.channels, c.sampleRate, 2.3);
    // The input is 32-bit float, so no quantisation stands between the written material and the
    // float samples handed to processByHand.
    writeAudio (scratch / "in.wav", input, c.channels, c.sampleRate, floatWav);

    // When giveOptions is false, only the input, output and block size reach the tool.
    std::vector<std::string> arguments { (scratch / "in.wav").string(), "-o", (scratch / "out.wav").string(), "--block", std::to_string (c.blockSize) };
    if (c.giveOptions)
        for (const auto& option : optionsFor (c.settings))
            arguments.push_back (option);
    // The tool runs as a separate process, like a user runs it. It only counts as a comparison
    // once it has exited with 0.
    const auto run = runTool (arguments, scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto rendered = readAudio (scratch / "out.wav");
    // With no --bits or --format given, a float input must give a float output; see the
    // OutputFormat cases.
    EXPECT_EQ (rendered.format, floatWav);
    EXPECT_EQ (rendered.sampleRate, c.sampleRate);
    EXPECT_EQ (rendered.channels, c.channels);

    // A fresh processor with the same channels, rate, block size and settings. Its state starts
    // where the tool's does.
    const auto processor = hostProcessor (c.channels, c.sampleRate, c.blockSize, c.settings);
    const auto expected = processByHand (*processor, input, c.channels, c.blockSize);
    // firstDifference gives -1 only when the two sample vectors match exactly, so one differing
    // bit in any sample fails here.
    EXPECT_EQ (firstDifference (rendered.samples, expected), -1);
    // This guards against a tool that just copies its input, which would otherwise pass only when
    // the processor itself does nothing.
    EXPECT_NE (firstDifference (rendered.samples, input), -1) << "the material came out unprocessed";
}

INSTANTIATE_TEST_SUITE_P (Renders, MatchesProcessor,
                          testing::Values (ExactCase { "StereoDefaults48k", 2, 48000, 512, false, {} },
                                           ExactCase { "MonoStrongFocus80At44k", 1, 44100, 333, true, { 80.0f, 2, -3.0f, false, true, false } },
                                           ExactCase { "StereoSoftAt96kIn64FrameBlocks", 2, 96000, 64, true, { 10.5f, 0, 6.0f, true, false, true } }),
                          [] (const testing::TestParamInfo<ExactCase>& paramInfo) { return std::string (paramInfo.param.name); });

// --output delta writes only what the processing changed: with auto gain off, the processed
// render is the input times the input gain plus the delta render, sample for sample, on a real
// recording; the summary says which output was rendered.
TEST (DeltaOutput, ProcessedRenderIsDryPlusDelta)
{
    const ScratchFolder scratch;
    const auto music = readExcerpt (musicMp3, 30.0, 4.0);
    ASSERT_EQ (music.channels, 2);
    // The recording is written back as float WAV, so the tool reads the same samples that the loop
    // below compares against.
    writeAudio (scratch / "in.wav", music.samples, 2, music.sampleRate, floatWav);

    // Auto gain is off because the identity checked below has no term for it. Both runs share
    // every option except the output file and --output.
    const std::vector<std::string> common { (scratch / "in.wav").string(), "--mode", "strong", "--focus", "80", "--input-gain", "-3",
                                            "--auto-gain", "off", "--summary", "json" };
    // Two copies of the common arguments. Each copy gets its own -o, and only the delta copy gets
    // --output delta.
    auto processedArguments = common, deltaArguments = common;
    processedArguments.insert (processedArguments.end(), { "-o", (scratch / "processed.wav").string() });
    deltaArguments.insert (deltaArguments.end(), { "-o", (scratch / "delta.wav").string(), "--output", "delta" });

    // The two renders run one after the other, on the same input, with the same settings.
    const auto processedRun = runTool (processedArguments, scratch.path());
    const auto deltaRun = runTool (deltaArguments, scratch.path());
    ASSERT_EQ (processedRun.exitCode, 0) << processedRun.err;
    ASSERT_EQ (deltaRun.exitCode, 0) << deltaRun.err;
    // The JSON summary must name the output kind, and processed is reported when --output is not
    // given.
    EXPECT_TRUE (contains (deltaRun.out, "\"output\":\"delta\"")) << deltaRun.out;
    EXPECT_TRUE (contains (processedRun.out, "\"output\":\"processed\"")) << processedRun.out;

    const auto processed = readAudio (scratch / "processed.wav");
    const auto delta = readAudio (scratch / "delta.wav");
    // Both outputs keep the input's length, so the same index refers to the same frame in all
    // three vectors.
    ASSERT_EQ (processed.samples.size(), music.samples.size());
    ASSERT_EQ (delta.samples.size(), music.samples.size());

    // -3 dB is a gain of about 0.708, so a dry sample of 0.5 contributes about 0.354 to the sum.
    const auto inputGain = juce::Decibels::decibelsToGain (-3.0f);
    float largestDelta = 0.0f;

    for (size_t i = 0; i < music.samples.size(); ++i)
    {
        const auto expected = processed.samples[i];
        // The tolerance is relative. For an expected sample of 0.5 it is 1.5e-6, which allows the
        // rounding of one float multiply and add but nothing audible.
        ASSERT_NEAR (inputGain * music.samples[i] + delta.samples[i], expected, 1.0e-6f * (1.0f + std::abs (expected))) << "sample " << i;
        largestDelta = std::max (largestDelta, std::abs (delta.samples[i]));
    }

    // Without a delta above 0.01 anywhere, the identity would hold trivially with delta near zero.
    EXPECT_GT (largestDelta, 0.01f) << "the processing did nothing audible: the test proves nothing";
}

// The identity behind Delta on real material in the plug-in itself, as a host drives it: an
// orchestral recording at 44.1, 48 and 96 kHz (converted with SoX), blocks of 1 to 4096 samples;
// processed = input times the input gain + delta, sample for sample.
TEST (DeltaOutput, IdentityOnARecordingAtEveryRateAndBlockSize)
{
    const ScratchFolder scratch;
    // A short excerpt keeps the twelve rate and block combinations quick.
    const auto excerpt = readExcerpt (musicMp3, 60.0, 1.5);
    ASSERT_EQ (excerpt.channels, 2);
    writeAudio (scratch / "excerpt.wav", excerpt.samples, 2, excerpt.sampleRate, floatWav);

    // Auto gain is off here too. The other switches are on, so guide and following are inside what
    // the identity must survive.
    const Settings settings { 75.0f, 2, -4.0f, false, true, true };
    // Taken from the settings, so the gain used in the check cannot drift from the gain the
    // plug-ins apply: -4 dB is about 0.631.
    const auto inputGain = juce::Decibels::decibelsToGain (settings.inputGain);

    for (const auto rate : { 44100, 48000, 96000 })
    {
        const auto converted = scratch / ("at-" + std::to_string (rate) + ".wav");
        // SoX converts to float at each rate with its very high quality resampler. The resampled
        // file, not the excerpt, is the input of both plug-ins.
        ASSERT_EQ (runProgram ({ "sox", (scratch / "excerpt.wav").string(), "-e", "floating-point", converted.string(), "rate", "-v",
                                 std::to_string (rate) }),
                   0);
        const auto music = readAudio (converted);
        ASSERT_EQ (music.sampleRate, rate);

        // Block sizes run from one sample to 4096, with 441 not a power of two, to exercise block
        // boundaries that fall anywhere.
        for (const auto blockSize : { 1, 64, 441, 4096 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << blockSize);
            // There are two independent instances, because each carries its own state from block
            // to block and they must see identical input histories.
            auto processedPlugin = hostProcessor (2, rate, blockSize, settings);
            auto deltaPlugin = hostProcessor (2, rate, blockSize, settings);
            // A raw value of 1 selects delta output; 0 is processed, as the saved-state tests
            // show.
            quellion::test::setRaw (*deltaPlugin, "outputMode", 1.0f);
            deltaPlugin->prepareToPlay (rate, blockSize); // a session restored in Delta starts there, without a fade

            // processByHand feeds the whole resampled file through each instance in blocks of
            // blockSize, as a host would.
            const auto processed = processByHand (*processedPlugin, music.samples, 2, blockSize);
            const auto delta = processByHand (*deltaPlugin, music.samples, 2, blockSize);
            float largestDelta = 0.0f;

            for (size_t i = 0; i < music.samples.size(); ++i)
            {
                // The same relative tolerance as in the tool test; the failure names the sample
                // index, under the rate and block trace above.
                ASSERT_NEAR (inputGain * music.samples[i] + delta[i], processed[i], 1.0e-6f * (1.0f + std::abs (processed[i])))
                    << "sample " << i;
                largestDelta = std::max (largestDelta, std::abs (delta[i]));
            }

            // The bar is lower than in the tool test, since the excerpt is shorter and the
            // settings differ.
            EXPECT_GT (largestDelta, 0.005f);
        }
    }
}

//==============================================================================
struct FormatChoice
{
    const char* name;
    const char* inputName;
    int inputFormat;
    // OUT and OUTFILE are placeholders, replaced in the test with the scratch output folder and
    // with the output folder plus outputName.
    std::vector<std::string> options;
    // The one file name expected in the output folder. With --out-dir it keeps the input's stem;
    // with --format, the extension follows the format.
    const char* outputName;
    // A libsndfile major format or'd with a subtype. That lets depth and container be checked in
    // one comparison.
    int expectedFormat;
};

class OutputFormat : public testing::TestWithParam<FormatChoice>
{
};

// The output keeps the input's format and depth unless told otherwise, and the rate, channels
// and length always.
TEST_P (OutputFormat, FollowsTheInputUnlessTold)
{
    const auto& c = GetParam();
    const ScratchFolder scratch;
    // The output folder is created before the run, and it must end up holding exactly one file.
    fs::create_directory (scratch / "out");
    const auto input = makeMaterial (2, 44100, 0.4);
    writeAudio (scratch / c.inputName, input, 2, 44100, c.inputFormat);

    std::vector<std::string> arguments { (scratch / c.inputName).string() };
    for (const auto& option : c.options)
        arguments.push_back (option == "OUT" ? (scratch / "out").string() : option == "OUTFILE" ? (scratch / "out" / c.outputName).string() : option);
    const auto run = runTool (arguments, scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // Exactly one file, so neither a second output nor a leftover temporary file can pass.
    EXPECT_EQ (namesIn (scratch / "out"), std::set<std::string> { c.outputName });
    const auto output = readAudio (scratch / "out" / c.outputName);
    // Printed in hex, so a failing value shows its major format and subtype as separate digit
    // groups.
    EXPECT_EQ (output.format, c.expectedFormat) << std::hex << output.format;
    EXPECT_EQ (output.sampleRate, 44100);
    EXPECT_EQ (output.channels, 2);
    // 0.4 s at 44.1 kHz is 17640 frames; the input vector is interleaved stereo, so its size is
    // halved.
    EXPECT_EQ (output.frames(), (std::int64_t) input.size() / 2);
}

INSTANTIATE_TEST_SUITE_P (
    Choices, OutputFormat,
    testing::Values (FormatChoice { "Wav24Stays", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, { "--out-dir", "OUT" }, "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
                     FormatChoice { "Flac16Stays", "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, { "--out-dir", "OUT" }, "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
                     FormatChoice { "AiffFloatStays", "in.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, { "--out-dir", "OUT" }, "in.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT },
                     FormatChoice { "FloatToFlacIs24", "in.wav", floatWav, { "--out-dir", "OUT", "--format", "flac" }, "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
                     FormatChoice { "Wav16To32f", "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, { "--out-dir", "OUT", "--bits", "32f" }, "in.wav", floatWav },
                     FormatChoice { "OutFileNamesFlac", "in.wav", floatWav, { "-o", "OUTFILE", "--bits", "16" }, "x.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
                     FormatChoice { "FlacToAiff16", "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, { "--out-dir", "OUT", "--format", "aiff", "--bits", "16" }, "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 }),
    [] (const testing::TestParamInfo<FormatChoice>& paramInfo) { return std::string (paramInfo.param.name); });

// With neither -o nor --out-dir the output lands beside the input, under a name of its own.
TEST (OutputFormat, BesideTheInputByDefault)
{
    const ScratchFolder scratch;
    // Mono, 16-bit, with no output option, so the default location and the kept depth are both
    // checked.
    writeAudio (scratch / "take.wav", makeMaterial (1, 48000, 0.3), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto run = runTool ({ (scratch / "take.wav").string() }, scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The default name is the input's stem with -quellion appended, in the input's folder, keeping
    // its extension.
    EXPECT_TRUE (fs::exists (scratch / "take-quellion.wav"));
    EXPECT_EQ (readAudio (scratch / "take-quellion.wav").format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

//==============================================================================
/** A folder with a good input, the same as an untouched copy, and an empty output folder. */
struct ErrorScene
{
    ScratchFolder scratch;
    // Members initialise in declaration order, so scratch exists before these paths are built from
    // it.
    fs::path in = scratch / "in", out = scratch / "out", good = scratch / "in" / "good.wav";
    // A snapshot of the input taken before any run; the test compares against it to prove nothing
    // was written into the input.
    std::vector<char> goodBytes;

    ErrorScene()
    {
        // The folders are made before the good input is written into in, and out starts empty.
        fs::create_directory (in);
        fs::create_directory (out);
        writeAudio (good, makeMaterial (2, 48000, 0.3), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        goodBytes = bytesOf (good);
    }
};

struct ErrorCase
{
    const char* name;
    // It builds whatever files the case needs inside the scene and returns the tool's arguments.
    std::function<std::vector<std::string> (ErrorScene&)> arrange;
    // Reading from the table, 1 is expected for problems with files, outputs and interruptions of
    // a render, and 2 for bad option values and unusable states.
    int exitCode;
    // The test checks this only as a substring of stderr, so a case can pin a whole message or
    // just its distinctive part.
    std::string message; // part of the one line printed
};

class BadRuns : public testing::TestWithParam<ErrorCase>
{
};

// Every problem gets one line naming the file or option and what is wrong, a non-zero exit,
// no output, nothing half-written and the input untouched.
TEST_P (BadRuns, OneLineNoOutputInputUntouched)
{
    const auto& c = GetParam();
    ErrorScene scene;
    // The arrangement runs before the tool, on a fresh scene, so cases never see each other's
    // files.
    const auto arguments = c.arrange (scene);
    const auto run = runTool (arguments, scene.scratch.path());

    EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ (lineCount (run.err), 1) << run.err;
    // rfind with a start position of 0 can only match at the beginning, so this is a starts-with
    // check on the tool's prefix.
    EXPECT_EQ (run.err.rfind ("quellion-render: ", 0), 0u) << run.err;
    EXPECT_TRUE (contains (run.err, c.message)) << run.err;
    // A failed run prints nothing on stdout, not even a partial summary.
    EXPECT_TRUE (run.out.empty()) << run.out;

    EXPECT_EQ (bytesOf (scene.good), scene.goodBytes) << "the input was changed";
    // The input must still be a regular file, not replaced with a link.
    EXPECT_FALSE (fs::is_symlink (scene.good));
    for (const auto& name : namesIn (scene.out))
        EXPECT_TRUE (fs::is_symlink (scene.out / name) || fs::equivalent (scene.out / name, scene.good)) << "unexpected output " << name;
    // Checked over the whole scratch folder, so a temporary file left next to the input also
    // fails.
    expectNothingHalfWritten (scene.scratch.path());
}

// more is taken by value, so it can be prefixed with the good input and returned without touching
// the caller's list.
std::vector<std::string> withGood (ErrorScene& s, std::vector<std::string> more)
{
    more.insert (more.begin(), s.good.string());
    return more;
}

// Each entry pairs an arrangement with the exact exit code and message part, and the suite is
// instantiated once per entry.
const ErrorCase errorCases[] = {
    // Inputs that cannot be rendered.
    { "MissingInput", [] (ErrorScene& s) { return std::vector<std::string> { (s.in / "missing.wav").string(), "--out-dir", s.out.string() }; }, 1,
      "in/missing.wav: no such file" },
    { "NotAudio",
      [] (ErrorScene& s) {
          // 5000 bytes of text: long enough that only the content, not the size, makes it
          // unreadable.
          writeBytes (s.in / "garbage.wav", std::vector<char> (5000, 'x'));
          return std::vector<std::string> { (s.in / "garbage.wav").string(), "--out-dir", s.out.string() };
      },
      1, "garbage.wav: not a readable audio file" },
    { "EmptyFile",
      [] (ErrorScene& s) {
          // A zero-byte file gets its own message, distinct from NoFrames, where a valid header
          // holds no audio.
          writeBytes (s.in / "empty.wav", {});
          return std::vector<std::string> { (s.in / "empty.wav").string(), "--out-dir", s.out.string() };
      },
      1, "empty.wav: is empty" },
    { "NoFrames",
      [] (ErrorScene& s) {
          // An empty sample vector still produces a complete header, so the file opens but has no
          // frames.
          writeAudio (s.in / "header.wav", {}, 2, 48000, floatWav);
          return std::vector<std::string> { (s.in / "header.wav").string(), "--out-dir", s.out.string() };
      },
      1, "header.wav: is empty (no audio frames)" },
    { "SixChannels",
      [] (ErrorScene& s) {
          // 6 channels of 4800 frames is 0.1 s of constant audio; only the channel count is wrong.
          writeAudio (s.in / "surround.wav", std::vector<float> (6 * 4800, 0.1f), 6, 48000, floatWav);
          return std::vector<std::string> { (s.in / "surround.wav").string(), "--out-dir", s.out.string() };
      },
      1, "surround.wav: has 6 channels; only mono and stereo are supported (the processor is mono or stereo)" },
    { "ThreeChannelFlacByContent",
      [] (ErrorScene& s) {
          // A FLAC stream under a .wav name: the channel check has to work on what the file holds,
          // not on its extension.
          writeAudio (s.in / "three.wav", std::vector<float> (3 * 4800, 0.1f), 3, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
          return std::vector<std::string> { (s.in / "three.wav").string(), "--out-dir", s.out.string() };
      },
      1, "three.wav: has 3 channels" },
    { "OpusAt44k",
      [] (ErrorScene& s) {
          writeAudio (s.in / "cd.wav", makeMaterial (2, 44100, 0.2), 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
          return std::vector<std::string> { (s.in / "cd.wav").string(), "--out-dir", s.out.string(), "--format", "opus" };
      },
      1, "cannot write Opus: " },
    { "TruncatedFlac",
      [] (ErrorScene& s) {
          writeAudio (s.in / "whole.flac", makeMaterial (2, 48000, 2.0), 2, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
          auto bytes = bytesOf (s.in / "whole.flac");
          // Half a 2 s FLAC cut away, so the header is intact and decoding fails partway through
          // the file.
          bytes.resize (bytes.size() / 2);
          writeBytes (s.in / "cut.flac", bytes);
          return std::vector<std::string> { (s.in / "cut.flac").string(), "--out-dir", s.out.string() };
      },
      1, "cut.flac: is damaged: decoding stopped at frame" },
    { "FolderAsInput", [] (ErrorScene& s) { return std::vector<std::string> { s.in.string(), "--out-dir", s.out.string() }; }, 1,
      "is a folder, not an audio file (--recursive renders what it holds)" },

    // Option values.
    { "FocusAboveRange", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--focus", "101" }); }, 2,
      "--focus: expected a number from 0 to 100, got '101'" },
    { "FocusWithComma", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--focus", "12,5" }); }, 2, "--focus: expected a number" },
    { "UnknownMode", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--mode", "loud" }); }, 2,
      "--mode: expected soft, balanced or strong, got 'loud'" },
    { "UnknownOutput", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--output", "wet" }); }, 2,
      "--output: expected processed or delta, got 'wet'" },
    { "InputGainOutOfRange", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--input-gain=-30" }); }, 2, "--input-gain: expected" },
    { "SwitchNotOnOff", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--auto-gain", "maybe" }); }, 2,
      "--auto-gain: expected on or off" },
    { "Bits20", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--bits", "20" }); }, 2, "--bits: expected 16, 24 or 32f" },
    { "FormatWma", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--format", "wma" }); }, 2,
      "--format: expected wav, aiff, flac, ogg, opus or mp3, got 'wma'" },
    { "BitsForLossy", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--format", "ogg", "--bits", "24" }); }, 2,
      "--bits: Ogg Vorbis has no bit depth" },
    { "QualityEleven", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--quality", "11" }); }, 2,
      "--quality: expected a whole number from 0 to 10" },
    { "OnClipUnknown", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--on-clip", "ignore" }); }, 2,
      "--on-clip: expected warn or fail, got 'ignore'" },
    { "SummaryXml", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--summary", "xml" }); }, 2,
      "--summary: expected text or json" },
    { "RecursiveWithoutOutDir", [] (ErrorScene& s) { return std::vector<std::string> { s.in.string(), "--recursive" }; }, 2,
      "--recursive: needs --out-dir" },
    { "BlockZero", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--block", "0" }); }, 2, "--block: expected a whole number" },
    { "JobsZero", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--jobs", "0" }); }, 2, "--jobs: expected a whole number" },
    { "FlacFloat", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--format", "flac", "--bits", "32f" }); }, 2,
      "FLAC cannot hold 32-bit float" },
    { "OutNameAgainstFormat", [] (ErrorScene& s) { return withGood (s, { "-o", (s.out / "x.wav").string(), "--format", "flac" }); }, 2,
      "names a WAV file but --format asks for FLAC" },
    { "OneOutputTwoInputs", [] (ErrorScene& s) { return withGood (s, { s.good.string(), "-o", (s.out / "x.wav").string() }); }, 2,
      "-o: names one output file but 2 inputs were given" },
    { "OutAndOutDir", [] (ErrorScene& s) { return withGood (s, { "-o", (s.out / "x.wav").string(), "--out-dir", s.out.string() }); }, 2, "excludes" },
    { "UnknownOption", [] (ErrorScene& s) { return withGood (s, { "--frobnicate" }); }, 2, "--frobnicate" },

    // Outputs that cannot be written.
    { "OutputFolderMissing", [] (ErrorScene& s) { return withGood (s, { "-o", (s.out / "nowhere" / "x.wav").string() }); }, 1, "does not exist" },
    { "OutputIsAFolder", [] (ErrorScene& s) { return withGood (s, { "-o", s.out.string() }); }, 1, "is a folder" },
    { "OutDirIsAFile",
      [] (ErrorScene& s) {
          // A regular file standing where a folder is expected.
          writeBytes (s.scratch / "file.txt", { 'x' });
          return withGood (s, { "--out-dir", (s.scratch / "file.txt").string() });
      },
      1, "file.txt: exists and is not a folder" },
    { "ReportIntoAFile",
      [] (ErrorScene& s) {
          writeBytes (s.scratch / "file.txt", { 'x' });
          // The report path is checked the same way as --out-dir.
          return withGood (s, { "--out-dir", s.out.string(), "--report", (s.scratch / "file.txt").string() });
      },
      1, "file.txt: exists and is not a folder" },

    // Never over an input, however it is named.
    { "OutputIsTheInput", [] (ErrorScene& s) { return withGood (s, { "-o", s.good.string() }); }, 1, "good.wav: is an input; refusing to overwrite it" },
    { "OutputIsTheInputSpelledOtherwise", [] (ErrorScene& s) { return withGood (s, { "-o", (s.in / "." / ".." / "in" / "good.wav").string() }); }, 1,
      "refusing to overwrite" },
    { "OutputIsASymlinkToTheInput",
      [] (ErrorScene& s) {
          // A symlink in out pointing at the input: writing through it would overwrite the input.
          fs::create_symlink (s.good, s.out / "link.wav");
          return withGood (s, { "-o", (s.out / "link.wav").string() });
      },
      1, "link.wav: is an input; refusing to overwrite it" },
    { "OutputIsAHardLinkToTheInput",
      [] (ErrorScene& s) {
          // A hard link is the same file under a second name. Only file identity can tell it apart
          // from a distinct output.
          fs::create_hard_link (s.good, s.out / "hard.wav");
          return withGood (s, { "-o", (s.out / "hard.wav").string() });
      },
      1, "hard.wav: is an input; refusing to overwrite it" },
    { "OutDirIsTheInputsFolder", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.in.string() }); }, 1, "is an input; refusing to overwrite it" },
    { "SaveStateOverTheInput", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--save-state", s.good.string() }); }, 1,
      "good.wav: is an input; refusing to overwrite it" },

    // States that cannot be used.
    { "StateMissing", [] (ErrorScene& s) { return withGood (s, { "--out-dir", s.out.string(), "--state", (s.in / "none.state").string() }); }, 2,
      "none.state: no such file" },
    { "StateNotAState",
      [] (ErrorScene& s) {
          // 300 bytes of one repeated value, which are neither audio nor any state form the tool
          // accepts.
          writeBytes (s.in / "junk.state", std::vector<char> (300, '\x07'));
          return withGood (s, { "--out-dir", s.out.string(), "--state", (s.in / "junk.state").string() });
      },
      2, "junk.state: is not a saved Quellion state" },
};

INSTANTIATE_TEST_SUITE_P (EveryProblem, BadRuns, testing::ValuesIn (errorCases),
                          [] (const testing::TestParamInfo<ErrorCase>& paramInfo) { return std::string (paramInfo.param.name); });

// A bad file in a batch costs that file only: the others render completely.
TEST (BadRuns, TheRestOfABatchStillRenders)
{
    ErrorScene scene;
    // The batch mixes a good WAV, a missing file, garbage and a mono FLAC, and runs on two jobs at
    // once.
    writeAudio (scene.in / "second.flac", makeMaterial (1, 44100, 0.5), 1, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    writeBytes (scene.in / "broken.wav", std::vector<char> (100, 'y'));
    const auto run = runTool ({ scene.good.string(), (scene.in / "missing.aiff").string(), (scene.in / "broken.wav").string(),
                                (scene.in / "second.flac").string(), "--out-dir", scene.out.string(), "--jobs", "2" },
                              scene.scratch.path());

    // One failure makes the whole run exit 1, yet each bad file gets exactly one line.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (lineCount (run.err), 2) << run.err;
    EXPECT_TRUE (contains (run.err, "missing.aiff: no such file")) << run.err;
    EXPECT_TRUE (contains (run.err, "broken.wav: not a readable")) << run.err;
    // Only the two readable inputs produce outputs, each keeping its own name and format.
    EXPECT_EQ (namesIn (scene.out), (std::set<std::string> { "good.wav", "second.flac" }));
    EXPECT_EQ (readAudio (scene.out / "good.wav").frames(), readAudio (scene.good).frames());
    // 0.5 s at 44.1 kHz is 22050 frames, so the FLAC rendered to its end.
    EXPECT_EQ (readAudio (scene.out / "second.flac").frames(), 22050);
    expectNothingHalfWritten (scene.scratch.path());
}

// A disk that fills up half way (here: a file size limit on the tool's process) loses the output
// being written, cleanly, and says so.
TEST (BadRuns, WriteFailingHalfWay)
{
    ErrorScene scene;
    // 3 s of float stereo at 48 kHz is 48000 × 3 × 2 × 4 = 1152000 bytes, far past the 262144-byte
    // limit set below.
    writeAudio (scene.in / "big.wav", makeMaterial (2, 48000, 3.0), 2, 48000, floatWav);

    // The binary path is argv[0]. This test spawns the tool itself instead of calling runTool,
    // because the limit must apply to the tool's process only.
    const std::vector<std::string> arguments { QUELLION_RENDER_BINARY, (scene.in / "big.wav").string(), "-o", (scene.out / "big.wav").string() };
    const auto errFile = scene.scratch / "stderr.txt";
    // fork lets the child lower its own file size limit before exec; the limit survives exec and
    // does not touch the test process.
    const auto pid = fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        // Over the limit the kernel signals the process (SIGXFSZ), which the tool turns into an
        // ordinary write error.
        rlimit limit { 256 * 1024, 256 * 1024 };
        setrlimit (RLIMIT_FSIZE, &limit);
        // stderr goes to a file, so the test can read the message after the child exits.
        const auto fd = ::open (errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2 (fd, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);
        // execv only returns on failure.
        execv (argv[0], argv.data());
        // _exit leaves the child without running the test process's exit handlers; 127 marks a
        // failed exec.
        _exit (127);
    }
    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    const auto err = textOf (errFile);

    // exitCodeOf turns the raw wait status into the tool's exit code.
    EXPECT_EQ (exitCodeOf (status), 1) << err;
    EXPECT_TRUE (contains (err, "out/big.wav: write failed")) << err;
    // The output folder must be empty: the part already written is removed, not left truncated.
    EXPECT_TRUE (namesIn (scene.out).empty());
    expectNothingHalfWritten (scene.scratch.path());
}

// A reader that goes away (stdout piped into something that quits) costs the summary, not the
// renders.
TEST (BadRuns, ClosedStdoutStillFinishes)
{
    ErrorScene scene;
    writeAudio (scene.in / "second.wav", makeMaterial (1, 44100, 1.0), 1, 44100, floatWav);
    int ends[2];
    // ends[0] is the read end and ends[1] the write end.
    ASSERT_EQ (pipe (ends), 0);
    // The read end is closed at once, so every write to the pipe finds no reader.
    close (ends[0]);

    std::vector<std::string> arguments { QUELLION_RENDER_BINARY, scene.good.string(), (scene.in / "second.wav").string(), "--out-dir", scene.out.string(),
                                         "--jobs", "1" };
    std::vector<char*> argv;
    // std::string::data() gives a writable pointer, as posix_spawn's argv needs.
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child's stdout becomes the reader-less pipe, while its stderr goes to /dev/null so the
    // failure to print stays out of the test output.
    posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // environ passes on the test's own environment.
    ASSERT_EQ (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy (&actions);
    // The parent's copy of the write end is closed, leaving the child as its only holder.
    close (ends[1]);

    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    // A zero exit means losing the summary did not fail the run.
    EXPECT_EQ (exitCodeOf (status), 0);
    EXPECT_EQ (namesIn (scene.out), (std::set<std::string> { "good.wav", "second.wav" }));
    // One second at 44.1 kHz, in full: the second file rendered to its end although printing had
    // already failed.
    EXPECT_EQ (readAudio (scene.out / "second.wav").frames(), 44100);
    expectNothingHalfWritten (scene.scratch.path());
}

// Two inputs that would land on the same output: the first renders, the second is refused.
TEST (BadRuns, TwoInputsOneOutputName)
{
    ErrorScene scene;
    fs::create_directory (scene.in / "other");
    // Same file name in another folder, and shorter: 0.2 s against the first input's 0.3 s.
    writeAudio (scene.in / "other" / "good.wav", makeMaterial (2, 48000, 0.2), 2, 48000, floatWav);
    const auto run = runTool ({ scene.good.string(), (scene.in / "other" / "good.wav").string(), "--out-dir", scene.out.string() }, scene.scratch.path());
    EXPECT_EQ (run.exitCode, 1);
    // The second input is refused, with a message pointing at the output it would have replaced.
    EXPECT_TRUE (contains (run.err, "would replace the output of")) << run.err;
    // The frame count tells the two apart: 14400 frames for the first input against 9600 for the
    // second, so the first one's render survived.
    EXPECT_EQ (readAudio (scene.out / "good.wav").frames(), readAudio (scene.good).frames());
}

//==============================================================================
struct InterruptCase
{
    const char* name;
    // The signal sent once the render is under way.
    int signal;
    // With a report, the report folder is also made inside out, so the test can see whether
    // anything was left in it.
    bool report;
};

class Interrupted : public testing::TestWithParam<InterruptCase>
{
};

// Stopped half way, the tool leaves no output at all, only the untouched input.
TEST_P (Interrupted, LeavesNothingHalfWritten)
{
    const auto& c = GetParam();
    const ScratchFolder scratch;
    fs::create_directory (scratch / "out");
    const auto input = scratch / "long.wav";
    // 90 s of material rendered in 64-frame blocks, so the render is still running when the signal
    // arrives.
    writeAudio (input, makeMaterial (2, 48000, 90.0), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto inputBytes = bytesOf (input);

    std::vector<std::string> arguments { input.string(), "--out-dir", (scratch / "out").string(), "--block", "64" };
    if (c.report)
        arguments.insert (arguments.end(), { "--report", (scratch / "out" / "report").string() });
    // ToolProcess starts the tool without waiting, which leaves room to send a signal while it
    // runs.
    ToolProcess tool (arguments, scratch.path());

    // Wait until the render is under way: its temporary output exists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    bool started = false;
    // Polls every 2 ms for at most 30 s. Until a temporary output appears, no render is under way
    // and the signal would test nothing.
    while (! started && std::chrono::steady_clock::now() < deadline)
    {
        for (const auto& name : namesIn (scratch / "out"))
            started |= contains (name, ".part");
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    ASSERT_TRUE (started) << "the render never started";
    tool.signal (c.signal);
    const auto run = tool.wait();

    // 128 plus the signal number, e.g. 130 for SIGINT.
    EXPECT_EQ (run.exitCode, 128 + c.signal) << run.err;
    EXPECT_TRUE (contains (run.err, "interrupted")) << run.err;
    // Only the empty report folder may remain, since the test created it by passing --report; the
    // temporary output is gone.
    EXPECT_EQ (namesIn (scratch / "out"), c.report ? std::set<std::string> { "report" } : std::set<std::string> {});
    if (c.report)
    {
        EXPECT_TRUE (namesIn (scratch / "out" / "report").empty());
    }
    // The input is compared byte for byte after the interruption.
    EXPECT_EQ (bytesOf (input), inputBytes);
}

INSTANTIATE_TEST_SUITE_P (Signals, Interrupted,
                          testing::Values (InterruptCase { "CtrlC", SIGINT, false }, InterruptCase { "Terminated", SIGTERM, false },
                                           InterruptCase { "HungUp", SIGHUP, false },
                                           InterruptCase { "CtrlCWithReport", SIGINT, true }),
                          [] (const testing::TestParamInfo<InterruptCase>& paramInfo) { return std::string (paramInfo.param.name); });

//==============================================================================
const char* const parameterIds[] = { "focus", "mode", "outputMode", "inputGain", "autoGain", "ecoMode", "focusGuide", "focusFollowing" };

// Loads the state bytes into a fresh processor and reads the raw value of every parameter listed
// in parameterIds.
std::map<std::string, float> valuesIn (const std::vector<char>& state)
{
    QuellionAudioProcessor p;
    p.setStateInformation (state.data(), (int) state.size());
    std::map<std::string, float> values;
    for (const auto* id : parameterIds)
        values[id] = quellion::test::raw (p, id);
    return values;
}

// Copies the processor's state block into a byte vector, the form written to state files here.
std::vector<char> stateOf (QuellionAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return { (const char*) block.getData(), (const char*) block.getData() + block.getSize() };
}

/** A state saved by a processor instance, the way a host keeps it. */
std::vector<char> savedState (const Settings& s, bool ecoMode)
{
    // A fresh instance, so any parameter not set below keeps its default; outputMode stays
    // processed.
    QuellionAudioProcessor p;
    quellion::test::setRaw (p, "focus", s.focus);
    quellion::test::setRaw (p, "mode", (float) s.mode);
    quellion::test::setRaw (p, "inputGain", s.inputGain);
    quellion::test::setRaw (p, "autoGain", s.autoGain ? 1.0f : 0.0f);
    quellion::test::setRaw (p, "focusGuide", s.focusGuide ? 1.0f : 0.0f);
    quellion::test::setRaw (p, "focusFollowing", s.focusFollowing ? 1.0f : 0.0f);
    // Eco mode is not part of Settings, so it is set from its own argument.
    quellion::test::setRaw (p, "ecoMode", ecoMode ? 1.0f : 0.0f);
    return stateOf (p);
}

// A setting made in a host renders offline: the state gives the same output as the same
// settings given as options, and as the processor set up by hand.
TEST (SavedState, RendersAsItsSettings)
{
    const ScratchFolder scratch;
    const Settings settings { 63.5f, 0, 4.5f, false, false, false };
    // This state has eco mode on, which Settings cannot say. The expected output below is computed
    // without it, so the match also needs eco mode to leave these samples unchanged.
    writeBytes (scratch / "session.state", savedState (settings, true));
    const auto input = makeMaterial (2, 48000, 1.5);
    writeAudio (scratch / "in.wav", input, 2, 48000, floatWav);

    const auto fromState = runTool ({ (scratch / "in.wav").string(), "-o", (scratch / "state.wav").string(), "--state", (scratch / "session.state").string() },
                                    scratch.path());
    ASSERT_EQ (fromState.exitCode, 0) << fromState.err;
    // The summary line reads the settings back from the state: mode 0 shows as Soft.
    EXPECT_TRUE (contains (fromState.out, "settings Soft, Focus 63.5, input gain 4.5 dB, auto gain off, guide off, following off")) << fromState.out;
    auto arguments = optionsFor (settings);
    // Input and output go in front of the option list built from the same settings.
    arguments.insert (arguments.begin(), { (scratch / "in.wav").string(), "-o", (scratch / "options.wav").string() });
    const auto fromOptions = runTool (arguments, scratch.path());
    ASSERT_EQ (fromOptions.exitCode, 0) << fromOptions.err;

    // No --block was given to either run, so this comparison at 512 relies on the tool's default
    // block size being 512.
    const auto processor = hostProcessor (2, 48000, 512, settings);
    const auto expected = processByHand (*processor, input, 2, 512);
    EXPECT_EQ (firstDifference (readAudio (scratch / "state.wav").samples, expected), -1);
    EXPECT_EQ (firstDifference (readAudio (scratch / "options.wav").samples, expected), -1);
}

// Options override the state; everything else in it, down to the switches no audio depends
// on, goes through to the saved state unchanged. Saving alone renders nothing.
TEST (SavedState, OptionsOverrideTheRestCarriesThrough)
{
    const ScratchFolder scratch;
    fs::create_directory (scratch / "work");
    writeBytes (scratch / "session.state", savedState ({ 63.5f, 0, 4.5f, false, false, false }, true));

    // No input is given, so the run only merges the state with the overrides and saves the result.
    const auto run = runTool ({ "--state", (scratch / "session.state").string(), "--focus", "10", "--follow", "on", "--save-state",
                                (scratch / "work" / "new.state").string() },
                              scratch.path(), scratch / "work");
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (namesIn (scratch / "work"), std::set<std::string> { "new.state" }) << "saving a state rendered something";

    const auto values = valuesIn (bytesOf (scratch / "work" / "new.state"));
    // focus and focusFollowing come from the options. ecoMode stays 1 from the state, and
    // everything else is copied from it.
    const std::map<std::string, float> expected { { "focus", 10.0f },    { "mode", 0.0f },      { "outputMode", 0.0f }, { "inputGain", 4.5f },
                                                  { "autoGain", 0.0f }, { "ecoMode", 1.0f },   { "focusGuide", 0.0f }, { "focusFollowing", 1.0f } };
    EXPECT_EQ (values, expected);
}

TEST (SavedState, OptionsAloneMakeAState)
{
    const ScratchFolder scratch;
    // Without --state, the options are applied on top of the defaults.
    const auto run = runTool ({ "--mode", "strong", "--auto-gain", "off", "--input-gain", "-6", "--save-state", (scratch / "s.state").string() }, scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto values = valuesIn (bytesOf (scratch / "s.state"));
    // The untouched values show the defaults: Focus 25, Balanced absent --mode, guide and
    // following on, eco off.
    const std::map<std::string, float> expected { { "focus", 25.0f },    { "mode", 2.0f },    { "outputMode", 0.0f }, { "inputGain", -6.0f },
                                                  { "autoGain", 0.0f }, { "ecoMode", 0.0f }, { "focusGuide", 1.0f }, { "focusFollowing", 1.0f } };
    EXPECT_EQ (values, expected);
}

/** Runs the tool on a state file and reads back the state it saves from it. */
std::map<std::string, float> valuesThroughTool (const ScratchFolder& scratch, const std::vector<char>& stateFile)
{
    // Fixed names in the scratch folder, so each call overwrites the previous call's files.
    writeBytes (scratch / "given.state", stateFile);
    const auto run = runTool ({ "--state", (scratch / "given.state").string(), "--save-state", (scratch / "saved.state").string() }, scratch.path());
    // EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions returning void.
    EXPECT_EQ (run.exitCode, 0) << run.err;
    return valuesIn (bytesOf (scratch / "saved.state"));
}

// The forms a state reaches the tool in besides the processor's own bytes: as a VST3 host
// stores the component state (the bytes and the wrapper's trailer), inside the container a
// JUCE-based host keeps for a hosted VST3, and as plain XML.
TEST (SavedState, ReadsTheFormsHostsKeep)
{
    const ScratchFolder scratch;
    const auto own = savedState ({ 81.0f, 2, -2.5f, true, false, true }, false);
    const auto expected = valuesIn (own);
    // It proves the state holds a value other than the default focus of 25, so a tool ignoring the
    // state would fail.
    EXPECT_EQ (expected.at ("focus"), 81.0f);

    EXPECT_EQ (valuesThroughTool (scratch, own), expected);

    // The VST3 wrapper appends its private data after the processor's bytes.
    const auto withTrailer = quellion::test::withVst3Trailer (own);
    EXPECT_EQ (valuesThroughTool (scratch, withTrailer), expected);

    juce::XmlElement container ("VST3PluginState");
    // The component state, trailer included, is stored base64-encoded as the text of an IComponent
    // element.
    container.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (withTrailer.data(), withTrailer.size()).toBase64Encoding());
    juce::MemoryBlock containerBytes;
    // copyXmlToBinary wraps the XML in JUCE's binary XML form, which is what the tool is handed.
    juce::AudioProcessor::copyXmlToBinary (container, containerBytes);
    EXPECT_EQ (valuesThroughTool (scratch, { (const char*) containerBytes.getData(), (const char*) containerBytes.getData() + containerBytes.getSize() }),
               expected);

    // The processor's own state parses as JUCE binary XML, so its plain text form can be produced
    // and fed in as a fourth form.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (own.data(), (int) own.size());
    ASSERT_NE (xml, nullptr);
    const auto text = xml->toString().toStdString();
    EXPECT_EQ (valuesThroughTool (scratch, { text.begin(), text.end() }), expected);
}

#ifdef QUELLION_VST3_STATE_WRITER
// A state saved by the built VST3, hosted the way a DAW hosts it, renders as its settings.
TEST (SavedState, FromTheHostedVst3)
{
    const ScratchFolder scratch;
    const auto stateFile = scratch / "hosted.state";
    // The writer takes the output file, then name=value pairs for the parameters to set before
    // saving.
    std::vector<std::string> arguments { QUELLION_VST3_STATE_WRITER, stateFile.string(), "focus=72", "mode=2", "inputGain=3.5", "autoGain=0",
                                         "focusFollowing=0" };
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    pid_t pid = 0;
    // No file actions, so the writer shares the test's stdin, stdout and stderr.
    ASSERT_EQ (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    ASSERT_EQ (exitCodeOf (status), 0) << "the VST3 host could not save a state";

    const auto values = valuesThroughTool (scratch, bytesOf (stateFile));
    // Focus and input gain are compared with float tolerance, since they pass through the hosted
    // plug-in; mode and switches must be exact.
    EXPECT_FLOAT_EQ (values.at ("focus"), 72.0f);
    EXPECT_EQ (values.at ("mode"), 2.0f);
    EXPECT_FLOAT_EQ (values.at ("inputGain"), 3.5f);
    EXPECT_EQ (values.at ("autoGain"), 0.0f);
    EXPECT_EQ (values.at ("focusFollowing"), 0.0f);
    // focusGuide was not set, so its default of on comes through the hosted state.
    EXPECT_EQ (values.at ("focusGuide"), 1.0f);

    // And it renders exactly as those settings do.
    const auto input = makeMaterial (2, 48000, 1.0);
    writeAudio (scratch / "in.wav", input, 2, 48000, floatWav);
    const auto run = runTool ({ (scratch / "in.wav").string(), "-o", (scratch / "out.wav").string(), "--state", stateFile.string() }, scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The expected processor is built from the values read back, so the render is compared against
    // what the state actually holds.
    const auto processor = hostProcessor (2, 48000, 512, { values.at ("focus"), 2, values.at ("inputGain"), false, true, false });
    EXPECT_EQ (firstDifference (readAudio (scratch / "out.wav").samples, processByHand (*processor, input, 2, 512)), -1);
}
#endif

//==============================================================================
std::vector<std::vector<std::string>> readCsv (const fs::path& file)
{
    std::vector<std::vector<std::string>> rows;
    // A plain comma split with no quoting, enough for the numeric report.
    std::ifstream stream (file);
    for (std::string line; std::getline (stream, line);)
    {
        std::vector<std::string> cells;
        std::stringstream cellStream (line);
        // getline on ',' yields no empty cell after a trailing comma, and an empty line gives a
        // row with no cells.
        for (std::string cell; std::getline (cellStream, cell, ',');)
            cells.push_back (cell);
        rows.push_back (cells);
    }
    return rows;
}

// The report holds one row per block, and each row holds exactly what the processor published
// after that block; the plots are drawn.
TEST (Report, OneRowPerBlockMatchingTheReadouts)
{
    const ScratchFolder scratch;
    // 2 s at 44.1 kHz is 88200 frames.
    const auto input = makeMaterial (2, 44100, 2.0);
    writeAudio (scratch / "mix.wav", input, 2, 44100, floatWav);
    const Settings settings { 70.0f, 2, 0.0f, true, true, true };
    auto arguments = optionsFor (settings);
    arguments.insert (arguments.end(), { (scratch / "mix.wav").string(), "-o", (scratch / "mix-out.wav").string(), "--block", "256", "--report",
                                         (scratch / "report").string() });
    const auto run = runTool (arguments, scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // All report files are named after the output's stem, mix-out, and placed in the report
    // folder.
    EXPECT_EQ (namesIn (scratch / "report"),
               (std::set<std::string> { "mix-out.csv", "mix-out-gains.png", "mix-out-frequencies.png", "mix-out-guide.png", "mix-out-levels.png",
                                        "mix-out-spectrum.png", "mix-out-change.png", "mix-out-spectrum.csv", "mix-out-summary.txt" }));
    for (const auto* plot : { "mix-out-gains.png", "mix-out-frequencies.png", "mix-out-guide.png", "mix-out-levels.png", "mix-out-spectrum.png",
                              "mix-out-change.png" })
    {
        const auto bytes = bytesOf (scratch / "report" / plot);
        // Over 10000 bytes, which rules out an empty or placeholder image.
        ASSERT_GT (bytes.size(), 10000u) << plot;
        // In a PNG file, bytes 1 to 3 spell PNG after the leading signature byte.
        EXPECT_EQ (std::string (bytes.begin() + 1, bytes.begin() + 4), "PNG") << plot;
    }

    const auto rows = readCsv (scratch / "report" / "mix-out.csv");
    ASSERT_FALSE (rows.empty());
    // The header row must equal the column list the renderer declares, in the same order.
    EXPECT_EQ (rows.front(), quellion::render::traceColumns());

    std::map<std::string, size_t> column;
    // Cells are looked up by column name from here on, so the checks do not depend on column
    // order.
    for (size_t i = 0; i < rows.front().size(); ++i)
        column[rows.front()[i]] = i;

    const auto processor = hostProcessor (2, 44100, 256, settings);
    // Row 0 is the header, so the first block is compared with row 1.
    size_t row = 1;
    // processByHand calls back after each block with the processor, the block's first frame and
    // its frame count. This is the point where the tool writes its row.
    processByHand (*processor, input, 2, 256, [&] (const QuellionAudioProcessor& p, int start, int n) {
        // An ASSERT inside the lambda ends only that call, and the count check after the loop
        // still reports the mismatch.
        ASSERT_LT (row, rows.size()) << "fewer rows than blocks";
        const auto& cells = rows[row];
        ASSERT_EQ (cells.size(), column.size()) << "row " << row;
        const auto number = [&] (const char* name) {
            const auto value = parseNumber<float> (cells[column.at (name)]);
            EXPECT_TRUE (value.has_value()) << name << " in row " << row;
            // The sentinel stands in for an unparsable cell, so the comparisons that follow also
            // fail visibly.
            return value.value_or (-12345.0f);
        };

        // Blocks are numbered from 0, one below the row index.
        EXPECT_EQ (cells[column.at ("block")], std::to_string (row - 1));
        EXPECT_EQ (cells[column.at ("start_frame")], std::to_string (start));
        EXPECT_EQ (cells[column.at ("frames")], std::to_string (n));

        const auto trace = p.getEngineTrace();
        // The names follow the order of the trace arrays, not ascending frequency, so index k
        // pairs each column with its trace entry.
        const char* gainNames[] = { "gain_320_db", "gain_2600_db", "gain_4200_db", "gain_520_db", "gain_920_db" };
        const char* freqNames[] = { "freq_320_hz", "freq_2600_hz", "freq_4200_hz", "freq_520_hz", "freq_920_hz" };
        for (size_t k = 0; k < 5; ++k)
        {
            // Exact float equality: the CSV text has to read back to the very value the processor
            // published.
            EXPECT_EQ (number (gainNames[k]), trace.dynamicGainsDb[k]) << gainNames[k] << " row " << row;
            EXPECT_EQ (number (freqNames[k]), trace.dynamicFrequencies[k]) << freqNames[k] << " row " << row;
        }
        EXPECT_EQ (number ("auto_gain_db"), trace.autoGainDb);
        // Focus is the setting itself, 70, in every row.
        EXPECT_EQ (number ("focus"), 70.0f);
        EXPECT_EQ (number ("followed_focus"), p.followedFocusPercent.load());
        EXPECT_EQ (number ("guide_low"), p.guideLow.load());
        EXPECT_EQ (number ("guide_high"), p.guideHigh.load());
        EXPECT_EQ (number ("guide_amount"), p.guideAmount.load());
        EXPECT_EQ (number ("input_level_left"), p.inputLevelLeft.load());
        EXPECT_EQ (number ("input_level_right"), p.inputLevelRight.load());
        EXPECT_EQ (number ("output_level_left"), p.outputLevelLeft.load());
        EXPECT_EQ (number ("output_level_right"), p.outputLevelRight.load());
        ++row;
    });
    EXPECT_EQ (row, rows.size()) << "more rows than blocks";
    // ceil(88200 / 256) = 345 rows. The last block is partial, with 88200 - 344 × 256 = 136
    // frames.
    EXPECT_EQ (rows.size() - 1, (size_t) ((88200 + 255) / 256));
}

//==============================================================================
// Files rendered side by side each get their own processor: the results are the same as one by
// one, and the summary keeps the order the inputs were given in.
TEST (Jobs, ParallelFilesRenderAsAlone)
{
    const ScratchFolder scratch;
    // a holds the parallel run, and b and c each hold one file rendered alone.
    for (const auto& name : { "a", "b", "c" })
        fs::create_directory (scratch / name);
    writeAudio (scratch / "one.wav", makeMaterial (2, 48000, 1.5, 11), 2, 48000, floatWav);
    // Mono at 32 kHz, so the two jobs differ in channels, rate and length as well as content.
    writeAudio (scratch / "two.wav", makeMaterial (1, 32000, 1.2, 12), 1, 32000, floatWav);

    const auto together = runTool ({ (scratch / "one.wav").string(), (scratch / "two.wav").string(), "--out-dir", (scratch / "a").string(), "--jobs", "2" },
                                   scratch.path());
    ASSERT_EQ (together.exitCode, 0) << together.err;
    // Each file is rendered alone, with one job, as the reference.
    ASSERT_EQ (runTool ({ (scratch / "one.wav").string(), "--out-dir", (scratch / "b").string(), "--jobs", "1" }, scratch.path()).exitCode, 0);
    ASSERT_EQ (runTool ({ (scratch / "two.wav").string(), "--out-dir", (scratch / "c").string(), "--jobs", "1" }, scratch.path()).exitCode, 0);

    EXPECT_EQ (firstDifference (readAudio (scratch / "a" / "one.wav").samples, readAudio (scratch / "b" / "one.wav").samples), -1);
    EXPECT_EQ (firstDifference (readAudio (scratch / "a" / "two.wav").samples, readAudio (scratch / "c" / "two.wav").samples), -1);
    // The order of the summary lines follows the order of the arguments, not the order in which
    // the jobs finished.
    EXPECT_LT (together.out.find ("one.wav ->"), together.out.find ("two.wav ->")) << together.out;
}

//==============================================================================
// The summary: loudness and true peak in and out, and each band's gains and centre.
TEST (Summary, LoudnessPeaksAndBands)
{
    const ScratchFolder scratch;
    // 4 s of interleaved stereo at 48 kHz.
    std::vector<float> tone (48000 * 4 * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] = (float) (0.1 * std::sin (2.0 * M_PI * 1000.0 * (double) i / 48000.0));
    writeAudio (scratch / "tone.wav", tone, 2, 48000, floatWav);

    const auto run = runTool ({ (scratch / "tone.wav").string(), "-o", (scratch / "out.wav").string(), "--auto-gain", "off" }, scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // stderr is a pipe here, not a terminal, so no progress bars may appear on it.
    EXPECT_TRUE (run.err.empty()) << "progress or noise on a stderr that is not a terminal: " << run.err;
    EXPECT_TRUE (contains (run.out, "loudness -20.0 LUFS in")) << run.out;
    EXPECT_TRUE (contains (run.out, "true peak -20.0 dBTP in")) << run.out;
    // The input description gives rate, channel layout, duration to two decimals, container and
    // depth.
    EXPECT_TRUE (contains (run.out, "48000 Hz stereo, 4.00 s, WAV 32-bit float")) << run.out;
    // With no options beyond auto gain, the default settings show: Balanced, Focus 25.0, guide and
    // following on.
    EXPECT_TRUE (contains (run.out, "settings Balanced, Focus 25.0, input gain 0.0 dB, auto gain off, guide on, following on")) << run.out;
    // Each band label starts a line, right-aligned to six characters: three spaces before 320, two
    // before 2600.
    for (const auto* band : { "\n   320 Hz", "\n   520 Hz", "\n   920 Hz", "\n  2600 Hz", "\n  4200 Hz" })
        EXPECT_TRUE (contains (run.out, band)) << band << " missing from\n" << run.out;
}

TEST (Summary, HelpAndVersion)
{
    const ScratchFolder scratch;
    const auto help = runTool ({ "--help" }, scratch.path());
    EXPECT_EQ (help.exitCode, 0);
    // Each listed fragment must appear somewhere in the help text.
    for (const auto* part : { "--focus", "--mode", "--state", "--save-state", "--report", "--jobs", "Exit status", "--quality", "--on-clip", "--summary",
                              "--recursive", "--skip-existing", "wav|aiff|flac|ogg|opus|mp3", "broadcast chunk", "never dithered",
                              "32-bit float is never clipped" })
        EXPECT_TRUE (contains (help.out, part)) << part;
    const auto version = runTool ({ "--version" }, scratch.path());
    EXPECT_EQ (version.exitCode, 0);
    // The version line must start with the program name followed by a space.
    EXPECT_EQ (version.out.rfind ("quellion-render ", 0), 0u) << version.out;
}

//==============================================================================
// With no input: the two built-in pieces, each processed and beside an unprocessed copy, and the
// processed one is the processor's output for that copy.
TEST (DemoMaterial, RendersBothPiecesBesideTheirInputs)
{
    const ScratchFolder scratch;
    fs::create_directory (scratch / "work");
    // No input is given, and the relative --out-dir resolves against the working folder work.
    const auto run = runTool ({ "--out-dir", "demo", "--block", "1024" }, scratch.path(), scratch / "work");
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // Each piece is written twice, processed and as its unprocessed input, in exactly four files.
    EXPECT_EQ (namesIn (scratch / "work" / "demo"),
               (std::set<std::string> { "dense-lowmid.wav", "dense-lowmid-input.wav", "sparse-bright.wav", "sparse-bright-input.wav" }));

    for (const auto* piece : { "dense-lowmid", "sparse-bright" })
    {
        const auto input = readAudio (scratch / "work" / "demo" / (std::string (piece) + "-input.wav"));
        EXPECT_EQ (input.sampleRate, 48000);
        EXPECT_EQ (input.channels, 2);
        // At least 10 s per piece at 48 kHz.
        EXPECT_GE (input.frames(), 48000 * 10);
        // Default settings and the same 1024-frame block as the run, compared against the
        // unprocessed copy the tool wrote.
        const auto processor = hostProcessor (2, 48000, 1024, {});
        EXPECT_EQ (firstDifference (readAudio (scratch / "work" / "demo" / (std::string (piece) + ".wav")).samples,
                                    processByHand (*processor, input.samples, 2, 1024)),
                   -1)
            << piece;
    }
}

//==============================================================================
// On a terminal, stderr shows a bar per file and one for the run.
TEST (Progress, BarsOnATerminal)
{
    const ScratchFolder scratch;
    writeAudio (scratch / "in.wav", makeMaterial (2, 48000, 20.0), 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    // A pseudo-terminal pair: the test reads the master side, and the tool's stderr is opened on
    // the slave.
    const auto master = posix_openpt (O_RDWR | O_NOCTTY);
    ASSERT_GE (master, 0);
    ASSERT_EQ (grantpt (master), 0);
    ASSERT_EQ (unlockpt (master), 0);
    // ptsname gives the slave's path, which the child opens as its stderr.
    const std::string terminal = ptsname (master);

    // One-sample blocks make the render slow enough (about half a second) for the bars to be
    // redrawn a few times while it runs.
    std::vector<std::string> arguments { QUELLION_RENDER_BINARY, (scratch / "in.wav").string(), "-o", (scratch / "out.wav").string(), "--block", "1" };
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    // TERM is the only variable passed to the child.
    std::string termVariable = "TERM=xterm";
    char* environment[] = { termVariable.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // stdout goes to /dev/null, so only stderr reaches the terminal.
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, terminal.c_str(), O_RDWR, 0);
    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environment), 0);
    posix_spawn_file_actions_destroy (&actions);

    std::string shown;
    for (;;)
    {
        pollfd ready { master, POLLIN, 0 };
        // Waits at most 100 ms for output before checking whether the tool has exited.
        if (poll (&ready, 1, 100) > 0)
        {
            char chunk[4096];
            const auto n = read (master, chunk, sizeof (chunk));
            // A read of zero or an error means the slave side is closed; the loop stops there.
            if (n <= 0)
                break;
            shown.append (chunk, (size_t) n);
        }
        int status = 0;
        // WNOHANG lets the loop keep reading while the tool runs, so a full terminal buffer cannot
        // stall it.
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            EXPECT_EQ (exitCodeOf (status), 0);
            pid = 0;
            // Whatever is still in the terminal.
            for (pollfd rest { master, POLLIN, 0 }; poll (&rest, 1, 50) > 0;)
            {
                char chunk[4096];
                const auto n = read (master, chunk, sizeof (chunk));
                if (n <= 0)
                    break;
                shown.append (chunk, (size_t) n);
            }
            break;
        }
    }
    close (master);

    EXPECT_TRUE (contains (shown, "in.wav")) << shown;
    // The run bar before any file is done, shown as zero of one file.
    EXPECT_TRUE (contains (shown, "all 0/1 files")) << shown;
    EXPECT_TRUE (contains (shown, "[#")) << shown;
    // ESC [ J clears from the cursor to the end of the screen; it shows up when the bars are
    // redrawn in place rather than printed again below.
    EXPECT_TRUE (contains (shown, "\033[J")) << "the bars are not redrawn in place";
}
} // namespace
