/*
 * Wraps libsndfile for the render tool: it maps between the tool's format and depth choices and
 * libsndfile's format codes, opens input files or in-memory bytes for reading, and opens output
 * files for writing. Every reader goes through fromOpened, which turns what libsndfile opened into
 * an AudioFileInfo (channels, length, the format and depth to keep by default, and the metadata to
 * copy) or a short problem phrase. A writer is created from an owned file descriptor, gets its
 * compression level and metadata before any audio, then takes interleaved floats through write and
 * must be finished with close to learn whether the file is complete. Integer output is quantised
 * here with seeded TPDF dither, and clipping is counted per channel.
 */
#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace quellion::render
{
namespace
{
std::string lowerCase (std::string_view text)
{
    std::string lower (text);
    // Each char goes through unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return lower;
}

std::string majorFormatName (int format)
{
    SF_FORMAT_INFO formatInfo {};
    // Only the major type is looked up, so the subtype bits do not affect the name.
    formatInfo.format = format & SF_FORMAT_TYPEMASK;
    // SFC_GET_FORMAT_INFO returns 0 when it knows the format; any other result, or no name, gives
    // "unknown".
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof (formatInfo)) == 0 && formatInfo.name != nullptr)
        return formatInfo.name;
    return "unknown";
}

/** The format a render keeps by default: the file's own where we write it, WAV otherwise. */
FileFormat keptFormatOf (int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_AIFF:
            return FileFormat::aiff;
        case SF_FORMAT_FLAC:
            return FileFormat::flac;
        case SF_FORMAT_OGG:
            // An Ogg file is kept as Ogg only for the two codecs written here; any other Ogg codec
            // falls back to WAV.
            if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS)
                return FileFormat::ogg;
            if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS)
                return FileFormat::opus;
            return FileFormat::wav;
        case SF_FORMAT_MPEG:
            return FileFormat::mp3;
        default: // WAV, RF64, W64, CAF and the rarer ones: WAV keeps what they hold
            return FileFormat::wav;
    }
}

/** The part of libsndfile's format name before any explanation: "CAF", "W64", "OGG". */
std::string shortFormatName (int format)
{
    auto name = majorFormatName (format);
    // A name of the form "X (explanation)" becomes "X"; a name without " (" is returned whole.
    if (const auto bracket = name.find (" ("); bracket != std::string::npos)
        name.erase (bracket);
    return name;
}

SampleDepth depthOf (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        // These encodings hold no more than 16 bits of resolution, so 16-bit, the smallest depth
        // written, loses nothing.
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM:
        case SF_FORMAT_GSM610:
            return SampleDepth::int16;
        case SF_FORMAT_PCM_24:
            return SampleDepth::int24;
        default: // 32-bit integer, 64-bit float and anything rarer: float keeps all of it
            return SampleDepth::float32;
    }
}

int subtypeFor (SampleDepth depth)
{
    switch (depth)
    {
        case SampleDepth::int16: return SF_FORMAT_PCM_16;
        case SampleDepth::int24: return SF_FORMAT_PCM_24;
        case SampleDepth::float32: break;
    }
    return SF_FORMAT_FLOAT;
}

