// quellion_demo: renders the two embedded demo pieces through the processor, writes the input
// and every processed version as WAV files, and prints what the five dynamic bands did.
//
//   quellion_demo [--output <folder>]     (default folder: demo-output)

#include "DemoMaterial.h"
#include "DemoRender.h"
#include "WavFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>
#include <memory>

namespace
{
using namespace quellion::demo;

// Each piece is generated at this rate, and it is also passed to `render`, so output WAVs and
// input WAVs share one sample rate.
constexpr double sampleRate = 48000.0;
constexpr double pieceSeconds = 9.0;
// Passed to `render` as `traceFrom`: blocks that start before 48000 samples are left out of the
// band figures, so with 512-sample blocks the first traced block starts at sample 48128.
constexpr double settleSeconds = 1.0;

// Indexed by dynamic band index, in the same order as `RenderResult::bands` (320, 2600, 4200, 520,
// 920 Hz), and padded to one width so the report's columns line up.
const char* const bandNames[] = { "320 Hz cut  ", "2600 Hz boost", "4200 Hz boost", "520 Hz cut  ", "920 Hz cut  " };
// Visiting 0, 3, 4, 1, 2 prints 320, 520, 920, 2600, then 4200 Hz.
const int bandOrder[] = { 0, 3, 4, 1, 2 }; // lowest centre first in the report
const char* const modeNames[] = { "Soft", "Balanced", "Strong" };

// 32-bit float, so output above full scale is kept rather than clipped.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    return writeWavFile (file, buffer, sampleRate, 32);
}

struct Run
{
    const char* fileSuffix;
    const char* description;
    RenderSettings settings;
};

void printLevels (const char* label, const juce::AudioBuffer<float>& buffer)
{
    // The RMS runs over every channel and sample, and both figures are floored at 1e-10, so a
    // silent buffer prints -200 dBFS instead of minus infinity.
    std::printf ("    %-8s RMS %6.2f dBFS, peak %6.2f dBFS\n", label, rmsDb (buffer, 0, buffer.getNumSamples()), peakDb (buffer));
}

// The analysis does not depend on the settings, so the first run of a piece prints it, together
// with the bands' course second by second; the other runs print the summary only.
void printRun (const Run& run, const RenderResult& result, bool detailed)
{
    std::printf ("\n  %s\n", run.description);
    printLevels ("output", result.output);
    std::printf ("    band            gain dB: mean  extreme     end   | centre Hz: mean     min     max\n");
    for (auto k : bandOrder)
    {
        const auto& b = result.bands[(size_t) k];
        std::printf ("    %s        %6.2f  %7.2f  %6.2f   |          %6.0f  %6.0f  %6.0f\n", bandNames[k], b.gainMean(), b.gainExtreme(),
                     b.gainEnd, b.freqMean(), b.freqMin, b.freqMax);
    }

    // The guide values are fractions and are scaled by 100 to print as percentages; the followed
    // focus is already a percentage.
    std::printf ("    focus guide range %.0f..%.0f (shown %.0f %%), followed focus %.1f at the end\n", 100.0f * result.guideLow,
                 100.0f * result.guideHigh, 100.0f * result.guideAmount, result.followedFocusPercent);
    if (! detailed)
        return;

    std::printf ("    analysis bands, mean level / transient / buildup:");
    const char* analysisNames[] = { "70", "260", "900", "2.6k", "6k", "8k+" };
    // Before analysis band 3 a new indented line starts, so the six bands print as two rows of
    // three.
    for (size_t b = 0; b < 6; ++b)
        std::printf ("%s %s %.3f/%.2f/%.2f", b == 3 ? "\n     " : "  ", analysisNames[b], result.meanFocusMap[b].level,
                     result.meanFocusMap[b].transient, result.meanFocusMap[b].buildup);
    std::printf ("\n");

    std::printf ("    gain dB each second (320/520/920/2600/4200):");
    for (size_t s = 0; s < result.gainsEachSecond.size(); ++s)
    {
        const auto& g = result.gainsEachSecond[s];
        // Prints indices 0, 3, 4, 1, 2 to match the 320/520/920/2600/4200 heading, with an
        // explicit sign on the two boost bands; the snapshot comes at the end of second s+1, and a
        // new row starts every three seconds.
        std::printf ("%s %zus %.1f/%.1f/%.1f/%+.1f/%+.1f", s % 3 == 0 ? "\n     " : "  ", s + 1, g[0], g[3], g[4], g[1], g[2]);
    }
    std::printf ("\n");
}

bool renderPiece (const juce::File& folder, const char* name, const char* title, const juce::AudioBuffer<float>& input)
{
    std::printf ("\n%s (%.0f s, 48 kHz stereo); band figures from %.0f s on\n", title, pieceSeconds, settleSeconds);
    printLevels ("input", input);

    if (! writeWav (folder.getChildFile (juce::String (name) + "-input.wav"), input))
        return false;

    // The default run comes first, so it is the one that prints the detailed analysis.
    std::vector<Run> runs { { "default", "default settings (Balanced, focus 25, auto gain, following on)", RenderSettings {} } };
    for (int mode = 0; mode < 3; ++mode)
    {
        // Static storage keeps each string alive after this loop, so the `c_str()` pointer stored
        // in the `Run` stays valid while `runs` is used; each call rewrites them with the same
        // text.
        static std::string descriptions[3];
        descriptions[mode] = std::string (modeNames[mode]) + ", focus 75, auto gain, following on";
        RenderSettings s;
        s.mode = mode;
        s.focus = 75.0f;
        // The order matches `modeNames` and the mode index 0 Soft, 1 Balanced, 2 Strong.
        static const char* suffixes[] = { "soft-75", "balanced-75", "strong-75" };
        runs.push_back ({ suffixes[mode], descriptions[mode].c_str(), s });
    }

    for (const auto& run : runs)
    {
        // `render` copies `input` into its output, so every run starts from the same unprocessed
        // material.
        const auto result = render (input, sampleRate, run.settings, settleSeconds);
        // Runs are compared by address, so only the first element of `runs` gets `detailed` set to
        // true.
        printRun (run, result, &run == &runs.front());
        const auto file = folder.getChildFile (juce::String (name) + "-" + run.fileSuffix + ".wav");
        // The first failed write ends the piece, and the runs after it are not rendered.
        if (! writeWav (file, result.output))
            return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::String outputPath = "demo-output";
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // `--output` must be followed by a value; a trailing `--output` falls through to the usage
        // message.
        if (arg == "--output" && i + 1 < argc)
            outputPath = argv[++i];
        else
        {
            std::fprintf (stderr, "usage: quellion_demo [--output <folder>]\n");
            // `--help` and `-h` exit with 0; any other unknown or incomplete argument exits with
            // 2.
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    // JUCE's `createDirectory` also succeeds when the folder already exists, so a rerun writes
    // over the earlier files.
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "quellion_demo: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("Quellion demo: processing the embedded material into %s\n", folder.getFullPathName().toRawUTF8());

    // `&&` short-circuits, so if the first piece fails to write, the second is never rendered.
    const auto ok = renderPiece (folder, "dense-lowmid", "Dense, low-mid heavy mix", makeDenseMix (sampleRate, pieceSeconds))
                    && renderPiece (folder, "sparse-bright", "Sparse, bright arrangement", makeSparseBright (sampleRate, pieceSeconds));

    if (! ok)
    {
        std::fprintf (stderr, "quellion_demo: could not write the WAV files into %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("\nWrote the input and processed WAV files (32-bit float) to %s\n", folder.getFullPathName().toRawUTF8());
    return 0;
}
