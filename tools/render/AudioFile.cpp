#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellion::render
{
namespace
{
std::string lowerCase (std::string_view text)
{
    std::string lower (text);
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return lower;
}

std::string majorFormatName (int format)
{
    SF_FORMAT_INFO formatInfo {};
    formatInfo.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof (formatInfo)) == 0 && formatInfo.name != nullptr)
        return formatInfo.name;
    return "unknown";
}

std::optional<FileFormat> fileFormatOf (int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
            return FileFormat::wav;
        case SF_FORMAT_AIFF:
            return FileFormat::aiff;
        case SF_FORMAT_FLAC:
            return FileFormat::flac;
        default:
            return std::nullopt;
    }
}

SampleDepth depthOf (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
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

int majorFor (FileFormat format, SampleDepth depth, int channels, std::int64_t expectedFrames)
{
    switch (format)
    {
        case FileFormat::wav:
        {
            const auto bytesPerSample = depth == SampleDepth::int16 ? 2 : depth == SampleDepth::int24 ? 3 : 4;
            const auto dataBytes = expectedFrames * channels * bytesPerSample;
            return dataBytes > 0xffffffffLL - 4096 ? SF_FORMAT_RF64 : SF_FORMAT_WAV;
        }
        case FileFormat::aiff: return SF_FORMAT_AIFF;
        case FileFormat::flac: break;
    }
    return SF_FORMAT_FLAC;
}
} // namespace

std::optional<FileFormat> parseFormatName (std::string_view name)
{
    const auto lower = lowerCase (name);
    if (lower == "wav")
        return FileFormat::wav;
    if (lower == "aiff" || lower == "aif")
        return FileFormat::aiff;
    if (lower == "flac")
        return FileFormat::flac;
    return std::nullopt;
}

std::optional<SampleDepth> parseDepthName (std::string_view name)
{
    const auto lower = lowerCase (name);
    if (lower == "16")
        return SampleDepth::int16;
    if (lower == "24")
        return SampleDepth::int24;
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
        case FileFormat::flac: break;
    }
    return ".flac";
}

std::optional<FileFormat> formatFromExtension (const std::filesystem::path& path)
{
    const auto extension = lowerCase (path.extension().string());
    if (extension == ".wav" || extension == ".wave")
        return FileFormat::wav;
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
        return FileFormat::aiff;
    if (extension == ".flac")
        return FileFormat::flac;
    return std::nullopt;
}

bool formatHolds (FileFormat format, SampleDepth depth)
{
    return ! (format == FileFormat::flac && depth == SampleDepth::float32);
}

//==============================================================================
std::unique_ptr<AudioFileReader> AudioFileReader::open (const std::filesystem::path& path, std::string& problem)
{
    std::error_code error;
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
    if (::fstat (fd, &fileStatus) == 0 && fileStatus.st_size == 0)
    {
        ::close (fd);
        problem = "is empty (0 bytes)";
        return nullptr;
    }

    SF_INFO sfInfo {};
    auto* file = sf_open_fd (fd, SFM_READ, &sfInfo, SF_TRUE);
    if (file == nullptr)
    {
        problem = std::string ("not a readable WAV, AIFF or FLAC file (") + sf_strerror (nullptr) + ")";
        return nullptr;
    }

    const auto format = fileFormatOf (sfInfo.format);
    if (! format.has_value())
    {
        problem = "unsupported format " + majorFormatName (sfInfo.format) + "; only WAV, AIFF and FLAC are read";
        sf_close (file);
        return nullptr;
    }

    if (sfInfo.channels > 2)
    {
        problem = "has " + std::to_string (sfInfo.channels) + " channels; only mono and stereo are supported";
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
    info.format = *format;
    info.depth = depthOf (sfInfo.format);
    return std::unique_ptr<AudioFileReader> (new AudioFileReader (file, info));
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
    const auto scale = depth == SampleDepth::int16 ? 32768.0 : 8388608.0;
    const auto noise = dither.next();
    if (! std::isfinite (sample))
        return 0;

    const auto value = std::clamp ((double) sample * scale + noise + 0.5, -scale, scale - 1.0);
    // floor() by truncation, which compiles to one instruction where std::floor is a library call.
    const auto truncated = (std::int32_t) value;
    return truncated - (value < (double) truncated ? 1 : 0);
}

AudioFileWriter::AudioFileWriter (SNDFILE* file, SampleDepth sampleDepth, int channelCount, std::uint32_t seed)
    : handle (file), depth (sampleDepth), channels (channelCount), dither (seed)
{
}

std::unique_ptr<AudioFileWriter> AudioFileWriter::open (int fd, FileFormat format, SampleDepth depth, double sampleRate, int channels,
                                                        std::uint32_t ditherSeed, std::string& problem, std::int64_t expectedFrames)
{
    if (! formatHolds (format, depth))
    {
        ::close (fd);
        problem = std::string (formatName (format)) + " cannot hold " + depthName (depth) + " samples";
        return nullptr;
    }

    SF_INFO sfInfo {};
    sfInfo.samplerate = (int) std::lround (sampleRate);
    sfInfo.channels = channels;
    sfInfo.format = majorFor (format, depth, channels, expectedFrames) | subtypeFor (depth);
    if (! sf_format_check (&sfInfo))
    {
        ::close (fd);
        problem = std::string ("cannot write ") + formatName (format) + " " + depthName (depth) + " at this sample rate";
        return nullptr;
    }

    auto* file = sf_open_fd (fd, SFM_WRITE, &sfInfo, SF_TRUE);
    if (file == nullptr)
    {
        problem = std::string ("cannot start the file: ") + sf_strerror (nullptr);
        return nullptr;
    }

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
        if (integerCapacity < samples)
        {
            integers = std::make_unique<int[]> ((size_t) samples);
            integerCapacity = samples;
        }

        // libsndfile takes integers left-aligned in 32 bits and keeps the top 16 or 24.
        const auto shift = depth == SampleDepth::int16 ? 16 : 8;
        for (int i = 0; i < samples; ++i)
            integers[(size_t) i] = (int) ((std::uint32_t) quantise (interleaved[i], depth, dither) << shift);

        written = sf_writef_int (handle, integers.get(), frames);
    }

    failed = written != frames;
    return ! failed;
}

bool AudioFileWriter::close (std::string& problem)
{
    if (handle == nullptr)
        return ! failed;

    const auto errorBefore = sf_error (handle);
    const auto message = std::string (sf_strerror (handle));
    const auto closed = sf_close (handle);
    handle = nullptr;

    if (failed || errorBefore != SF_ERR_NO_ERROR || closed != 0)
    {
        problem = "write failed (" + message + ")";
        return false;
    }
    return true;
}
} // namespace quellion::render
