#pragma once

// Counts what the audio thread must never do: heap allocation and lock acquisition.
//
// The test executable replaces the global operator new/delete family and interposes the C
// allocator and the pthread lock functions. Every hook counts only while the calling thread is
// inside a ScopedAudioThreadCheck, so parameter writes, test bookkeeping and other threads are
// never counted.

#include <cstdint>

namespace quellion::test
{
struct Counts
{
    std::int64_t newCalls = 0;       // operator new / new[]
    std::int64_t deleteCalls = 0;    // operator delete / delete[]
    std::int64_t mallocCalls = 0;    // malloc, calloc, realloc, memalign family
    std::int64_t freeCalls = 0;      // free
    std::int64_t lockCalls = 0;      // pthread mutex, rwlock and spin lock acquisitions, sem_wait
    std::int64_t mathCalls = 0;      // interposed libm calls seen (for the denormal check)
    std::int64_t mathCallsWithoutFlushToZero = 0;
    std::int64_t mathCallsAfterDenormalOperand = 0; // the subnormal-operand flag was set by then (MXCSR DE, FPSR IDC)

    std::int64_t heapOperations() const { return newCalls + deleteCalls + mallocCalls + freeCalls; }
};

/** Marks the calling thread as "inside the audio callback" for its lifetime. Not nestable. */
class ScopedAudioThreadCheck
{
public:
    ScopedAudioThreadCheck();
    ~ScopedAudioThreadCheck();

    ScopedAudioThreadCheck (const ScopedAudioThreadCheck&) = delete;
    ScopedAudioThreadCheck& operator= (const ScopedAudioThreadCheck&) = delete;
};

/** Totals since the last resetCounts(), over all marked regions. */
Counts counts();
void resetCounts();

/** True when the interposed pthread and allocator hooks are live in this executable. */
bool hooksInstalled();
} // namespace quellion::test
