// The engine's block-rate control: the mode profiles, the focus map, focus following, the
// dynamic band targets, auto gain, the focus guide and the meters. Each step runs once per
// block, between the sample loops (SampleLoops.cpp).

#include "PluginProcessor.h"
#include "EngineMath.h"

using namespace quellion;
using quellion::engine::limit01;
using quellion::engine::limitTo;
using quellion::engine::remember;
using quellion::engine::sameBits;

// Picks the profile for the current mode. Balanced, and any mode value the switch does not return
// for, falls through to the last profile.
ModeConfig QuellionAudioProcessor::getModeConfig() const
{
    switch (getCurrentMode())
    {
        case Mode::Soft:     return { 2.3f, 0.55f, 0.65f, 1.25f, 0.22f, 0.25f };
        case Mode::Strong:   return { 7.2f, 1.65f, 2.45f, 3.35f, 0.13f, 0.34f };
        case Mode::Balanced: break;
    }

    return { 4.5f, 1.1f, 1.55f, 2.15f, 0.17f, 0.3f };
}

float QuellionAudioProcessor::readFocusFraction() const
{
    // The parameter is in percent. A NaN value reads as 0, and anything else is limited to 0..1.
    const auto x = raw.focus->load() / 100.0f;

    if (std::isnan (x))
        return 0.0f;

    return limit01 (x);
}

void QuellionAudioProcessor::updateBlockFractions (int numSamples)
{
    auto& e = *engine;

    // The per-block fractions depend only on block length and sample rate, so they are recomputed
    // only when one of them changes. The rate is compared bit for bit.
    if (e.fractions.numSamples == numSamples && sameBits (e.fractions.sampleRate, e.currentSampleRate))
        return;

    e.fractions.numSamples = numSamples;
    e.fractions.sampleRate = e.currentSampleRate;

    // Flooring the rate at 1 keeps a zero or unset rate from dividing by zero.
    const auto rate = static_cast<float> (std::max (e.currentSampleRate, 1.0));
    const auto blockLength = static_cast<float> (numSamples);
    // Each fraction is a one-pole factor for a time constant tau over one block: keep is
    // exp(-T/tau) and step is 1 - keep. For example, 512 samples at 48 kHz give T ≈ 0.0107 s, so
    // the 0.18 s keep is exp(-0.0593) ≈ 0.942.
    e.fractions.followingKeep = { std::exp (-blockLength / rate / 0.18f), std::exp (-blockLength / rate / 0.55f) };
    e.fractions.densityStep = 1.0f - std::exp (-blockLength / rate / 1.5f);
    e.fractions.autoGainStep = 1.0f - std::exp (-blockLength / rate / 0.85f);

    const auto dt = blockLength / rate;
    e.fractions.guideRise = 1.0f - std::exp (-dt / 0.8f);
    e.fractions.guideFall = 1.0f - std::exp (-dt / 2.1f);
    e.fractions.guideOn = 1.0f - std::exp (-dt / 0.45f);
    e.fractions.guideOff = 1.0f - std::exp (-dt / 0.65f);
}

void QuellionAudioProcessor::resetFocusMap()
{
    auto& e = *engine;

    for (auto& band : e.focusMap)
        band = FocusMapBand {};
}

