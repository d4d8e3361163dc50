// The block processor and its sample loops: input gain and analysis, the dynamic filter chains
// and the auto gain, run as vector lanes (Lanes.h), with the block-rate control steps
// (ControlLaw.cpp) between them.

#include "PluginProcessor.h"
#include "AnalysisLanes.h"
#include "EngineMath.h"
#include "Lanes.h"

using namespace quellion;
using quellion::engine::fillRamp;
using quellion::engine::finiteOrZero;
using quellion::engine::framesPerStretch;
using quellion::engine::remember;
using quellion::lanes::ChainLanes;

namespace
{
// The chain's vector step snaps tiny outputs to zero where the framework's filter step does.
#if JUCE_INTEL
constexpr bool chainSnapsToZero = true;
#else
constexpr bool chainSnapsToZero = false;
#endif
} // namespace

void QuellionAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const auto totalIn = getTotalNumInputChannels();
    const auto totalOut = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();
    const auto bufferChannels = buffer.getNumChannels();

    for (auto channel = totalIn; channel < std::min (totalOut, bufferChannels); ++channel)
        buffer.clear (channel, 0, n);

    if (totalIn == 0 || totalOut == 0 || n == 0)
        return;

    // A host buffer always holds every bus channel; never reach past a shorter one.
    const auto channels = std::min ({ totalIn, totalOut, bufferChannels });

    if (channels <= 0)
        return;

    const auto processed = std::min (channels, 2);

    auto& e = *engine;

    // While the difference is heard (or faded to or from), the block's dry signal is kept. A
    // block longer than the room kept for it is heard in parts.
    quellion::engine::setSmootherTarget (e.deltaMix, getCurrentOutputMode() == OutputMode::Delta ? 1.0f : 0.0f);
    const auto keepsDry = e.deltaMix.isSmoothing() || e.deltaMix.getTargetValue() > 0.0f;
    const auto dryRoom = e.dry.getNumSamples();

    if (keepsDry && n > dryRoom && dryRoom > 0)
    {
        for (int start = 0; start < n; start += dryRoom)
        {
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), bufferChannels, start, std::min (dryRoom, n - start));
            processBlock (part, midi);
        }

        return;
    }

    float* samples[2] = { buffer.getWritePointer (0), processed > 1 ? buffer.getWritePointer (1) : nullptr };
    const float* dry[2] = { nullptr, nullptr };

    std::array<float, 6> levelSums {};
    std::array<float, 6> transientSums {};
    double inputEnergy = 0.0;
    float inputPeak[2] = { 0.0f, 0.0f };
    float outputPeak[2] = { 0.0f, 0.0f };

    const auto inputGainDb = raw.inputGain->load();
    quellion::engine::setSmootherTarget (e.inputGainSmoother, remember (e.inputGainFactor, inputGainDb, [] (float db) { return juce::Decibels::decibelsToGain (db); }));

    analyseInput (samples, processed, n, inputEnergy, inputPeak, levelSums, transientSums);

    // The dry signal is the input after input gain, as analyseInput leaves it; the auto gain is
    // applied to it with the processed signal's.
    if (keepsDry && n <= dryRoom)
    {
        for (int c = 0; c < processed; ++c)
        {
            e.dry.copyFrom (c, 0, samples[c], n);
            dry[c] = e.dry.getReadPointer (c);
        }
    }

    updateFocusMapFromBlock (levelSums, transientSums, n);

    const auto profile = getModeConfig();
    const auto blockInputPeak = std::max (inputPeak[0], inputPeak[1]);
    const auto following = updateFocusFollowing (n, blockInputPeak);
    const auto focusNeed = updateDynamicTargets (profile, following.shapedFocus, following.following, n);

    updateAutoGainTarget();

    // Filter pass: both channels' chains side by side, in the chain order 320, 520, 920, 2600,
    // 4200 Hz.
    // The filtered energy is summed channel by channel, sample by sample, in double: the sum's
    // rounding feeds the auto-gain dead band, so its order is part of the result. The first
    // channel is summed in the filter pass, the second one in the gain pass that follows.
    double filteredEnergy = 0.0;
    const auto filteredPeak = runFilterChains (samples, processed, n, filteredEnergy);

    applyAutoGain (samples, dry, processed, n, filteredEnergy, outputPeak);

    // Huge but finite input can still overflow the filter chain. Only the samples that came
    // out non-finite are replaced by silence, and only that channel's filters start afresh;
    // the block-rate state carries on.
    if (! std::isfinite (filteredEnergy))
    {
        for (int c = 0; c < processed; ++c)
            recoverOverflowedChannel (samples[c], n, c, outputPeak[c]);
    }

    // Block-rate state cannot go non-finite from audio; only raw parameter values outside
    // anything a host can set could do it. Then start the engine afresh.
    {
        auto check = static_cast<double> (e.followedFocus) + static_cast<double> (e.mixDensity)
                   + static_cast<double> (e.autoGainDb) + static_cast<double> (focusNeed)
                   + static_cast<double> (e.autoGainSmoother.getCurrentValue());

        for (size_t k = 0; k < bands::dynamicCount; ++k)
            check += static_cast<double> (e.dynamicGainsDb[k]) + static_cast<double> (e.dynamicFrequencies[k]);

        if (! std::isfinite (check))
        {
            silenceAfterNonFiniteBlock (buffer, processed, n);
            return;
        }
    }

    const auto frames = std::max (processed * n, 1);
    const auto inputRms = std::sqrt (static_cast<float> (inputEnergy / static_cast<double> (frames)));
    const auto filteredRms = std::sqrt (static_cast<float> (filteredEnergy / static_cast<double> (frames)));

    // A block whose filter pass overflowed measured nothing usable for the level match.
    if (std::isfinite (filteredEnergy) && std::isfinite (inputRms) && std::isfinite (filteredPeak))
        updateAutoGain (inputRms, filteredRms, blockInputPeak, filteredPeak, n);

    const auto inputRight = channels == 1 ? inputPeak[0] : inputPeak[1];
    const auto outputRight = channels == 1 ? outputPeak[0] : outputPeak[1];

    updateFocusGuide (focusNeed, std::max (inputPeak[0], inputRight), n);

    readoutSerial.fetch_add (1);

    updateMeters (inputPeak[0], inputRight, outputPeak[0], outputRight);
}

