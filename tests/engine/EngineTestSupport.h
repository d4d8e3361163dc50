#pragma once

// Shared helpers for the engine tests: a prepared processor, parameter setting, block
// processing and filter responses measured from the designed coefficients.

#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace quellion::test
{
/** Fills a buffer from a generator taking (channel, sample index from the start of the stream). */
using Generator = std::function<float (int channel, long long index)>;

inline juce::AudioBuffer<float> makeBlock (int channels, int numSamples, const Generator& generator, long long start = 0)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, generator (c, start + i));
    return buffer;
}

inline void process (QuellionAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

/** Runs a number of blocks of generated audio; returns all output, channel-major per block. */
inline std::vector<float> run (QuellionAudioProcessor& p, int channels, int blockSize, int blocks, const Generator& generator)
{
    std::vector<float> out;
    out.reserve ((size_t) (channels * blockSize * blocks));
    long long position = 0;
    for (int b = 0; b < blocks; ++b)
    {
        auto buffer = makeBlock (channels, blockSize, generator, position);
        process (p, buffer);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                out.push_back (buffer.getSample (c, i));
        position += blockSize;
    }
    return out;
}

inline Generator sine (float amplitude, double frequency, double sampleRate = 48000.0)
{
    return [=] (int, long long i) { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / sampleRate); };
}

inline Generator silence()
{
    return [] (int, long long) { return 0.0f; };
}

/** Deterministic white noise, different on each channel. */
inline Generator noise (float amplitude)
{
    return [=] (int channel, long long i)
    {
        auto x = (unsigned long long) (i * 2 + channel + 1) * 0x9E3779B97F4A7C15ull;
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        return amplitude * (float) ((double) (x >> 11) / (double) (1ull << 53) * 2.0 - 1.0);
    };
}

/** Magnitude of a designed biquad at a frequency, in dB. */
inline double responseDb (const juce::IIRCoefficients& coefficients, double frequency, double sampleRate)
{
    const auto* c = coefficients.coefficients;
    const auto w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    const auto num = (double) c[0] + (double) c[1] * z1 + (double) c[2] * z2;
    const auto den = 1.0 + (double) c[3] * z1 + (double) c[4] * z2;
    return 20.0 * std::log10 (std::abs (num / den));
}

/** True when both poles of a designed biquad lie strictly inside the unit circle. */
inline bool isStable (const juce::IIRCoefficients& coefficients)
{
    const auto a1 = (double) coefficients.coefficients[3], a2 = (double) coefficients.coefficients[4];
    return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
}

inline bool allFinite (const juce::IIRCoefficients& coefficients)
{
    for (auto v : coefficients.coefficients)
        if (! std::isfinite (v))
            return false;
    return true;
}

inline float limit01 (float x)
{
    return x < 0.0f ? 0.0f : std::min (x, 1.0f);
}
} // namespace quellion::test
