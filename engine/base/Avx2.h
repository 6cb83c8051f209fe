#pragma once

// Kernels for the processor's AVX2 instructions are built where the compiler targets them
// function by function, and are chosen at run time where the processor has them; each has a
// plain twin that the tests hold it to.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define VENDRIK_HAVE_AVX2 1

namespace vendrik::avx2 {

// Whether the processor runs AVX2 kernels.
inline bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace vendrik::avx2

#endif