void QuellionAudioProcessor::analyseInput (float* const* samples, int processed, int n, double& inputEnergy, float* inputPeak,
                                           std::array<float, 6>& levelSums, std::array<float, 6>& transientSums)
{
    using namespace quellion::lanes;

    auto& e = *engine;
    auto& analysis = e.analysis;

    // The per-band sums start from zero each block.
    std::fill (std::begin (analysis.level), std::end (analysis.level), 0.0f);
    std::fill (std::begin (analysis.transient), std::end (analysis.transient), 0.0f);

    const auto processedAsFloat = static_cast<float> (processed);
    const Float4 zero (0.0f);

    Float4 peaks[2] = { zero, zero };

    // Chunks of the block go through the passes in turn, so the scratch fits on the stack for
    // any block length.
    alignas (16) float gains[framesPerStretch];
    alignas (16) float mono[framesPerStretch];

    for (int start = 0; start < n; start += framesPerStretch)
    {
        const auto m = std::min (framesPerStretch, n - start);
        fillRamp (e.inputGainSmoother, gains, m);

        // Input gain. A non-finite input sample (or one the input gain overflows) is taken as
        // silence before it reaches the analysis, the sums or the filters, so one bad sample
        // costs one sample and poisons nothing. Finite input passes untouched. The mono mix takes
        // the samples before the gain, so the input gain moves the meters and the level but not
        // the analysis.
        for (int c = 0; c < processed; ++c)
        {
            auto* data = samples[c] + start;
            const auto first = c == 0;
            int i = 0;

            for (; i + 4 <= m; i += 4)
            {
                const auto x = finiteOrZero (Float4::load_unaligned (data + i));
                const auto y = finiteOrZero (Float4::load_aligned (gains + i) * x);
                y.store_unaligned (data + i);
                peaks[c] = stdMax (peaks[c], xsimd::abs (y));
                const auto sum = (first ? zero : Float4::load_aligned (mono + i)) + x;
                sum.store_aligned (mono + i);
            }

            auto peak = inputPeak[c];

            for (; i < m; ++i)
            {
                const auto x = finiteOrZero (data[i]);
                const auto y = finiteOrZero (gains[i] * x);
                data[i] = y;
                peak = std::max (peak, std::abs (y));
                mono[i] = (first ? 0.0f : mono[i]) + x;
            }

            inputPeak[c] = peak;
        }

        // The soft-clipped mono mix the analysis hears, for the whole chunk before the band loop.
        for (int i = 0; i < m; ++i)
            mono[i] = std::tanh ((mono[i] / processedAsFloat) * 1.5f);

        // The bands, with the input energy summed beside them.
        const auto* left = samples[0] + start;
        const auto* right = processed > 1 ? samples[1] + start : nullptr;

        if (e.wideAnalysisLanes)
            runAnalysisLanesAvx (analysis, mono, left, right, m, inputEnergy);
        else
            runAnalysisLanes (analysis, mono, left, right, m, inputEnergy);
    }

    for (int c = 0; c < processed; ++c)
        inputPeak[c] = std::max (inputPeak[c], largestLane (peaks[c]));

    for (size_t b = 0; b < bands::analysisCount; ++b)
    {
        levelSums[b] = analysis.level[b];
        transientSums[b] = analysis.transient[b];
    }
}

