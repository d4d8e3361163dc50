// The analysis kernel eight lanes wide, built with AVX enabled for this file only; the engine
// calls it only where the processor has AVX. Everything instantiated here is specific to the AVX
// vector type, so no code built for AVX can stand in for code the rest of the program shares.

#include "AnalysisKernel.h"

#if QUELLION_AVX_LANES
 #if ! XSIMD_WITH_AVX
  #error "AnalysisLanesAvx.cpp must be built with AVX enabled"
 #endif

namespace quellion::lanes
{
void runAnalysisLanesAvx (AnalysisLanes& lanes, const float* input, const float* left, const float* right, int n,
                          double& inputEnergy) noexcept
{
    // Built only for x86 processors, where the framework's filter step snaps tiny outputs to zero.
    runAnalysisKernel<xsimd::batch<float, xsimd::avx>, true> (lanes, input, left, right, n, inputEnergy);
}
} // namespace quellion::lanes
#endif
