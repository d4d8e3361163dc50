#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quellion::render
{
LoudnessMeter::LoudnessMeter (int channelCount, double sampleRate) : channels (channelCount)
{
    if (channelCount >= 1 && sampleRate >= 1.0)
        state = ebur128_init ((unsigned int) channelCount, (unsigned long) std::lround (sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
}

LoudnessMeter::~LoudnessMeter()
{
    if (state != nullptr)
        ebur128_destroy (&state);
}

void LoudnessMeter::add (const float* interleaved, std::size_t frames)
{
    if (state != nullptr && frames > 0)
        ebur128_add_frames_float (state, interleaved, frames);
}

double LoudnessMeter::integratedLufs() const
{
    double loudness = std::numeric_limits<double>::quiet_NaN();
    if (state != nullptr && ebur128_loudness_global (state, &loudness) != EBUR128_SUCCESS)
        return std::numeric_limits<double>::quiet_NaN();
    return loudness;
}

double LoudnessMeter::truePeakDb() const
{
    if (state == nullptr)
        return std::numeric_limits<double>::quiet_NaN();

    double highest = 0.0;
    for (unsigned int c = 0; c < (unsigned int) channels; ++c)
    {
        double peak = 0.0;
        if (ebur128_true_peak (state, c, &peak) == EBUR128_SUCCESS)
            highest = std::max (highest, peak);
    }
    return highest > 0.0 ? 20.0 * std::log10 (highest) : -std::numeric_limits<double>::infinity();
}
} // namespace quellion::render
