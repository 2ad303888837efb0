// Every kernel's scanner against the SSE2 one, window by window: on random
// text at every alignment, with random bytes before the window, each must
// queue the same numbers and stop at the same byte.  Then every kernel's
// line count against a plain count.  A kernel that the processor cannot
// run is named as not checked; exits 77 (skipped) where the processor has
// no kernel but the SSE2 one and the plain one.

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "program.h" // the program without its main

int main()
{
#if ADJLIST_KERNEL_SSE2
	// The kernels to check: those the processor can run, but the plain one
	// and the SSE2 one, which is what they are checked against.
	const kernel *reference = nullptr;
	std::vector<const kernel *> checked;
	for (const kernel &k : kernels)
		if (std::strcmp(k.name, "sse2") == 0)
			reference = &k;
		else if (k.here() && k.scan)
			checked.push_back(&k);
	if (checked.empty()) {
		std::puts("no kernel here but SSE2's: skipped");
		return 77;
	}
	for (const kernel &k : kernels)
		if (!k.here() && k.scan)
			std::printf(
			        "not checked: the %s scanner, which this processor cannot run\n",
			        k.name);
	std::mt19937_64 rng(20240611);
	// Numbers of 1 to 11 digits, a sign before some, apart by 1 to 3
	// blanks, and now and then a byte of no class.  Some are at the edges
	// of the 32-bit range.  Plain text has none of the bytes and numbers
	// that stop a run of windows early.  Unsigned text has no signs and
	// mostly numbers of up to four digits, as most graphs have, with which
	// a window takes the AVX2 scanner's path for short numbers.  Dense text
	// has numbers of one digit apart by one blank, 32 to a window (sixteen
	// short ones twice over in the AVX-512 scanner), and now and then one
	// of five to eleven digits or at an edge, which makes the window's
	// numbers long ones (eight at a time there, four times over).
	const char blanks[] = " \n\t\r\v\f";
	const char *edges[] = {"2147483647", "2147483648", "2147483649", "4294967296",
	                       "9999999999", "0000000000", "1000000000", "99999999"};
	auto text = [&](unsigned char *b, size_t len, bool plain, bool no_signs, bool dense) {
		size_t i = 0;
		while (i < len) {
			uint64_t r = rng();
			if (plain)
				r = (r | 1) &
				    ~(uint64_t(1) << 20); // no odd byte, edge or long number
			if (no_signs) {
				r &= ~(uint64_t(1) << 32);
				if (r >> 40 & 7)
					r &= ~(uint64_t(1) << 20); // 1 to 4 digits, mostly
			}
			if (dense && r % 32 != 2 && r % 32 != 4)
				r |= 1; // no odd byte or edge
			if (dense && r % 8 != 1)
				r &= ~(uint64_t(1) << 32); // few signs
			if (r % 64 == 0)
				b[i++] = uint8_t(r >> 8); // any byte
			else if (r >> 32 & 1)
				b[i++] = r >> 33 & 3 ? '-' : '+';
			if (r % 16 == 2)
				for (const char *d = edges[(r >> 4) % 8]; *d && i < len; d++)
					b[i++] = uint8_t(*d);
			else
				for (size_t d = dense ? r % 32 == 4 ? 5 + (r >> 16) % 7 : 1
				                      : 1 + (r >> 16) % (r >> 20 & 1 ? 11 : 4);
				     d && i < len; d--)
					b[i++] = uint8_t('0' + rng() % 10);
			for (size_t gap = dense ? 1 : 1 + (r >> 24) % 3; gap > 0 && i < len; gap--)
				b[i++] = uint8_t(blanks[(r >> 28) % 6]);
		}
	};
	long long windows = 0, numbers = 0, failed = 0;
	for (int round = 0; round < 400000 && failed < 5; round++) {
		// Mostly a window or two, now and then a run of windows long
		// enough to fill the queue: all plain text, one round in eight of
		// the others.
		size_t start = rng() % 48, avail = rng() % 8 ? 64 + rng() % 16 : rng() % 64;
		bool plain = round % 16 == 0, no_signs = round % 4 == 1 || round % 32 == 0,
		     dense = round % 8 == 2 || round % 8 == 3;
		if (plain || round % 8 == 3 || round % 8 == 5)
			avail = rng() % 1200;
		// Now and then the text ends where the block can end, so that a
		// load past what may be loaded reaches past ibuf (which the
		// sanitizers see).
		if (round % 64 == 7)
			start = ADJLIST_IBUF - std::min<size_t>(avail, ADJLIST_IBUF);
		text(ibuf + start - 16, 16 + avail + 64, plain, no_signs, dense);
		ibuf[start + avail] = 0; // the sentinel
		const unsigned char *p = ibuf + start, *end = p + avail;
		int32_t want[QUEUE];
		const unsigned char *want_next = nullptr;
		int wanted = reference->scan(p, end, want, want_next);
		windows++;
		numbers += wanted;
		for (const kernel *k : checked) {
			int32_t val[QUEUE];
			const unsigned char *next = nullptr;
			int got = k->scan(p, end, val, next);
			if (got == wanted && std::equal(want, want + got, val) &&
			    (got == 0 || next == want_next))
				continue;
			failed++;
			std::printf("FAIL round %d: SSE2 queued %d, %s %d, in \"", round, wanted,
			            k->name, got);
			for (const unsigned char *b = p; b < p + std::min<size_t>(avail, 64); b++)
				std::printf(*b >= 0x20 && *b < 0x7f ? "%c" : "\\x%02x", *b);
			std::puts("\"");
		}
	}
	std::printf("%lld windows, %lld numbers: %lld passed, %lld failed\n", windows, numbers,
	            windows - failed, failed);

	// The line counts, on text of every density of line feeds up to all of
	// it, long enough to fill the AVX2 counters, at every alignment.
	std::vector<unsigned char> lines(20000);
	long long counted = 0, miscounted = 0;
	for (int round = 0; round < 20000 && miscounted < 5; round++) {
		if (round % 100 == 0) {
			unsigned density = unsigned(rng() % 257);
			for (auto &b : lines)
				b = rng() % 256 < density ? '\n' : uint8_t(rng());
		}
		size_t from = rng() % 64,
		       len = rng() % 8 ? rng() % 1000 : rng() % (lines.size() - 64);
		const unsigned char *b = lines.data() + from, *e = b + len;
		auto want = static_cast<unsigned long long>(std::count(b, e, '\n'));
		counted++;
		for (const kernel &k : kernels) {
			if (!k.here() || k.count_lf(b, e) == want)
				continue;
			miscounted++;
			std::printf("FAIL line count of %zu bytes: %llu, %s %llu\n", len, want,
			            k.name, k.count_lf(b, e));
		}
	}
	std::printf("%lld line counts: %lld passed, %lld failed\n", counted, counted - miscounted,
	            miscounted);
	return failed || miscounted ? 1 : 0;
#else
	std::puts("built without the SSE2 scanner: skipped");
	return 77;
#endif
}
