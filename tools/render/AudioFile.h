#pragma once

// Reading and writing WAV, AIFF and FLAC through libsndfile, interleaved 32-bit float in and out.
// Integer output is quantised here, with TPDF dither, rather than left to the library: the
// rounding is then known exactly and the same on every machine.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct sf_private_tag SNDFILE;

namespace quellion::render
{
enum class FileFormat
{
    wav,
    aiff,
    flac
};

enum class SampleDepth
{
    int16,
    int24,
    float32
};

std::optional<FileFormat> parseFormatName (std::string_view name); // "wav", "aiff", "flac"
std::optional<SampleDepth> parseDepthName (std::string_view name);  // "16", "24", "32f"
const char* formatName (FileFormat format);                         // "WAV", "AIFF", "FLAC"
const char* depthName (SampleDepth depth);                          // "16-bit", "24-bit", "32-bit float"
const char* extensionFor (FileFormat format);                       // ".wav", ".aiff", ".flac"

/** The format a file name asks for by its extension (.wav, .aif, .aiff, .aifc, .flac), if any. */
std::optional<FileFormat> formatFromExtension (const std::filesystem::path& path);

/** FLAC stores integers only. */
bool formatHolds (FileFormat format, SampleDepth depth);

struct AudioFileInfo
{
    double sampleRate = 0.0;
    int channels = 0;
    std::int64_t frames = 0;
    FileFormat format = FileFormat::wav;
    SampleDepth depth = SampleDepth::float32; // the nearest depth we write that loses nothing
};

class AudioFileReader
{
public:
    /** Opens a WAV, AIFF or FLAC file. On failure returns nothing and sets problem to a short
        phrase for the user ("no such file", "unsupported format: Ogg", ...). */
    static std::unique_ptr<AudioFileReader> open (const std::filesystem::path& path, std::string& problem);
    ~AudioFileReader();

    const AudioFileInfo& info() const noexcept { return fileInfo; }

    /** Reads up to `frames` interleaved frames; returns how many were read (0 at the end). */
    std::int64_t read (float* interleaved, std::int64_t frames);

private:
    AudioFileReader (SNDFILE* file, const AudioFileInfo& info) : handle (file), fileInfo (info) {}
    SNDFILE* handle = nullptr;
    AudioFileInfo fileInfo;
};

/** Triangular (TPDF) dither: the difference of two uniform numbers, -1..1 LSB. Seeded, so a
    render is reproducible. */
class TpdfDither
{
public:
    explicit TpdfDither (std::uint32_t seed) : state (seed != 0 ? seed : 0x6d2b79f5u) {}

    double next() noexcept { return uniform() - uniform(); }

private:
    double uniform() noexcept
    {
        // xorshift32: fast and good enough for dither, which only needs to be white and uncorrelated.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double> (state) * (1.0 / 4294967296.0);
    }

    std::uint32_t state;
};

/** One sample as a signed integer of the given depth (16 or 24), dithered and clipped to range.
    Non-finite samples become 0. */
std::int32_t quantise (float sample, SampleDepth depth, TpdfDither& dither) noexcept;

class AudioFileWriter
{
public:
    /** Writes a new file into the open, empty file descriptor fd, which it then owns. A WAV
        file expected to outgrow the format's 4 GB becomes RF64. */
    static std::unique_ptr<AudioFileWriter> open (int fd, FileFormat format, SampleDepth depth, double sampleRate, int channels,
                                                  std::uint32_t ditherSeed, std::string& problem, std::int64_t expectedFrames = 0);
    ~AudioFileWriter();

    /** Appends interleaved frames; 16- and 24-bit output is dithered. */
    bool write (const float* interleaved, int frames);

    /** Finishes the file (headers, sizes). False with a problem if anything failed on the way. */
    bool close (std::string& problem);

private:
    AudioFileWriter (SNDFILE* file, SampleDepth depth, int channels, std::uint32_t seed);
    SNDFILE* handle = nullptr;
    SampleDepth depth;
    int channels;
    TpdfDither dither;
    std::unique_ptr<int[]> integers;
    int integerCapacity = 0;
    bool failed = false;
};
} // namespace quellion::render
