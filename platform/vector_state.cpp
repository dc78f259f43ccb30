#include "platform/vector_state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace
{
// Compiled for AVX on its own, so the rest of the program needs no AVX and runs everywhere.
__attribute__((target("avx"))) void ZeroUpper()
{
    _mm256_zeroupper();
}

// The processor and the system both support AVX (the compiler's check reads both).
const bool g_bHasAvx = __builtin_cpu_supports("avx");
} // namespace

void platform::ClearUpperVectorState()
{
    if (g_bHasAvx)
        ZeroUpper();
}
#else
void platform::ClearUpperVectorState() {}
#endif