void QuellionAudioProcessor::applyAutoGain (float* const* samples, const float* const* dry, int processed, int n,
                                            double& filteredEnergy, float* outputPeak)
{
    using namespace quellion::lanes;

    auto& e = *engine;
    alignas (16) float ramp[framesPerStretch];
    alignas (16) float mix[framesPerStretch];

    for (int start = 0; start < n; start += framesPerStretch)
    {
        const auto m = std::min (framesPerStretch, n - start);
        fillRamp (e.autoGainSmoother, ramp, m);

        if (dry[0] != nullptr)
            fillRamp (e.deltaMix, mix, m);

        for (int c = 0; c < processed; ++c)
        {
            auto* data = samples[c] + start;
            auto peak = Float4 (0.0f);
            int i = 0;

            const auto sumsEnergy = c == 1;

            // The difference: the processed sample, measured, minus the share of the dry one. The
            // meters and the level match go on measuring what is processed.
            if (dry[c] != nullptr)
            {
                const auto* drySamples = dry[c] + start;
                auto p = outputPeak[c];

                for (; i < m; ++i)
                {
                    if (sumsEnergy)
                        filteredEnergy += static_cast<double> (data[i]) * static_cast<double> (data[i]);

                    const auto processedSample = ramp[i] * data[i];
                    const auto drySample = ramp[i] * drySamples[i];
                    p = std::max (p, std::abs (processedSample));
                    data[i] = processedSample - mix[i] * drySample;
                }

                outputPeak[c] = p;
                continue;
            }

            for (; i + 4 <= m; i += 4)
            {
                if (sumsEnergy)
                    for (int j = i; j < i + 4; ++j)
                        filteredEnergy += static_cast<double> (data[j]) * static_cast<double> (data[j]);

                const auto out = Float4::load_aligned (ramp + i) * Float4::load_unaligned (data + i);
                out.store_unaligned (data + i);
                peak = stdMax (peak, xsimd::abs (out));
            }

            auto p = outputPeak[c];

            for (; i < m; ++i)
            {
                if (sumsEnergy)
                    filteredEnergy += static_cast<double> (data[i]) * static_cast<double> (data[i]);

                const auto out = ramp[i] * data[i];
                data[i] = out;
                p = std::max (p, std::abs (out));
            }

            outputPeak[c] = std::max (p, largestLane (peak));
        }
    }
}