void QuellionAudioProcessor::updateFocusMapFromBlock (const std::array<float, 6>& levelSums,
                                                      const std::array<float, 6>& transientSums,
                                                      int numSamples)
{
    auto& e = *engine;

    // Blocks of fewer than two samples divide by one, so their sums are used as they stand.
    const auto count = numSamples >= 2 ? static_cast<float> (numSamples) : 1.0f;
    const auto inv = 1.0f / count;

    std::array<float, 6> mean {};

    for (size_t b = 0; b < 6; ++b)
        mean[b] = levelSums[b] * inv;

    // The small offset keeps the shares finite in silence, where every share then comes out as
    // zero.
    const auto totalLevel = 0.000001f + mean[0] + mean[1] + mean[2] + mean[3] + mean[4] + mean[5];

    std::array<float, 6> share {};

    for (size_t b = 0; b < 6; ++b)
        share[b] = mean[b] / totalLevel;

    for (size_t b = 0; b < 6; ++b)
    {
        const auto s = share[b];
        // m is the neighbours' share. The two edge bands have only one neighbour each.
        const auto m = b == 0 ? share[1]
                     : b == 5 ? share[4]
                              : (share[b - 1] + share[b + 1]) * 0.5f;

        // Buildup is high when a band and its neighbours both carry share and are close to each
        // other. For s = 0.2 and m = 0.18 the result is 0.38 · 0.84 · 6 ≈ 1.9, limited to 1. For s
        // = 0.2 and m = 0.05 the difference is 0.15, the middle factor is -0.2, and the result is
        // 0.
        e.focusMap[b].buildup = limit01 ((s + m) * (1.0f - 8.0f * std::abs (s - m)) * 6.0f);
        e.focusMap[b].transient = limit01 (transientSums[b] * inv * 7.5f);
        e.focusMap[b].level = mean[b];
    }
}

QuellionAudioProcessor::FocusFollowingResult QuellionAudioProcessor::updateFocusFollowing (int numSamples, float inputPeak)
{
    auto& e = *engine;

    const auto f = readFocusFraction();
    // c is the midpoint of the guide range that updateFocusGuide published in an earlier block.
    const auto c = limit01 ((guideLow.load() + guideHigh.load()) * 0.5f);
    const auto following = raw.focusFollowing->load() > 0.5f;

    const auto d = f - e.lastFocusValue;
    e.lastFocusValue = f;

    if (following)
    {
        // While following, a dial move of more than 0.25 % of its range within one block
        // re-anchors to the new dial value and jumps the followed focus straight to it.
        if (std::abs (d) > 0.0025f)
        {
            e.anchorFocus = f;
            e.anchorGuideCentre = c;
            e.followedFocus = f;
        }
    }
    else
    {
        // When not following, the anchor tracks the dial every block, so switching following on
        // starts from the current dial and guide.
        e.anchorFocus = f;
        e.anchorGuideCentre = c;
    }

    // Time constant 0.55 s while following, 0.18 s otherwise.
    updateBlockFractions (numSamples);
    const auto k = e.fractions.followingKeep[following ? 1 : 0];

    // The guide offset applies only while following and while the input is above the same peak
    // threshold updateFocusGuide uses. Otherwise the target is the anchor itself.
    const auto w = (following && inputPeak > 0.0008f) ? 1.0f : 0.0f;
    const auto target = limit01 (e.anchorFocus + w * (c - e.anchorGuideCentre));

    e.followedFocus = limit01 (e.followedFocus + (target - e.followedFocus) * (1.0f - k));
    followedFocusPercent.exchange (100.0f * e.followedFocus);

    // The shaped focus is pow(focus, 0.62), recomputed only when the followed focus changes. The
    // second value is the following flag as 0 or 1.
    return { remember (e.shapedFocusFactor, e.followedFocus, [] (float focus) { return std::pow (focus, 0.62f); }), following ? 1.0f : 0.0f };
}

