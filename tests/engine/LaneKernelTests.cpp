// The vector kernels against scalar code, lane by lane and bit for bit: against the framework's
// own filter step (juce::IIRFilter), and against a written-out step that rounds every product
// and every sum on its own (BuildChecks.NoFusedMultiplyAddInEngine guards the object code). The
// inputs and coefficients are made without libm, whose last bits differ between processors, so
// the kernels' results can be pinned to the same bits on every architecture.

#include "engine/AnalysisKernel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using quellion::lanes::AnalysisLanes;
using quellion::lanes::Float4;

/** Whether the framework's filter step snaps tiny outputs to zero here (Intel only). */
#if JUCE_INTEL
constexpr bool frameworkSnaps = true;
#else
constexpr bool frameworkSnaps = false;
#endif

// Six band filters, stable, with coefficients written as literals (bands 0 to 4 resonators,
// band 5 a general biquad); lanes 6 and 7 stay zero, as in the engine.
constexpr float bandCoefficients[6][5] = {
    { 0.0125f, 0.0f, -0.0125f, -1.9612f, 0.9751f },
    { 0.031f, 0.0f, -0.031f, -1.70f, 0.938f },
    { 0.06f, 0.0f, -0.06f, -1.05f, 0.88f },
    { 0.02f, 0.0f, -0.02f, -1.93f, 0.96f },
    { 0.045f, 0.0f, -0.045f, -1.52f, 0.91f },
    { 0.5f, -0.8f, 0.35f, -0.6f, 0.25f },
};
constexpr float fastAttack[6] = { 0.5f, 0.55f, 0.6f, 0.65f, 0.7f, 0.75f };
constexpr float fastRelease[6] = { 0.9f, 0.91f, 0.92f, 0.93f, 0.94f, 0.95f };
constexpr float slowAttack[6] = { 0.99f, 0.991f, 0.992f, 0.993f, 0.994f, 0.995f };
constexpr float slowRelease[6] = { 0.999f, 0.9991f, 0.9992f, 0.9993f, 0.9994f, 0.9995f };

AnalysisLanes freshLanes()
{
    AnalysisLanes lanes;
    for (int band = 0; band < 6; ++band)
    {
        for (int k = 0; k < 5; ++k)
            lanes.coefficients[k][band] = bandCoefficients[band][k];
        lanes.fastAttack[band] = fastAttack[band];
        lanes.fastRelease[band] = fastRelease[band];
        lanes.slowAttack[band] = slowAttack[band];
        lanes.slowRelease[band] = slowRelease[band];
    }
    return lanes;
}

/** Noise from a linear congruential generator: integer arithmetic and exact scaling only. */
struct Noise
{
    std::uint32_t state;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((std::int32_t) (state >> 8) - (1 << 23)) * (1.0f / 8388608.0f);
    }
};

/** Loud noise, silence long enough for every band to decay through the 1e-8 range the
    framework's snap works in, noise at that level, and silence again. */
std::vector<float> libmFreeInput (std::uint32_t seed)
{
    Noise noise { seed };
    std::vector<float> x;
    for (const auto& [length, gain] : { std::pair { 700, 0.8f }, std::pair { 6000, 0.0f },
                                        std::pair { 900, 2.0e-8f }, std::pair { 3000, 0.0f },
                                        std::pair { 300, 0.05f }, std::pair { 2500, 0.0f } })
        for (int i = 0; i < length; ++i)
            x.push_back (gain * noise.next());
    return x;
}

const std::vector<int> blockSizes { 1, 3, 64, 4096, 7, 512, 2, 333 };