int formatCodeFor (FileFormat format, SampleDepth depth, int channels, std::int64_t expectedFrames)
{
    switch (format)
    {
        // The lossy codes carry no depth bits; their depth argument is ignored.
        case FileFormat::ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case FileFormat::opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case FileFormat::mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        case FileFormat::wav:
        {
            const auto bytesPerSample = depth == SampleDepth::int16 ? 2 : depth == SampleDepth::int24 ? 3 : 4;
            const auto dataBytes = expectedFrames * channels * bytesPerSample;
            // Bytes are estimated from the expected frame count; 48 kHz stereo 24-bit (6 bytes a
            // frame) passes the 4294963199-byte limit after about 715.8 million frames, roughly
            // 4.1 hours, and is written as RF64. With expectedFrames 0, as canWrite passes, it is
            // always plain WAV.
            return (dataBytes > 0xffffffffLL - 4096 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | subtypeFor (depth);
        }
        case FileFormat::aiff: return SF_FORMAT_AIFF | subtypeFor (depth);
        case FileFormat::flac: break;
    }
    // FLAC with float32 yields FLAC|FLOAT here; AudioFileWriter::open rejects that pair through
    // formatHolds before this is called.
    return SF_FORMAT_FLAC | subtypeFor (depth);
}

// Large enough for any coding history a broadcast chunk is likely to carry.
using BroadcastChunk = SF_BROADCAST_INFO_VAR (16384);

// Collects every non-empty string libsndfile reports, id by id, and a copy of the broadcast chunk,
// so a writer can carry them into the output.
Metadata metadataOf (SNDFILE* file)
{
    Metadata metadata;
    for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id)
        if (const auto* text = sf_get_string (file, id); text != nullptr && *text != 0)
            metadata.strings.emplace_back (id, text);

    // The chunk is allocated on the heap because its 16384-byte history makes it large, and zeroed
    // so fields libsndfile does not fill read as 0.
    auto chunk = std::make_unique<BroadcastChunk>();
    std::memset (chunk.get(), 0, sizeof (BroadcastChunk));
    if (sf_command (file, SFC_GET_BROADCAST_INFO, chunk.get(), sizeof (BroadcastChunk)) == SF_TRUE)
    {
        // The loudness fields describe the input, which the render changes: mark them unknown.
        chunk->loudness_value = chunk->loudness_range = chunk->max_true_peak_level = 0x7fff;
        chunk->max_momentary_loudness = chunk->max_shortterm_loudness = 0x7fff;
        const auto* bytes = reinterpret_cast<const char*> (chunk.get());
        // The whole struct is stored as raw bytes, so writeMetadata can copy it back field for
        // field.
        metadata.broadcast.assign (bytes, bytes + sizeof (BroadcastChunk));
    }
    return metadata;
}

/** Puts what the format can hold into a file opened for writing, before any audio. */
void writeMetadata (SNDFILE* file, FileFormat format, const Metadata& metadata)
{
    // Formats take different sets of strings; one they refuse is simply not kept.
    for (const auto& [id, text] : metadata.strings)
        sf_set_string (file, id, text.c_str());
    if (format == FileFormat::wav && ! metadata.broadcast.empty())
    {
        auto chunk = std::make_unique<BroadcastChunk>();
        std::memset (chunk.get(), 0, sizeof (BroadcastChunk));
        // A shorter stored chunk leaves the rest zero; a longer one is cut to the struct's size.
        std::memcpy (chunk.get(), metadata.broadcast.data(), std::min (sizeof (BroadcastChunk), metadata.broadcast.size()));
        // libsndfile refuses a size beyond what the chunk uses; a history it still refuses is cut
        // to the 256 bytes every reader takes.
        chunk->coding_history_size = std::min<std::uint32_t> (chunk->coding_history_size, sizeof (chunk->coding_history));
        // The size passed covers the fixed fields plus the declared history, never less than the
        // standard struct.
        const auto used = std::max (sizeof (SF_BROADCAST_INFO), offsetof (BroadcastChunk, coding_history) + chunk->coding_history_size);
        if (sf_command (file, SFC_SET_BROADCAST_INFO, chunk.get(), (int) used) != SF_TRUE)
        {
            // The retry passes only the standard struct's size, so the history must fit its fixed
            // array.
            chunk->coding_history_size = std::min<std::uint32_t> (chunk->coding_history_size, 256);
            sf_command (file, SFC_SET_BROADCAST_INFO, chunk.get(), (int) sizeof (SF_BROADCAST_INFO));
        }
    }
}
} // namespace

std::optional<FileFormat> parseFormatName (std::string_view name)
{
    // Matching ignores case: "FLAC", "Flac" and "flac" all give flac.
    const auto lower = lowerCase (name);
    if (lower == "wav")
        return FileFormat::wav;
    if (lower == "aiff" || lower == "aif")
        return FileFormat::aiff;
    if (lower == "flac")
        return FileFormat::flac;
    if (lower == "ogg" || lower == "vorbis")
        return FileFormat::ogg;
    if (lower == "opus")
        return FileFormat::opus;
    if (lower == "mp3")
        return FileFormat::mp3;
    return std::nullopt;
}