//==============================================================================
float QuellionAudioProcessor::updateDynamicTargets (const ModeConfig& profile, float shapedFocus, float following, int numSamples)
{
    auto& e = *engine;

    // These read the focus map, so updateFocusMapFromBlock must have run for this block first.
    const auto L = [&e] (int b) { return e.focusMap[(size_t) b].level; };
    const auto T = [&e] (int b) { return e.focusMap[(size_t) b].transient; };
    const auto S = [&e] (int b) { return e.focusMap[(size_t) b].buildup; };
    const auto F = shapedFocus;
    const auto phi = following;

    // Block quantities.
    const auto G = 0.5f * S (1) + 0.35f * S (2) + 0.15f * S (3);
    // Buildup above the profile's threshold, scaled. For example, G = 0.4 with a threshold of 0.2
    // gives 3.25 · 0.2 = 0.65.
    const auto M = limit01 (3.25f * (G - profile.buildupThreshold));
    // U grows as the upper-mid level falls below the profile's brightness target.
    const auto U = limit01 (3.8f * (profile.brightnessTarget - 0.5f * (L (3) + L (4))));
    const auto H = limit01 (0.2f * L (4) + 0.15f * L (5) + 0.55f * S (4) + 0.45f * S (5));
    const auto K = limit01 (0.2f * S (5) + 0.55f * H + 0.25f * S (4));
    const auto A = 0.45f * T (3) + 0.25f * T (2) + 0.25f * T (4) + 0.05f * T (5);
    // The high boost follows transients, and is reduced as the top bands grow harsh (K, H). P
    // reduces the presence boost in the same way.
    const auto Q = limit01 (limitTo (1.0f - 0.12f * K, 0.88f, 1.0f) * (1.0f - 0.38f * H) * A);
    const auto P = limitTo (1.0f - 0.16f * K, 0.84f, 1.0f);
    // D1 and D2 measure buildup that is not transient, so sharp material is cut less.
    const auto D1 = limit01 ((1.0f - 0.65f * T (1)) * S (1));
    const auto D2 = limit01 ((1.0f - 0.65f * T (2)) * S (2));

    // Mix density, 1.5 s time constant.
    const auto Lm = limit01 (0.16f * L (0) + 0.2f * L (1) + 0.22f * L (2) + 0.22f * L (3) + 0.2f * L (4));
    const auto Lu = limit01 (0.45f * L (3) + 0.35f * L (4) + 0.2f * L (5));
    const auto densityInput = limit01 (0.28f * Lm
                                       + 0.38f * limit01 (0.65f * H + 0.35f * Lu)
                                       + 0.34f * limit01 (0.21f * (S (1) + S (2)) + 0.38f * Lm - 0.34f * A));
    // The fractions must be current before densityStep is read.
    updateBlockFractions (numSamples);
    e.mixDensity = limit01 (e.mixDensity + (densityInput - e.mixDensity) * e.fractions.densityStep);

    // Gains.
    const std::array<float, 5> gainTargets {
        -profile.lowMidCutDb * F * M,
        profile.presenceBoostDb * F * U * P,
        profile.highBoostDb * F * Q,
        -1.08f * profile.midCutDb * F * D1,
        -0.82f * profile.midCutDb * F * D2,
    };
    // A fixed fraction of the remaining distance per block for each band, not scaled by block
    // length.
    static constexpr std::array<float, 5> gainFactors { 0.18f, 0.14f, 0.2f, 0.08f, 0.08f };

    // Index order is the band order of bands::baseFrequencies; the cut bands get negative targets.
    for (size_t k = 0; k < 5; ++k)
        e.dynamicGainsDb[k] += (gainTargets[k] - e.dynamicGainsDb[k]) * gainFactors[k];

    // Centre frequencies.
    const auto w1 = 0.7f * S (1) + 0.3f * L (1);
    const auto w2 = 0.55f * S (2) + 0.25f * L (2) + 0.2f * T (2);
    const auto w3 = 0.35f * L (3) + 0.65f * T (3);
    const auto w4 = 0.3f * L (4) + 0.7f * T (4);
    const auto w5 = 0.35f * L (5) + 0.65f * T (5);

    // With almost no weight, the centroid stays at the band's base frequency.
    const auto centroid = [] (float base, float weightedSum, float weightSum)
    {
        return weightSum <= 0.00001f ? base : weightedSum / weightSum;
    };

    const std::array<float, 5> centroids {
        centroid (320.0f,
                  300.0f * w1 + 460.0f * w2 + 620.0f * (0.2f * w3),
                  w1 + w2 + 0.2f * w3),
        centroid (2600.0f,
                  1900.0f * (0.25f * w2) + 2700.0f * w3 + 3800.0f * (0.7f * w4) + 4600.0f * (0.25f * w5),
                  0.25f * w2 + w3 + 0.7f * w4 + 0.25f * w5),
        centroid (4200.0f,
                  3400.0f * (0.6f * w3) + 5000.0f * w4 + 6500.0f * (0.65f * w5),
                  0.6f * w3 + w4 + 0.65f * w5),
        centroid (520.0f,
                  470.0f * w1 + 650.0f * (0.55f * w2),
                  w1 + 0.55f * w2),
        centroid (920.0f,
                  880.0f * w2 + 1220.0f * (0.55f * w3),
                  w2 + 0.55f * w3),
    };

    for (size_t k = 0; k < 5; ++k)
    {
        // phi is 0 or 1, so without following the frequencies settle back to their base values.
        const auto target = bands::baseFrequencies[k] + phi * (centroids[k] - bands::baseFrequencies[k]);
        // Frequencies move 5.5 % of the remaining distance per block.
        e.dynamicFrequencies[k] += (target - e.dynamicFrequencies[k]) * 0.055f;
    }

    // Focus need: how much correction the material calls for, whatever the dial says.
    const auto V = limit01 (1.35f * (G - 0.08f));
    const auto W = limit01 ((1.0f - 0.55f * H) * A);
    const auto need1 = limit01 (0.68f
                                    * (0.3f * profile.lowMidCutDb * M
                                       + 0.28f * profile.presenceBoostDb * U
                                       + 0.22f * profile.highBoostDb * Q
                                       + 0.12f * 1.08f * profile.midCutDb * D1
                                       + 0.08f * 0.82f * profile.midCutDb * D2)
                                / 2.25f);
    const auto need2 = limit01 (0.23f * U + 0.28f * V + 0.24f * limit01 (0.58f * D1 + 0.42f * D2) + 0.25f * W);
    // A dense mix lowers the need by up to 42 %.
    const auto focusNeed = limit01 ((1.0f - 0.42f * e.mixDensity) * limit01 (0.68f * need1 + 0.32f * need2));

    // The filters are redesigned from the smoothed gains and frequencies every block.
    updateDynamicFilters (e.dynamicGainsDb[0], e.dynamicGainsDb[1], e.dynamicGainsDb[2], e.dynamicGainsDb[3], e.dynamicGainsDb[4],
                          e.dynamicFrequencies[0], e.dynamicFrequencies[1], e.dynamicFrequencies[2], e.dynamicFrequencies[3], e.dynamicFrequencies[4]);

    return focusNeed;
}