/** Runs a kernel over the input in blocks of the sizes above, cycled; stereo from one signal. */
template <class Kernel>
std::vector<AnalysisLanes> runInBlocks (Kernel&& kernel, const std::vector<float>& input, double& energy)
{
    auto lanes = freshLanes();
    std::vector<AnalysisLanes> afterEachBlock;
    std::vector<float> right (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        right[i] = -0.5f * input[i];

    size_t start = 0;
    for (size_t b = 0; start < input.size(); ++b)
    {
        const auto n = std::min ((size_t) blockSizes[b % blockSizes.size()], input.size() - start);
        kernel (lanes, input.data() + start, input.data() + start, right.data() + start, (int) n, energy);
        afterEachBlock.push_back (lanes);
        start += n;
    }
    return afterEachBlock;
}

/** The value as it is stored: a fused multiply-add can never hide inside. */
float rounded (float x)
{
    volatile float stored = x;
    return stored;
}

enum class Step
{
    framework, // juce::IIRFilter::processSingleSampleRaw
    roundEach, // written out, every operation rounded on its own
};

/** One band, scalar, as the kernels run each lane. */
struct ScalarBand
{
    Step step;
    int band;
    juce::IIRFilter framework;
    float v1 = 0, v2 = 0, fast = 0, slow = 0, level = 0, transient = 0;

    ScalarBand (Step s, int b) : step (s), band (b)
    {
        juce::IIRCoefficients k;
        std::copy (bandCoefficients[b], bandCoefficients[b] + 5, k.coefficients);
        framework.setCoefficients (k);
    }

    float filter (float in)
    {
        if (step == Step::framework)
            return framework.processSingleSampleRaw (in);

        const auto* c = bandCoefficients[band];
        auto out = rounded (rounded (c[0] * in) + v1);
        if (frameworkSnaps && ! (out < -1.0e-8f || out > 1.0e-8f))
            out = 0;
        v1 = rounded (rounded (rounded (c[1] * in) - rounded (c[3] * out)) + v2);
        v2 = rounded (rounded (c[2] * in) - rounded (c[4] * out));
        return out;
    }

    static float follow (float envelope, float x, float attack, float release)
    {
        const auto rising = x > envelope;
        const auto c = rising ? attack : release;
        const auto rest = rising ? 1.0f - attack : 1.0f - release;
        return rounded (rounded (c * envelope) + rounded (rest * x));
    }

    void step1 (float in)
    {
        const auto e = std::abs (filter (in));
        fast = follow (fast, e, fastAttack[band], fastRelease[band]);
        slow = follow (slow, e, slowAttack[band], slowRelease[band]);
        level += slow;
        transient += std::min (1.0f, std::max (0.0f, fast - slow) / (slow + 0.00001f));
    }
};

std::vector<AnalysisLanes> scalarInBlocks (Step step, const std::vector<float>& input, double& energy)
{
    std::vector<ScalarBand> bands;
    for (int b = 0; b < 6; ++b)
        bands.emplace_back (step, b);

    std::vector<AnalysisLanes> afterEachBlock;
    auto lanes = freshLanes();
    size_t start = 0;
    for (size_t b = 0; start < input.size(); ++b)
    {
        const auto n = std::min ((size_t) blockSizes[b % blockSizes.size()], input.size() - start);
        for (size_t i = start; i < start + n; ++i)
        {
            const auto right = -0.5f * input[i];
            energy += (double) input[i] * (double) input[i];
            energy += (double) right * (double) right;
            for (auto& band : bands)
                band.step1 (input[i]);
        }
        for (const auto& band : bands)
        {
            lanes.v1[band.band] = band.v1;
            lanes.v2[band.band] = band.v2;
            lanes.fast[band.band] = band.fast;
            lanes.slow[band.band] = band.slow;
            lanes.level[band.band] = band.level;
            lanes.transient[band.band] = band.transient;
        }
        afterEachBlock.push_back (lanes);
        start += n;
    }
    return afterEachBlock;
}

std::uint32_t bits (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

/** Every running value after every block, bit for bit; the filter state only where asked. */
void expectSameLanes (const std::vector<AnalysisLanes>& actual, const std::vector<AnalysisLanes>& expected, bool withFilterState)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t block = 0; block < actual.size(); ++block)
    {
        const auto& a = actual[block];
        const auto& e = expected[block];

        // The two unused lanes stay at zero (of either sign: 0 * -x is -0).
        for (int lane = 6; lane < AnalysisLanes::width; ++lane)
            for (const auto* array : { a.v1, a.v2, a.fast, a.slow, a.level, a.transient })
                ASSERT_EQ (array[lane], 0.0f) << "unused lane " << lane << ", block " << block;

        for (int band = 0; band < 6; ++band)
        {
            if (withFilterState)
            {
                ASSERT_EQ (bits (a.v1[band]), bits (e.v1[band])) << "v1, block " << block << ", band " << band;
                ASSERT_EQ (bits (a.v2[band]), bits (e.v2[band])) << "v2, block " << block << ", band " << band;
            }
            ASSERT_EQ (bits (a.fast[band]), bits (e.fast[band])) << "fast envelope, block " << block << ", band " << band;
            ASSERT_EQ (bits (a.slow[band]), bits (e.slow[band])) << "slow envelope, block " << block << ", band " << band;
            ASSERT_EQ (bits (a.level[band]), bits (e.level[band])) << "level, block " << block << ", band " << band;
            ASSERT_EQ (bits (a.transient[band]), bits (e.transient[band])) << "transient, block " << block << ", band " << band;
        }
    }
}

/** FNV-1a over the bits of every running value after every block. */
std::uint64_t digest (const std::vector<AnalysisLanes>& runs, double energy)
{
    std::uint64_t h = 14695981039346656037ull;
    const auto add = [&h] (std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i, v >>= 8)
            h = (h ^ (v & 0xffu)) * 1099511628211ull;
    };
    for (const auto& lanes : runs)
        for (const auto* array : { lanes.v1, lanes.v2, lanes.fast, lanes.slow, lanes.level, lanes.transient })
            for (int band = 0; band < AnalysisLanes::width; ++band)
                add (bits (array[band]));
    std::uint64_t e;
    std::memcpy (&e, &energy, sizeof e);
    add (e);
    return h;
}

