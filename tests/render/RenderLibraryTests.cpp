// The built quellion-render on real recordings, as someone with a library of finished masters
// uses it: clipping counted and refused on request, every format libsndfile reads taken by its
// content, lossy and lossless outputs with their metadata, the spectrum report, the JSON summary,
// and whole folder trees mirrored and resumed.

#include "NumberText.h"
#include "RenderTestSupport.h"

#include <juce_core/juce_core.h>

#include <map>

namespace
{
using namespace quellion::test;
using quellion::render::parseNumber;

/** The whole number printed right before `after` in text, or -1. */
std::int64_t numberBefore (const std::string& text, const std::string& after)
{
    const auto at = text.find (after);
    if (at == std::string::npos || at == 0)
        return -1;
    auto start = at;
    while (start > 0 && std::isdigit ((unsigned char) text[start - 1]))
        --start;
    return parseNumber<std::int64_t> (text.substr (start, at - start)).value_or (-1);
}

juce::var parseJson (const std::string& text)
{
    juce::var parsed;
    const auto result = juce::JSON::parse (juce::String::fromUTF8 (text.c_str()), parsed);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage() << "\n" << text;
    return parsed;
}

/** The array of files in a JSON summary, by input file name. */
std::map<std::string, juce::var> filesByName (const juce::var& summary)
{
    std::map<std::string, juce::var> files;
    if (const auto* array = summary["files"].getArray())
        for (const auto& file : *array)
            files[fs::path (file["input"].toString().toStdString()).filename().string()] = file;
    return files;
}

//==============================================================================
struct ClipCase
{
    const char* name;
    const char* format; // --format
    const char* bits;   // --bits
    double scale;       // steps of the depth
    const char* advice;
};

class Clipping : public testing::TestWithParam<ClipCase>
{
};

// A master peaking at 0 dBFS, rendered at Strong with Focus 80, passes full scale. The fixed-point
// output is still written (--on-clip warn, the default), but the summary, stderr and the report
// say how many samples clipped in which channel and by how much, and what to do. The count is
// exactly what the same render in 32-bit float, which is never clipped, holds beyond full scale.
TEST_P (Clipping, CountedPerChannelWhenWritten)
{
    QUELLION_NEEDS_FILE (musicMp3);
    const auto& c = GetParam();
    const ScratchFolder scratch;
    const auto master = makeFullScaleMaster (scratch.path());
    const auto source = readAudio (master);
    ASSERT_EQ (source.sampleRate, 44100);
    ASSERT_EQ (source.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
    EXPECT_EQ (countBeyondFullScale (source, 8388608.0), (std::vector<std::int64_t> { 0, 0 })) << "the master itself clips";
    EXPECT_GE (*std::max_element (source.samples.begin(), source.samples.end()), 0.9999f) << "the master does not reach full scale";

    const std::vector<std::string> strong { "--mode", "strong", "--focus", "80" };
    auto floatArguments = strong;
    floatArguments.insert (floatArguments.end(), { master.string(), "-o", (scratch / "float.wav").string(), "--bits", "32f" });
    const auto floatRun = runTool (floatArguments, scratch.path());
    ASSERT_EQ (floatRun.exitCode, 0) << floatRun.err;
    EXPECT_TRUE (floatRun.err.empty()) << "float output reported clipping: " << floatRun.err;
    EXPECT_FALSE (contains (floatRun.out, "CLIPPED")) << floatRun.out;
    const auto floatRender = readAudio (scratch / "float.wav");
    const auto expected = countBeyondFullScale (floatRender, c.scale);
    ASSERT_GT (expected[0] + expected[1], 0) << "this render does not pass full scale; the test needs one that does";
    EXPECT_GT (*std::max_element (floatRender.samples.begin(), floatRender.samples.end()), 1.0f) << "float output was clipped";

    const auto output = scratch / (std::string ("clipped.") + c.format);
    auto arguments = strong;
    arguments.insert (arguments.end(), { master.string(), "-o", output.string(), "--format", c.format, "--bits", c.bits, "--report",
                                         (scratch / "report").string() });
    const auto run = runTool (arguments, scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    ASSERT_TRUE (fs::exists (output));

    const auto total = std::to_string (expected[0] + expected[1]);
    const auto perChannel = "left " + (expected[0] > 0 ? std::to_string (expected[0]) + ", up to +" : std::string ("none")) ;
    EXPECT_TRUE (contains (run.out, "CLIPPED " + total + " samples clipped in the " + std::string (c.bits) + "-bit output: ")) << run.out;
    EXPECT_TRUE (contains (run.out, perChannel)) << run.out;
    EXPECT_TRUE (contains (run.out, "right " + (expected[1] > 0 ? std::to_string (expected[1]) + ", up to +" : std::string ("none")))) << run.out;
    EXPECT_TRUE (contains (run.out, std::string ("advice  ") + c.advice)) << run.out;
    EXPECT_TRUE (contains (run.out, "dB less input gain (--input-gain)")) << run.out;

    EXPECT_EQ (lineCount (run.err), 1) << run.err;
    EXPECT_TRUE (contains (run.err, output.string() + ": warning: " + total + " samples clipped")) << run.err;

    const auto summary = textOf (scratch / "report" / "clipped-summary.txt");
    EXPECT_TRUE (contains (summary, "CLIPPED " + total + " samples")) << summary;

    // The written file is the float render, clipped where it passes full scale.
    const auto written = readAudio (output);
    const auto limit = (float) ((c.scale - 1.0) / c.scale);
    std::vector<std::int64_t> atLimit (2, 0);
    for (size_t i = 0; i < written.samples.size(); ++i)
        if (written.samples[i] >= limit || written.samples[i] <= -1.0f)
            ++atLimit[i % 2];
    EXPECT_GE (atLimit[0], expected[0]);
    EXPECT_GE (atLimit[1], expected[1]);
}

INSTANTIATE_TEST_SUITE_P (FixedPointOutputs, Clipping,
                          testing::Values (ClipCase { "Wav24", "wav", "24", 8388608.0, "write 32-bit float (--bits 32f)" },
                                           ClipCase { "Flac16", "flac", "16", 32768.0, "write 32-bit float WAV or AIFF (--format wav --bits 32f)" },
                                           ClipCase { "Aiff16", "aiff", "16", 32768.0, "write 32-bit float (--bits 32f)" }),
                          [] (const testing::TestParamInfo<ClipCase>& paramInfo) { return std::string (paramInfo.param.name); });

// With --on-clip fail, a file that would clip is not written at all, and the run fails as for any
// other per-file failure; the rest of the batch still renders.
TEST (Clipping, OnClipFailWritesNothingForThatFile)
{
    QUELLION_NEEDS_FILE (musicMp3);
    const ScratchFolder scratch;
    const auto master = makeFullScaleMaster (scratch.path());
    fs::create_directory (scratch / "out");
    fs::create_directory (scratch / "quiet");
    writeAudio (scratch / "quiet" / "quiet.wav", makeMaterial (2, 44100, 3.0), 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24);

    const auto run = runTool ({ master.string(), (scratch / "quiet" / "quiet.wav").string(), "--out-dir", (scratch / "out").string(), "--mode", "strong",
                                "--focus", "80", "--on-clip", "fail", "--report", (scratch / "out" / "report").string() },
                              scratch.path());
    EXPECT_EQ (run.exitCode, 1) << run.err;
    EXPECT_EQ (lineCount (run.err), 1) << run.err;
    EXPECT_TRUE (contains (run.err, "out/master.wav: ")) << run.err;
    EXPECT_TRUE (contains (run.err, "samples clipped in the 24-bit output")) << run.err;
    EXPECT_TRUE (contains (run.err, "nothing written (--on-clip fail)")) << run.err;
    EXPECT_EQ (namesIn (scratch / "out"), (std::set<std::string> { "quiet.wav", "report" }));
    for (const auto& name : namesIn (scratch / "out" / "report"))
        EXPECT_EQ (name.rfind ("quiet", 0), 0u) << "a report of the refused file: " << name;

    // The same master in float passes under --on-clip fail: float output is never clipped.
    const auto floatRun = runTool ({ master.string(), "-o", (scratch / "out" / "master.wav").string(), "--mode", "strong", "--focus", "80", "--on-clip",
                                     "fail", "--bits", "32f" },
                                   scratch.path());
    EXPECT_EQ (floatRun.exitCode, 0) << floatRun.err;
}

// Lossy output is encoded from the floats as they are: what passes full scale stays in the file,
// and the summary notes that a player decoding to fixed point will clip it.
TEST (Clipping, LossyOutputKeepsTheOvershootAndSaysSo)
{
    QUELLION_NEEDS_FILE (musicMp3);
    const ScratchFolder scratch;
    const auto master = makeFullScaleMaster (scratch.path());
    const auto run = runTool ({ master.string(), "-o", (scratch / "strong.ogg").string(), "--mode", "strong", "--focus", "80", "--on-clip", "fail" },
                              scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.empty()) << run.err;
    EXPECT_FALSE (contains (run.out, "CLIPPED")) << run.out;
    EXPECT_TRUE (contains (run.out, "note    the Ogg Vorbis output peaks above full scale (")) << run.out;
    const auto decoded = readAudio (scratch / "strong.ogg");
    EXPECT_GT (*std::max_element (decoded.samples.begin(), decoded.samples.end()), 1.0f) << "the encoder was handed clipped samples";
}

//==============================================================================
struct ReadCase
{
    const char* name;
    const char* file;   // the input's name: its extension need not say what it holds
    int writtenAs;      // libsndfile format the test writes it in; 0: the recording as installed
    bool speech;        // the spoken Ogg file instead of the orchestral MP3
    const char* output; // the output's name, which the tool picks
    int outputFormat;   // what the output holds (container and codec)
};

class ReadsByContent : public testing::TestWithParam<ReadCase>
{
};

// Whatever libsndfile reads renders, recognised by its content: the output is the processor's
// own output for the samples libsndfile decodes (checked bit for bit through 32-bit float), and
// by default keeps the input's format, or becomes WAV where the renderer does not write it.
TEST_P (ReadsByContent, RendersWhatLibsndfileDecodes)
{
    const auto& c = GetParam();
    QUELLION_NEEDS_FILE (c.speech ? speechOgg : musicMp3);
    const ScratchFolder scratch;
    fs::create_directory (scratch / "in");
    fs::create_directory (scratch / "out");
    fs::create_directory (scratch / "exact");
    const auto input = scratch / "in" / c.file;

    if (c.speech)
        fs::copy_file (speechOgg, input);
    else
    {
        const auto excerpt = readExcerpt (musicMp3, 30.0, 4.0);
        auto rate = excerpt.sampleRate;
        if ((c.writtenAs & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS)
            rate = 24000; // Opus takes 8 to 48 kHz in steps; the excerpt is only played faster
        writeAudio (input, excerpt.samples, excerpt.channels, rate, c.writtenAs);
    }
    const auto decoded = readAudio (input);
    ASSERT_GT (decoded.frames(), 0);

    const auto run = runTool ({ input.string(), "--out-dir", (scratch / "out").string() }, scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (namesIn (scratch / "out"), std::set<std::string> { c.output });
    const auto output = readAudio (scratch / "out" / c.output);
    EXPECT_EQ (output.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.outputFormat) << std::hex << output.format;
    EXPECT_EQ (output.channels, decoded.channels);
    EXPECT_EQ (output.sampleRate, decoded.sampleRate);

    const auto exact = runTool ({ input.string(), "-o", (scratch / "exact" / "out.wav").string(), "--bits", "32f" }, scratch.path());
    ASSERT_EQ (exact.exitCode, 0) << exact.err;
    const auto processor = hostProcessor (decoded.channels, decoded.sampleRate, 512, {});
    EXPECT_EQ (firstDifference (readAudio (scratch / "exact" / "out.wav").samples, processByHand (*processor, decoded.samples, decoded.channels, 512)), -1);
}

INSTANTIATE_TEST_SUITE_P (
    Inputs, ReadsByContent,
    testing::Values (ReadCase { "SpokenOggVorbis", "front-left.oga", 0, true, "front-left.oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
                     ReadCase { "OggNamedDat", "speech.dat", 0, true, "speech.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
                     ReadCase { "Mp3", "music.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false, "music.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
                     ReadCase { "Mp3NamedWav", "music.wav", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false, "music.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
                     ReadCase { "Opus", "music.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, false, "music.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS },
                     ReadCase { "Caf24", "music.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, false, "music.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
                     ReadCase { "W64Float", "music.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, false, "music.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
                     ReadCase { "Rf64", "music.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, false, "music.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 }),
    [] (const testing::TestParamInfo<ReadCase>& paramInfo) { return std::string (paramInfo.param.name); });

//==============================================================================
struct LossyCase
{
    const char* name;
    const char* format;
    int sndfileFormat;
    int sampleRate;
};

class LossyOutput : public testing::TestWithParam<LossyCase>
{
};

// Lossy output holds the render, at the quality asked for: decoded, it follows the 32-bit float
// render closely, and a higher quality costs more bytes and follows it more closely still.
TEST_P (LossyOutput, HoldsTheRenderAtTheQualityAskedFor)
{
    QUELLION_NEEDS_FILE (musicMp3);
    const auto& c = GetParam();
    const ScratchFolder scratch;
    const auto excerpt = readExcerpt (musicMp3, 60.0, 6.0);
    writeAudio (scratch / "music.wav", excerpt.samples, 2, c.sampleRate, floatWav);

    ASSERT_EQ (runTool ({ (scratch / "music.wav").string(), "-o", (scratch / "float.wav").string() }, scratch.path()).exitCode, 0);
    const auto reference = readAudio (scratch / "float.wav");

    std::map<int, std::pair<std::uintmax_t, double>> byQuality; // quality -> bytes, error power relative to the signal
    for (const auto quality : { 2, 9 })
    {
        const auto output = scratch / ("q" + std::to_string (quality) + "." + c.format);
        const auto run = runTool ({ (scratch / "music.wav").string(), "-o", output.string(), "--quality", std::to_string (quality) }, scratch.path());
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (contains (run.out, std::string (c.name) + " quality " + std::to_string (quality))) << run.out;
        const auto decoded = readAudio (output);
        EXPECT_EQ (decoded.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.sndfileFormat) << std::hex << decoded.format;
        EXPECT_EQ (decoded.sampleRate, c.sampleRate);

        // Encoders may delay the audio; line it up by correlating a stretch of the left channel.
        int shift = 0;
        double bestCorrelation = -1.0e30;
        for (int candidate = 0; candidate <= 2400; ++candidate)
        {
            double correlation = 0.0;
            for (std::int64_t i = 4800; i < 4800 + 8192; ++i)
                correlation += (double) decoded.samples[(size_t) ((i + candidate) * 2)] * reference.samples[(size_t) (i * 2)];
            if (correlation > bestCorrelation)
            {
                bestCorrelation = correlation;
                shift = candidate;
            }
        }
        double error = 0.0, signal = 0.0;
        const auto frames = std::min<std::int64_t> (reference.frames(), decoded.frames() - shift) - 4800;
        for (std::int64_t i = 4800; i < frames; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto wanted = (double) reference.samples[(size_t) (i * 2 + ch)];
                const auto d = (double) decoded.samples[(size_t) ((i + shift) * 2 + ch)] - wanted;
                error += d * d;
                signal += wanted * wanted;
            }
        const auto best = error;
        byQuality[quality] = { fs::file_size (output), best / signal };
        EXPECT_LT (best / signal, 0.1) << "quality " << quality << " does not hold the render";
    }
    EXPECT_GT (byQuality[9].first, byQuality[2].first) << "a higher quality is not larger";
    EXPECT_LT (byQuality[9].second, byQuality[2].second) << "a higher quality is not closer";
}

INSTANTIATE_TEST_SUITE_P (Formats, LossyOutput,
                          testing::Values (LossyCase { "Ogg Vorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100 },
                                           LossyCase { "Opus", "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000 },
                                           LossyCase { "MP3", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100 }),
                          [] (const testing::TestParamInfo<LossyCase>& paramInfo) {
                              return std::string (paramInfo.param.format);
                          });

// Lossy encoders get the engine's floats untouched: digital silence stays silence, where 16-bit
// output of the same render carries its one layer of dither.
TEST (LossyOutput, NeverDithered)
{
    const ScratchFolder scratch;
    writeAudio (scratch / "silence.wav", std::vector<float> (2 * 48000 * 2, 0.0f), 2, 48000, floatWav);
    for (const auto* format : { "ogg", "opus", "mp3", "wav" })
    {
        std::vector<std::string> arguments { (scratch / "silence.wav").string(), "-o", (scratch / (std::string ("out.") + format)).string() };
        if (std::string (format) == "wav")
            arguments.insert (arguments.end(), { "--bits", "16" });
        const auto run = runTool (arguments, scratch.path());
        ASSERT_EQ (run.exitCode, 0) << format << ": " << run.err;
        const auto decoded = readAudio (scratch / (std::string ("out.") + format));
        const auto loudest = std::abs (*std::max_element (decoded.samples.begin(), decoded.samples.end(), [] (float a, float b) {
            return std::abs (a) < std::abs (b);
        }));
        if (std::string (format) == "wav")
            EXPECT_GT (loudest, 0.0f) << "16-bit output should carry dither";
        else
            EXPECT_LT (loudest, 1.0f / 32768.0f) << format << " output carries noise: dithered before encoding";
    }
}

//==============================================================================
struct MetadataCase
{
    const char* name;
    const char* output;
    std::vector<int> kept; // SF_STR_* ids the format holds
    bool broadcast;
};

class Metadata : public testing::TestWithParam<MetadataCase>
{
};

// The input's text fields and broadcast chunk come through into every format that holds them.
TEST_P (Metadata, KeptAsFarAsTheFormatHoldsIt)
{
    const auto& c = GetParam();
    const ScratchFolder scratch;
    const std::map<int, std::string> fields { { SF_STR_TITLE, "Nocturne in Grey" }, { SF_STR_ARTIST, "Orchestre d'\xc3\xa9t\xc3\xa9" },
                                              { SF_STR_COMMENT, "final master, 2024-05-02" }, { SF_STR_DATE, "2024" },
                                              { SF_STR_ALBUM, "Night Pieces" }, { SF_STR_COPYRIGHT, "(c) 2024 Kestrune Records" } };
    {
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        auto* file = sf_open ((scratch / "in.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE (file, nullptr);
        for (const auto& [id, text] : fields)
            sf_set_string (file, id, text.c_str());
        SF_BROADCAST_INFO chunk {};
        std::strcpy (chunk.description, "Reel 4, take 2");
        std::strcpy (chunk.originator, "Studio B");
        std::strcpy (chunk.origination_date, "2024-05-02");
        chunk.time_reference_low = 172800000u;
        ASSERT_EQ (sf_command (file, SFC_SET_BROADCAST_INFO, &chunk, sizeof (chunk)), SF_TRUE);
        const auto samples = makeMaterial (2, 48000, 1.0);
        sf_writef_float (file, samples.data(), 48000);
        sf_close (file);
    }

    const auto run = runTool ({ (scratch / "in.wav").string(), "-o", (scratch / c.output).string() }, scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;

    SF_INFO info {};
    auto* file = sf_open ((scratch / c.output).c_str(), SFM_READ, &info);
    ASSERT_NE (file, nullptr) << sf_strerror (nullptr);
    for (const auto id : c.kept)
    {
        const auto* text = sf_get_string (file, id);
        EXPECT_EQ (text != nullptr ? std::string (text) : std::string ("(missing)"), fields.at (id)) << "field " << id;
    }
    SF_BROADCAST_INFO chunk {};
    const auto hasChunk = sf_command (file, SFC_GET_BROADCAST_INFO, &chunk, sizeof (chunk)) == SF_TRUE;
    EXPECT_EQ (hasChunk, c.broadcast);
    if (c.broadcast && hasChunk)
    {
        EXPECT_STREQ (chunk.description, "Reel 4, take 2");
        EXPECT_STREQ (chunk.originator, "Studio B");
        EXPECT_EQ (std::string (chunk.origination_date, 10), "2024-05-02");
        EXPECT_EQ (chunk.time_reference_low, 172800000u);
    }
    sf_close (file);
}

INSTANTIATE_TEST_SUITE_P (
    Formats, Metadata,
    testing::Values (MetadataCase { "Wav", "out.wav", { SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_DATE, SF_STR_ALBUM, SF_STR_COPYRIGHT }, true },
                     MetadataCase { "Flac", "out.flac", { SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_DATE, SF_STR_ALBUM, SF_STR_COPYRIGHT }, false },
                     MetadataCase { "Aiff", "out.aiff", { SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_COPYRIGHT }, false },
                     MetadataCase { "OggVorbis", "out.ogg", { SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_DATE, SF_STR_ALBUM, SF_STR_COPYRIGHT }, false },
                     MetadataCase { "Opus", "out.opus", { SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_DATE, SF_STR_ALBUM }, false },
                     MetadataCase { "Mp3", "out.mp3", { SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_DATE, SF_STR_ALBUM }, false }),
    [] (const testing::TestParamInfo<MetadataCase>& paramInfo) { return std::string (paramInfo.param.name); });

//==============================================================================
std::vector<std::vector<double>> readSpectrumCsv (const fs::path& file, std::string& header)
{
    std::vector<std::vector<double>> rows;
    const auto text = textOf (file);
    size_t start = 0;
    for (size_t end; (end = text.find ('\n', start)) != std::string::npos; start = end + 1)
    {
        const auto line = text.substr (start, end - start);
        if (header.empty())
        {
            header = line;
            continue;
        }
        std::vector<double> cells;
        size_t from = 0;
        for (size_t comma; from <= line.size(); from = comma + 1)
        {
            comma = line.find (',', from);
            if (comma == std::string::npos)
                comma = line.size();
            cells.push_back (parseNumber<double> (line.substr (from, comma - from)).value_or (std::nan ("")));
        }
        rows.push_back (cells);
    }
    return rows;
}

/** The difference column at the grid point nearest to a frequency. */
double differenceNear (const std::vector<std::vector<double>>& rows, double frequency)
{
    const auto nearest = std::min_element (rows.begin(), rows.end(), [&] (const auto& a, const auto& b) {
        return std::abs (std::log (a[0] / frequency)) < std::abs (std::log (b[0] / frequency));
    });
    return (*nearest)[3];
}

// The spectrum report shows what the engine did to the music: input and output spectra from
// 20 Hz to Nyquist, and their difference, which follows the bands the summary says were cut or
// raised. The plots are drawn.
TEST (SpectrumReport, DifferenceFollowsTheBands)
{
    QUELLION_NEEDS_FILE (musicMp3);
    const ScratchFolder scratch;
    const auto master = makeFullScaleMaster (scratch.path(), 20.0);
    const auto run = runTool ({ master.string(), "-o", (scratch / "strong.wav").string(), "--mode", "strong", "--focus", "80", "--bits", "32f", "--report",
                                (scratch / "report").string(), "--summary", "json" },
                              scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    for (const auto* plot : { "strong-spectrum.png", "strong-change.png" })
    {
        const auto bytes = bytesOf (scratch / "report" / plot);
        ASSERT_GT (bytes.size(), 20000u) << plot;
        EXPECT_EQ (std::string (bytes.begin() + 1, bytes.begin() + 4), "PNG") << plot;
    }

    std::string header;
    const auto rows = readSpectrumCsv (scratch / "report" / "strong-spectrum.csv", header);
    EXPECT_EQ (header, "frequency_hz,input_db,output_db,difference_db");
    ASSERT_GT (rows.size(), 100u);
    EXPECT_NEAR (rows.front()[0], 20.0, 0.01);
    EXPECT_NEAR (rows.back()[0], 22050.0, 0.01);
    // The difference is left blank only where the input is too quiet to tell: here above the
    // recording's 11 kHz bandwidth.
    const auto loudest = std::max_element (rows.begin(), rows.end(), [] (const auto& a, const auto& b) { return a[1] < b[1]; });
    int blank = 0;
    for (const auto& row : rows)
    {
        ASSERT_EQ (row.size(), 4u);
        if (std::isnan (row[3]))
        {
            ++blank;
            EXPECT_LT (row[1], (*loudest)[1] - 70.0) << row[0] << " Hz is blank";
            EXPECT_GT (row[0], 10000.0);
        }
        else
        {
            EXPECT_NEAR (row[3], row[2] - row[1], 0.002) << row[0] << " Hz";
        }
    }
    EXPECT_GT (blank, 0);

    // Each dynamic band with a clear mean gain moves the spectrum there the same way, measured
    // against the level change far below the bands (auto gain moves everything alike).
    const auto summary = parseJson (run.out);
    const auto bands = summary["files"][0]["bands"];
    ASSERT_EQ (bands.size(), 5);
    const auto floor = differenceNear (rows, 60.0);
    int checked = 0;
    for (int k = 0; k < bands.size(); ++k)
    {
        const auto frequency = (double) bands[k]["base_hz"];
        const auto gain = (double) bands[k]["gain_db"]["mean"];
        if (std::abs (gain) < 1.0)
            continue;
        ++checked;
        EXPECT_EQ (differenceNear (rows, frequency) - floor > 0.0, gain > 0.0) << frequency << " Hz band, mean gain " << gain << " dB";
    }
    EXPECT_GT (checked, 0) << "no band moved by a decibel at Strong, Focus 80";
}

//==============================================================================
// --summary json: one document for the whole batch, valid whatever happened to each file, with
// every file's settings, loudness, true peak, clipping and bands, and the errors of those that
// failed; its figures are the text summary's.
TEST (JsonSummary, OneDocumentWithEveryFileAndError)
{
    QUELLION_NEEDS_FILE (musicMp3);
    const ScratchFolder scratch;
    const auto master = makeFullScaleMaster (scratch.path());
    fs::create_directory (scratch / "in");
    fs::create_directory (scratch / "out");
    writeAudio (scratch / "in" / "mono \"take\".flac", makeMaterial (1, 48000, 2.0), 1, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    writeBytes (scratch / "in" / "broken.wav", std::vector<char> (3000, 'x'));
    const std::vector<std::string> files { master.string(), (scratch / "in" / "mono \"take\".flac").string(), (scratch / "in" / "broken.wav").string(),
                                           (scratch / "in" / "missing.wav").string() };

    auto arguments = files;
    arguments.insert (arguments.end(), { "--out-dir", (scratch / "out").string(), "--mode", "strong", "--focus", "80", "--summary", "json" });
    const auto run = runTool (arguments, scratch.path());
    EXPECT_EQ (run.exitCode, 1) << run.err;
    const auto summary = parseJson (run.out);
    ASSERT_TRUE (summary.isObject()) << run.out;
    EXPECT_EQ (summary["tool"].toString(), "quellion-render");
    EXPECT_EQ ((int) summary["exit_code"], 1);
    EXPECT_EQ ((int) summary["rendered"], 2);
    EXPECT_EQ ((int) summary["failed"], 2);
    EXPECT_EQ ((int) summary["clipped"], 1);
    EXPECT_FALSE ((bool) summary["interrupted"]);

    auto byName = filesByName (summary);
    ASSERT_EQ (byName.size(), 4u) << run.out;
    EXPECT_EQ (byName["broken.wav"]["status"].toString(), "failed");
    EXPECT_TRUE (byName["broken.wav"]["error"]["problem"].toString().contains ("not a readable audio file"));
    EXPECT_EQ (byName["missing.wav"]["error"]["problem"].toString(), "no such file");

    const auto& mono = byName["mono \"take\".flac"];
    EXPECT_EQ (mono["status"].toString(), "rendered");
    EXPECT_EQ (mono["input_format"].toString(), "FLAC");
    EXPECT_EQ ((int) mono["channels"], 1);
    EXPECT_EQ (mono["settings"]["mode"].toString(), "strong");
    EXPECT_EQ ((double) mono["settings"]["focus"], 80.0);
    EXPECT_EQ ((bool) mono["settings"]["auto_gain"], true);
    EXPECT_EQ ((int) mono["clipping"]["samples"], 0);
    EXPECT_TRUE (mono["clipping"]["advice"].isVoid());
    EXPECT_EQ (mono["bands"].size(), 5);

    const auto& clipped = byName["master.wav"];
    EXPECT_EQ (clipped["status"].toString(), "rendered");
    EXPECT_EQ (clipped["output_format"]["depth"].toString(), "24-bit");
    EXPECT_GT ((int) clipped["clipping"]["samples"], 0);
    EXPECT_EQ (clipped["clipping"]["channels"].size(), 2);
    EXPECT_TRUE (clipped["clipping"]["advice"].toString().contains ("--bits 32f"));
    EXPECT_GT ((double) clipped["true_peak_dbtp"]["out"], 0.0);

    // The same figures as the text summary of the same render.
    const auto text = runTool ({ master.string(), "-o", (scratch / "text.wav").string(), "--mode", "strong", "--focus", "80" }, scratch.path());
    ASSERT_EQ (text.exitCode, 0);
    EXPECT_EQ (numberBefore (text.out, " samples clipped"), (std::int64_t) (int) clipped["clipping"]["samples"]) << text.out;
    const auto loudnessOut = (double) clipped["loudness_lufs"]["out"];
    EXPECT_TRUE (contains (text.out, "LUFS in, " + quellion::render::fixedText (loudnessOut, 1) + " LUFS out")) << text.out << loudnessOut;
    EXPECT_TRUE (contains (text.out, "true peak " + quellion::render::fixedText ((double) clipped["true_peak_dbtp"]["in"], 1) + " dBTP in")) << text.out;
}

// File names are bytes; the document stays valid JSON whatever they hold.
TEST (JsonSummary, ValidWithAnyFileName)
{
    const ScratchFolder scratch;
    const std::string odd = "tab\there \\ \"q\" \xff\xfe bad utf-8 \xc3\xa9.wav";
    writeAudio (scratch / odd, makeMaterial (2, 44100, 0.5), 2, 44100, floatWav);
    const auto run = runTool ({ (scratch / odd).string(), "--out-dir", (scratch / "out").string(), "--summary", "json" }, scratch.path());
    EXPECT_EQ (run.exitCode, 0) << run.err;
    const auto summary = parseJson (run.out);
    const auto input = summary["files"][0]["input"].toString();
    EXPECT_TRUE (input.contains ("tab\there \\ \"q\" \xef\xbf\xbd\xef\xbf\xbd bad utf-8 \xc3\xa9.wav")) << input;
    EXPECT_EQ (summary["files"][0]["status"].toString(), "rendered");
}

//==============================================================================
/** A small catalogue: albums in folders, with the things real folders also hold. */
struct Catalogue
{
    ScratchFolder scratch;
    fs::path in = scratch / "catalogue", out = scratch / "rendered";

    Catalogue()
    {
        fs::create_directories (in / "Album A");
        fs::create_directories (in / "Album B" / "Disc 1");
        fs::create_directories (in / ".sync");
        const auto music = readExcerpt (musicMp3, 90.0, 3.0);
        writeAudio (in / "Album A" / "01 Overture.flac", music.samples, 2, music.sampleRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
        writeAudio (in / "Album A" / "02 March.mp3", music.samples, 2, music.sampleRate, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
        fs::copy_file (speechOgg, in / "Album B" / "Disc 1" / "spoken.oga");
        writeAudio (in / "Album B" / "interlude.wav", makeMaterial (1, 48000, 1.0), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        writeBytes (in / "Album A" / "cover.jpg", std::vector<char> (4000, '\x42'));
        writeBytes (in / "Album B" / "notes.txt", { 'h', 'i' });
        writeAudio (in / ".sync" / "partial.wav", makeMaterial (1, 48000, 0.2), 1, 48000, floatWav);
    }

    std::vector<std::string> arguments (std::vector<std::string> more = {}) const
    {
        std::vector<std::string> all { "--recursive", in.string(), "--out-dir", out.string() };
        all.insert (all.end(), more.begin(), more.end());
        return all;
    }
};

std::set<std::string> filesBelow (const fs::path& root)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator (root))
        if (entry.is_regular_file())
            files.insert (fs::relative (entry.path(), root).string());
    return files;
}

// --recursive renders every readable audio file below the folders, mirrors the tree under
// --out-dir, and lists at the end what it passed over and why.
TEST (Folders, MirrorsTheTreeAndListsWhatItSkipped)
{
    QUELLION_NEEDS_FILE (musicMp3);
    QUELLION_NEEDS_FILE (speechOgg);
    const Catalogue catalogue;
    const auto run = runTool (catalogue.arguments ({ "--jobs", "2" }), catalogue.scratch.path());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.empty()) << run.err;
    EXPECT_EQ (filesBelow (catalogue.out),
               (std::set<std::string> { "Album A/01 Overture.flac", "Album A/02 March.mp3", "Album B/Disc 1/spoken.oga", "Album B/interlude.wav" }));
    EXPECT_EQ (readAudio (catalogue.out / "Album A" / "01 Overture.flac").format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);

    const auto skippedAt = run.out.find ("skipped 3 files:\n");
    ASSERT_NE (skippedAt, std::string::npos) << run.out;
    const auto skipped = run.out.substr (skippedAt);
    EXPECT_TRUE (contains (skipped, "Album A/cover.jpg: not audio (")) << skipped;
    EXPECT_TRUE (contains (skipped, "Album B/notes.txt: not audio (")) << skipped;
    EXPECT_TRUE (contains (skipped, ".sync: hidden folder")) << skipped;
    EXPECT_LT (run.out.find ("01 Overture.flac ->"), run.out.find ("02 March.mp3 ->")) << "not in a stable order";
}

// A rerun with --skip-existing renders only what is missing: outputs only ever appear complete,
// so one that exists is done. A file that claims to be audio but cannot be read fails the run.
TEST (Folders, RerunRendersOnlyWhatIsMissing)
{
    QUELLION_NEEDS_FILE (musicMp3);
    QUELLION_NEEDS_FILE (speechOgg);
    const Catalogue catalogue;
    ASSERT_EQ (runTool (catalogue.arguments(), catalogue.scratch.path()).exitCode, 0);
    const auto kept = catalogue.out / "Album B" / "interlude.wav";
    const auto keptTime = fs::last_write_time (kept);
    fs::remove (catalogue.out / "Album A" / "02 March.mp3");
    writeBytes (catalogue.in / "Album B" / "damaged.flac", std::vector<char> (2000, 'z'));

    const auto rerun = runTool (catalogue.arguments ({ "--skip-existing", "--summary", "json" }), catalogue.scratch.path());
    EXPECT_EQ (rerun.exitCode, 1) << rerun.err;
    EXPECT_EQ (lineCount (rerun.err), 1) << rerun.err;
    EXPECT_TRUE (contains (rerun.err, "damaged.flac: not a readable audio file")) << rerun.err;
    EXPECT_TRUE (fs::exists (catalogue.out / "Album A" / "02 March.mp3"));
    EXPECT_EQ (fs::last_write_time (kept), keptTime) << "a finished output was rendered again";

    const auto summary = parseJson (rerun.out);
    EXPECT_EQ ((int) summary["rendered"], 1);
    EXPECT_EQ ((int) summary["failed"], 1);
    int existing = 0;
    for (const auto& skip : *summary["skipped"].getArray())
        existing += skip["reason"].toString().contains ("exists (--skip-existing)") ? 1 : 0;
    EXPECT_EQ (existing, 3);
}

// An output folder inside the folder being rendered is not rendered again on the next run.
TEST (Folders, OwnOutputFolderInsideTheInputIsLeftAlone)
{
    const ScratchFolder scratch;
    fs::create_directory (scratch / "music");
    writeAudio (scratch / "music" / "a.wav", makeMaterial (2, 44100, 0.5), 2, 44100, floatWav);
    const auto inside = scratch / "music" / "rendered";
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto run = runTool ({ "--recursive", (scratch / "music").string(), "--out-dir", inside.string() }, scratch.path());
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (filesBelow (inside), std::set<std::string> { "a.wav" }) << "pass " << pass;
        if (pass == 1)
        {
            EXPECT_TRUE (contains (run.out, "rendered: this run's output folder")) << run.out;
        }
    }
}
} // namespace
