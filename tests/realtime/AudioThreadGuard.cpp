#include "AudioThreadGuard.h"
#include "FloatingPointMode.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>
#include <malloc.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>

// glibc's own allocator entry points. Resolving malloc through dlsym would recurse, because
// dlsym itself allocates; these are exported for exactly this kind of wrapper.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
// Initial-exec TLS in the executable: reading it never allocates, so the hooks can use it.
// Volatile, because the compiler takes libm functions for pure and would otherwise drop the
// flag's stores around a call it believes cannot read them.
thread_local volatile bool insideAudioCallback = false;

std::atomic<std::int64_t> newCalls { 0 }, deleteCalls { 0 }, mallocCalls { 0 }, freeCalls { 0 }, lockCalls { 0 };
std::atomic<std::int64_t> mathCalls { 0 }, mathCallsWithoutFlushToZero { 0 }, mathCallsAfterDenormalOperand { 0 };
std::atomic<bool> lockHookReached { false };

inline void count (std::atomic<std::int64_t>& counter)
{
    if (insideAudioCallback)
        counter.fetch_add (1, std::memory_order_relaxed);
}

// The definition an interposed function passes on to, looked up on first use. The cache is a
// constant-initialised atomic rather than a function-local static: initialising such a static
// takes a guard, and libc++abi's guard locks a pthread mutex, so the lock hooks would re-enter
// themselves on their first call and never return.
template <typename Function>
Function nextSymbol (std::atomic<Function>& cache, const char* name)
{
    auto next = cache.load (std::memory_order_acquire);
    if (next == nullptr)
    {
        next = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        cache.store (next, std::memory_order_release);
    }
    return next;
}

void* allocate (std::size_t size)
{
    count (newCalls);
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    count (newCalls);
    if (auto* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release (void* p)
{
    count (deleteCalls);
    __libc_free (p);
}

// The floating-point mode and the sticky subnormal-operand flag as the call finds them
// (FloatingPointMode.h: what they mean on each architecture).
void noteMathCall()
{
    if (! insideAudioCallback)
        return;

    mathCalls.fetch_add (1, std::memory_order_relaxed);
#if QUELLION_HAS_FP_MODE
    if (! quellion::test::fpmode::flushing())
        mathCallsWithoutFlushToZero.fetch_add (1, std::memory_order_relaxed);
    if (quellion::test::fpmode::subnormalOperandFlagged())
        mathCallsAfterDenormalOperand.fetch_add (1, std::memory_order_relaxed);
#endif
}
} // namespace

namespace quellion::test
{
ScopedAudioThreadCheck::ScopedAudioThreadCheck() { insideAudioCallback = true; }
ScopedAudioThreadCheck::~ScopedAudioThreadCheck() { insideAudioCallback = false; }

Counts counts()
{
    Counts c;
    c.newCalls = newCalls.load();
    c.deleteCalls = deleteCalls.load();
    c.mallocCalls = mallocCalls.load();
    c.freeCalls = freeCalls.load();
    c.lockCalls = lockCalls.load();
    c.mathCalls = mathCalls.load();
    c.mathCallsWithoutFlushToZero = mathCallsWithoutFlushToZero.load();
    c.mathCallsAfterDenormalOperand = mathCallsAfterDenormalOperand.load();
    return c;
}

void resetCounts()
{
    for (auto* counter : { &newCalls, &deleteCalls, &mallocCalls, &freeCalls, &lockCalls, &mathCalls, &mathCallsWithoutFlushToZero, &mathCallsAfterDenormalOperand })
        counter->store (0);
}

bool hooksInstalled()
{
    // Take and drop one uncounted lock: if our wrapper is the one the program calls, it says so.
    pthread_mutex_t mutex;
    pthread_mutex_init (&mutex, nullptr);
    pthread_mutex_lock (&mutex);
    pthread_mutex_unlock (&mutex);
    pthread_mutex_destroy (&mutex);
    return lockHookReached.load();
}
} // namespace quellion::test

//==============================================================================
// Global operator new/delete.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    count (newCalls);
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    count (newCalls);
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

//==============================================================================
// The C allocator, the lock functions and a few libm functions, interposed by symbol name.
extern "C"
{
void* malloc (std::size_t size) noexcept
{
    count (mallocCalls);
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size) noexcept
{
    count (mallocCalls);
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    count (mallocCalls);
    return __libc_realloc (p, size);
}

void free (void* p) noexcept
{
    if (p != nullptr)
        count (freeCalls);
    __libc_free (p);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    count (mallocCalls);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    count (mallocCalls);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    count (mallocCalls);
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

#define QUELLION_INTERPOSE_LOCK(name, Signature, ...)             \
    {                                                             \
        static std::atomic<Signature> next { nullptr };           \
        lockHookReached.store (true, std::memory_order_relaxed);  \
        count (lockCalls);                                        \
        return nextSymbol (next, #name) (__VA_ARGS__);            \
    }

int pthread_mutex_lock (pthread_mutex_t* m) noexcept QUELLION_INTERPOSE_LOCK (pthread_mutex_lock, int (*) (pthread_mutex_t*), m)
int pthread_mutex_trylock (pthread_mutex_t* m) noexcept QUELLION_INTERPOSE_LOCK (pthread_mutex_trylock, int (*) (pthread_mutex_t*), m)
int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t) noexcept
    QUELLION_INTERPOSE_LOCK (pthread_mutex_timedlock, int (*) (pthread_mutex_t*, const struct timespec*), m, t)
int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept QUELLION_INTERPOSE_LOCK (pthread_rwlock_rdlock, int (*) (pthread_rwlock_t*), l)
int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept QUELLION_INTERPOSE_LOCK (pthread_rwlock_wrlock, int (*) (pthread_rwlock_t*), l)
int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) noexcept QUELLION_INTERPOSE_LOCK (pthread_rwlock_tryrdlock, int (*) (pthread_rwlock_t*), l)
int pthread_rwlock_trywrlock (pthread_rwlock_t* l) noexcept QUELLION_INTERPOSE_LOCK (pthread_rwlock_trywrlock, int (*) (pthread_rwlock_t*), l)
int pthread_spin_lock (pthread_spinlock_t* l) noexcept QUELLION_INTERPOSE_LOCK (pthread_spin_lock, int (*) (pthread_spinlock_t*), l)
int pthread_spin_trylock (pthread_spinlock_t* l) noexcept QUELLION_INTERPOSE_LOCK (pthread_spin_trylock, int (*) (pthread_spinlock_t*), l)
int sem_wait (sem_t* s) QUELLION_INTERPOSE_LOCK (sem_wait, int (*) (sem_t*), s)
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    QUELLION_INTERPOSE_LOCK (pthread_cond_wait, int (*) (pthread_cond_t*, pthread_mutex_t*), c, m)

#undef QUELLION_INTERPOSE_LOCK

// The engine's per-sample saturation and per-block meter logarithms go through these; each call
// made inside the audio callback records whether denormals were being flushed at that moment.
#define QUELLION_INTERPOSE_MATH(name, Type)                       \
    Type name (Type x) noexcept                                   \
    {                                                             \
        static std::atomic<Type (*) (Type)> next { nullptr };     \
        noteMathCall();                                           \
        return nextSymbol (next, #name) (x);                      \
    }

QUELLION_INTERPOSE_MATH (tanhf, float)
QUELLION_INTERPOSE_MATH (tanh, double)
QUELLION_INTERPOSE_MATH (log10f, float)
QUELLION_INTERPOSE_MATH (log10, double)

#undef QUELLION_INTERPOSE_MATH
}