struct KernelCase
{
    const char* name;
    void (*kernel) (AnalysisLanes&, const float*, const float*, const float*, int, double&);
    bool available;
};

std::vector<KernelCase> engineKernels()
{
    return { { "four lanes", &quellion::lanes::runAnalysisLanes, true },
             { "eight lanes (AVX)", &quellion::lanes::runAnalysisLanesAvx, quellion::lanes::avxLanesAvailable() } };
}

// The engine's analysis kernels give, in every lane, exactly what the framework's filter step
// followed by scalar envelopes gives: the snap to zero included, where the framework has it.
TEST (LaneKernels, AnalysisMatchesTheFrameworkFilterStep)
{
    for (const auto seed : { 1u, 77u })
    {
        const auto input = libmFreeInput (seed);
        double expectedEnergy = 0;
        const auto expected = scalarInBlocks (Step::framework, input, expectedEnergy);

        for (const auto& k : engineKernels())
        {
            if (! k.available)
                continue;
            SCOPED_TRACE (k.name);
            double energy = 0;
            expectSameLanes (runInBlocks (k.kernel, input, energy), expected, false);
            EXPECT_EQ (energy, expectedEnergy);
        }
    }
}

// The same against the written-out step, whose every product is rounded before it is added: the
// filter state matches too, on inputs where a fused first step would round differently.
TEST (LaneKernels, AnalysisRoundsEveryOperationOnItsOwn)
{
    const auto input = libmFreeInput (5);
    double expectedEnergy = 0;
    const auto expected = scalarInBlocks (Step::roundEach, input, expectedEnergy);

    for (const auto& k : engineKernels())
    {
        if (! k.available)
            continue;
        SCOPED_TRACE (k.name);
        double energy = 0;
        expectSameLanes (runInBlocks (k.kernel, input, energy), expected, true);
    }

    // A fused first step (c0 * in + v1 rounded once) differs from the rounded one on this input.
    int fusedDiffers = 0;
    for (int band = 0; band < 6; ++band)
    {
        ScalarBand scalar (Step::roundEach, band);
        for (const auto x : input)
        {
            const auto c0 = bandCoefficients[band][0];
            const auto fused = std::fma (c0, x, scalar.v1);
            fusedDiffers += bits (fused) != bits (rounded (rounded (c0 * x) + scalar.v1)) ? 1 : 0;
            scalar.step1 (x);
        }
    }
    EXPECT_GT (fusedDiffers, 1000);
}

// The snap to zero is the one rule that differs between processors, and the engine follows the
// framework's: on Intel tiny outputs become 0, elsewhere (arm64) they are kept. The input reaches
// that range, so the two variants of the kernel really differ on it.
TEST (LaneKernels, SnapToZeroOnlyWhereTheFrameworkSnaps)
{
    const auto input = libmFreeInput (3);
    double energy = 0, snappedEnergy = 0, keptEnergy = 0;
    const auto engine = runInBlocks (&quellion::lanes::runAnalysisLanes, input, energy);
    const auto snapped = runInBlocks (&quellion::lanes::runAnalysisKernel<Float4, true>, input, snappedEnergy);
    const auto kept = runInBlocks (&quellion::lanes::runAnalysisKernel<Float4, false>, input, keptEnergy);

    ASSERT_NE (digest (snapped, 0), digest (kept, 0)) << "the input never reaches the snap's range";
    EXPECT_EQ (digest (engine, 0), digest (frameworkSnaps ? snapped : kept, 0));

    // Where the snap is on, no band output in (0, 1e-8] survives; without it, they do occur.
    int tinyOutputs = 0;
    juce::IIRFilter filter;
    juce::IIRCoefficients k;
    std::copy (bandCoefficients[0], bandCoefficients[0] + 5, k.coefficients);
    filter.setCoefficients (k);
    for (const auto x : input)
    {
        const auto out = std::abs (filter.processSingleSampleRaw (x));
        tinyOutputs += out > 0.0f && out <= 1.0e-8f ? 1 : 0;
    }
    if (frameworkSnaps)
        EXPECT_EQ (tinyOutputs, 0);
    else
        EXPECT_GT (tinyOutputs, 100);
}

// Without the snap, the four-lane kernel gives the same bits on every architecture (SSE2 on
// x86-64, NEON on arm64): pinned here as a digest of every running value after every block.
TEST (LaneKernels, FourLanesWithoutSnapGiveTheSameBitsOnEveryArchitecture)
{
    double energy = 0;
    const auto runs = runInBlocks (&quellion::lanes::runAnalysisKernel<Float4, false>, libmFreeInput (11), energy);
    EXPECT_EQ (digest (runs, energy), 0x4d7344b974fea48dull);
}
} // namespace
