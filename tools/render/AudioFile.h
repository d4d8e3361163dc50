#pragma once

// Reading every format the installed libsndfile reads, and writing WAV, AIFF, FLAC, Ogg Vorbis,
// Opus and MP3, interleaved 32-bit float in and out. Integer output is quantised here, with TPDF
// dither, rather than left to the library: the rounding is then known exactly and the same on
// every machine, and samples beyond full scale are counted instead of clipped silently. Lossy
// encoders take the floats as they are: they are neither dithered nor clipped here.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct sf_private_tag SNDFILE;
struct SF_INFO;

namespace quellion::render
{
enum class FileFormat
{
    wav,
    aiff,
    flac,
    ogg, // Ogg Vorbis
    opus,
    mp3
};

enum class SampleDepth
{
    int16,
    int24,
    float32
};

std::optional<FileFormat> parseFormatName (std::string_view name); // "wav", "aiff", "flac", "ogg", "opus", "mp3"
std::optional<SampleDepth> parseDepthName (std::string_view name);  // "16", "24", "32f"
const char* formatName (FileFormat format);                         // "WAV", "AIFF", "FLAC", "Ogg Vorbis", "Opus", "MP3"
const char* depthName (SampleDepth depth);                          // "16-bit", "24-bit", "32-bit float"
const char* extensionFor (FileFormat format);                       // ".wav", ".aiff", ".flac", ".ogg", ".opus", ".mp3"

/** The format a file name asks for by its extension (.wav, .aif, .aiff, .aifc, .flac, .ogg,
    .oga, .opus, .mp3), if any. */
std::optional<FileFormat> formatFromExtension (const std::filesystem::path& path);

/** Whether a file's name says it is audio (.wav, .flac, .mp3, .caf, ...), whatever it holds. */
bool looksLikeAudio (const std::filesystem::path& path);

/** Ogg Vorbis, Opus and MP3: encoded from floats, with a quality instead of a depth. */
bool isLossy (FileFormat format);

/** FLAC stores integers only; the lossy formats have no depth of their own and are handed
    32-bit float. */
bool formatHolds (FileFormat format, SampleDepth depth);

/** Whether this libsndfile can write the format at all (MP3 needs it built with LAME). */
bool canWrite (FileFormat format);

/** Encoder quality for the lossy formats, 0 (smallest) to 10 (best). */
constexpr int defaultQuality = 8;

/** What a file says about itself besides its audio, as libsndfile exposes it. */
struct Metadata
{
    std::vector<std::pair<int, std::string>> strings; // libsndfile's SF_STR_* id and the text
    std::vector<char> broadcast;                       // a whole broadcast chunk (bext), empty if none

    bool empty() const noexcept { return strings.empty() && broadcast.empty(); }
};

/** Integer samples that would have passed full scale and were clipped to it. */
struct ClipCount
{
    std::int64_t samples = 0;
    float peak = 0.0f; // the largest of them before clipping, 1 = full scale
};

struct AudioFileInfo
{
    double sampleRate = 0.0;
    int channels = 0;
    std::int64_t frames = 0;
    FileFormat format = FileFormat::wav;      // the format renders keep by default: the file's own, or WAV
    SampleDepth depth = SampleDepth::float32; // the nearest depth we write that loses nothing
    std::string container;                    // what the file is, as libsndfile names it ("CAF", "MPEG-1/2 Audio")
    bool exactLength = true;                  // false where the header only estimates the length (MP3)
    Metadata metadata;
};

class AudioFileReader
{
public:
    /** Opens any mono or stereo file libsndfile reads, recognised by its content, not its name.
        On failure returns nothing and sets problem to a short phrase for the user ("no such
        file", "has 6 channels; ...", ...). */
    static std::unique_ptr<AudioFileReader> open (const std::filesystem::path& path, std::string& problem);

    /** The same from a file's bytes in memory, which the reader keeps. */
    static std::unique_ptr<AudioFileReader> openMemory (std::vector<std::uint8_t> bytes, std::string& problem);
    ~AudioFileReader();

    const AudioFileInfo& info() const noexcept { return fileInfo; }

    /** Reads up to `frames` interleaved frames; returns how many were read (0 at the end). */
    std::int64_t read (float* interleaved, std::int64_t frames);

private:
    struct MemoryInput;

    AudioFileReader (SNDFILE* file, const AudioFileInfo& info, std::unique_ptr<MemoryInput> input);

    /** Checks what libsndfile opened and takes it over; closes it on failure. */
    static std::unique_ptr<AudioFileReader> fromOpened (SNDFILE* file, const SF_INFO& sfInfo, std::unique_ptr<MemoryInput> input,
                                                        std::string& problem);

    SNDFILE* handle = nullptr;
    AudioFileInfo fileInfo;
    std::unique_ptr<MemoryInput> memory; // the bytes a memory reader reads from, and its position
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
        file expected to outgrow the format's 4 GB becomes RF64. The metadata goes into the file
        as far as its format holds it; quality applies to the lossy formats. */
    static std::unique_ptr<AudioFileWriter> open (int fd, FileFormat format, SampleDepth depth, double sampleRate, int channels,
                                                  std::uint32_t ditherSeed, std::string& problem, std::int64_t expectedFrames = 0,
                                                  const Metadata* metadata = nullptr, int quality = defaultQuality);
    ~AudioFileWriter();

    /** Appends interleaved frames; 16- and 24-bit output is dithered, and what passes full scale
        is clipped and counted. */
    bool write (const float* interleaved, int frames);

    /** Per channel: the samples clipped so far (always none for float and lossy output). */
    const std::vector<ClipCount>& clips() const noexcept { return clipped; }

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
    std::vector<ClipCount> clipped;
    bool failed = false;
};
} // namespace quellion::render
