#pragma once

// The six analysis bands as eight lanes: the band filters with their fast and slow envelopes,
// bands 0 to 5 in lanes 0 to 5. Lanes 6 and 7 have zero coefficients and stay at zero. The
// arrays are plain floats, lane by lane; the kernels load them into vectors four or eight lanes
// wide.

namespace quellion::lanes
{
struct AnalysisLanes
{
    static constexpr int width = 8;

    // Constants: the five biquad coefficients, then both envelopes' attack and release.
    float coefficients[5][width] {};
    float fastAttack[width] {}, fastRelease[width] {}, slowAttack[width] {}, slowRelease[width] {};

    // Running state.
    float v1[width] {}, v2[width] {}, fast[width] {}, slow[width] {};

    // Per-band sums of the slow envelope and of the transient measure, added to by each run.
    float level[width] {}, transient[width] {};
};

/** Steps every band through input[0..n) and adds the frames' energy (left, then right when
    there is a right channel, frame by frame, in double) to inputEnergy. Four lanes wide, on
    SSE2 or NEON. */
void runAnalysisLanes (AnalysisLanes& lanes, const float* input, const float* left, const float* right, int n,
                       double& inputEnergy) noexcept;

/** The same, eight lanes wide on AVX; call only where avxLanesAvailable() says so. */
void runAnalysisLanesAvx (AnalysisLanes& lanes, const float* input, const float* left, const float* right, int n,
                          double& inputEnergy) noexcept;

/** True where this build has the AVX kernel and the processor and the system run it. */
bool avxLanesAvailable() noexcept;
} // namespace quellion::lanes
