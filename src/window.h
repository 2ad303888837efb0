// The pieces of a window scanner that the kernels share: the line count of
// 16 bytes a round; classify and find_numbers, which turn a 64-byte window
// into bit masks and find the numbers in it, and queue_numbers, which
// converts them one at a time; and what the wide kernels find with bit
// operations alone (the runs of long numbers, the end of the k-th number)
// and the index of a window's bytes.  All of it needs no more than SSE2.
//
// Each kernel's file includes this inside its own namespace and target
// region, so that every kernel has these pieces compiled for its own
// instruction set, and none depends on another being built.  It is
// included once per kernel, hence no include guard, and it includes
// nothing: <emmintrin.h> and the Scanners section of adjlist.cpp come
// before it.

// The line feeds in b..e, 16 bytes a round.  Each compare gives -1 per
// line feed; subtracting it counts in bytes, which hold 255 rounds before
// psadbw adds them up.
inline unsigned long long count_lf16(const unsigned char *b, const unsigned char *e)
{
	unsigned long long lines = 0;
	const __m128i lf = _mm_set1_epi8('\n');
	while (e - b >= 16) {
		__m128i count = _mm_setzero_si128();
		for (int i = 0; i < 255 && e - b >= 16; i++, b += 16) {
			__m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
			count = _mm_sub_epi8(count, _mm_cmpeq_epi8(bytes, lf));
		}
		// Each half of psadbw's result is at most 8 * 255: 32 bits hold
		// it, and a 32-bit machine can move that out.
		__m128i sums = _mm_sad_epu8(count, _mm_setzero_si128());
		lines += uint32_t(_mm_cvtsi128_si32(sums)) +
		         uint32_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
	}
	return lines + count_lf_plain(b, e);
}

// Bit i of the result is set where byte i of a compare's result is set.
inline uint64_t mask16(__m128i hit) { return uint16_t(_mm_movemask_epi8(hit)); }

// In each byte, base <= b <= base + span.  Subtracting base + 128 moves
// that range to the bottom of the signed bytes, where one signed compare
// finds it.
inline __m128i in_range(__m128i b, int base, int span)
{
	__m128i d = _mm_sub_epi8(b, _mm_set1_epi8(char(base + 128)));
	return _mm_cmplt_epi8(d, _mm_set1_epi8(char(-128 + span + 1)));
}

// Bit i of each mask stands for byte i of the window: digits, whitespace,
// '-' signs.  The wide kernels put the digits' bits in space too, which
// find_numbers takes as it takes those of space, and which tell a window
// of digits and whitespace alone with one compare.
struct byte_classes {
	uint64_t digit, space, minus;
};

