#pragma once

// Deterministic demo material, synthesised in code so the demo, the material tests and the
// benchmark all hear exactly the same audio on every machine.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>

namespace quellion::demo
{
/** Small, fast, seedable noise source (xorshift32); the same seed gives the same noise everywhere. */
class Noise
{
public:
    explicit Noise (std::uint32_t seed) : state (seed != 0 ? seed : 0x9e3779b9u) {}

    /** Uniform in -1..1. */
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state) * (2.0f / 4294967296.0f) - 1.0f;
    }

private:
    std::uint32_t state;
};

constexpr double twoPi = 6.283185307179586;

/** Sum of harmonics 1..count of f with amplitudes 1/k^tilt, skipping those above the band limit. */
inline float harmonicTone (double phase, double frequency, int count, double tilt, double sampleRate)
{
    float sum = 0.0f;
    for (int k = 1; k <= count; ++k)
    {
        if (frequency * k > 0.45 * sampleRate)
            break;
        sum += static_cast<float> (std::sin (phase * k) / std::pow ((double) k, tilt));
    }
    return sum;
}

/** Scales the buffer so that its largest absolute sample is peak. */
inline void normalisePeak (juce::AudioBuffer<float>& buffer, float peak)
{
    const auto current = buffer.getMagnitude (0, buffer.getNumSamples());
    if (current > 0.0f)
        buffer.applyGain (peak / current);
}

/** A dense, low-mid heavy mix: bass line, a close-voiced low pad, a kick on every beat and
    low-passed noise, peaking at -3 dBFS. Stereo. */
inline juce::AudioBuffer<float> makeDenseMix (double sampleRate, double seconds)
{
    const auto frames = static_cast<int> (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, frames);
    buffer.clear();

    Noise noise (0x1234567u);
    const double bassNotes[] = { 55.0, 49.0, 61.74, 41.2 };
    const double padNotes[] = { 196.0, 246.94, 293.66, 329.63, 392.0 };
    const double beat = 0.5; // 120 BPM

    double bassPhase = 0.0;
    double padPhase[2][5] = {};
    float noiseState[2] = {};

    for (int i = 0; i < frames; ++i)
    {
        const double t = i / sampleRate;

        // Bass: one note per second, a touch of second and third harmonic.
        const auto bassFreq = bassNotes[static_cast<int> (t) % 4];
        bassPhase += twoPi * bassFreq / sampleRate;
        const float bass = 0.32f * harmonicTone (bassPhase, bassFreq, 3, 1.6, sampleRate);

        // Kick: a falling sine burst on each beat.
        const double tk = std::fmod (t, beat);
        // Its pitch falls from 125 Hz to 45 Hz; the phase is the integral of that frequency.
        const double kickPhase = twoPi * (45.0 * tk + 80.0 * 0.03 * (1.0 - std::exp (-tk / 0.03)));
        const float kick = 0.6f * static_cast<float> (std::sin (kickPhase) * std::exp (-tk / 0.22));

        // Pad swell, slow and continuous.
        const float swell = 0.75f + 0.25f * static_cast<float> (std::sin (twoPi * 0.23 * t));

        for (int c = 0; c < 2; ++c)
        {
            float pad = 0.0f;
            for (int v = 0; v < 5; ++v)
            {
                const double detune = 1.0 + (c == 0 ? -0.0021 : 0.0023) * (v + 1) * 0.5;
                const double f = padNotes[v] * detune;
                padPhase[c][v] += twoPi * f / sampleRate;
                pad += harmonicTone (padPhase[c][v], f, 5, 1.4, sampleRate);
            }

            // One-pole low-pass around 900 Hz on white noise.
            const float a = static_cast<float> (std::exp (-twoPi * 900.0 / sampleRate));
            noiseState[c] = a * noiseState[c] + (1.0f - a) * noise.next();

            const float sample = bass + kick + 0.11f * swell * pad + 0.35f * noiseState[c];
            buffer.setSample (c, i, sample);
        }
    }

    normalisePeak (buffer, 0.707f);
    return buffer;
}

/** Harmonics of f weighted by a formant bump around centre (Hz): a thin, nasal, voice-like tone. */
inline float formantTone (double phase, double frequency, double centre, double width, double sampleRate)
{
    float sum = 0.0f;
    for (int k = 1; k <= 16; ++k)
    {
        const auto f = frequency * k;
        if (f > 0.45 * sampleRate)
            break;
        const auto d = (f - centre) / width;
        sum += static_cast<float> ((0.06 / k + std::exp (-d * d)) * std::sin (phase * k));
    }
    return sum;
}

/** A sparse, bright arrangement: short high plucks, closed hats on the off-beats, a thin
    voice-like tone from the middle on, and near-silence in between. Stereo, peak -6 dBFS. */
inline juce::AudioBuffer<float> makeSparseBright (double sampleRate, double seconds)
{
    const auto frames = static_cast<int> (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, frames);
    buffer.clear();

    Noise noise (0x2468aceu);
    const double pluckNotes[] = { 1760.0, 1975.53, 2349.32, 2637.02, 3135.96, 3520.0 };
    const double pluckStep = 0.375;
    const double hatStep = 0.25;

    double pluckPhase = 0.0;
    int pluckIndex = -1;
    double pluckFreq = pluckNotes[0];
    float pluckPan = 0.5f;
    double voicePhase = 0.0;
    float hatPrevious = 0.0f, hatPrevious2 = 0.0f;

    for (int i = 0; i < frames; ++i)
    {
        const double t = i / sampleRate;

        // A new pluck every 3/8 s, note and position from a fixed pattern.
        const auto index = static_cast<int> (t / pluckStep);
        if (index != pluckIndex)
        {
            pluckIndex = index;
            pluckFreq = pluckNotes[(index * 5 + index / 3) % 6];
            pluckPan = 0.2f + 0.6f * static_cast<float> ((index * 7) % 5) / 4.0f;
            pluckPhase = 0.0;
        }
        const double tp = t - pluckIndex * pluckStep;
        pluckPhase += twoPi * pluckFreq / sampleRate;
        const float pluck = 0.3f * static_cast<float> (std::exp (-tp / 0.07)) * harmonicTone (pluckPhase, pluckFreq, 4, 1.3, sampleRate);

        // Closed hats on the off-beats: twice-differenced noise, a 25 ms decay.
        const double th = std::fmod (t + hatStep * 0.5, hatStep * 2.0);
        const float white = noise.next();
        const float hatNoise = white - 2.0f * hatPrevious + hatPrevious2;
        hatPrevious2 = hatPrevious;
        hatPrevious = white;
        const float hat = th < 0.2 ? 0.12f * static_cast<float> (std::exp (-th / 0.025)) * hatNoise : 0.0f;

        // Thin voice-like tone with vibrato and a formant near 2.8 kHz, from the middle on.
        const double voiceFreq = 330.0 * (1.0 + 0.006 * std::sin (twoPi * 5.2 * t));
        voicePhase += twoPi * voiceFreq / sampleRate;
        const float voiceGate = t < seconds * 0.5 ? 0.0f : static_cast<float> (std::min (1.0, (t - seconds * 0.5) / 0.4));
        const float voice = 0.05f * voiceGate * formantTone (voicePhase, voiceFreq, 2800.0, 700.0, sampleRate);

        buffer.setSample (0, i, (1.0f - pluckPan) * pluck + 0.8f * hat + voice);
        buffer.setSample (1, i, pluckPan * pluck + 0.6f * hat + voice);
    }

    normalisePeak (buffer, 0.5f);
    return buffer;
}
} // namespace quellion::demo