std::optional<SampleDepth> parseDepthName (std::string_view name)
{
    const auto lower = lowerCase (name);
    if (lower == "16")
        return SampleDepth::int16;
    if (lower == "24")
        return SampleDepth::int24;
    // Only "32f" names float; a bare "32" is rejected rather than read as 32-bit integer.
    if (lower == "32f")
        return SampleDepth::float32;
    return std::nullopt;
}

const char* formatName (FileFormat format)
{
    switch (format)
    {
        case FileFormat::wav: return "WAV";
        case FileFormat::aiff: return "AIFF";
        case FileFormat::ogg: return "Ogg Vorbis";
        case FileFormat::opus: return "Opus";
        case FileFormat::mp3: return "MP3";
        case FileFormat::flac: break;
    }
    return "FLAC";
}

const char* depthName (SampleDepth depth)
{
    switch (depth)
    {
        case SampleDepth::int16: return "16-bit";
        case SampleDepth::int24: return "24-bit";
        case SampleDepth::float32: break;
    }
    return "32-bit float";
}

const char* extensionFor (FileFormat format)
{
    switch (format)
    {
        case FileFormat::wav: return ".wav";
        case FileFormat::aiff: return ".aiff";
        case FileFormat::ogg: return ".ogg";
        case FileFormat::opus: return ".opus";
        case FileFormat::mp3: return ".mp3";
        case FileFormat::flac: break;
    }
    return ".flac";
}

std::optional<FileFormat> formatFromExtension (const std::filesystem::path& path)
{
    // extension() includes the dot and is empty for a name without one, which matches nothing and
    // gives nullopt; "take.WAV" gives ".wav" and so wav.
    const auto extension = lowerCase (path.extension().string());
    if (extension == ".wav" || extension == ".wave")
        return FileFormat::wav;
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
        return FileFormat::aiff;
    if (extension == ".flac")
        return FileFormat::flac;
    if (extension == ".ogg" || extension == ".oga")
        return FileFormat::ogg;
    if (extension == ".opus")
        return FileFormat::opus;
    if (extension == ".mp3")
        return FileFormat::mp3;
    return std::nullopt;
}

bool looksLikeAudio (const std::filesystem::path& path)
{
    if (formatFromExtension (path))
        return true;
    const auto extension = lowerCase (path.extension().string());
    // These are extensions readable as input but never written, so formatFromExtension does not
    // return them.
    for (const auto* other : { ".caf", ".w64", ".rf64", ".au", ".snd", ".m1a", ".mp2" })
        if (extension == other)
            return true;
    return false;
}

bool isLossy (FileFormat format)
{
    return format == FileFormat::ogg || format == FileFormat::opus || format == FileFormat::mp3;
}

bool formatHolds (FileFormat format, SampleDepth depth)
{
    // Lossy formats accept only float32; WAV and AIFF accept every depth, FLAC every depth but
    // float32.
    if (isLossy (format))
        return depth == SampleDepth::float32;
    return ! (format == FileFormat::flac && depth == SampleDepth::float32);
}

bool canWrite (FileFormat format)
{
    SF_INFO sfInfo {};
    sfInfo.samplerate = 48000;
    sfInfo.channels = 2;
    // Probes at 48 kHz stereo with a depth formatHolds accepts, so a false result means the
    // library lacks the format, not that a rate or depth is unsupported.
    sfInfo.format = formatCodeFor (format, isLossy (format) ? SampleDepth::float32 : SampleDepth::int16, 2, 0);
    return sf_format_check (&sfInfo) == SF_TRUE;
}

//==============================================================================
// A file's bytes in memory, read through libsndfile's virtual I/O.
struct AudioFileReader::MemoryInput
{
    std::vector<std::uint8_t> bytes;
    // The read position may sit past the end of bytes; read then returns nothing.
    sf_count_t position = 0;

    static MemoryInput& of (void* user) { return *static_cast<MemoryInput*> (user); }

