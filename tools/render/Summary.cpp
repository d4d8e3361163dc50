/*
 * Turns render results into what the user sees: a text block per file, a clipping line with
 * advice, and one JSON document for the whole run. summaryText and clipText build plain strings
 * from a Job and its JobResult, and both use clipAdvice. runJson walks each FileOutcome through a
 * small Json writer, passing measured results on to writeMeasurements and writeSettings. It also
 * counts rendered, failed and clipped files. All JSON strings and keys go through jsonString, so
 * file names that are not valid UTF-8 still give valid JSON.
 */
#include "Summary.h"

#include "NumberText.h"

#include <algorithm>
#include <cmath>

namespace quellion::render
{
namespace
{
const char* channelName (int channel, int channels)
{
    // With two channels, index 0 is "left" and any other index is "right".
    if (channels == 1)
        return "mono";
    return channel == 0 ? "left" : "right";
}

double decibels (double linear)
{
    // A linear value of zero gives -inf; levelText and the Json writer turn non-finite values into
    // text or null.
    return 20.0 * std::log10 (linear);
}

std::string levelText (double value, const char* unit)
{
    // NaN becomes "n/a" and infinities become signed "inf", so silent input (for example -inf
    // LUFS) still prints.
    if (std::isnan (value))
        return std::string ("n/a ") + unit;
    if (std::isinf (value))
        return value < 0 ? std::string ("-inf ") + unit : std::string ("+inf ") + unit;
    return fixedText (value, 1) + " " + unit;
}

std::string signedDb (double value)
{
    // A plus sign is added for zero and above, so 2.21 prints as "+2.21".
    return (value >= 0.0 ? "+" : "") + fixedText (value, 2);
}

std::string padded (std::string text, size_t width)
{
    // Right-aligns by padding on the left; text already at least as wide is returned unchanged,
    // which widens that row instead of cutting it.
    if (text.size() < width)
        text.insert (0, width - text.size(), ' ');
    return text;
}

std::string outputKind (const Job& job, int quality)
{
    // Lossy formats are described by quality, the others by bit depth.
    if (isLossy (job.format))
        return std::string (formatName (job.format)) + " quality " + std::to_string (quality);
    return std::string (formatName (job.format)) + " " + depthName (job.depth);
}

float worstClipPeak (const JobResult& result)
{
    // Starting at 0 means a result with no clip entries gives a peak of 0.
    float peak = 0.0f;
    for (const auto& clip : result.clips)
        peak = std::max (peak, clip.peak);
    return peak;
}

//==============================================================================
/** JSON built as text; numbers through the locale-free helpers, non-finite ones as null. */
class Json
{
public:
    // Each open, key and value calls separate() first, and first decides whether a comma goes in.
    // After '{', '[' or a key, first is true, so the next item gets no comma. After a value or a
    // close it is false, so the next sibling gets one. For example,
    // open('{').key("a").integer(1).key("b") writes {"a":1,"b":.
    Json& open (char bracket)
    {
        separate();
        text += bracket;
        first = true;
        return *this;
    }
    Json& close (char bracket)
    {
        text += bracket;
        first = false;
        return *this;
    }
    Json& key (const char* name)
    {
        separate();
        text += jsonString (name) + ':';
        first = true; // the value follows without a comma
        return *this;
    }
    Json& string (const std::string& value) { return raw (jsonString (value)); }
    Json& number (double value) { return raw (std::isfinite (value) ? shortestText (value) : "null"); }
    Json& number (float value) { return raw (std::isfinite (value) ? shortestText (value) : "null"); }
    Json& integer (std::int64_t value) { return raw (std::to_string (value)); }
    Json& boolean (bool value) { return raw (value ? "true" : "false"); }
    Json& null() { return raw ("null"); }

    const std::string& str() const { return text; }

private:
    Json& raw (const std::string& value)
    {
        separate();
        text += value;
        return *this;
    }
    void separate()
    {
        if (! first)
            text += ',';
        first = false;
    }

