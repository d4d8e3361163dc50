// The filter bank's designs: the six fixed analysis filters, and the ten dynamic peak filters
// redesigned every block from the band targets.

#include "PluginProcessor.h"
#include "EngineMath.h"

using namespace quellion;
using quellion::engine::safeDesignFrequency;
using quellion::engine::sameBits;

namespace
{
// The smallest gain factor handed to the peak design: a factor of 0 would make its coefficients
// NaN. Gains never get near -100 dB in operation, so this only ever replaces an exact 0.
constexpr float smallestPeakGainFactor = 1.0e-5f;
} // namespace

void QuellionAudioProcessor::updateStaticFilters()
{
    auto& lanes = engine->analysis;
    const auto fs = engine->currentSampleRate;

    const auto setBand = [&lanes] (std::size_t band, const juce::IIRCoefficients& design)
    {
        for (std::size_t v = 0; v < 5; ++v)
            lanes.coefficients[v][band] = design.coefficients[v];

        lanes.v1[band] = 0.0f;
        lanes.v2[band] = 0.0f;
    };

    for (std::size_t b = 0; b < bands::analysisBandPasses.size(); ++b)
    {
        const auto& bandPass = bands::analysisBandPasses[b];
        setBand (b, juce::IIRCoefficients::makeBandPass (fs, safeDesignFrequency (bandPass.frequency, fs), bandPass.q));
    }

    setBand (5, juce::IIRCoefficients::makeHighPass (fs, safeDesignFrequency (bands::analysisHighPassFrequency, fs)));
}

void QuellionAudioProcessor::updateDynamicFilters (float gainDb0, float gainDb1, float gainDb2, float gainDb3, float gainDb4,
                                                   float frequency0, float frequency1, float frequency2, float frequency3, float frequency4)
{
    using lanes::ChainLanes;

    auto& e = *engine;
    const auto fs = e.currentSampleRate;
    const std::array<float, bands::dynamicCount> gains { gainDb0, gainDb1, gainDb2, gainDb3, gainDb4 };
    const std::array<float, bands::dynamicCount> frequencies { frequency0, frequency1, frequency2, frequency3, frequency4 };

    for (std::size_t band = 0; band < bands::dynamicCount; ++band)
    {
        auto frequency = std::min (frequencies[band], bands::highestFrequencies[band]);

        if (frequency < bands::lowestFrequencies[band])
            frequency = bands::lowestFrequencies[band];

        if (std::isnan (frequency))
            frequency = bands::baseFrequencies[band];

        const auto designFrequency = safeDesignFrequency (static_cast<double> (frequency), fs);
        auto& cache = e.designCache[band];

        // The same arguments, bit for bit, give the same design: the filters already hold it.
        if (cache.designValid && sameBits (cache.gainDb, gains[band]) && sameBits (cache.designFrequency, designFrequency)
            && sameBits (cache.sampleRate, fs))
            continue;

        if (! cache.gainValid || ! sameBits (cache.gainDb, gains[band]))
        {
            auto k = juce::Decibels::decibelsToGain (gains[band]);

            if (! (k > 0.0f))
                k = smallestPeakGainFactor;

            cache.gainDb = gains[band];
            cache.gainFactor = k;
            cache.gainValid = true;
        }

        const auto design = juce::IIRCoefficients::makePeakFilter (fs, designFrequency, bands::qualities[band], cache.gainFactor);
        cache.designFrequency = designFrequency;
        cache.sampleRate = fs;
        cache.designValid = true;

        // Both channels' filters of the band get the same design.
        const auto position = bands::chainPosition (band);
        auto& vector = e.chains.coefficients[ChainLanes::vectorOf (position)];

        for (std::size_t v = 0; v < 5; ++v)
            for (std::size_t channel = 0; channel < 2; ++channel)
                vector[v][ChainLanes::laneOf (position, channel)] = design.coefficients[v];
    }
}