    static sf_count_t length (void* user) { return (sf_count_t) of (user).bytes.size(); }

    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& input = of (user);
        const auto size = (sf_count_t) input.bytes.size();
        const auto base = whence == SEEK_CUR ? input.position : whence == SEEK_END ? size : 0;
        // As in a file: a position past the end reads nothing, one before the start is refused.
        if ((offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset) || base + offset < 0)
            return -1;
        input.position = base + offset;
        return input.position;
    }

    static sf_count_t read (void* destination, sf_count_t count, void* user)
    {
        auto& input = of (user);
        // available is 0 whenever position is at or past the end, so count is clamped to the bytes
        // left.
        const auto available = std::max<sf_count_t> (0, (sf_count_t) input.bytes.size() - input.position);
        const auto n = std::clamp<sf_count_t> (count, 0, available);
        if (n > 0)
            std::memcpy (destination, input.bytes.data() + input.position, (size_t) n);
        input.position += n;
        return n;
    }

    // Readers are opened with SFM_READ only, so writes store nothing and report 0 bytes.
    static sf_count_t write (const void*, sf_count_t, void*) { return 0; }

    static sf_count_t tell (void* user) { return of (user).position; }
};

std::unique_ptr<AudioFileReader> AudioFileReader::open (const std::filesystem::path& path, std::string& problem)
{
    std::error_code error;
    // The error_code overload does not throw; when status fails, exists() is false and the file is
    // reported missing.
    const auto status = std::filesystem::status (path, error);
    if (! std::filesystem::exists (status))
    {
        problem = "no such file";
        return nullptr;
    }
    if (std::filesystem::is_directory (status))
    {
        problem = "is a folder, not an audio file";
        return nullptr;
    }

    const auto fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        problem = std::string ("cannot open: ") + std::strerror (errno);
        return nullptr;
    }

    struct stat fileStatus {};
    // A zero-byte file gets its own message rather than libsndfile's generic one; if fstat fails
    // the open continues.
    if (::fstat (fd, &fileStatus) == 0 && fileStatus.st_size == 0)
    {
        ::close (fd);
        problem = "is empty (0 bytes)";
        return nullptr;
    }

    SF_INFO sfInfo {};
    // SF_TRUE hands the descriptor to libsndfile, so sf_close in the destructor also closes it.
    auto* file = sf_open_fd (fd, SFM_READ, &sfInfo, SF_TRUE);
    return fromOpened (file, sfInfo, nullptr, problem);
}

//==============================================================================
AudioFileReader::AudioFileReader (SNDFILE* file, const AudioFileInfo& info, std::unique_ptr<MemoryInput> input)
    : handle (file), fileInfo (info), memory (std::move (input))
{
}

std::unique_ptr<AudioFileReader> AudioFileReader::openMemory (std::vector<std::uint8_t> bytes, std::string& problem)
{
    if (bytes.empty())
    {
        problem = "is empty (0 bytes)";
        return nullptr;
    }

    auto input = std::make_unique<MemoryInput>();
    // The bytes move into the MemoryInput, which the reader keeps alive, since libsndfile reads
    // through it for as long as the handle is open.
    input->bytes = std::move (bytes);

    SF_VIRTUAL_IO io { MemoryInput::length, MemoryInput::seek, MemoryInput::read, MemoryInput::write, MemoryInput::tell };
    SF_INFO sfInfo {};
    auto* file = sf_open_virtual (&io, SFM_READ, &sfInfo, input.get());
    return fromOpened (file, sfInfo, std::move (input), problem);
}

