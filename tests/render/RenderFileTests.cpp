// The renderer's file side on its own: every format and depth written and read back, the dither,
// loudness and true peak against known signals and against libebur128, and the trace's numbers.

#include "AudioFile.h"
#include "ExactlyEqual.h"
#include "Loudness.h"
#include "NumberText.h"
#include "RenderTestSupport.h"
#include "TraceCsv.h"
#include "TruePeak.h"

#include <ebur128.h>

namespace
{
using namespace quellion::render;
using namespace quellion::test;

// One row of the round-trip table: what the renderer is asked to write, plus the libsndfile format
// code (container OR'd with subtype) that an independent read of the file must report.
struct FormatCase
{
    FileFormat format;
    SampleDepth depth;
    int channels;
    int sampleRate;
    int expectedSndfileFormat;
};

// Builds each case's test name from the format name, the depth as "16", "24" or "32f", the channel
// word and the rate. No two instantiated cases share format and depth, so the names stay distinct.
std::string formatCaseName (const testing::TestParamInfo<FormatCase>& info)
{
    const auto& c = info.param;
    // Any depth that is neither int16 nor int24 is named "32f".
    std::string depth = c.depth == SampleDepth::int16 ? "16" : c.depth == SampleDepth::int24 ? "24" : "32f";
    return std::string (formatName (c.format)) + depth + (c.channels == 1 ? "Mono" : "Stereo") + std::to_string (c.sampleRate);
}

// Holds no state; it exists only so TEST_P can take FormatCase parameters.
class FormatRoundTrip : public testing::TestWithParam<FormatCase>
{
};

// What goes in comes back: floats bit for bit, integers exactly as the dithered quantiser made
// them, and the file says what it is to any reader.
TEST_P (FormatRoundTrip, WrittenSamplesReadBackExactly)
{
    const auto& c = GetParam();
    const ScratchFolder scratch;
    const auto file = scratch / "round-trip";

    auto samples = makeMaterial (c.channels, c.sampleRate, 0.5);
    // Both indices fall inside the first 1000-frame write, whether the case is mono or stereo. At
    // integer depths they must come back as the largest positive code and the most negative code.
    samples[10] = 1.7f; // beyond full scale: float keeps it, integers clip it
    samples[11] = -2.0f;

    std::string problem;
    {
        // O_TRUNC keeps any earlier file at this path from lengthening the result.
        const auto fd = ::open (file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        // Seed 1234 must match the TpdfDither built for the expected values below. Only then can
        // the test replay the exact noise the writer added.
        auto writer = AudioFileWriter::open (fd, c.format, c.depth, c.sampleRate, c.channels, 1234u, problem);
        ASSERT_NE (writer, nullptr) << problem;
        const auto frames = (int) (samples.size() / (size_t) c.channels);
        // Uneven pieces, as the last block of a render is.
        ASSERT_TRUE (writer->write (samples.data(), 1000));
        ASSERT_TRUE (writer->write (samples.data() + 1000 * c.channels, frames - 1000));
        // close reports failures through problem. The braces end the writer before the file is
        // opened for reading.
        ASSERT_TRUE (writer->close (problem)) << problem;
    }

    // readAudio gives a view of the file that does not go through AudioFileReader, so container
    // and subtype are checked by another reader.
    const auto raw = readAudio (file);
    EXPECT_EQ (raw.format, c.expectedSndfileFormat);
    EXPECT_EQ (raw.channels, c.channels);
    EXPECT_EQ (raw.sampleRate, c.sampleRate);

    const auto reader = AudioFileReader::open (file, problem);
    ASSERT_NE (reader, nullptr) << problem;
    EXPECT_EQ (reader->info().format, c.format);
    EXPECT_EQ (reader->info().depth, c.depth);
    EXPECT_EQ (reader->info().channels, c.channels);
    EXPECT_EQ (reader->info().sampleRate, c.sampleRate);
    // The frame count must equal total samples divided by channels, so the short second write
    // added no padding frames.
    ASSERT_EQ (reader->info().frames, (std::int64_t) (samples.size() / (size_t) c.channels));

    std::vector<float> back (samples.size());
    // read must deliver exactly the number of frames asked for.
    ASSERT_EQ (reader->read (back.data(), reader->info().frames), reader->info().frames);

    // The same bytes read from memory give the same file and the same samples.
    {
        const auto bytes = bytesOf (file);
        // The reader built over memory must report the same info and samples as the one built over
        // the file.
        const auto fromMemory = AudioFileReader::openMemory ({ bytes.begin(), bytes.end() }, problem);
        ASSERT_NE (fromMemory, nullptr) << problem;
        EXPECT_EQ (fromMemory->info().format, c.format);
        EXPECT_EQ (fromMemory->info().depth, c.depth);
        EXPECT_EQ (fromMemory->info().channels, c.channels);
        EXPECT_EQ (fromMemory->info().sampleRate, c.sampleRate);
        ASSERT_EQ (fromMemory->info().frames, reader->info().frames);
        // The buffer has two spare frames because the read asks for two frames past the end. It
        // must stop at the real end and return only the true count, and the spare is then trimmed
        // before comparing.
        std::vector<float> memoryBack (samples.size() + 2 * (size_t) c.channels);
        EXPECT_EQ (fromMemory->read (memoryBack.data(), reader->info().frames + 2), reader->info().frames);
        memoryBack.resize (samples.size());
        // firstDifference gives -1 when the vectors agree everywhere.
        EXPECT_EQ (firstDifference (memoryBack, back), -1);
    }

    // Float keeps every value as written, including 1.7 and -2.0, so the whole vector must match
    // bit for bit. The integer checks below do not apply.
    if (c.depth == SampleDepth::float32)
    {
        EXPECT_EQ (firstDifference (back, samples), -1);
        return;
    }

    // A fresh dither with the writer's seed, stepped once per sample in the same interleaved
    // order, reproduces each noise value the writer used.
    TpdfDither dither (1234u);
    // Full scale is 2^15 for 16-bit and 2^23 for 24-bit. A code divided by it is the float a
    // reader returns, e.g. 16384 / 32768 = 0.5.
    const auto scale = c.depth == SampleDepth::int16 ? 32768.0f : 8388608.0f;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto expected = (float) quantise (samples[i], c.depth, dither) / scale;
        ASSERT_EQ (back[i], expected) << "sample " << i;
        // Near full scale, clipping can move a sample by more than the dither does, so the
        // closeness bound is only checked below 0.99.
        if (std::abs (samples[i]) < 0.99f)
        {
            // 1.5 steps is half a step of rounding plus up to one step of triangular dither, whose
            // values lie strictly between -1 and 1.
            ASSERT_LE (std::abs (back[i] - samples[i]), 1.5f / scale) << "sample " << i << " off by more than the dither";
        }
    }
    // 1.7 clips to the top code: at 16-bit that is 32767, read back as 32767/32768. -2.0 clips to
    // -32768, which reads back as exactly -1.0.
    EXPECT_EQ (back[10], (scale - 1.0f) / scale);
    EXPECT_EQ (back[11], -1.0f);
}

// Each container appears at every depth it accepts, with mixed channel counts and rates. FLAC has
// no float row because the writer refuses it.
INSTANTIATE_TEST_SUITE_P (
    EveryFormatAndDepth, FormatRoundTrip,
    testing::Values (FormatCase { FileFormat::wav, SampleDepth::int16, 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
                     FormatCase { FileFormat::wav, SampleDepth::int24, 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
                     FormatCase { FileFormat::wav, SampleDepth::float32, 2, 96000, SF_FORMAT_WAV | SF_FORMAT_FLOAT },
                     FormatCase { FileFormat::aiff, SampleDepth::int16, 1, 22050, SF_FORMAT_AIFF | SF_FORMAT_PCM_16 },
                     FormatCase { FileFormat::aiff, SampleDepth::int24, 2, 48000, SF_FORMAT_AIFF | SF_FORMAT_PCM_24 },
                     FormatCase { FileFormat::aiff, SampleDepth::float32, 2, 44100, SF_FORMAT_AIFF | SF_FORMAT_FLOAT },
                     FormatCase { FileFormat::flac, SampleDepth::int16, 2, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
                     FormatCase { FileFormat::flac, SampleDepth::int24, 1, 88200, SF_FORMAT_FLAC | SF_FORMAT_PCM_24 }),
    formatCaseName);

TEST (FormatRoundTrip, FlacRefusesFloat)
{
    const ScratchFolder scratch;
    // The file is created, but the writer must refuse before anything is written.
    const auto fd = ::open ((scratch / "x.flac").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    std::string problem;
    EXPECT_EQ (AudioFileWriter::open (fd, FileFormat::flac, SampleDepth::float32, 48000.0, 2, 1u, problem), nullptr);
    // Refusal alone is not enough: problem must name the reason.
    EXPECT_NE (problem.find ("FLAC cannot hold 32-bit float"), std::string::npos) << problem;
}

// Plain WAV stops at 4 GB; a render that will not fit is written as RF64 instead.
TEST (FormatRoundTrip, WavBeyondFourGigabytesBecomesRf64)
{
    const ScratchFolder scratch;
    // Ten minutes of stereo float is 28,800,000 frames × 8 bytes = 230,400,000 bytes, which fits
    // plain WAV. Six hours is 1,036,800,000 frames × 8 bytes = 8,294,400,000 bytes, which is above
    // 4 GiB, so the file becomes RF64.
    for (const auto& [frames, expected] : { std::pair<std::int64_t, int> { 48000LL * 600, SF_FORMAT_WAV },
                                            std::pair<std::int64_t, int> { 48000LL * 3600 * 6, SF_FORMAT_RF64 } })
    {
        const auto file = scratch / "long.wav";
        std::string problem;
        {
            const auto fd = ::open (file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
            // Only 480 frames are ever written. The container is therefore chosen from the frame
            // count announced when opening, not from what actually arrives.
            auto writer = AudioFileWriter::open (fd, FileFormat::wav, SampleDepth::float32, 48000.0, 2, 1u, problem, frames);
            ASSERT_NE (writer, nullptr) << problem;
            const std::vector<float> silence (2 * 480, 0.0f);
            ASSERT_TRUE (writer->write (silence.data(), 480));
            ASSERT_TRUE (writer->close (problem)) << problem;
        }
        // Both passes reuse one path; the O_TRUNC open keeps the second pass from reading the
        // first pass's file.
        EXPECT_EQ (readAudio (file).format, expected | SF_FORMAT_FLOAT);
    }
}

// Depths we do not write come out at the nearest depth that loses nothing.
TEST (FormatRoundTrip, OtherInputDepthsMapToTheNearestWrittenOne)
{
    const ScratchFolder scratch;
    // Each row pairs a format libsndfile writes with the format and depth the reader must report
    // for it. WAVEX and RF64 both count as wav.
    const struct
    {
        int sndfileFormat;
        FileFormat format;
        SampleDepth depth;
    } cases[] = { { SF_FORMAT_WAV | SF_FORMAT_PCM_U8, FileFormat::wav, SampleDepth::int16 },
                  { SF_FORMAT_WAV | SF_FORMAT_PCM_32, FileFormat::wav, SampleDepth::float32 },
                  { SF_FORMAT_WAV | SF_FORMAT_DOUBLE, FileFormat::wav, SampleDepth::float32 },
                  { SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, FileFormat::aiff, SampleDepth::int16 },
                  { SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, FileFormat::flac, SampleDepth::int16 },
                  { SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, FileFormat::wav, SampleDepth::int24 },
                  { SF_FORMAT_RF64 | SF_FORMAT_FLOAT, FileFormat::wav, SampleDepth::float32 } };
    for (const auto& c : cases)
    {
        const auto file = scratch / "input";
        // Each case writes 0.1 s of mono at 8000 Hz to the same path, so the reader always sees
        // only the current case.
        writeAudio (file, makeMaterial (1, 8000, 0.1), 1, 8000, c.sndfileFormat);
        std::string problem;
        const auto reader = AudioFileReader::open (file, problem);
        ASSERT_NE (reader, nullptr) << problem;
        // std::hex prints the failing format code in hex, the base the SF_FORMAT constants are
        // written in.
        EXPECT_EQ (reader->info().format, c.format) << std::hex << c.sndfileFormat;
        EXPECT_EQ (reader->info().depth, c.depth) << std::hex << c.sndfileFormat;
    }
}

//==============================================================================
// TPDF dither: a level a quarter of a step above zero survives on average instead of rounding
// away, the error stays within 1.5 steps, and its power is that of rounding plus the dither
// (1/12 + 1/6 of a squared step).
TEST (Dither, TriangularDitherKeepsLevelsBelowOneStep)
{
    for (const auto depth : { SampleDepth::int16, SampleDepth::int24 })
    {
        const auto scale = depth == SampleDepth::int16 ? 32768.0 : 8388608.0;
        TpdfDither dither (99u);
        // A quarter of one step at the depth, e.g. 0.25/32768 ≈ 7.6e-6 at 16-bit. Plain rounding
        // would return 0 every time, giving a mean of 0 instead of 0.25.
        const auto level = (float) (0.25 / scale);
        double sum = 0.0, errorPower = 0.0, largestError = 0.0;
        constexpr int count = 200000;
        for (int i = 0; i < count; ++i)
        {
            // q is the integer code, so the error and the 1.5 bound below are measured in steps.
            const auto q = quantise (level, depth, dither);
            sum += q;
            const auto error = q - 0.25;
            errorPower += error * error;
            largestError = std::max (largestError, std::abs (error));
        }
        EXPECT_NEAR (sum / count, 0.25, 0.01);
        // 1/12 + 1/6 = 0.25 squared steps; it only happens to equal the expected mean.
        EXPECT_NEAR (errorPower / count, 0.25, 0.01);
        // The dither spans under ±1 step and rounding adds at most half a step, so |error| ≤ 1.5.
        EXPECT_LE (largestError, 1.5);
    }
}

TEST (Dither, ClipsAndSilencesWhatCannotBeStored)
{
    TpdfDither dither (5u);
    // 4.0 and -4.0 are far past full scale and must clip to the end codes of each depth:
    // 32767/-32768 and 8388607/-8388608.
    EXPECT_EQ (quantise (4.0f, SampleDepth::int16, dither), 32767);
    EXPECT_EQ (quantise (-4.0f, SampleDepth::int16, dither), -32768);
    EXPECT_EQ (quantise (4.0f, SampleDepth::int24, dither), 8388607);
    EXPECT_EQ (quantise (-4.0f, SampleDepth::int24, dither), -8388608);
    // NaN and infinity must become 0, not a clipped full-scale value; infinity at 24-bit gives 0,
    // not 8388607.
    EXPECT_EQ (quantise (std::numeric_limits<float>::quiet_NaN(), SampleDepth::int16, dither), 0);
    EXPECT_EQ (quantise (std::numeric_limits<float>::infinity(), SampleDepth::int24, dither), 0);
}

TEST (Dither, SameSeedSameNoise)
{
    // Equal seeds must give identical sequences, with every value strictly inside (-1, 1). The
    // other seed must differ at least once in 100 draws.
    TpdfDither a (42u), b (42u), c (43u);
    bool differs = false;
    for (int i = 0; i < 100; ++i)
    {
        const auto x = a.next();
        EXPECT_EQ (x, b.next());
        EXPECT_GT (x, -1.0);
        EXPECT_LT (x, 1.0);
        differs |= ! exactlyEqual (x, c.next());
    }
    EXPECT_TRUE (differs);
}

//==============================================================================
std::vector<float> sine (int channels, int rate, double seconds, double frequency, double amplitude, double phase)
{
    // The frame count truncates seconds × rate, e.g. 0.5 × 48000 = 24000 frames. Every channel
    // carries the same sample.
    const auto frames = (size_t) (seconds * rate);
    std::vector<float> samples (frames * (size_t) channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * (size_t) channels + (size_t) c] = (float) (amplitude * std::sin (2.0 * M_PI * frequency * (double) i / rate + phase));
    return samples;
}

double libraryTruePeakDb (const std::vector<float>& samples, int channels, int rate)
{
    // The reference measurement: libebur128 in true-peak mode. It gives each channel's linear
    // peak; the highest is converted to dB, so all-zero input gives log10(0) = -infinity.
    auto* state = ebur128_init ((unsigned) channels, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float (state, samples.data(), samples.size() / (size_t) channels);
    double highest = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double peak = 0.0;
        ebur128_true_peak (state, (unsigned) c, &peak);
        highest = std::max (highest, peak);
    }
    ebur128_destroy (&state);
    return 20.0 * std::log10 (highest);
}

double meterTruePeakDb (const std::vector<float>& samples, int channels, int rate, size_t block = 512)
{
    TruePeakMeter meter (channels, rate);
    const auto frames = samples.size() / (size_t) channels;
    // Feeds the meter in pieces of block frames, the last one shorter. For example, 48064 frames
    // in 512s is 93 full pieces and then 448 frames.
    for (size_t start = 0; start < frames; start += block)
        meter.add (samples.data() + start * (size_t) channels, std::min (block, frames - start));
    return meter.peakDb();
}

// A quarter-rate sine sampled 45 degrees off its crests: every sample sits 3 dB below the peak
// between them.
TEST (TruePeak, FindsThePeakBetweenSamples)
{
    // 12 kHz at 48 kHz is four samples per cycle. With a π/4 phase every sample is ±sin(π/4) ≈
    // 0.707 (-3.01 dB), while the continuous wave reaches 1.0 (0 dB). samples[2] is frame 1's left
    // sample.
    const auto samples = sine (2, 48000, 0.5, 12000.0, 1.0, M_PI / 4.0);
    EXPECT_NEAR (meterTruePeakDb (samples, 2, 48000), 0.0, 0.25);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (samples[2])), -3.01, 0.01);
}

TEST (TruePeak, SteadyLevelsAndSilence)
{
    // A steady level, faded in (a sudden step would itself overshoot between samples).
    std::vector<float> steady (9600, 0.5f);
    // A raised-cosine fade over the first 2400 samples rises to 0.5, and the rest holds 0.5. The
    // meter must read 20·log10(0.5) ≈ -6.02 dB to within 0.001.
    for (size_t i = 0; i < 2400; ++i)
        steady[i] = 0.5f * (float) (0.5 - 0.5 * std::cos (M_PI * (double) i / 2400.0));
    EXPECT_NEAR (meterTruePeakDb (steady, 1, 48000), 20.0 * std::log10 (0.5), 1.0e-3);
    // All-zero input must give an infinite result.
    EXPECT_TRUE (std::isinf (meterTruePeakDb (std::vector<float> (9600, 0.0f), 2, 44100)));
    // At 192 kHz and above the samples are close enough: the highest sample is the true peak.
    const auto samples = sine (1, 192000, 0.1, 48000.0, 1.0, M_PI / 4.0);
    EXPECT_NEAR (meterTruePeakDb (samples, 1, 192000), -3.01, 0.01);
}

// Agrees with the reference library on real-world kinds of signal, at the rates that use 4x and 2x.
TEST (TruePeak, AgreesWithLibebur128)
{
    const struct
    {
        const char* name;
        int rate;
        std::vector<float> samples;
    } cases[] = { { "material 44.1k", 44100, makeMaterial (2, 44100, 2.0) },
                  { "material 96k", 96000, makeMaterial (2, 96000, 1.0) },
                  { "bright sine 48k", 48000, sine (2, 48000, 0.5, 11025.0, 0.9, 0.3) },
                  { "mid sine 44.1k", 44100, sine (2, 44100, 0.5, 997.0, 0.5, 0.0) } };
    // The meter and libebur128 must agree within 0.2 dB for every case, both stereo.
    for (const auto& c : cases)
        EXPECT_NEAR (meterTruePeakDb (c.samples, 2, c.rate), libraryTruePeakDb (c.samples, 2, c.rate), 0.2) << c.name;
}

// Skipping what cannot raise the maximum changes nothing. A decaying signal is mostly skipped:
// it reads exactly the same in blocks of any size (one block skips no block, only stretches),
// and as the same signal reversed, where nothing is skipped until its peak. The interpolator is
// symmetric, but reversed, each of its sums adds the same products in the opposite order, which
// rounds differently: the two agree to a few float steps, not bit for bit (a skipped peak would
// cost far more than 1e-5 dB).
TEST (TruePeak, SkippingBlocksIsExact)
{
    // 32 zero frames pad each end. The exp(-i/4000) decay falls to about e^-12 by the end, so
    // after the early peak most later blocks hold far lower samples.
    std::vector<float> decaying (48000 + 64, 0.0f);
    TestRandom random (3);
    for (size_t i = 32; i < decaying.size() - 32; ++i)
        decaying[i] = random.bipolar() * std::exp (-(float) i / 4000.0f);
    // The rising case is the same samples reversed, which puts the peak near the end.
    const std::vector<float> rising (decaying.rbegin(), decaying.rend());

    // One block covering the whole signal is the reference every blocking must equal.
    const auto whole = meterTruePeakDb (decaying, 1, 48000, decaying.size());
    // Block sizes 7 and 512 do not divide 48064, so their last block is short; 1 and 48064 are the
    // extremes.
    for (const size_t block : { (size_t) 1, (size_t) 7, (size_t) 512, (size_t) 48064 })
    {
        EXPECT_EQ (meterTruePeakDb (decaying, 1, 48000, block), whole) << "blocks of " << block;
        EXPECT_NEAR (meterTruePeakDb (rising, 1, 48000, block), whole, 1.0e-5) << "blocks of " << block;
    }

    // Both values are read from a const meter that was never fed, so they are fixed when the meter
    // is constructed.
    const TruePeakMeter meter (1, 48000.0);
    EXPECT_GT (meter.overshootBound(), 1.0f);
    EXPECT_EQ (meter.oversampling(), 4);
}

//==============================================================================
// A 1 kHz sine at -20 dBFS reads -20 LUFS on both channels of a stereo file and 3 dB less alone.
TEST (Loudness, SineReadsItsDefinedLoudness)
{
    // -20 dBFS gives amplitude 10^(-1) = 0.1. That is also the sine's peak, hence the -20 dB true
    // peak. With one channel instead of two, the power halves: 10·log10(0.5) = -3.01, giving
    // -23.01 LUFS.
    const auto amplitude = std::pow (10.0, -20.0 / 20.0);
    LoudnessMeter stereo (2, 48000.0), mono (1, 48000.0);
    const auto both = sine (2, 48000, 5.0, 1000.0, amplitude, 0.0);
    const auto one = sine (1, 48000, 5.0, 1000.0, amplitude, 0.0);
    stereo.add (both.data(), both.size() / 2);
    mono.add (one.data(), one.size());
    EXPECT_NEAR (stereo.integratedLufs(), -20.0, 0.05);
    EXPECT_NEAR (mono.integratedLufs(), -23.01, 0.05);
    EXPECT_NEAR (stereo.truePeakDb(), -20.0, 0.05);
}

TEST (Loudness, BackgroundMetersMatchDirectOnes)
{
    // The last argument gives input and output different material. The final inequality checks
    // this, so the equalities cannot pass merely because both meters saw the same signal.
    const auto input = makeMaterial (2, 48000, 3.0, 1);
    const auto output = makeMaterial (2, 48000, 3.0, 2);
    // Feeding is in 333-frame pieces, and min clamps the final piece to whatever remains.
    InputOutputMeters background (2, 48000.0, 333);
    LoudnessMeter directIn (2, 48000.0), directOut (2, 48000.0);
    for (size_t start = 0; start < input.size() / 2; start += 333)
    {
        const auto n = std::min ((size_t) 333, input.size() / 2 - start);
        background.add (input.data() + start * 2, output.data() + start * 2, (int) n);
        directIn.add (input.data() + start * 2, n);
        directOut.add (output.data() + start * 2, n);
    }
    // finish comes before any result is read. The exact equalities require the background meters
    // to end up with the same results as direct meters fed the same pieces in the same order.
    background.finish();
    EXPECT_EQ (background.input().integratedLufs(), directIn.integratedLufs());
    EXPECT_EQ (background.output().integratedLufs(), directOut.integratedLufs());
    EXPECT_EQ (background.input().truePeakDb(), directIn.truePeakDb());
    EXPECT_EQ (background.output().truePeakDb(), directOut.truePeakDb());
    EXPECT_NE (directIn.integratedLufs(), directOut.integratedLufs());
}

TEST (Loudness, SilenceIsMinusInfinity)
{
    LoudnessMeter meter (2, 44100.0);
    // Two seconds of stereo zeros: 44100 × 2 × 2 = 176400 values, or 88200 frames.
    const std::vector<float> silence (44100 * 2 * 2, 0.0f);
    meter.add (silence.data(), silence.size() / 2);
    // The result must be -infinity: isinf rejects NaN, and the sign test rejects +infinity.
    EXPECT_TRUE (std::isinf (meter.integratedLufs()) && meter.integratedLufs() < 0.0);
}

//==============================================================================
// Every float comes back from its text exactly, whatever it is.
TEST (TraceNumbers, ShortestTextParsesBackExactly)
{
    // The values include -0, the smallest normal float (1.17549435e-38), a value near the float
    // maximum, and the float nearest -1/3.
    const float values[] = { 0.0f, -0.0f, 0.1f, -3.25f, 1.0e-7f, 123456.78f, 3.4e38f, 1.17549435e-38f, 2600.0f, -0.333333343f };
    for (const auto value : values)
    {
        const auto text = shortestText (value);
        const auto back = parseNumber<float> (text);
        ASSERT_TRUE (back.has_value()) << text;
        // memcmp compares bit patterns, so -0 must come back as -0, which == would not detect.
        EXPECT_EQ (std::memcmp (&*back, &value, sizeof (float)), 0) << text;
        // The text goes into CSV cells, so it must never contain a comma.
        EXPECT_EQ (text.find (','), std::string::npos);
    }
    // fixedText rounds to the given number of decimals (-23.456 → "-23.5"), and with 0 decimals it
    // prints no point.
    EXPECT_EQ (fixedText (-23.456, 1), "-23.5");
    EXPECT_EQ (fixedText (2600.0, 0), "2600");
}

TEST (TraceNumbers, ParsingIsStrict)
{
    EXPECT_EQ (parseNumber<float> ("+6"), 6.0f);
    EXPECT_EQ (parseNumber<float> ("-24"), -24.0f);
    EXPECT_EQ (parseNumber<int> ("512"), 512);
    EXPECT_EQ (parseNumber<float> (".5"), 0.5f);
    EXPECT_EQ (parseNumber<float> ("-2.5E3"), -2500.0f);
    EXPECT_EQ (parseNumber<double> ("1e40"), 1.0e40);
    // 1e-45 rounds to the smallest subnormal and is accepted. 1e-50 would round to zero, and it is
    // rejected below, as the float overflow 1e40 is.
    EXPECT_EQ (parseNumber<float> ("1e-45"), std::numeric_limits<float>::denorm_min()) << "a subnormal is a number";
    // == ignores the sign of zero, so this only checks that "-0" parses.
    EXPECT_EQ (parseNumber<float> ("-0"), 0.0f);
    // Rejected inputs: empty text, whitespace on either side, a decimal comma, hex, the words
    // nan/inf, a dangling exponent or lone dot, doubled signs, and values a float cannot hold.
    for (const auto* bad : { "", "abc", "12,5", "1.5x", " 1", "1 ", "nan", "inf", "+-1", "--1", "0x10", "0x1p3", ".", "1e", "1e+",
                             "1e40", "-1e40", "1e-50" })
        EXPECT_FALSE (parseNumber<float> (bad).has_value()) << "'" << bad << "'";
    // An integer parse must refuse a fraction rather than truncate it.
    EXPECT_FALSE (parseNumber<int> ("2.5").has_value());
}

TEST (TraceCsv, HeaderAndRowsLineUp)
{
    const auto& columns = traceColumns();
    const std::vector<std::string> expected { "block", "start_frame", "frames", "end_time_s", "focus", "followed_focus", "guide_low", "guide_high",
                                              "guide_amount", "auto_gain_db", "gain_320_db", "gain_520_db", "gain_920_db", "gain_2600_db",
                                              "gain_4200_db", "freq_320_hz", "freq_520_hz", "freq_920_hz", "freq_2600_hz", "freq_4200_hz",
                                              "input_level_left", "input_level_right", "output_level_left", "output_level_right" };
    // 24 columns: 4 for position, 6 for focus, guide and auto gain, 5 gains, 5 frequencies, and 4
    // levels.
    EXPECT_EQ (columns, expected);

    BlockTrace trace;
    trace.startFrame = 1024;
    trace.frames = 512;
    trace.engine.dynamicGainsDb = { -1.0f, 2.0f, 3.0f, -4.0f, -5.0f };
    // The frequencies are given out of order, and the gains follow the same order. Sorted by
    // frequency, the gains become -1 (320.5), -4 (520.5), -5 (920.5), 2 (2600.5), 3 (4200.5). The
    // half-hertz values also show frequencies are not rounded.
    trace.engine.dynamicFrequencies = { 320.5f, 2600.5f, 4200.5f, 520.5f, 920.5f };
    // Block 2 at 48 kHz: end_time_s is (1024 + 512) / 48000 = 0.032 s, printed as 0.032000.
    const auto row = traceRow (2, trace, 48000.0);
    EXPECT_EQ (row.back(), '\n');
    // 24 columns need exactly 23 separators, so no cell may hold a comma.
    EXPECT_EQ (std::count (row.begin(), row.end(), ','), (long) columns.size() - 1);
    // Bands low to high: 320, 520, 920, 2600, 4200 Hz.
    EXPECT_NE (row.find (",-1,-4,-5,2,3,320.5,520.5,920.5,2600.5,4200.5,"), std::string::npos) << row;
    // rfind from position 0 acts as a prefix test on the row.
    EXPECT_EQ (row.rfind ("2,1024,512,0.032000,", 0), 0u) << row;
}
} // namespace

// Bytes in memory that are no audio file are refused with a reason, as a file would be.
TEST (AudioFileFromMemory, RefusesWhatIsNoAudio)
{
    const ScratchFolder scratch;
    const auto wav = scratch / "short.wav";
    // A real file is written first, so its first 20 bytes are genuine header bytes that simply
    // stop too early.
    writeAudio (wav, makeMaterial (2, 48000, 0.01), 2, 48000, floatWav);
    const auto whole = bytesOf (wav);

    const std::vector<std::pair<const char*, std::vector<char>>> cases {
        { "nothing", {} },
        { "text", { 'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o' } },
        { "a header cut short", { whole.begin(), whole.begin() + 20 } },
    };

    for (const auto& [name, bytes] : cases)
    {
        std::string problem;
        // Each input must yield no reader and a non-empty problem; the case name is printed on
        // failure.
        EXPECT_EQ (AudioFileReader::openMemory ({ bytes.begin(), bytes.end() }, problem), nullptr) << name;
        EXPECT_FALSE (problem.empty()) << name;
    }
}
