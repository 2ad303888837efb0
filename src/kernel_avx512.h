// adjlist's kernel for AVX-512, used where the processor has it: the line
// count and the window scanner, sixteen numbers at a time where they are
// short and eight where they are long.  A window is classified by mask
// compares straight into the 64-bit masks of window.h, and its numbers are
// found from those with the shared pieces.  Their digits are then gathered
// from the window register by byte permutes (VBMI) whose indices come from
// the positions of the numbers' first and last digits, which byte compress
// (VBMI2) packs out of the masks.  Then the report's fields, the wide ones
// eight at a time, packed by byte compress too.  Included by adjlist.cpp, whose
// "Scanners" section says what a kernel must do.  Everything but the check
// is compiled for AVX-512 F, BW and VL, VBMI and VBMI2, with BMI, BMI2 (pext
// and tzcnt) and popcnt, as one region; every processor with AVX-512 has
// those three and AVX2, but all are checked before this kernel is picked.

// What it needs beyond SSE2 (see ADJLIST_KERNEL_BEGIN in adjlist.cpp): the
// AVX2 kernel's needs and more.
#define ADJLIST_NEEDS_avx512(F)                                                                    \
	ADJLIST_NEEDS_avx2(F) F(bmi2, bmi2) F(avx512f, avx512f) F(avx512bw, avx512bw)              \
	        F(avx512vl, avx512vl) F(avx512vbmi, avx512vbmi) F(avx512vbmi2, avx512_vbmi2)

#if ADJLIST_SSE2 && defined(__x86_64__) && ADJLIST_ALLOWS(avx512)
#define ADJLIST_KERNEL_AVX512 1
#include <immintrin.h>

namespace // NOLINT(cert-dcl59-cpp): included once, by adjlist.cpp alone
{
namespace avx512
{
// Outside the region below: it runs on processors without AVX-512.
bool here() { return ADJLIST_KERNEL_HERE(avx512); }
} // namespace avx512
} // namespace

// g++ 12 takes the undefined register that some AVX-512 intrinsics start
// from (the bits a mask leaves alone, where no lane is left) for one read
// before it is set, and warns at each call; clang has no such warning.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
ADJLIST_KERNEL_BEGIN(avx512)

namespace // NOLINT(cert-dcl59-cpp): included once, by adjlist.cpp alone
{
namespace avx512
{
#include "window.h"

inline __m512i load64(const unsigned char *p) { return _mm512_loadu_si512(p); }

// The line feeds in b..e: one compare gives a mask of the line feeds of 64
// bytes, and popcnt counts it.
unsigned long long count_lf(const unsigned char *b, const unsigned char *e)
{
	const __m512i lf = _mm512_set1_epi8('\n');
	unsigned long long lines = 0;
	for (; e - b >= 128; b += 128)
		lines += _mm_popcnt_u64(_mm512_cmpeq_epi8_mask(load64(b), lf)) +
		         _mm_popcnt_u64(_mm512_cmpeq_epi8_mask(load64(b + 64), lf));
	return lines + count_lf16(b, e);
}

// In each byte, base <= b <= base + span: one subtraction, and one unsigned
// compare, whose result is the mask.
inline uint64_t in_range64(__m512i b, int base, int span)
{
	return _mm512_cmple_epu8_mask(_mm512_sub_epi8(b, _mm512_set1_epi8(char(base))),
	                              _mm512_set1_epi8(char(span)));
}

// blank_of_low_bits in each lane, as a constant, as the AVX2 kernel makes
// it (set_epi8 takes the last byte first).
template <size_t... I> inline __m512i blank_lanes(std::index_sequence<I...>)
{
	return _mm512_set_epi8(char(blank_of_low_bits[(63 - I) % 16])...);
}

// classify, for the 64 bytes of v at once, but that the bits of space are
// those of the digits too, and whitespace is found by blank_lanes.
inline byte_classes classify_avx512(__m512i v)
{
	uint64_t digit = in_range64(v, '0', 9);
	const __m512i blanks = blank_lanes(std::make_index_sequence<64>());
	uint64_t blank = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(blanks, v), v);
	return {digit, digit | blank, _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('-'))};
}