// One pass of SSE2 compares over the 64 bytes at p.
inline byte_classes classify(const unsigned char *p)
{
	byte_classes c = {0, 0, 0};
	for (int i = 0; i < WINDOW; i += 16) {
		__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
		__m128i blank = _mm_or_si128(in_range(v, '\t', '\r' - '\t'),
		                             _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
		c.digit |= mask16(in_range(v, '0', 9)) << i;
		c.space |= mask16(blank) << i;
		c.minus |= mask16(_mm_cmpeq_epi8(v, _mm_set1_epi8('-'))) << i;
	}
	return c;
}

// The whitespace of a window by one byte shuffle, in the wide kernels: the
// byte that this table holds at the place of a byte's low four bits is the
// byte itself where it is whitespace.  Each of ' ' and '\t' to '\r' has a
// low half of its own, and the others hold 0, which no byte with those low
// bits is; pshufb gives 0 for bytes of 128 and more, none of which is
// whitespace.  One shuffle and one compare, in place of a range and a
// compare, took 0.93 of the AVX-512 scanner's time on short numbers.
constexpr unsigned char blank_of_low_bits[16] = {' ', 0,    0,    0,    0,    0,    0, 0,
                                                 0,   '\t', '\n', '\v', '\f', '\r', 0, 0};

// The '+' signs of the 64 bytes at p, looked for only when a window has
// bytes of no other class.
inline uint64_t plus_signs(const unsigned char *p)
{
	uint64_t plus = 0;
	for (int i = 0; i < WINDOW; i += 16) {
		__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
		plus |= mask16(_mm_cmpeq_epi8(v, _mm_set1_epi8('+'))) << i;
	}
	return plus;
}

// The numbers of a window: bits are byte positions from p.  The i-th bit of
// starts and of ends mark the first and last digit of the i-th number, and
// minus the '-' signs right before a first digit.
struct numbers {
	const unsigned char *p;
	uint64_t starts, ends, minus;
};

// Cuts the numbers of the window at p, whose bytes of a known class are the
// bits of known, before the first byte of any other: a byte that ends the
// window, or one that needs the slow path.  A '+' sign right before a digit
// is known too.  Few windows have such a byte, and this is a call of its
// own so that the others do not compute what it needs.
[[gnu::noinline]] inline void cut_at_odd(const unsigned char *p, uint64_t known, uint64_t &starts,
                                         uint64_t &ends)
{
	uint64_t odd = ~(known | (plus_signs(p) & starts >> 1));
	uint64_t before_odd = (odd & (0 - odd)) - 1; // all ones when odd is 0
	starts &= before_odd;
	ends &= before_odd;
}

// Finds the numbers that lie wholly in the 64 bytes at p, whose bytes are
// classed in c, up to anything that needs care.  The text ends at end.
inline numbers find_numbers(const unsigned char *p, const unsigned char *end, byte_classes c)
{
	size_t avail = size_t(end - p);
	uint64_t block = avail >= WINDOW ? ~uint64_t(0) : (uint64_t(1) << avail) - 1;
	uint64_t digit = c.digit & block;
	uint64_t starts = digit & ~(digit << 1);
	// A number is whole when the byte after it is known: not the last of
	// the window or of the text.
	uint64_t ends = digit & ~(digit >> 1) & (block >> 1);
	uint64_t minus = c.minus & starts >> 1; // a sign counts only right before a digit
	// A '-' as the last byte is known too: no number of this window ends
	// after it, and the next window, which begins at it or before, looks at
	// it again.  (On a graph of signed numbers, one window in twenty ends
	// so, and would take the call below.)
	uint64_t last = uint64_t(1) << (WINDOW - 1);
	uint64_t known = digit | (c.space & block) | minus | (c.minus & block & last);
	if (known != ~uint64_t(0))
		cut_at_odd(p, known, starts, ends);
	return {p, starts, ends, minus};
}

constexpr uint64_t ONES = 0x0101010101010101;

// The value of the first len digits (1 to 8) at p.  The eight bytes are
// loaded as a little-endian word, so the first digit is the lowest byte;
// shifting left by the bytes not wanted makes the bytes below the number
// read as leading zeros.  Then neighbouring digits, pairs and quads are
// combined, one multiply each:  d0 * 10 + d1,  p0 * 100 + p1,  q0 * 10^4 + q1.
inline uint64_t digits_value(const unsigned char *p, int len)
{
	uint64_t w;
	std::memcpy(&w, p, 8);
	w = (w << (8 * (8 - len))) & 0x0f * ONES;
	w = (w * 10 + (w >> 8)) & 0x00ff00ff00ff00ff;
	w = (w * 100 + (w >> 16)) & 0x0000ffff0000ffff;
	return (w * 10000 + (w >> 32)) & 0xffffffff;
}

// The same for 1 to 4 digits, in a 32-bit word.
inline uint32_t digits_value4(const unsigned char *p, int len)
{
	uint32_t w;
	std::memcpy(&w, p, 4);
	w = (w << (8 * (4 - len))) & 0x0f0f0f0f;
	w = (w * 10 + (w >> 8)) & 0x00ff00ff;
	return (w * 100 + (w >> 16)) & 0xffff;
}

// Queues the numbers of the window one at a time at q, up to the first that
// needs the slow path, and sets next to the byte after the last one queued.
// Returns how many were queued.
template <bool SIGNS> int queue_numbers(const numbers &w, int32_t *q, const unsigned char *&next)
{
	const unsigned char *p = w.p;
	uint64_t starts = w.starts, ends = w.ends, minus = w.minus;
	int count = 0;
	while (ends) {
		int s = __builtin_ctzll(starts), e = __builtin_ctzll(ends);
		starts &= starts - 1;
		ends &= ends - 1;
		int len = e - s + 1;
		if (len > 10)
			break; // too long for one pass, or leading zeros
		uint64_t v = len <= 4   ? digits_value4(p + s, len)
		             : len <= 8 ? digits_value(p + s, len)
		                        : digits_value(p + s, 8) * powers_of_ten[len - 8] +
		                                  digits_value(p + s + 8, len - 8);
		bool neg = SIGNS && ((minus << 1) >> s & 1);
		if (v > uint64_t(INT32_MAX) + neg)
			break; // out of range: the slow path says so
		q[count++] = int32_t(neg ? 0 - v : v);
		next = p + e + 1;
	}
	return count;
}

// Where the runs of five and of eleven digits of a window begin: four
// digits begin where the digit mask anded with itself shifted by 1 and 2
// has a bit, five where the bit four on is a digit too, and eleven where
// the run of four has another four on, and three more on from there.  A
// window with no run of five has only numbers of up to four digits, which
// the wide kernels convert their fastest way.
struct digit_runs {
	uint64_t five, eleven;
};

inline digit_runs long_runs(uint64_t digit)
{
	uint64_t four = digit & digit >> 1;
	four &= four >> 2;
	uint64_t eight = four & four >> 4;
	return {four & digit >> 4, eight & eight >> 3};
}

// Numbers of more than ten digits are cut off, with what follows them.
// Returns the bits before the first such number, whose run of eleven digits
// begins at the lowest bit of eleven.  (The digits past the block do not
// matter: its sentinel is no digit.)
inline uint64_t before_long(uint64_t eleven)
{
	return (eleven & (0 - eleven)) - 1; // all ones when eleven is 0
}

// The position of the last byte of the k-th number (from 1) of ends.
inline int end_of(uint64_t ends, int k)
{
	while (--k > 0)
		ends &= ends - 1;
	return __builtin_ctzll(ends);
}

// 0, 1, ..., 63: the place of each byte of a window, from which the wide
// kernels' permutes and compresses take their indices.
alignas(64) constexpr unsigned char byte_index[WINDOW] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