//==============================================================================
void QuellionAudioProcessor::updateAutoGainTarget()
{
    auto& e = *engine;

    auto target = 1.0f;

    // When auto gain is on, the target is the stored dB value limited to ±6 dB and converted to
    // gain, cached by its input bits. When it is off, the target is unity.
    if (raw.autoGain->load() > 0.5f)
        target = remember (e.autoGainFactor, limitTo (e.autoGainDb, -6.0f, 6.0f), [] (float db) { return juce::Decibels::decibelsToGain (db); });

    quellion::engine::setSmootherTarget (e.autoGainSmoother, target);
}

void QuellionAudioProcessor::updateAutoGain (float inputRms, float filteredRms, float inputPeak, float filteredPeak, int numSamples)
{
    auto& e = *engine;

    const auto enabled = raw.autoGain->load() > 0.5f;

    // All four levels must be above 0.0001 (-80 dB) for a new estimate; otherwise the stored gain
    // decays toward 0 dB.
    if (enabled && inputRms > 0.0001f && filteredRms > 0.0001f && inputPeak > 0.0001f && filteredPeak > 0.0001f)
    {
        // Input over filtered, so the value is positive when the filtering lowered the level.
        const auto rmsDb = std::max (20.0f * std::log10 (inputRms / filteredRms), -100.0f);
        const auto peakDb = std::max (20.0f * std::log10 (inputPeak / filteredPeak), -100.0f);
        // Peak counts three times as much as RMS. For example, 2 dB RMS and 1 dB peak give 0.5 +
        // 0.75 = 1.25 dB.
        const auto t = limitTo (0.25f * rmsDb + 0.75f * peakDb, -6.0f, 6.0f);

        // Differences of 0.08 dB or less are ignored, so the gain does not creep.
        if (std::abs (t - e.autoGainDb) > 0.08f)
        {
            updateBlockFractions (numSamples);
            e.autoGainDb += (t - e.autoGainDb) * e.fractions.autoGainStep;
        }
    }
    else
    {
        // 12 % per block toward 0 dB, whatever the block length.
        e.autoGainDb += (0.0f - e.autoGainDb) * 0.12f;
    }
}