// The positions of the first and last digits of a window's numbers, in
// order, one byte each: byte compress packs the bytes of 0, 1, ..., 63
// that the masks pick.  Bytes past the last number are 0.
struct digit_places {
	__m512i starts, ends;
};

inline digit_places places_of(uint64_t starts, uint64_t ends)
{
	const __m512i iota = _mm512_load_si512(byte_index);
	return {_mm512_maskz_compress_epi8(starts, iota), _mm512_maskz_compress_epi8(ends, iota)};
}

// Byte i of the result is byte i / width of v, from the first'th on: each
// of the numbers from first on spread over a lane of width bytes.
template <int width> inline __m512i spread(__m512i v, int first)
{
	static_assert(width == 4 || width == 8, "lanes of 32 or 64 bits");
	const __m512i lanes =
	        width == 4 ? _mm512_set_epi32(0x0f0f0f0f, 0x0e0e0e0e, 0x0d0d0d0d, 0x0c0c0c0c,
	                                      0x0b0b0b0b, 0x0a0a0a0a, 0x09090909, 0x08080808,
	                                      0x07070707, 0x06060606, 0x05050505, 0x04040404,
	                                      0x03030303, 0x02020202, 0x01010101, 0)
	                   : _mm512_set_epi64(0x0707070707070707, 0x0606060606060606,
	                                      0x0505050505050505, 0x0404040404040404,
	                                      0x0303030303030303, 0x0202020202020202,
	                                      0x0101010101010101, 0);
	return _mm512_permutexvar_epi8(_mm512_add_epi8(lanes, _mm512_set1_epi8(char(first))), v);
}

// The digits of the numbers from first on, one to a lane of width bytes,
// each lane holding the width bytes of the window v that end at the
// number's last digit plus back (the last in the lane's top byte), as digit
// values; bytes before the number's first digit, among them any before the
// window, are 0.  In each lane the byte b holds the byte of the window at
// end - (width - 1 - b) - back, which goes below 0 before the window: a
// signed compare with the number's start clears those and any other byte
// before the number, as the permute's zeroing mask.
template <int width>
inline __m512i lane_digits_of(__m512i v, const digit_places &at, int first, int back)
{
	const __m512i steps =
	        width == 4 ? _mm512_set1_epi32(0x00010203) : _mm512_set1_epi64(0x0001020304050607);
	__m512i index = _mm512_sub_epi8(spread<width>(at.ends, first),
	                                _mm512_add_epi8(steps, _mm512_set1_epi8(char(back))));
	__mmask64 in_number = _mm512_cmpge_epi8_mask(index, spread<width>(at.starts, first));
	return _mm512_maskz_sub_epi8(in_number, _mm512_permutexvar_epi8(index, v),
	                             _mm512_set1_epi8('0'));
}

// Neighbouring digits as 16-bit pairs, d0 * 10 + d1, then as 32-bit quads,
// p0 * 100 + p1, with multiply-adds as in the AVX2 kernel.
inline __m512i digit_quads(__m512i digits)
{
	__m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010a));
	return _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
}

// The sign of each number of the window, in order, as the bits of a mask:
// pext gathers the bits of the first digits of negative numbers.
inline uint64_t number_signs(uint64_t starts, uint64_t neg_starts)
{
	return _pext_u64(neg_starts, starts);
}

// Queues the count numbers of the window v, of at most four digits each,
// sixteen at a time, each in a 32-bit lane, whose last four bytes are
// cleared before the first digit; one maddubs and one madd make the values,
// which cannot be out of range.  The bits of signs are the negative ones.
// Up to 15 lanes past the last number are stored but not counted.
[[gnu::always_inline]] inline void queue_short_numbers(__m512i v, const digit_places &at,
                                                       uint64_t signs, int count, int32_t *q)
{
	for (int i = 0; i < count; i += 16) {
		__m512i values = digit_quads(lane_digits_of<4>(v, at, i, 0));
		values = _mm512_mask_sub_epi32(values, __mmask16(signs >> i),
		                               _mm512_setzero_si512(), values);
		_mm512_storeu_si512(q + i, values);
	}
}

