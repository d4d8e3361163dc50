#pragma once

// The processor's floating-point mode and sticky flags, as the denormal tests read them. The two
// architectures the engine runs on differ in what "flushing denormals" means and in what their
// flags say:
//
//   x86-64 (MXCSR): two mode bits, flush-to-zero for results (FTZ) and denormals-are-zero for
//   operands (DAZ). Without DAZ an operation that reads a subnormal sets the sticky
//   denormal-operand flag (DE); with DAZ the operand counts as zero and nothing is flagged.
//
//   arm64 (FPCR, FPSR): one mode bit, FZ, flushes results and operands alike. An operand flushed
//   that way sets the sticky input-denormal flag (IDC); without FZ, reading a subnormal sets no
//   flag at all. The framework's ScopedNoDenormals sets FZ here.
//
// So the one flag each architecture has for "a subnormal operand" means opposite things: on
// x86-64 that one was used as it is (slowly), on arm64 that one was flushed to zero.

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
 #include <xmmintrin.h>
 #define QUELLION_HAS_FP_MODE 1
#elif defined(__aarch64__)
 #define QUELLION_HAS_FP_MODE 1
#else
 #define QUELLION_HAS_FP_MODE 0
#endif

namespace quellion::test::fpmode
{
#if defined(__x86_64__) || defined(__i386__)
inline constexpr const char* registers = "MXCSR";
inline constexpr std::uint64_t flushBits = 0x8040u;          // FTZ | DAZ
inline constexpr std::uint64_t subnormalOperandFlag = 0x0002u; // DE
inline constexpr std::uint64_t stickyFlags = 0x003Fu;        // invalid, denormal, divide, overflow, underflow, precision
inline constexpr bool flagMeansFlushed = false;

inline std::uint64_t mode() noexcept { return _mm_getcsr(); }
inline void setMode (std::uint64_t value) noexcept { _mm_setcsr ((unsigned int) value); }
inline std::uint64_t flags() noexcept { return _mm_getcsr(); }
inline void clearFlags() noexcept { _mm_setcsr (_mm_getcsr() & ~(unsigned int) stickyFlags); }

#elif defined(__aarch64__)
inline constexpr const char* registers = "FPCR/FPSR";
inline constexpr std::uint64_t flushBits = 1u << 24;           // FPCR.FZ
inline constexpr std::uint64_t subnormalOperandFlag = 1u << 7; // FPSR.IDC
inline constexpr std::uint64_t stickyFlags = 0x9Fu;            // IDC, inexact, underflow, overflow, divide, invalid
inline constexpr bool flagMeansFlushed = true;

inline std::uint64_t mode() noexcept
{
    std::uint64_t value;
    asm volatile ("mrs %0, fpcr" : "=r"(value) : : "memory");
    return value;
}

inline void setMode (std::uint64_t value) noexcept { asm volatile ("msr fpcr, %0" : : "r"(value) : "memory"); }

inline std::uint64_t flags() noexcept
{
    std::uint64_t value;
    asm volatile ("mrs %0, fpsr" : "=r"(value) : : "memory");
    return value;
}

inline void clearFlags() noexcept { asm volatile ("msr fpsr, %0" : : "r"(flags() & ~stickyFlags) : "memory"); }
#endif

#if QUELLION_HAS_FP_MODE
inline bool flushing() noexcept { return (mode() & flushBits) == flushBits; }
inline bool subnormalOperandFlagged() noexcept { return (flags() & subnormalOperandFlag) != 0; }

/** Sets the mode for its lifetime, then puts the previous one back. */
struct ScopedMode
{
    explicit ScopedMode (std::uint64_t value) : saved (mode()) { setMode (value); }
    ~ScopedMode() { setMode (saved); }
    ScopedMode (const ScopedMode&) = delete;
    ScopedMode& operator= (const ScopedMode&) = delete;
    std::uint64_t saved;
};

/** The caller's mode with denormals not flushed, as a host may call the plug-in. */
inline std::uint64_t notFlushing() noexcept { return mode() & ~flushBits; }
#endif
} // namespace quellion::test::fpmode
