// adjlist's kernel for SSE2, which every x86-64 processor has, and so do
// the 32-bit x86 builds made with -msse2: the line count, and the window
// scanner made of the shared pieces in window.h.  Included by adjlist.cpp,
// whose "Scanners" section says what a kernel must do.

// Nothing beyond SSE2 itself.
#define ADJLIST_NEEDS_sse2(F)

#if ADJLIST_SSE2 && ADJLIST_ALLOWS(sse2)
#define ADJLIST_KERNEL_SSE2 1
#include <emmintrin.h>

namespace // NOLINT(cert-dcl59-cpp): included once, by adjlist.cpp alone
{
namespace sse2
{
// The compiler targets SSE2 wherever this kernel is built, so this holds.
bool here() { return ADJLIST_KERNEL_HERE(sse2); }
} // namespace sse2
} // namespace

ADJLIST_KERNEL_BEGIN(sse2)

namespace // NOLINT(cert-dcl59-cpp): included once, by adjlist.cpp alone
{
namespace sse2
{
#include "window.h"

unsigned long long count_lf(const unsigned char *b, const unsigned char *e)
{
	return count_lf16(b, e);
}

// The scanner: windows one after another, each from where the one before
// left off.  Where a run of numbers ends is hard to predict, so the branch
// that takes it is better taken once per run of windows than once per
// window.
int scan(const unsigned char *p, const unsigned char *end, int32_t *q, const unsigned char *&next)
{
	int count = 0, got;
	const unsigned char *stop = p;
	do {
		numbers w = find_numbers(p, end, classify(p));
		got = w.minus ? queue_numbers<true>(w, q + count, stop)
		              : queue_numbers<false>(w, q + count, stop);
		count += got;
		p = stop;
	} while (got > 0 && count <= QUEUE - ROOM_LEFT);
	next = stop;
	return count;
}

} // namespace sse2
} // namespace

ADJLIST_TARGET_END
#else
#define ADJLIST_KERNEL_SSE2 0 // not built: not allowed, or not for this processor
#endif