// Queues the count numbers of the window v, of at most ten digits each,
// eight at a time, up to the first out of the 32-bit range; returns how
// many were queued.  Each number's last eight digits are a 64-bit lane,
// whose two quads (the higher first) make the value of the eight with one
// multiply; the two before them, at most, are a lane of their own, which
// one maddubs makes a pair, the head.  The bits of signs are the negative
// ones.  Up to 7 lanes past the last number are stored but not counted.
[[gnu::always_inline]] inline int queue_long_numbers(__m512i v, const digit_places &at,
                                                     uint64_t signs, int count, int32_t *q)
{
	for (int i = 0; i < count; i += 8) {
		__m512i quads = digit_quads(lane_digits_of<8>(v, at, i, 0));
		__m512i tail = _mm512_add_epi64(_mm512_mul_epu32(quads, _mm512_set1_epi64(10000)),
		                                _mm512_srli_epi64(quads, 32));
		__m512i heads =
		        _mm512_srli_epi64(_mm512_maddubs_epi16(lane_digits_of<8>(v, at, i, 8),
		                                               _mm512_set1_epi16(0x010a)),
		                          48);
		__m512i values = _mm512_add_epi64(
		        _mm512_mul_epu32(heads, _mm512_set1_epi64(100000000)), tail);
		// A number may reach INT32_MAX, or INT32_MAX + 1 when negative.
		auto neg = __mmask8(signs >> i);
		__m512i limit =
		        _mm512_mask_add_epi64(_mm512_set1_epi64(INT32_MAX), neg,
		                              _mm512_set1_epi64(INT32_MAX), _mm512_set1_epi64(1));
		unsigned bad = _mm512_cmpgt_epu64_mask(values, limit);
		values = _mm512_mask_sub_epi64(values, neg, _mm512_setzero_si512(), values);
		_mm256_storeu_si256(reinterpret_cast<__m256i *>(q + i),
		                    _mm512_cvtepi64_epi32(values));
		if (bad != 0)
			return std::min(count, i + int(_tzcnt_u32(bad)));
	}
	return count;
}

// Queues the numbers of the window at p, whose bytes are v and whose
// classes are c, at q; returns how many, and moves p past the last one.
// stop is set where the run of windows ends here: no number is whole in
// the window, or one is out of range.  Numbers of more than ten digits are
// cut off, with what follows them, as the AVX2 kernel cuts them.
[[gnu::always_inline]] inline int queue_window(const unsigned char *&p, const unsigned char *end,
                                               __m512i v, byte_classes c, int32_t *q, bool &stop)
{
	uint64_t starts, ends, minus = 0;
	if (c.space == ~uint64_t(0) && end - p >= WINDOW) {
		// Digits and whitespace alone, as most windows are, and whole in
		// the text: find_numbers, which looks at signs, at odd bytes and
		// at the text's end, is not needed.
		starts = c.digit & ~(c.digit << 1);
		ends = c.digit & ~(c.digit >> 1) & (~uint64_t(0) >> 1);
	} else {
		numbers w = find_numbers(p, end, c);
		starts = w.starts;
		ends = w.ends;
		minus = w.minus;
	}
	digit_runs runs = long_runs(c.digit);
	if (runs.five != 0 && runs.eleven != 0) {
		uint64_t keep = before_long(runs.eleven);
		starts &= keep;
		ends &= keep;
	}
	stop = ends == 0;
	if (stop)
		return 0;
	uint64_t neg = starts & minus << 1; // first digits of negative numbers
	uint64_t signs = neg ? number_signs(starts, neg) : 0;
	digit_places at = places_of(starts, ends);
	int whole = int(_mm_popcnt_u64(ends));
	int got = whole;
	if (runs.five == 0)
		queue_short_numbers(v, at, signs, whole, q);
	else
		got = queue_long_numbers(v, at, signs, whole, q);
	if (got < whole) {
		// Out of range: the slow path says so.
		stop = true;
		if (got > 0)
			p += end_of(ends, got) + 1;
		return got;
	}
	p += WINDOW - __builtin_clzll(ends); // the byte after the last number
	return got;
}