std::unique_ptr<AudioFileReader> AudioFileReader::fromOpened (SNDFILE* file, const SF_INFO& sfInfo, std::unique_ptr<MemoryInput> input,
                                                              std::string& problem)
{
    if (file == nullptr)
    {
        // With a null handle, sf_strerror(nullptr) reports the library's last open error.
        problem = std::string ("not a readable audio file (") + sf_strerror (nullptr) + ")";
        return nullptr;
    }

    // Checked before the empty test, so a six-channel file gets the channel message even if it
    // also has no frames.
    if (sfInfo.channels > 2)
    {
        problem = "has " + std::to_string (sfInfo.channels) + " channels; only mono and stereo are supported (the processor is mono or stereo)";
        sf_close (file);
        return nullptr;
    }

    if (sfInfo.frames <= 0 || sfInfo.channels < 1 || sfInfo.samplerate <= 0)
    {
        problem = "is empty (no audio frames)";
        sf_close (file);
        return nullptr;
    }

    AudioFileInfo info;
    info.sampleRate = sfInfo.samplerate;
    info.channels = sfInfo.channels;
    info.frames = sfInfo.frames;
    info.format = keptFormatOf (sfInfo.format);
    // Lossy input has no depth of its own; float32 is used so nothing decoded is rounded when
    // kept.
    info.depth = isLossy (info.format) ? SampleDepth::float32 : depthOf (sfInfo.format);
    info.container = shortFormatName (sfInfo.format);
    // An MP3's length is worked out from its size and bit rate, and the decoder may end earlier.
    info.exactLength = (sfInfo.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
    info.metadata = metadataOf (file);
    return std::unique_ptr<AudioFileReader> (new AudioFileReader (file, info, std::move (input)));
}

AudioFileReader::~AudioFileReader()
{
    if (handle != nullptr)
        sf_close (handle);
}

std::int64_t AudioFileReader::read (float* interleaved, std::int64_t frames)
{
    std::int64_t total = 0;
    // A short read is not the end on every format; only a read of nothing is.
    while (total < frames)
    {
        // The destination advances by whole frames, total times channels floats, so the caller's
        // buffer must hold frames times channels floats.
        const auto got = sf_readf_float (handle, interleaved + total * fileInfo.channels, frames - total);
        if (got <= 0)
            break;
        total += got;
    }
    return total;
}

//==============================================================================
std::int32_t quantise (float sample, SampleDepth depth, TpdfDither& dither) noexcept
{
    // 2^15 for 16-bit, 2^23 for 24-bit; float32 never reaches here because write hands floats
    // straight to libsndfile.
    const auto scale = depth == SampleDepth::int16 ? 32768.0 : 8388608.0;
    // Noise is drawn before the finite check, so every sample consumes one dither value and the
    // sequence stays tied to sample position.
    const auto noise = dither.next();
    if (! std::isfinite (sample))
        return 0;

    // The 0.5 turns the floor below into rounding, and the clamp keeps the result in range, -32768
    // to 32767 for 16-bit.
    const auto value = std::clamp ((double) sample * scale + noise + 0.5, -scale, scale - 1.0);
    // floor() by truncation, which compiles to one instruction where std::floor is a library call.
    const auto truncated = (std::int32_t) value;
    // For 0.5 at 16-bit with noise 0.1: 16384.6 truncates to 16384. For -0.5 with noise -0.3:
    // -16383.8 truncates to -16383, which is above the value, so 1 is subtracted to give -16384.
    return truncated - (value < (double) truncated ? 1 : 0);
}

AudioFileWriter::AudioFileWriter (SNDFILE* file, SampleDepth sampleDepth, int channelCount, std::uint32_t seed)
    : handle (file), depth (sampleDepth), channels (channelCount), dither (seed), clipped ((size_t) channelCount)
{
}

std::unique_ptr<AudioFileWriter> AudioFileWriter::open (int fd, FileFormat format, SampleDepth depth, double sampleRate, int channels,
                                                        std::uint32_t ditherSeed, std::string& problem, std::int64_t expectedFrames,
                                                        const Metadata* metadata, int quality)
{
    // The writer owns fd from the call on, so each early return closes it.
    if (! formatHolds (format, depth))
    {
        ::close (fd);
        problem = std::string (formatName (format)) + " cannot hold " + depthName (depth) + " samples";
        return nullptr;
    }

    SF_INFO sfInfo {};
    // libsndfile takes a whole rate: 44100.4 becomes 44100.
    sfInfo.samplerate = (int) std::lround (sampleRate);
    sfInfo.channels = channels;
    sfInfo.format = formatCodeFor (format, depth, channels, expectedFrames);
    const auto what = isLossy (format) ? std::string (formatName (format)) : std::string (formatName (format)) + " " + depthName (depth);
    if (! sf_format_check (&sfInfo))
    {
        ::close (fd);
        // canWrite separates a library without the format at all from a rate or depth this format
        // refuses.
        problem = canWrite (format) ? "cannot write " + what + " at " + std::to_string (sfInfo.samplerate) + " Hz"
                                    : "this libsndfile cannot write " + std::string (formatName (format));
        return nullptr;
    }

    auto* file = sf_open_fd (fd, SFM_WRITE, &sfInfo, SF_TRUE);
    if (file == nullptr)
    {
        // The encoders have limits of their own (Opus takes 8 to 48 kHz only); libsndfile names them.
        problem = "cannot write " + what + ": " + sf_strerror (nullptr);
        return nullptr;
    }

    if (isLossy (format))
    {
        // libsndfile counts compression the other way round: 0 is the best quality.
        auto level = 1.0 - std::clamp (quality, 0, 10) / 10.0;
        sf_command (file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level));
    }
    // Metadata is written after opening and before any audio.
    if (metadata != nullptr)
        writeMetadata (file, format, *metadata);

    return std::unique_ptr<AudioFileWriter> (new AudioFileWriter (file, depth, channels, ditherSeed));
}