float QuellionAudioProcessor::runFilterChains (float* const* samples, int processed, int n, double& filteredEnergy)
{
    using namespace quellion::lanes;

    // A mono block runs the left lanes only: the right lanes see silence, and neither their
    // output nor their state is kept.
    const auto stereo = processed == 2;

    // The ten filters as three vectors of lanes, the stages staggered in time: at step j the
    // lanes of stage k take frame j - k, from what stage k - 1 gave at step j - 1. So every
    // step moves each frame one stage on, and a frame leaves stage 4 four steps after it entered
    // stage 0. Each lane still steps its own filter through the frames in order, exactly as the
    // scalar chain does; only the interleaving in time differs.
    auto& chains = engine->chains;
    BiquadCoefficients4 coefficients[ChainLanes::vectors];
    BiquadState4 state[ChainLanes::vectors];

    for (size_t g = 0; g < ChainLanes::vectors; ++g)
    {
        const auto* c = chains.coefficients[g];
        coefficients[g] = { Float4::load_aligned (c[0]), Float4::load_aligned (c[1]), Float4::load_aligned (c[2]),
                            Float4::load_aligned (c[3]), Float4::load_aligned (c[4]) };
        state[g] = { Float4::load_aligned (chains.v1[g]), Float4::load_aligned (chains.v2[g]) };
    }

    const Float4 zero (0.0f);
    Float4 out[3] = { zero, zero, zero };

    // One step: the new frame (lanes 0 and 1) enters stage 0, every other stage takes the
    // previous step's output of the stage before it. Returns stage 4's output (lanes 0 and 1).
    const auto step = [&coefficients, &state, &out] (const Float4& frame)
    {
        const Float4 in[3] = { lowerPairs (frame, out[0]), lowerPairs (upperPair (out[0]), out[1]), upperPair (out[1]) };

        for (size_t g = 0; g < 3; ++g)
            out[g] = stepBiquads<chainSnapsToZero> (coefficients[g], state[g], in[g]);

        return out[2];
    };

    // The first and last four steps of a block have stages without a frame: those lanes keep
    // their state. Stage of each lane, per vector.
    const Float4 laneStages[3] = { lowerPairs (Float4 (0.0f), Float4 (1.0f)), lowerPairs (Float4 (2.0f), Float4 (3.0f)), Float4 (4.0f) };
    const Float4 frameCount (static_cast<float> (n));

    const auto partialStep = [&] (int j, const Float4& frame)
    {
        const Float4 in[3] = { lowerPairs (frame, out[0]), lowerPairs (upperPair (out[0]), out[1]), upperPair (out[1]) };

        const auto hasFrame = [j, n] (int stage) { return j - stage >= 0 && j - stage < n; };

        for (size_t g = 0; g < 3; ++g)
        {
            // The vector's stages: 2g and 2g + 1 (the last vector has stage 4 alone). A vector
            // with no frame in either stage is left as it is: the lanes that will read its
            // output before it steps again have no frame either.
            const auto first = hasFrame ((int) g * 2);
            const auto second = g < 2 ? hasFrame ((int) g * 2 + 1) : first;

            if (first && second)
            {
                out[g] = stepBiquads<chainSnapsToZero> (coefficients[g], state[g], in[g]);
            }
            else if (first || second)
            {
                const auto frameIndex = Float4 (static_cast<float> (j)) - laneStages[g];
                const auto active = (frameIndex >= zero) & (frameIndex < frameCount);
                const auto before = state[g];
                out[g] = stepBiquads<chainSnapsToZero> (coefficients[g], state[g], in[g]);
                state[g].v1 = xsimd::select (active, state[g].v1, before.v1);
                state[g].v2 = xsimd::select (active, state[g].v2, before.v2);
            }
        }

        return out[2];
    };

    auto* left = samples[0];
    auto* right = samples[1];
    auto peaks = zero;
    auto edgePeak = 0.0f;
    const auto frameAt = [stereo, left, right] (int j) { return pairLanes (left[j], stereo ? right[j] : 0.0f); };

    // A frame out of stage 4: written back in place (its input was read four steps ago), its
    // energy summed for the left channel in frame order.
    const auto emit = [&] (int frame, const Float4& y)
    {
        alignas (16) float lane[4];
        y.store_aligned (lane);
        left[frame] = lane[0];
        filteredEnergy += static_cast<double> (lane[0]) * static_cast<double> (lane[0]);
        edgePeak = std::max (edgePeak, std::abs (lane[0]));

        if (stereo)
        {
            right[frame] = lane[1];
            edgePeak = std::max (edgePeak, std::abs (lane[1]));
        }
    };

    int j = 0;

    // Filling the stages.
    for (; j < std::min (4, n); ++j)
        partialStep (j, frameAt (j));

    // Every stage busy, four frames at a time, interleaved into left/right pairs and back in
    // registers: frames j..j+3 go in, frames j-4..j-1 come out.
    for (; j + 4 <= n; j += 4)
    {
        const auto l = Float4::load_unaligned (left + j);
        const auto r = stereo ? Float4::load_unaligned (right + j) : zero;
        const auto frames01 = xsimd::zip_lo (l, r); // l0 r0 l1 r1
        const auto frames23 = xsimd::zip_hi (l, r); // l2 r2 l3 r3

        const auto y0 = step (frames01);
        const auto y1 = step (upperPair (frames01));
        const auto y2 = step (frames23);
        const auto y3 = step (upperPair (frames23));

        const auto out01 = lowerPairs (y0, y1);
        const auto out23 = lowerPairs (y2, y3);
        const auto even = xsimd::zip_lo (out01, out23); // l0 l2 r0 r2
        const auto odd = xsimd::zip_hi (out01, out23);  // l1 l3 r1 r3
        const auto leftFrames = xsimd::zip_lo (even, odd);
        auto* leftOut = left + j - 4;
        leftFrames.store_unaligned (leftOut);
        peaks = stdMax (peaks, xsimd::abs (leftFrames));

        if (stereo)
        {
            const auto rightFrames = xsimd::zip_hi (even, odd);
            rightFrames.store_unaligned (right + j - 4);
            peaks = stdMax (peaks, xsimd::abs (rightFrames));
        }

        for (int f = 0; f < 4; ++f)
            filteredEnergy += static_cast<double> (leftOut[f]) * static_cast<double> (leftOut[f]);
    }

    for (; j < n; ++j)
        emit (j - 4, step (frameAt (j)));

    // Emptying the stages.
    for (; j < n + 4; ++j)
    {
        const auto y = partialStep (j, zero);

        if (j >= 4)
            emit (j - 4, y);
    }

    // The state back, lane by lane: after a mono block only the left lanes. The right lanes ran
    // on silence and keep what they held, as do the unused lanes of the last vector.
    {
        alignas (16) float v1[ChainLanes::vectors][4], v2[ChainLanes::vectors][4];

        for (size_t g = 0; g < ChainLanes::vectors; ++g)
        {
            state[g].v1.store_aligned (v1[g]);
            state[g].v2.store_aligned (v2[g]);
        }

        for (size_t position = 0; position < bands::dynamicCount; ++position)
            for (size_t c = 0; c < (stereo ? 2u : 1u); ++c)
            {
                const auto g = ChainLanes::vectorOf (position), lane = ChainLanes::laneOf (position, c);
                chains.v1[g][lane] = v1[g][lane];
                chains.v2[g][lane] = v2[g][lane];
            }
    }

    return std::max (largestLane (peaks), edgePeak);
}