// 64 bytes of text, from a chunk's base, and their classes.
struct chunk {
	__m512i v;
	byte_classes c;
};

inline chunk chunk_at(const unsigned char *base)
{
	__m512i v = load64(base);
	return {v, classify_avx512(v)};
}

// The 64 bits of the 128 in hi and lo from bit at (0 to 63) on.
inline uint64_t bits_from(uint64_t lo, uint64_t hi, uint64_t at)
{
	return lo >> at | (hi << 1) << (63 - at);
}

// The scanner: windows one after another, each from the byte after the last
// number of the one before, in one loop, so that the constants stay in
// registers.  A window's start depends on the window before, and loading
// and classifying it took most of the time of a window of short numbers.
// So while the text goes on, the windows are cut instead from two chunks of
// 64 bytes loaded and classified ahead, their masks shifted into place and
// their bytes permuted, which waits on a few bit operations alone; the
// chunks move on by 64 bytes as the windows pass the first.  The chunk
// that then comes in was loaded and classified one move before, so that a
// window that has just passed into a new chunk does not wait for its load
// and compares: that took a seventh off the time of the scanner on a graph
// of short numbers, and a chunk further ahead took nothing more.
int scan(const unsigned char *p, const unsigned char *end, int32_t *q, const unsigned char *&next)
{
	int count = 0;
	bool stop = false;
	if (end - p >= ptrdiff_t(4) * WINDOW) {
		const unsigned char *base = p;
		chunk lo = chunk_at(base), hi = chunk_at(base + WINDOW),
		      ahead = chunk_at(base + ptrdiff_t(2) * WINDOW);
		const __m512i iota = _mm512_load_si512(byte_index);
		while (count <= QUEUE - ROOM_LEFT) {
			auto at = uint64_t(p - base);
			if (at >= WINDOW) {
				// The chunk loaded ahead ends 256 bytes past the base.
				if (end - base < ptrdiff_t(4) * WINDOW)
					break;
				base += WINDOW;
				at -= WINDOW;
				lo = hi;
				hi = ahead;
				ahead = chunk_at(base + ptrdiff_t(2) * WINDOW);
			}
			// A window of digits and whitespace alone has no sign.
			byte_classes c = {bits_from(lo.c.digit, hi.c.digit, at),
			                  bits_from(lo.c.space, hi.c.space, at), 0};
			if (c.space != ~uint64_t(0))
				c.minus = bits_from(lo.c.minus, hi.c.minus, at);
			__m512i v = _mm512_permutex2var_epi8(
			        lo.v, _mm512_add_epi8(iota, _mm512_set1_epi8(char(at))), hi.v);
			count += queue_window(p, end, v, c, q + count, stop);
			if (stop)
				break;
		}
	}
	while (!stop && count <= QUEUE - ROOM_LEFT) {
		__m512i v = load64(p);
		count += queue_window(p, end, v, classify_avx512(v), q + count, stop);
	}
	next = p;
	return count;
}

// The report's fields, eight at a time where any of a group of sixteen
// targets is not small; small ones are written from format.h's table of
// small fields, which is as fast as anything here made them.  The digits
// of the eight numbers are made at once, with multiplies in place of
// divisions as format.h makes them one at a time, and a byte permute lays
// each number out in a 16-byte lane of its own: a sign, ten digits with
// leading zeros, a space.  Byte compress then keeps the bytes of each field
// (the sign where the number is negative, the digits from the first that
// is not a leading zero, the space) and packs them; four fields are one
// store.