AudioFileWriter::~AudioFileWriter()
{
    if (handle != nullptr)
        sf_close (handle);
}

bool AudioFileWriter::write (const float* interleaved, int frames)
{
    if (failed || handle == nullptr)
        return false;

    const auto samples = frames * channels;
    sf_count_t written = 0;

    if (depth == SampleDepth::float32)
    {
        written = sf_writef_float (handle, interleaved, frames);
    }
    else
    {
        // The buffer only grows, so later calls with the same or fewer frames reuse it.
        if (integerCapacity < samples)
        {
            integers = std::make_unique<int[]> ((size_t) samples);
            integerCapacity = samples;
        }

        // libsndfile takes integers left-aligned in 32 bits and keeps the top 16 or 24.
        const auto shift = depth == SampleDepth::int16 ? 16 : 8;
        for (int i = 0; i < samples; ++i)
            integers[(size_t) i] = (int) ((std::uint32_t) quantise (interleaved[i], depth, dither) << shift);

        // Clipped is what lies more than half a step beyond the last value the depth holds; the
        // dither alone moving a sample at full scale by a step is not.
        const auto scale = depth == SampleDepth::int16 ? 32768.0f : 8388608.0f;
        // At 16-bit the limits are 32767.5/32768 and -32768.5/32768, about 0.9999847 and
        // -1.0000153.
        const auto highest = (scale - 0.5f) / scale, lowest = -(scale + 0.5f) / scale;
        for (int c = 0; c < channels; ++c)
        {
            auto& count = clipped[(size_t) c];
            // Walks one channel's samples by stepping channels at a time through the interleaved
            // block.
            for (int i = c; i < samples; i += channels)
            {
                const auto sample = interleaved[i];
                if (sample > highest || sample < lowest)
                {
                    ++count.samples;
                    count.peak = std::max (count.peak, std::abs (sample));
                }
            }
        }

        written = sf_writef_int (handle, integers.get(), frames);
    }

    // failed stays set, so once a write comes up short every later write returns false and close
    // reports the failure.
    failed = written != frames;
    return ! failed;
}

bool AudioFileWriter::close (std::string& problem)
{
    // A second close, or one after the file was finished, only repeats the earlier outcome.
    if (handle == nullptr)
        return ! failed;

    // The error and its message are read before sf_close because the handle is invalid afterwards.
    const auto errorBefore = sf_error (handle);
    const auto message = std::string (sf_strerror (handle));
    const auto closed = sf_close (handle);
    // Cleared so the destructor does not close the file again.
    handle = nullptr;

    if (failed || errorBefore != SF_ERR_NO_ERROR || closed != 0)
    {
        problem = "write failed (" + message + ")";
        return false;
    }
    return true;
}
} // namespace quellion::render
