#include "AnalysisKernel.h"

#include <juce_core/juce_core.h>

namespace quellion::lanes
{
// Tiny filter outputs are snapped to zero where the framework's own filter step snaps them.
#if JUCE_INTEL
constexpr bool snapsToZero = true;
#else
constexpr bool snapsToZero = false;
#endif

void runAnalysisLanes (AnalysisLanes& lanes, const float* input, const float* left, const float* right, int n,
                       double& inputEnergy) noexcept
{
    runAnalysisKernel<Float4, snapsToZero> (lanes, input, left, right, n, inputEnergy);
}

bool avxLanesAvailable() noexcept
{
   #if QUELLION_AVX_LANES && (defined(__GNUC__) || defined(__clang__))
    // Asks the processor and whether the system saves the wide registers. The explicit
    // initialisation makes the answer right even when asked from a static constructor.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
   #else
    return false;
   #endif
}

#if ! QUELLION_AVX_LANES
void runAnalysisLanesAvx (AnalysisLanes& lanes, const float* input, const float* left, const float* right, int n,
                          double& inputEnergy) noexcept
{
    runAnalysisLanes (lanes, input, left, right, n, inputEnergy);
}
#endif
} // namespace quellion::lanes
