#pragma once
// Which vector instructions the format's steps are built with: the one place
// that decides it. A build with GLEANTXT_PORTABLE_ONLY has none, so that the
// portable steps, which every processor without them runs, are what its
// tests run.

#if !defined(GLEANTXT_PORTABLE_ONLY) && defined(__SSE2__)
// Every x86-64 processor has SSE2: its steps need no check at run time.
#define GLEANTXT_SSE2 1
#include <emmintrin.h>
#endif

#if defined(GLEANTXT_SSE2) && defined(__GNUC__)
// SSSE3 is built in beside, and used where the processor has it.
#define GLEANTXT_SSSE3 1
#include <immintrin.h>
#endif