// Stores the bytes of v that keep picks, packed, at p, and returns their
// end.  The store is whole where the room, which ends at room, has space
// for it, and masked to those bytes where it has not.
inline char *put_packed(char *p, const char *room, __m512i v, uint64_t keep)
{
	__m512i packed = _mm512_maskz_compress_epi8(keep, v);
	auto len = unsigned(_mm_popcnt_u64(keep));
	if (room - p >= 64)
		_mm512_storeu_si512(p, packed);
	else
		_mm512_mask_storeu_epi8(p, _bzhi_u64(~uint64_t(0), len), packed);
	return p + len;
}

// The numbers 0 to 99 of the 16-bit lanes of pairs as two digits each, the
// tens in the low byte: 6554 / 2^16 divides by 10 exactly below 100.
inline __m512i pair_digits(__m512i pairs)
{
	__m512i tens = _mm512_mulhi_epu16(pairs, _mm512_set1_epi16(6554));
	__m512i ones = _mm512_sub_epi16(pairs, _mm512_mullo_epi16(tens, _mm512_set1_epi16(10)));
	return _mm512_or_si512(tens, _mm512_slli_epi16(ones, 8));
}

// The numbers of the 16-bit lanes of v, below 10^4, divided by 100, and
// the remainders in rest: 5243 / 2^19 divides by 100 exactly there.
inline __m256i hundreds(__m256i v, __m256i &rest)
{
	__m256i h = _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(5243)), 3);
	rest = _mm256_sub_epi16(v, _mm256_mullo_epi16(h, _mm256_set1_epi16(100)));
	return h;
}

// The permute that lays out the eight numbers' fields, 16 bytes each, from
// two tables of digits: bytes 0 to 63, the pairs of digits of the hundreds
// of the numbers' halves below 10^4 (bytes 0 to 31: 4j and 4j + 1 of the
// upper half of number j, 4j + 2 and 4j + 3 of its lower half) and of the
// rest (bytes 32 to 63, in the same order); bytes 64 to 127, the two first
// digits of number j, its hundreds of millions, at 64 + 2j and 65 + 2j.
// Byte 127 is 0, past the digits, and fills the sign's place, which is or-ed
// with a '-', and the bytes from the space on.
constexpr unsigned char NO_DIGIT = 127;

constexpr std::array<unsigned char, 128> make_wide_lanes()
{
	std::array<unsigned char, 128> x{};
	for (int j = 0; j < 8; j++) {
		auto at = [j](int byte) { return (unsigned char)(byte + 4 * j); };
		auto first = [j](int byte) { return (unsigned char)(64 + byte + 2 * j); };
		const unsigned char lane[16] = {
		        NO_DIGIT, first(0), first(1),         // the sign, 10^9, 10^8
		        at(0),    at(1),    at(32),   at(33), // 10^7 to 10^4
		        at(2),    at(3),    at(34),   at(35), // 10^3 to 1
		        NO_DIGIT, NO_DIGIT, NO_DIGIT, NO_DIGIT, NO_DIGIT};
		for (int b = 0; b < 16; b++)
			x[size_t(16) * size_t(j) + size_t(b)] = lane[b];
	}
	return x;
}
alignas(64) constexpr std::array<unsigned char, 128> wide_lanes = make_wide_lanes();

// The bits from the lowest set bit of each 16-bit group of x on, where
// every group has a bit set above its lowest: x less 1 in each group then
// borrows from no other, and flips the bits up to its lowest set one.
inline uint64_t from_lowest16(uint64_t x) { return ~((x ^ (x - 0x0001000100010001)) >> 1); }