    std::string text;
    bool first = true;
};

void writeSettings (Json& json, const RenderedSettings& s)
{
    // The index is clamped to 0..2 so an out-of-range mode cannot read past the array: 5 writes
    // "strong" and -1 writes "soft".
    const char* modes[] = { "soft", "balanced", "strong" };
    json.key ("settings").open ('{');
    json.key ("mode").string (modes[std::clamp (s.mode, 0, 2)]);
    json.key ("focus").number (s.focus);
    json.key ("input_gain_db").number (s.inputGainDb);
    json.key ("auto_gain").boolean (s.autoGain);
    json.key ("focus_guide").boolean (s.focusGuide);
    json.key ("focus_following").boolean (s.focusFollowing);
    json.key ("output").string (s.delta ? "delta" : "processed");
    json.close ('}');
}

void writeMeasurements (Json& json, const Job& job, const JobResult& r)
{
    json.key ("sample_rate").number (r.sampleRate);
    json.key ("channels").integer (r.channels);
    json.key ("frames").integer (r.frames);
    // A non-positive sample rate writes a duration of 0 instead of dividing by it.
    json.key ("duration_s").number (r.sampleRate > 0.0 ? (double) r.frames / r.sampleRate : 0.0);
    writeSettings (json, r.settingValues);
    json.key ("loudness_lufs").open ('{').key ("in").number (r.loudnessIn).key ("out").number (r.loudnessOut).close ('}');
    json.key ("true_peak_dbtp").open ('{').key ("in").number (r.truePeakIn).key ("out").number (r.truePeakOut).close ('}');

    json.key ("clipping").open ('{');
    json.key ("samples").integer (clippedSamples (r));
    json.key ("channels").open ('[');
    for (size_t c = 0; c < r.clips.size(); ++c)
    {
        const auto& clip = r.clips[c];
        json.open ('{').key ("channel").string (channelName ((int) c, (int) r.clips.size())).key ("samples").integer (clip.samples);
        json.key ("peak_dbfs");
        // A channel with no clipped samples has no meaningful peak, so it writes null.
        if (clip.samples > 0)
            json.number (decibels (clip.peak));
        else
            json.null();
        json.close ('}');
    }
    json.close (']');
    const auto advice = clipAdvice (job, r);
    json.key ("advice");
    // No clipping means empty advice, which is written as null.
    if (advice.empty())
        json.null();
    else
        json.string (advice);
    json.close ('}');

    json.key ("bands").open ('[');
    for (const auto k : bands::lowToHigh)
    {
        const auto& band = r.bands[k];
        json.open ('{').key ("base_hz").integer (bands::baseHertz (k));
        json.key ("gain_db").open ('{').key ("mean").number (band.gainMean()).key ("min").number (band.gainMin).key ("max").number (band.gainMax);
        json.key ("extreme").number (band.gainExtreme()).close ('}');
        json.key ("centre_hz").open ('{').key ("mean").number (band.freqMean()).key ("min").number (band.freqMin).key ("max").number (band.freqMax);
        json.close ('}').close ('}');
    }
    json.close (']');
    json.key ("render_seconds").number (r.seconds);
}
} // namespace

std::string clipText (const Job& job, const JobResult& result)
{
    const auto total = clippedSamples (result);
    if (total == 0)
        return {};
    std::string text = std::to_string (total) + (total == 1 ? " sample" : " samples") + " clipped in the " + depthName (job.depth) + " output: ";
    for (size_t c = 0; c < result.clips.size(); ++c)
    {
        const auto& clip = result.clips[c];
        text += (c > 0 ? "; " : "") + std::string (channelName ((int) c, (int) result.clips.size())) + " ";
        text += clip.samples == 0 ? "none" : std::to_string (clip.samples) + ", up to " + signedDb (decibels (clip.peak)) + " dBFS";
    }
    return text;
}

std::string clipAdvice (const Job& job, const JobResult& result)
{
    // Nothing clipped gives empty advice.
    if (clippedSamples (result) == 0)
        return {};
    // The engine is not linear, so the overshoot is a guide, rounded up, not an exact figure.
    const auto over = std::ceil (decibels (worstClipPeak (result)) * 10.0 + 1.0e-9) / 10.0;
    // FLAC output gets advice that names WAV or AIFF, since the suggested fix is 32-bit float.
    const auto floatOutput = job.format == FileFormat::flac ? std::string ("write 32-bit float WAV or AIFF (--format wav --bits 32f)")
                                                            : std::string ("write 32-bit float (--bits 32f)");
    // The floor of 0.1 dB keeps the advice positive when the worst peak is at or below full scale,
    // which would otherwise round to 0 or less.
    return floatOutput + ", or use at least " + fixedText (std::max (over, 0.1), 1) + " dB less input gain (--input-gain)";
}

std::string summaryText (const Job& job, const JobResult& result)
{
    const auto seconds = (double) result.frames / result.sampleRate;
    std::string text;
    text += job.label + " -> " + job.output.string() + "\n";
    text += "  " + fixedText (result.sampleRate, 0) + " Hz " + (result.channels == 1 ? "mono" : "stereo") + ", " + fixedText (seconds, 2) + " s, "
            + outputKind (job, job.quality) + "; rendered in " + fixedText (result.seconds, 2) + " s ("
            + fixedText (seconds / std::max (result.seconds, 1.0e-9), 0) + "x real time)\n";
    text += "  settings " + result.settings + "\n";
    text += "  loudness " + levelText (result.loudnessIn, "LUFS") + " in, " + levelText (result.loudnessOut, "LUFS") + " out; true peak "
            + levelText (result.truePeakIn, "dBTP") + " in, " + levelText (result.truePeakOut, "dBTP") + " out\n";
    if (clippedSamples (result) > 0)
    {
        text += "  CLIPPED " + clipText (job, result) + "\n";
        text += "  advice  " + clipAdvice (job, result) + "\n";
    }
    // Lossy files keep what passes full scale, but a player decoding to fixed point will not.
    if (isLossy (job.format) && result.truePeakOut > 0.0)
        text += "  note    the " + std::string (formatName (job.format)) + " output peaks above full scale (" + levelText (result.truePeakOut, "dBTP")
                + "); players that decode to fixed point will clip it\n";
    text += "  band      gain dB: mean  extreme   centre Hz: mean   min..max\n";
    for (const auto k : bands::lowToHigh)
    {
        const auto& band = result.bands[k];
        text += "  " + padded (std::to_string (bands::baseHertz (k)), 4) + " Hz  " + padded (fixedText (band.gainMean(), 2), 14) + " "
                + padded (fixedText (band.gainExtreme(), 2), 8) + "  " + padded (fixedText (band.freqMean(), 0), 16) + "   "
                + fixedText (band.freqMin, 0) + ".." + fixedText (band.freqMax, 0) + "\n";
    }
    if (! result.reportFiles.empty())
    {
        std::vector<std::string> plots, others;
        // The first report file is the main report and is shown with its full path. The others are
        // split into PNG plots and other files, shown by file name only. For example,
        // {out/report.html, a.png, b.png, data.csv} prints "out/report.html and 2 plots (a.png,
        // b.png), data.csv".
        for (size_t i = 1; i < result.reportFiles.size(); ++i)
            (result.reportFiles[i].extension() == ".png" ? plots : others).push_back (result.reportFiles[i].filename().string());
        text += "  report  " + result.reportFiles.front().string() + " and " + std::to_string (plots.size()) + " plots (";
        for (size_t i = 0; i < plots.size(); ++i)
            text += (i > 0 ? ", " : "") + plots[i];
        text += ")";
        for (const auto& other : others)
            text += ", " + other;
        text += "\n";
    }
    return text;
}

std::string runJson (const std::vector<FileOutcome>& files, const std::vector<SkippedFile>& skipped, int exitCode, bool interrupted,
                     const std::string& version)
{
    Json json;
    int rendered = 0, failed = 0, clipped = 0;
    json.open ('{');
    json.key ("tool").string ("quellion-render");
    json.key ("version").string (version);
    json.key ("files").open ('[');
    for (const auto& file : files)
    {
        json.open ('{');
        json.key ("input");
        if (file.input.empty())
            json.null();
        else
            json.string (file.input.string());
        if (file.job != nullptr)
        {
            json.key ("label").string (file.job->label);
            json.key ("output").string (file.job->output.string());
            json.key ("output_format").open ('{').key ("format").string (formatName (file.job->format));
            json.key ("depth");
            // Both depth and quality are always present; the one that does not apply to the format
            // is null.
            if (isLossy (file.job->format))
                json.null().key ("quality").integer (file.job->quality);
            else
                json.string (depthName (file.job->depth)).key ("quality").null();
            json.close ('}');
        }

        const auto* result = file.result;
        const auto ok = result != nullptr && result->ok;
        // Without a result, an entry counts as interrupted only when it had a job and the run was
        // interrupted; an input that never became a job counts as failed.
        const auto wasInterrupted = result != nullptr ? result->interrupted : file.job != nullptr && interrupted;
        json.key ("status").string (ok ? "rendered" : wasInterrupted ? "interrupted" : "failed");
        if (ok)
            ++rendered;
        else if (! wasInterrupted)
            ++failed;

        if (! ok && ! wasInterrupted)
        {
            // The error comes from the result when there is one, otherwise from the outcome's own
            // problem fields.
            const auto problemFile = result != nullptr ? result->problemFile : file.problemFile;
            const auto problem = result != nullptr ? result->problem : file.problem;
            json.key ("error").open ('{').key ("file").string (problemFile.string()).key ("problem").string (problem).close ('}');
        }
        if (result != nullptr && ! result->container.empty())
            json.key ("input_format").string (result->container);
        // Measurements are written whenever the result was measured, even when the file did not
        // end as rendered, and they need file.job to be set.
        if (result != nullptr && result->measured)
        {
            writeMeasurements (json, *file.job, *result);
            if (clippedSamples (*result) > 0)
                ++clipped;
        }
        // Report paths are listed only for rendered files, main report first.
        if (ok)
        {
            json.key ("report").open ('[');
            for (const auto& report : result->reportFiles)
                json.string (report.string());
            json.close (']');
        }
        json.close ('}');
    }
    json.close (']');

    json.key ("skipped").open ('[');
    for (const auto& skip : skipped)
        json.open ('{').key ("path").string (skip.path.string()).key ("reason").string (skip.reason).close ('}');
    json.close (']');

    json.key ("rendered").integer (rendered);
    json.key ("failed").integer (failed);
    json.key ("clipped").integer (clipped);
    json.key ("interrupted").boolean (interrupted);
    json.key ("exit_code").integer (exitCode);
    json.close ('}');
    return json.str() + "\n";
}

std::string jsonString (const std::string& text)
{
    static const char* hex = "0123456789abcdef";
    std::string quoted = "\"";
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.data());
    const auto size = text.size();
    // The index advances by hand because a valid multi-byte sequence is copied whole and the loop
    // moves past all of its bytes.
    for (size_t i = 0; i < size;)
    {
        const auto c = bytes[i];
        if (c == '"' || c == '\\')
        {
            quoted += '\\';
            quoted += (char) c;
            ++i;
        }
        else if (c < 0x20)
        {
            quoted += c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : std::string ("\\u00") + hex[c >> 4] + hex[c & 15];
            ++i;
        }
        else if (c < 0x80)
        {
            quoted += (char) c;
            ++i;
        }
        else
        {
            // A well-formed UTF-8 sequence passes as it is; anything else (file names are bytes) is replaced.
            const int length = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
            bool valid = length > 0 && i + (size_t) length <= size;
            for (int k = 1; valid && k < length; ++k)
                valid = (bytes[i + (size_t) k] & 0xc0) == 0x80;
            // These are the standard UTF-8 limits. 0xc0 and 0xc1 and the low 0xe0 and 0xf0 ranges
            // would be overlong forms. 0xed followed by 0xa0 or above would encode surrogates, and
            // 0xf4 followed by 0x90 or above, or any lead byte above 0xf4, would exceed U+10FFFF.
            if (valid && length == 2)
                valid = c >= 0xc2;
            if (valid && length == 3)
            {
                const auto second = bytes[i + 1];
                valid = ! (c == 0xe0 && second < 0xa0) && ! (c == 0xed && second >= 0xa0);
            }
            if (valid && length == 4)
            {
                const auto second = bytes[i + 1];
                valid = c <= 0xf4 && ! (c == 0xf0 && second < 0x90) && ! (c == 0xf4 && second >= 0x90);
            }
            if (valid)
            {
                quoted.append (text, i, (size_t) length);
                i += (size_t) length;
            }
            else
            {
                quoted += "\\ufffd";
                ++i;
            }
        }
    }
    return quoted + "\"";
}
} // namespace quellion::render
