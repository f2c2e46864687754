#pragma once

// BS_VECTOR_CLONES before a function whose loops the compiler vectorises builds it also for
// AVX-512 and AVX2, the widest that the processor has chosen when the program starts; the
// baseline build stays for the others. A file with such functions is built without fused
// multiply-adds (AVX-512 has them), so that every build gives the same results to the last
// bit. Under ThreadSanitizer the baseline alone: the choice is made while the program is
// loaded, before the sanitizer's runtime is ready for the instrumented code that makes it, and
// the program crashes there.
#if defined(__SANITIZE_THREAD__)
#define BS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BS_THREAD_SANITIZER 1
#endif
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) &&                            \
    !defined(BS_THREAD_SANITIZER)
#define BS_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define BS_VECTOR_CLONES
#endif
