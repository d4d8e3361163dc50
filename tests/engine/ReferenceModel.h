/*
 * A plain reference engine that processes audio the same way as the processor, so tests can
 * compare the two sample by sample. Engine::prepare stores the rate and sets the envelope
 * coefficients, the ramp lengths, the six analysis filters and flat peak filters, then calls
 * resetState. Engine::block applies the input-gain ramp and feeds a saturated mono mix through the
 * analysis envelopes. From the block averages it works out gains, frequencies, the auto-gain
 * target and the guide readouts. It then filters each channel through five peak filters and
 * applies the auto-gain ramp. Gains, frequencies, followed focus, agDb and the readouts carry from
 * block to block, so prepare must run before the first block.
 */
#pragma once

// A second, deliberately plain implementation of the engine, written as one straight-line
// block function, used to cross-check the processor sample by sample. It shares nothing with
// the processor except the framework's coefficient designs.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace quellion::test::reference
{
// Raw parameter values: focus in percent, mode truncated to an index, input gain in dB, and each
// switch counted as on above 0.5.
struct Params
{
    float focus = 25.0f, mode = 1.0f, inputGain = 0.0f, autoGain = 1.0f, focusGuide = 1.0f, focusFollowing = 1.0f;
};

// Mirrors the processor's published readouts: meters and the guide range in 0..1, followed focus
// in percent, and serial counting each non-empty block.
struct Readouts
{
    float inL = 0, inR = 0, outL = 0, outR = 0, low = 0.15f, high = 0.7f, amount = 0, followed = 25.0f;
    int serial = 0;
};

/** Whether the framework's filter step snaps tiny outputs to zero on this processor: on Intel
    only (JUCE_SNAP_TO_ZERO); elsewhere, arm64 included, the output is kept as it is. */
#if JUCE_INTEL
constexpr bool snapsTinyOutputs = true;
#else
constexpr bool snapsTinyOutputs = false;
#endif

/** The framework's biquad step, written out: transposed direct form II, with the snap to zero
    where the framework has it. */
struct Biquad
{
    float c[5] {};
    float v1 = 0, v2 = 0;

    void set (const juce::IIRCoefficients& k) { std::copy (k.coefficients, k.coefficients + 5, c); }

    // c holds b0, b1, b2, a1, a2 with a0 already divided out. The snapped output also feeds the
    // state update, so on Intel a decaying state lands on exact zero.
    float step (float in)
    {
        float out = c[0] * in + v1;
        if (snapsTinyOutputs && ! (out < -1.0e-8f || out > 1.0e-8f))
            out = 0;
        v1 = c[1] * in - c[3] * out + v2;
        v2 = c[2] * in - c[4] * out;
        return out;
    }
};

/** A linear ramp with the framework's step arithmetic. */
struct Ramp
{
    float current = 0, target = 0, step = 0;
    int steps = 0, countdown = 0;

    void jump (float v) { current = target = v; countdown = 0; }

    // A target within float rounding of the current one is ignored, so aiming at the same value
    // every block never restarts a ramp in flight.
    void aim (float v)
    {
        const auto d = std::abs (v - target);
        if (d <= std::numeric_limits<float>::min() || d <= std::numeric_limits<float>::epsilon() * std::max (std::abs (v), std::abs (target)))
            return;
        if (steps <= 0) { jump (v); return; }
        target = v;
        countdown = steps;
        step = (target - current) / (float) countdown;
    }

    // The last step assigns the target exactly, so summing steps cannot leave an error: 0 to 1
    // over 4 steps gives 0.25, 0.5, 0.75, 1.
    float next()
    {
        if (countdown <= 0) return target;
        --countdown;
        if (countdown > 0) current += step; else current = target;
        return current;
    }
};

inline float clamp01 (float x) { return x < 0 ? 0 : std::min (x, 1.0f); }
inline float clampTo (float x, float lo, float hi) { return x < lo ? lo : std::min (x, hi); }
// dB to linear, with -100 dB and below treated as silence; for example, 6 dB gives about 1.995.
inline float toGain (float db) { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }

class Engine
{
public:
    Readouts r;

    void prepare (double rate, const Params& p)
    {
        fs = rate;
        const auto f = (float) rate;
        for (int b = 0; b < 6; ++b)
        {
            fast[b] = 0; slow[b] = 0;
            // One-pole coefficients exp(-1/(tau*fs)): a fast follower with 1.5 ms attack and 35 ms
            // release, and a slow one with 18 ms and 260 ms.
            fastA = std::exp (-1.0f / (0.0015f * f)); fastR = std::exp (-1.0f / (0.035f * f));
            slowA = std::exp (-1.0f / (0.018f * f)); slowR = std::exp (-1.0f / (0.26f * f));
        }
        // At 44.1 kHz the input ramp takes 882 samples and the auto-gain ramp 3528; the jump
        // cancels any ramp in flight.
        inRamp.steps = (int) std::floor (0.02 * rate); inRamp.jump (inRamp.target);
        agRamp.steps = (int) std::floor (0.08 * rate); agRamp.jump (agRamp.target);
        inRamp.jump (toGain (p.inputGain));
        agRamp.jump (1.0f);

        const double centres[5] = { 70, 260, 900, 2600, 6000 }, qs[5] = { 0.7, 0.7, 0.75, 0.75, 0.75 };
        for (int b = 0; b < 5; ++b)
            analysis[b].set (juce::IIRCoefficients::makeBandPass (rate, centres[b], qs[b]));
        analysis[5].set (juce::IIRCoefficients::makeHighPass (rate, 8000.0));
        // set only copies coefficients, so the filter states are cleared separately.
        for (auto& a : analysis) a.v1 = a.v2 = 0;

        // All-zero gains give flat peak filters at the default frequencies; fs must already be
        // stored.
        design (std::array<float, 5> {}, { 320, 2600, 4200, 520, 920 });
        resetState (p);
    }

    // Clears the readouts, guide, following and gain state but leaves filter and envelope states
    // alone; the anchor centre starts at (0.15 + 0.7) / 2 = 0.425.
    void resetState (const Params& p)
    {
        r.inL = r.inR = r.outL = r.outR = 0; r.low = 0.15f; r.high = 0.7f; r.amount = 0;
        const auto f = clamp01 (p.focus / 100.0f);
        centre = 0; quiet = 10.0f;
        followed = lastDial = anchor = f; anchorCentre = (r.low + r.high) / 2.0f; density = 0;
        gains = {}; agDb = 0;
        r.followed = 100.0f * followed;
        freqs = { 320, 2600, 4200, 520, 920 };
    }

    void block (float* const* ch, int channels, int n, const Params& p)
    {
        // In the processor's floating-point mode: denormals flushed. Where nothing snaps tiny
        // filter outputs (arm64), decaying states reach the subnormal range, and flushing decides
        // their bits.
        const juce::ScopedNoDenormals noDenormals;
        // Returns before any state or the serial changes, so an empty block leaves no trace.
        if (n == 0 || channels == 0) return;
        // Channels beyond the first two pass through untouched.
        const int used = std::min (channels, 2);
        inRamp.aim (toGain (p.inputGain));

        float lvl[6] {}, tr[6] {};
        double eIn = 0, eFilt = 0;
        float pkIn[2] {}, pkOut[2] {}, pkFilt = 0;

        for (int i = 0; i < n; ++i)
        {
            const auto g = inRamp.next();
            float mono = 0;
            for (int c = 0; c < used; ++c)
            {
                const auto x = ch[c][i];
                const auto y = g * x;
                ch[c][i] = y;
                eIn += (double) y * (double) y;
                pkIn[c] = std::max (pkIn[c], std::abs (y));
                // The analysis sums the input before the gain ramp, while the meters and the
                // energy sums use the gained signal.
                mono += x;
            }
            const auto a = std::tanh (mono / (float) used * 1.5f);
            for (int b = 0; b < 6; ++b)
            {
                const auto e = std::abs (analysis[b].step (a));
                // Attack coefficient while the level rises, release while it falls.
                fast[b] = (e > fast[b] ? fastA : fastR) * fast[b] + (1.0f - (e > fast[b] ? fastA : fastR)) * e;
                slow[b] = (e > slow[b] ? slowA : slowR) * slow[b] + (1.0f - (e > slow[b] ? slowA : slowR)) * e;
                lvl[b] += slow[b];
                // Transient measure: how far the fast envelope exceeds the slow one relative to
                // it, capped at 1; the 1e-5 keeps silence finite.
                tr[b] += std::min (1.0f, std::max (0.0f, fast[b] - slow[b]) / (slow[b] + 0.00001f));
            }
        }

        // Focus map.
        const float cnt = n >= 2 ? (float) n : 1.0f, inv = 1.0f / cnt;
        float L[6], T[6], S[6], share[6];
        for (int b = 0; b < 6; ++b) L[b] = lvl[b] * inv;
        // The small offset keeps every share finite when all bands are silent.
        const float total = 0.000001f + L[0] + L[1] + L[2] + L[3] + L[4] + L[5];
        for (int b = 0; b < 6; ++b) share[b] = L[b] / total;
        for (int b = 0; b < 6; ++b)
        {
            const float m = b == 0 ? share[1] : (b == 5 ? share[4] : (share[b - 1] + share[b + 1]) * 0.5f);
            // High when a band and its neighbours are both strong and similar; a difference above
            // 0.125 drives it to 0. For example, share 0.3 and neighbours 0.2 give 0.5 × 0.2 × 6 =
            // 0.6.
            S[b] = clamp01 ((share[b] + m) * (1.0f - 8.0f * std::abs (share[b] - m)) * 6.0f);
            T[b] = clamp01 (tr[b] * inv * 7.5f);
        }

        // Mode.
        const int modeIndex = (int) p.mode;
        float cut = 4.5f, pres = 1.1f, hi = 1.55f, mid = 2.15f, thr = 0.17f, bright = 0.3f;
        if (modeIndex == 0) { cut = 2.3f; pres = 0.55f; hi = 0.65f; mid = 1.25f; thr = 0.22f; bright = 0.25f; }
        if (modeIndex == 2) { cut = 7.2f; pres = 1.65f; hi = 2.45f; mid = 3.35f; thr = 0.13f; bright = 0.34f; }

        // Following.
        const float rate = (float) std::max (fs, 1.0);
        const float dial = clamp01 (p.focus / 100.0f);
        const float gc = clamp01 ((r.low + r.high) * 0.5f);
        const bool follow = p.focusFollowing > 0.5f;
        const float d = dial - lastDial;
        lastDial = dial;
        // A dial move of more than 0.25 % in one block, or following switched off, re-anchors on
        // the guide centre of the previous block's readouts.
        if (! follow || std::abs (d) > 0.0025f) { anchor = dial; anchorCentre = gc; if (follow) followed = dial; }
        // Block-length-aware smoothing: 512 samples at 48 kHz with following on gives kf ≈ 0.981,
        // closing about 1.9 % of the gap.
        const float kf = std::exp (-(float) n / rate / (follow ? 0.55f : 0.18f));
        const float w = (follow && std::max (pkIn[0], pkIn[1]) > 0.0008f) ? 1.0f : 0.0f;
        // The followed focus tracks the anchor plus the guide centre's drift since anchoring, with
        // the drift counted only while signal is present.
        followed = clamp01 (followed + (clamp01 (anchor + w * (gc - anchorCentre)) - followed) * (1.0f - kf));
        r.followed = 100.0f * followed;
        const float F = std::pow (followed, 0.62f), phi = follow ? 1.0f : 0.0f;

        // Targets.
        const float G = 0.5f * S[1] + 0.35f * S[2] + 0.15f * S[3];
        const float M = clamp01 (3.25f * (G - thr));
        const float U = clamp01 (3.8f * (bright - 0.5f * (L[3] + L[4])));
        const float H = clamp01 (0.2f * L[4] + 0.15f * L[5] + 0.55f * S[4] + 0.45f * S[5]);
        const float K = clamp01 (0.2f * S[5] + 0.55f * H + 0.25f * S[4]);
        const float A = 0.45f * T[3] + 0.25f * T[2] + 0.25f * T[4] + 0.05f * T[5];
        const float Q = clamp01 (clampTo (1.0f - 0.12f * K, 0.88f, 1.0f) * (1.0f - 0.38f * H) * A);
        const float P = clampTo (1.0f - 0.16f * K, 0.84f, 1.0f);
        const float D1 = clamp01 ((1.0f - 0.65f * T[1]) * S[1]);
        const float D2 = clamp01 ((1.0f - 0.65f * T[2]) * S[2]);
        const float Lm = clamp01 (0.16f * L[0] + 0.2f * L[1] + 0.22f * L[2] + 0.22f * L[3] + 0.2f * L[4]);
        const float Lu = clamp01 (0.45f * L[3] + 0.35f * L[4] + 0.2f * L[5]);
        const float din = clamp01 (0.28f * Lm + 0.38f * clamp01 (0.65f * H + 0.35f * Lu) + 0.34f * clamp01 (0.21f * (S[1] + S[2]) + 0.38f * Lm - 0.34f * A));
        // Density is smoothed with a 1.5 s time constant.
        density = clamp01 (density + (din - density) * (1.0f - std::exp (-(float) n / rate / 1.5f)));

        // The gains in dB move a fixed fraction per block, so their smoothing depends on block
        // count rather than time.
        gains[0] += (-cut * F * M - gains[0]) * 0.18f;
        gains[1] += (pres * F * U * P - gains[1]) * 0.14f;
        gains[2] += (hi * F * Q - gains[2]) * 0.2f;
        gains[3] += (-1.08f * mid * F * D1 - gains[3]) * 0.08f;
        gains[4] += (-0.82f * mid * F * D2 - gains[4]) * 0.08f;

        const float w1 = 0.7f * S[1] + 0.3f * L[1], w2 = 0.55f * S[2] + 0.25f * L[2] + 0.2f * T[2];
        const float w3 = 0.35f * L[3] + 0.65f * T[3], w4 = 0.3f * L[4] + 0.7f * T[4], w5 = 0.35f * L[5] + 0.65f * T[5];
        struct Pair { float f, w; };
        // Weighted mean frequency, falling back to the band's base frequency when the weights are
        // all near zero.
        const auto centroid = [] (float base, std::initializer_list<Pair> pairs)
        {
            float num = 0, den = 0;
            for (auto& pr : pairs) { num += pr.f * pr.w; den += pr.w; }
            return den <= 0.00001f ? base : num / den;
        };
        const float cen[5] = {
            centroid (320, { { 300, w1 }, { 460, w2 }, { 620, 0.2f * w3 } }),
            centroid (2600, { { 1900, 0.25f * w2 }, { 2700, w3 }, { 3800, 0.7f * w4 }, { 4600, 0.25f * w5 } }),
            centroid (4200, { { 3400, 0.6f * w3 }, { 5000, w4 }, { 6500, 0.65f * w5 } }),
            centroid (520, { { 470, w1 }, { 650, 0.55f * w2 } }),
            centroid (920, { { 880, w2 }, { 1220, 0.55f * w3 } }),
        };
        const float base[5] = { 320, 2600, 4200, 520, 920 };
        for (int k = 0; k < 5; ++k)
            freqs[(size_t) k] += (base[k] + phi * (cen[k] - base[k]) - freqs[(size_t) k]) * 0.055f;

        const float V = clamp01 (1.35f * (G - 0.08f)), W = clamp01 ((1.0f - 0.55f * H) * A);
        const float need1 = clamp01 (0.68f * (0.3f * cut * M + 0.28f * pres * U + 0.22f * hi * Q + 0.12f * 1.08f * mid * D1 + 0.08f * 0.82f * mid * D2) / 2.25f);
        const float need2 = clamp01 (0.23f * U + 0.28f * V + 0.24f * clamp01 (0.58f * D1 + 0.42f * D2) + 0.25f * W);
        const float need = clamp01 ((1.0f - 0.42f * density) * clamp01 (0.68f * need1 + 0.32f * need2));

        // Coefficients change once per block while the filter states carry over.
        design (gains, freqs);

        // Auto-gain target, filter pass with one ramp value per frame.
        agRamp.aim (p.autoGain > 0.5f ? toGain (clampTo (agDb, -6.0f, 6.0f)) : 1.0f);
        // The bands in ascending order of base frequency; changing the order changes the rounding.
        static constexpr int order[5] = { 0, 3, 4, 1, 2 };
        // Each channel has its own filter states but shares the coefficients.
        for (int c = 0; c < used; ++c)
            for (int i = 0; i < n; ++i)
            {
                float y = ch[c][i];
                for (int k : order) y = dyn[k][c].step (y);
                eFilt += (double) y * (double) y;
                pkFilt = std::max (pkFilt, std::abs (y));
                ch[c][i] = y;
            }
        // Frame by frame, so both channels get the same ramp value.
        for (int i = 0; i < n; ++i)
        {
            const auto a = agRamp.next();
            for (int c = 0; c < used; ++c)
            {
                ch[c][i] *= a;
                pkOut[c] = std::max (pkOut[c], std::abs (ch[c][i]));
            }
        }

        const int frames = std::max (used * n, 1);
        const float rmsIn = std::sqrt ((float) (eIn / frames)), rmsFilt = std::sqrt ((float) (eFilt / frames));
        const float peakIn = std::max (pkIn[0], pkIn[1]);
        if (p.autoGain > 0.5f && rmsIn > 0.0001f && rmsFilt > 0.0001f && peakIn > 0.0001f && pkFilt > 0.0001f)
        {
            // Blend of 25 % RMS ratio and 75 % peak ratio in dB. For example, an RMS ratio of 2
            // (6.02 dB) with equal peaks gives t ≈ 1.5 dB.
            const float t = clampTo (0.25f * std::max (20.0f * std::log10 (rmsIn / rmsFilt), -100.0f)
                                     + 0.75f * std::max (20.0f * std::log10 (peakIn / pkFilt), -100.0f), -6.0f, 6.0f);
            // A 0.08 dB dead band, then a 0.85 s approach.
            if (std::abs (t - agDb) > 0.08f)
                agDb += (t - agDb) * (1.0f - std::exp (-(float) n / rate / 0.85f));
        }
        else
        {
            // With auto-gain off or near silence, the correction falls back 12 % per block.
            agDb += (0.0f - agDb) * 0.12f;
        }

        // For mono the right-hand readouts repeat the left.
        const float inR = channels == 1 ? pkIn[0] : pkIn[1], outR = channels == 1 ? pkOut[0] : pkOut[1];

        // Guide.
        const float dt = (float) n / rate;
        const bool on = p.focusGuide > 0.5f;
        // The guide moves only above a peak of 0.0008, about -62 dBFS.
        if (std::max (pkIn[0], inR) > 0.0008f)
        {
            const float target = clamp01 (need);
            quiet = 0;
            // Rises with a 0.8 s time constant and falls with a 2.1 s one.
            centre = clamp01 (centre + (target - centre) * (1.0f - std::exp (-dt / (target > centre ? 0.8f : 2.1f))));
            const float low = clampTo (0.6f - 0.52f * centre, 0.06f, 0.64f);
            const float width = clampTo (0.23f + 0.19f * centre, 0.18f, 0.44f);
            const float floorV = low + 0.14f;
            float high = low + width;
            // The top stays at least 0.14 above the low edge, which keeps low ≤ high. At centre 0:
            // low 0.6, high 0.83, top 0.8895; at centre 1: low 0.08, high 0.5, top 0.675.
            high = high < floorV ? floorV : std::min (0.9f, high);
            float top = high + (1.0f - high) * 0.35f;
            top = top < floorV ? floorV : std::min (0.96f, top);
            r.low = low; r.high = top;
            r.amount = clamp01 (r.amount + ((on ? 1.0f : 0.0f) - r.amount) * (1.0f - std::exp (-dt / (on ? 0.45f : 0.65f))));
        }
        else
        {
            // In quiet, the amount fades only after one second, or at once if the guide is off.
            quiet += dt;
            if (quiet > 1.0f || ! on)
                r.amount = clamp01 (r.amount + (0.0f - r.amount) * (1.0f - std::exp (-dt / 0.65f)));
        }

        ++r.serial;

        // Maps -60..0 dBFS onto 0..1, holding peaks with a 0.92 decay per block; for example, a
        // peak of 0.1 reads 0.667.
        const auto meter = [] (float& level, float x)
        {
            const float pk = std::max (0.000001f, x);
            const float db = pk > 0 ? std::max (20.0f * std::log10 (pk), -100.0f) + 60.0f : -40.0f;
            level = std::max (level * 0.92f, clamp01 (db / 60.0f));
        };
        meter (r.inL, pkIn[0]); meter (r.inR, inR); meter (r.outL, pkOut[0]); meter (r.outR, outR);
    }

private:
    void design (const std::array<float, 5>& g, const std::array<float, 5>& f)
    {
        const float lo[5] = { 240, 1800, 3000, 360, 720 }, hiF[5] = { 680, 4800, 7200, 760, 1450 };
        const double q[5] = { 0.65, 0.85, 0.9, 0.78, 0.82 };
        for (int k = 0; k < 5; ++k)
        {
            // Each frequency is clamped into its band's limits, all well below Nyquist even at
            // 22.05 kHz.
            float fk = std::min (f[(size_t) k], hiF[k]);
            if (fk < lo[k]) fk = lo[k];
            const auto coefficients = juce::IIRCoefficients::makePeakFilter (fs, (double) fk, q[k], toGain (g[(size_t) k]));
            dyn[k][0].set (coefficients);
            dyn[k][1].set (coefficients);
        }
    }

    double fs = 44100.0;
    Biquad analysis[6];
    // Indexed by band, then channel.
    Biquad dyn[5][2];
    float fast[6] {}, slow[6] {};
    float fastA = 0, fastR = 0, slowA = 0, slowR = 0;
    Ramp inRamp, agRamp;
    float centre = 0, quiet = 10, followed = 0.25f, lastDial = 0.25f, anchor = 0.25f, anchorCentre = 0.5f, density = 0, agDb = 0;
    std::array<float, 5> gains {}, freqs { 320, 2600, 4200, 520, 920 };
};
} // namespace quellion::test::reference