// Writes the fields of the eight numbers of y, any 32-bit values, at p,
// whose room ends at room, and returns their end; only the first count
// are written.  The magnitudes (-2^31's too, unsigned) are split by 10^8
// and by 10^4 in 64-bit lanes, as put_wide_fields splits them (format.h),
// then their halves of 0 to 9999 by 100 in 16-bit lanes.
inline char *put_wide8(char *p, const char *room, __m256i y, int count)
{
	auto signs = unsigned(_mm256_cmplt_epi32_mask(y, _mm256_setzero_si256()));
	__m512i v = _mm512_cvtepu32_epi64(_mm256_abs_epi32(y));
	// 2882303762 / 2^58 divides by 10^8 exactly below 2^32, 219902326 /
	// 2^41 by 10^4 below 10^8.
	__m512i heads = _mm512_srli_epi64(_mm512_mul_epu32(v, _mm512_set1_epi64(2882303762)), 58);
	__m512i tail = _mm512_sub_epi64(v, _mm512_mul_epu32(heads, _mm512_set1_epi64(100000000)));
	__m512i upper = _mm512_srli_epi64(_mm512_mul_epu32(tail, _mm512_set1_epi64(219902326)), 41);
	__m512i lower = _mm512_sub_epi64(tail, _mm512_mul_epu32(upper, _mm512_set1_epi64(10000)));
	__m256i halves =
	        _mm512_cvtepi32_epi16(_mm512_or_si512(upper, _mm512_slli_epi64(lower, 32)));
	__m256i rest, hundreds_of = hundreds(halves, rest);
	__m512i digits =
	        pair_digits(_mm512_inserti64x4(_mm512_castsi256_si512(hundreds_of), rest, 1));
	__m512i firsts = pair_digits(_mm512_zextsi128_si512(_mm512_cvtepi64_epi16(heads)));
	// A '-' in the sign's place, '0' on each digit, a space after them.
	const __m512i text = _mm512_set4_epi32(0, 0x20303030, 0x30303030, 0x3030302d);
	for (int half = 0; half < 2 && half * 4 < count; half++) {
		__m512i lanes = _mm512_load_si512(wide_lanes.data() + ptrdiff_t(64) * half);
		__m512i laid = _mm512_permutex2var_epi8(digits, lanes, firsts);
		// In each 16-bit group of the masks, a field's bytes: bit 0 the
		// sign, 1 to 10 the digits, 11 the space.  The last digit is
		// kept, and so are those from the first that is not 0 on.
		uint64_t nonzero = _mm512_test_epi8_mask(laid, laid) | 0x0400040004000400;
		uint64_t keep = (from_lowest16(nonzero) & 0x07fe07fe07fe07fe) | 0x0800080008000800 |
		                _pdep_u64(signs >> (4 * half), 0x0001000100010001);
		int fields = std::min(count - half * 4, 4);
		keep &= _bzhi_u64(~uint64_t(0), unsigned(16 * fields));
		p = put_packed(p, room, _mm512_or_si512(laid, text), keep);
	}
	return p;
}

// Writes the fields of the targets from t to end at p, which has FIELD
// bytes of room for each, and returns the end, sixteen targets at a time:
// by put_small_fields where all sixteen are below SMALL, as most of a
// graph's are, and by put_wide8 where any is not.  The last group is
// loaded masked, and written as far as it goes.  The line ahead bytes on
// from each group is read ahead (see READ_AHEAD).
char *put_fields(char *p, const int32_t *t, const int32_t *end, ptrdiff_t ahead)
{
	const char *room = p + FIELD * (end - t);
	for (; t < end; t += 16) {
		read_ahead(t, ahead);
		int count = int(std::min<ptrdiff_t>(end - t, 16));
		__m512i y =
		        _mm512_maskz_loadu_epi32(__mmask16(_bzhi_u32(0xffff, unsigned(count))), t);
		if (_mm512_test_epi32_mask(y, _mm512_set1_epi32(-int32_t(SMALL))) == 0) {
			p = put_small_fields(p, t, t + count);
		} else {
			p = put_wide8(p, room, _mm512_castsi512_si256(y), std::min(count, 8));
			if (count > 8)
				p = put_wide8(p, room, _mm512_extracti64x4_epi64(y, 1), count - 8);
		}
	}
	return p;
}

} // namespace avx512
} // namespace

ADJLIST_TARGET_END
#pragma GCC diagnostic pop
#else
#define ADJLIST_KERNEL_AVX512 0 // not built: not allowed, or not for this processor
#endif