//==============================================================================
void QuellionAudioProcessor::updateFocusGuide (float focusNeed, float inputPeak, int numSamples)
{
    auto& e = *engine;

    const auto fs = static_cast<float> (std::max (e.currentSampleRate, 1.0));
    const auto dt = static_cast<float> (numSamples) / fs;
    const auto on = raw.focusGuide->load() > 0.5f;
    updateBlockFractions (numSamples);

    // Below this peak the block counts as quiet: the guide range is held and only the amount may
    // fade.
    if (inputPeak > 0.0008f)
    {
        const auto target = limit01 (focusNeed);
        e.guideQuietTime = 0.0f;

        // Time constant 0.8 s rising, 2.1 s falling.
        const auto step = target > e.guideCentre ? e.fractions.guideRise : e.fractions.guideFall;
        e.guideCentre = limit01 (e.guideCentre + (target - e.guideCentre) * step);

        const auto c = e.guideCentre;
        // A higher centre moves the range down and widens it. Centre 0 gives low 0.6 and high
        // 0.83, with top 0.83 + 0.17 · 0.35 ≈ 0.89. Centre 1 gives low 0.08 and high 0.5, with top
        // 0.675.
        const auto low = limitTo (0.6f - 0.52f * c, 0.06f, 0.64f);
        const auto rangeWidth = limitTo (0.23f + 0.19f * c, 0.18f, 0.44f);
        const auto floorValue = low + 0.14f;

        auto high = low + rangeWidth;
        high = high < floorValue ? floorValue : std::min (0.9f, high);

        auto top = high + (1.0f - high) * 0.35f;
        top = top < floorValue ? floorValue : std::min (0.96f, top);

        // Read back by updateFocusFollowing in the next block as the guide centre.
        guideLow.exchange (low);
        guideHigh.exchange (top);

        // Time constant 0.45 s fading in, 0.65 s fading out.
        const auto goal = on ? 1.0f : 0.0f;
        const auto amount = guideAmount.load();
        guideAmount.exchange (limit01 (amount + (goal - amount) * (on ? e.fractions.guideOn : e.fractions.guideOff)));
    }
    else
    {
        // After more than a second of quiet, or at once when the guide is off, the amount fades
        // out.
        e.guideQuietTime += dt;

        if (e.guideQuietTime > 1.0f || ! on)
        {
            const auto amount = guideAmount.load();
            guideAmount.exchange (limit01 (amount + (0.0f - amount) * e.fractions.guideOff));
        }
    }
}

void QuellionAudioProcessor::updateMeters (float inputLeft, float inputRight, float outputLeft, float outputRight)
{
    const auto update = [] (std::atomic<float>& level, float x)
    {
        // A NaN peak keeps NaN here and lands at -40 below, which is position 0 as silence is.
        const auto p = x < 0.000001f ? 0.000001f : x;
        // -60 dB to 0 dB maps to 0 to 1. For example, a peak of 0.1 is -20 dB, giving 40 / 60 ≈
        // 0.67.
        const auto d = p > 0.0f ? std::max (20.0f * std::log10 (p), -100.0f) + 60.0f : -40.0f;
        const auto position = limit01 (d / 60.0f);
        // The meter jumps up to a new peak at once and otherwise falls by 8 % per call.
        level.exchange (std::max (level.load() * 0.92f, position));
    };

    update (inputLevelLeft, inputLeft);
    update (inputLevelRight, inputRight);
    update (outputLevelLeft, outputLeft);
    update (outputLevelRight, outputRight);
}
