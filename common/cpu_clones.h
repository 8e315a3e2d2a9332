// PLUMATIDE_CPU_CLONES marks a hot loop to be compiled twice, for AVX2 and for
// the baseline x86-64, with the copy chosen when the program loads. It is set
// only where the build found that the compiler and the target support it
// (PLUMATIDE_HAVE_TARGET_CLONES, from CMake); elsewhere (aarch64, other
// compilers) the function is compiled once, plainly.
//
// Mark only functions internal to their file and call them through a plain
// function: clang 14 does not resolve a marked function called from another
// file.
#pragma once

#if defined(PLUMATIDE_HAVE_TARGET_CLONES)
#define PLUMATIDE_CPU_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PLUMATIDE_CPU_CLONES
#endif
