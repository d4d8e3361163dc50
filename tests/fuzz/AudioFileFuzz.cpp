// The renderer's audio input on any bytes, read from memory through libsndfile: a file it opens
// describes itself sensibly and reads to its end without reading more than asked.

#include "AudioFile.h"
#include "FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using quellion::fuzz::check;

    std::string problem;
    const auto reader = quellion::render::AudioFileReader::openMemory ({ data, data + size }, problem);

    if (reader == nullptr)
    {
        check (! problem.empty(), "a refused file came without a reason");
        return 0;
    }

    const auto& info = reader->info();
    check (info.channels == 1 || info.channels == 2, "an opened file is neither mono nor stereo", info.channels);
    check (info.sampleRate > 0.0, "an opened file has no sample rate", info.sampleRate);
    check (info.frames > 0, "an opened file has no frames", (double) info.frames);

    // A header may claim far more than the bytes hold; the reads stop where the audio does.
    // Large claims are read only in part, to keep each run short.
    constexpr std::int64_t chunk = 4096, mostFrames = 1 << 20;
    std::vector<float> samples ((size_t) (chunk * info.channels) + 1);
    const auto guard = -12345.0f;
    std::int64_t total = 0;

    while (total < mostFrames)
    {
        samples.back() = guard;
        const auto got = reader->read (samples.data(), chunk);
        check (got >= 0 && got <= chunk, "a read returned more frames than asked", (double) got);
        check (samples.back() == guard, "a read wrote past the frames asked for");
        if (got == 0)
            break;
        total += got;
    }

    return 0;
}
